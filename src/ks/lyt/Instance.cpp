#include "ks/lyt/Instance.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ks/gfx/TextureDb.h"
#include "ks/lyt/GlobalResponseEventHandler.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/Resource.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/Sys.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

void PointerEventList::fillFrom(const PointerInput& in) {
    count = 0;
    if (!in.active) return;
    PointerEvent& e = events[0];
    e.id = 0;
    e.source = 1;
    e.valid = 1;
    e.isPressedNow = 0;
    e.eventFlag = in.eventFlag;
    e.pos[0] = in.x;
    e.pos[1] = in.y;
    if (in.held) {
        e.edgePos[0] = in.x;
        e.edgePos[1] = in.y;
        e.isHeld = 1;
        if (in.pressedNow) {
            e.pressPos[0] = in.x;
            e.pressPos[1] = in.y;
            e.isPressedNow = 1;
        }
    } else if (in.released) {
        e.edgePos[0] = in.x;
        e.edgePos[1] = in.y;
        e.isHeld = 0;
        e.isPressedNow = 0;
    }
    count = 1;
}

void Instance::operator delete(void* p) {
    ks::memory::free(p);
}

Instance::Instance(const InstanceDesc& desc, int variant) {
    build(desc, variant, true);
}

Instance::Instance(const InstanceDesc& desc) {
    build(desc, 0, false);
}

void Instance::build(const InstanceDesc& desc, int variant, bool selectVariant) {
    sourceData = desc.data;
    sourceSize = desc.size;
    if (desc.data == nullptr) return;
    ResourceManager* manager = ResourceManager::getInstance();
    Sys* sys = Sys::getInstance();
    ks::memory::MemoryPool* layoutPool = sys != nullptr ? sys->getPool() : nullptr;
    ks::memory::MemoryPool* resourcePool = manager != nullptr ? manager->getPool() : layoutPool;
    if (layoutPool == nullptr || resourcePool == nullptr) return;

    ResourceLoadDesc load;
    load.archive = desc.data;
    load.archiveSize = desc.size;
    load.allocator = layoutPool;
    load.rootTag = static_cast<u32>(desc.userValue);
    load.archiveName = desc.archiveName;
    load.selectedChild = static_cast<u32>(variant < 0 ? 0 : variant);
    load.selectFlag = selectVariant ? 1 : 0;
    load.textureSourceCount =
        desc.textureCount < InstanceDesc::MaxTextures ? desc.textureCount : InstanceDesc::MaxTextures;
    for (u32 i = 0; i < InstanceDesc::MaxTextures; ++i)
        load.textureSources[i] = desc.textures[i];

    void* block = resourcePool->allocate(sizeof(Resource), 16);
    if (block == nullptr) return;
    Resource* loaded = ::new (block) Resource(manager, load);
    loaded->addReference();
    RootParam* root = loaded->getRootParam();
    if (root == nullptr) {
        loaded->releaseReference();
        return;
    }
    if (selectVariant && root->getChildCount() >= 2 && variant >= 0) root->keepOnlyChild(static_cast<u32>(variant));

    InstanceManager* instances = InstanceManager::getInstance();
    rootPane = RootPane::create({root, layoutPool, instances != nullptr ? instances->defaultPaneState : u8(0xFF)});
    if (rootPane == nullptr) {
        loaded->releaseReference();
        return;
    }
    rootPane->initializePostConstruction();
    resource = loaded; // the working reference becomes the instance's
}

Instance::~Instance() {
    destroyRootPane();
    if (textureResource.resourceId != -1) {
        ResourceManager* manager = ResourceManager::getInstance();
        if (ks::gfx::TextureDb* db = manager != nullptr ? manager->getTextureDb() : nullptr)
            db->releaseResource(textureResource.resourceId);
        textureResource = {-1, 0};
    }
    if (resource != nullptr) resource->releaseReference();
    resource = nullptr;
}

Instance* Instance::create(const InstanceDesc& desc, int variant) {
    Sys* sys = Sys::getInstance();
    ks::memory::MemoryPool* pool = sys != nullptr ? sys->factory.getPool() : nullptr;
    if (pool == nullptr) return nullptr;
    void* block = pool->allocate(sizeof(Instance), 16);
    if (block == nullptr) return nullptr;
    return variant < 0 ? ::new (block) Instance(desc) : ::new (block) Instance(desc, variant);
}

InstanceHandle Instance::createRegistered(const InstanceDesc& desc, int variant, Instance** out) {
    if (out != nullptr) *out = nullptr;
    InstanceManager* manager = InstanceManager::getInstance();
    if (manager == nullptr) return {};
    Instance* inst = create(desc, variant);
    if (inst == nullptr) return {};
    const InstanceHandle h = manager->registerInstance(inst);
    if (h.slot == -1) {
        delete inst;
        return {-1, 0};
    }
    inst->handle = h;
    if (out != nullptr) *out = inst;
    return h;
}

void Instance::releaseReference() {
    if (--refCount <= 0) delete this;
}

void Instance::destroyRootPane() {
    if (rootPane == nullptr) return;
    rootPane->finalize();
    RootPane::destroy(rootPane);
    rootPane = nullptr;
}

void Instance::run() {
    if ((flags & (FlagUpdateSuspended | FlagStopped)) != 0) return;
    update(stepScale);
}

InstanceStep Instance::stepFor(f32 frames) const {
    const Sys* sys = Sys::getInstance();
    const f32 layerSpeed = sys != nullptr ? sys->getLayerSpeed(layer) : 1.0f;
    // A factor of exactly 1 is not applied, so an unscaled step stays bit-identical.
    f32 stepFrames = frames;
    if (layerSpeed != 1.0f) stepFrames *= layerSpeed;
    if (speed != 1.0f) stepFrames *= speed;
    return {stepFrames, stepFrames * SecondsPerFrame};
}

void Instance::update(f32 frames) {
    if (rootPane == nullptr) return;
    const InstanceStep step = stepFor(frames);
    rootPane->input = input;
    rootPane->pointerEvents.fillFrom(rootPane->input);
    if (ResponseManager* responses = ResponseManager::getInstance())
        if (responses->dragPending && input.claim) responses->dragActive = 1;
    if (rootPane->respondersEnabled) {
        pointerEvents.fillFrom(input);
        runResponderPass();
    }
    UpdateContext context;
    context.step = step.frames;
    context.seconds = step.seconds;
    rootPane->update(context);
    Profiler::count(&Profiler::Counters::instancesUpdated);
}

namespace {

bool isHidden(const PaneBase* p) {
    return p != nullptr && p->getParam() != nullptr && p->getParam()->getData().hidden != 0;
}

// A held pane with this flag repeats its press: the first repeat after 23 updates, then every 3.
constexpr f32 RepeatStep = 0.025f;
constexpr f32 RepeatFire = 0.56666666f;
constexpr f32 RepeatRestart = 0.5f;
// Both ends of a press must hit within this widened shape for it to decide.
constexpr f32 DecideMargin = 2.0f;
constexpr f32 DoublePressFrames = 15.0f;

void send(Responder& r, void (ResponseEventHandler::*op)(const PointerEvent&, u64, u64), const PointerEvent& e) {
    r.transactor.dispatch([&](ResponseEventHandler& h) { (h.*op)(e, 0, 0); });
}

// The press ends: the release (the pane's push callback sees `pressed` 0), then the decide
// when both ends hit, else the cancel.
void endPress(Responder& r, const PointerEvent* released) {
    PaneBase* pane = r.owner;
    const PointerEvent last = released != nullptr ? *released : r.press;
    const bool decide = released != nullptr && pane->hitTest(r.firstPosition[0], r.firstPosition[1], DecideMargin) &&
                        pane->hitTest(released->pos[0], released->pos[1], DecideMargin);
    r.firstPosition[0] = r.firstPosition[1] = -1.0f;
    r.dropCapture();
    if (ResponseManager* responses = ResponseManager::getInstance())
        if (responses->pressedTarget == pane) responses->requestPressedTarget(nullptr);
    send(r, &ResponseEventHandler::onPointerUp, last);
    if (decide) {
        send(r, &ResponseEventHandler::onDecide, last);
        GlobalResponseEventTransactor::getInstance().dispatch(
            [&](GlobalResponseEventHandler& h) { h.onDecide(*pane); });
    } else {
        send(r, &ResponseEventHandler::onReservedEvent2, last);
    }
}

// A hidden parent, or one outside its clip (a scroll pane excepted: its bars lie outside).
bool parentBlocks(const PaneBase* pane) {
    const PaneBase* up = pane->getParent();
    if (up == nullptr) return false;
    return isHidden(up) || (!up->isInArea() && up->getType() != static_cast<u32>(PaneType::Scroll));
}

} // namespace

bool Instance::trackTouch(Responder& r) {
    PaneBase* pane = r.owner;
    if (!r.active || !r.enabled || isHidden(pane)) {
        if (r.state == 1) r.hoverOut(r.press);
        r.dropCapture();
        return false;
    }
    if (parentBlocks(pane)) return false;
    if (r.captured) {
        const PointerEvent* same = nullptr;
        for (u32 k = 0; k < pointerEvents.count; ++k)
            if (pointerEvents.events[k].valid && static_cast<u32>(pointerEvents.events[k].id) == r.capturedPointer)
                same = &pointerEvents.events[k];
        if (same == nullptr) {
            endPress(r, nullptr);
            return true;
        }
        if (!same->isHeld) {
            endPress(r, same);
            return true;
        }
        if (same->pos[0] != r.press.pos[0] || same->pos[1] != r.press.pos[1]) {
            r.press.pos[0] = same->pos[0];
            r.press.pos[1] = same->pos[1];
            send(r, &ResponseEventHandler::onReservedEvent1, *same); // the pointer moved
        }
        if (!pane->hitTest(same->pos[0], same->pos[1])) {
            r.movedOut = 1;
        } else if ((pane->getFlags() & PaneBase::FlagIgnoreDecideWhilePressed) != 0) {
            // A fixed amount per update, whatever the frame step.
            r.pressRepeat += RepeatStep;
            if (r.pressRepeat >= RepeatFire) {
                r.pressRepeat = RepeatRestart;
                send(r, &ResponseEventHandler::onPointerDown, *same);
            }
        }
        return true;
    }
    if (r.acceptsPress) {
        for (u32 k = 0; k < pointerEvents.count; ++k) {
            const PointerEvent& e = pointerEvents.events[k];
            if (!e.valid || !e.isPressedNow) continue;
            if (r.firstPosition[0] == -1.0f && r.firstPosition[1] == -1.0f) {
                r.firstPosition[0] = e.pos[0];
                r.firstPosition[1] = e.pos[1];
            }
            if (!pane->hitTest(e.pos[0], e.pos[1])) continue;
            // The response manager decides which pane holds the press.
            if (ResponseManager* responses = ResponseManager::getInstance())
                if (!responses->requestPressedTarget(pane)) continue;
            // The decide tests where this press began, not a start another pane's press left.
            r.firstPosition[0] = e.pos[0];
            r.firstPosition[1] = e.pos[1];
            r.captured = 1;
            r.capturedPointer = static_cast<u32>(e.id);
            r.press = e;
            r.movedOut = 0;
            r.pressRepeat = 0.0f;
            if (r.repeatTimer <= 0.0f)
                r.repeatTimer = DoublePressFrames;
            else
                r.doubleTap = 1;
            send(r, &ResponseEventHandler::onPointerDown, e);
            return true;
        }
    }
    if (r.repeatTimer > 0.0f) r.repeatTimer = r.repeatTimer > 1.0f ? r.repeatTimer - 1.0f : 0.0f;
    return false;
}

i32 Instance::trackHover(Responder& r, Responder* before) {
    PaneBase* pane = r.owner;
    if (!r.active || !r.enabled) return 0;
    ResponseManager* responses = ResponseManager::getInstance();
    auto hoverIn = [&](const PointerEvent& e) {
        r.lastHoverPos[0] = e.pos[0];
        r.lastHoverPos[1] = e.pos[1];
        r.state = 1;
        r.holdTimer = -1.0f;
        if (responses != nullptr) {
            if (!responses->isHovered(pane)) responses->addHovered(pane);
            responses->setHoveredPane(pane, static_cast<u32>(e.id));
        }
        send(r, &ResponseEventHandler::onHoverIn, e);
    };
    const u8 visible = isHidden(pane) ? 0 : 1;
    if (visible != r.lastVisible) {
        r.lastVisible = visible;
        for (u32 k = 0; k < pointerEvents.count; ++k) {
            const PointerEvent& e = pointerEvents.events[k];
            if (!e.valid || !pane->hitTest(e.pos[0], e.pos[1])) continue;
            if (visible != 0) {
                // A pane that shows up under the pointer ends the hover of the one before it.
                if (before != nullptr && before->state == 1) before->hoverOut(e);
                hoverIn(e);
            } else {
                r.hoverOut(e);
            }
        }
        return r.state;
    }
    if (pointerEvents.count == 0) {
        if (r.state == 1) r.hoverOut(PointerEvent{});
        return r.state;
    }
    const u32 needed = PaneBase::FlagStateEnabled | PaneBase::FlagActive;
    if (visible == 0 || (pane->getFlags() & needed) != needed || parentBlocks(pane)) return r.state;
    for (u32 k = 0; k < pointerEvents.count; ++k) {
        const PointerEvent& e = pointerEvents.events[k];
        if (!e.valid) continue;
        const bool hit = pane->hitTest(e.pos[0], e.pos[1]);
        if (r.state == 1) {
            // The menus clear the hover record before each input update: a pane still under
            // the pointer names itself again.
            if (hit && responses != nullptr && responses->getHoveredPane() == nullptr)
                responses->setHoveredPane(pane, static_cast<u32>(e.id));
            if (!hit) {
                r.hoverOut(e);
            } else if (e.pos[0] != r.lastHoverPos[0] || e.pos[1] != r.lastHoverPos[1]) {
                r.lastHoverPos[0] = e.pos[0];
                r.lastHoverPos[1] = e.pos[1];
                send(r, &ResponseEventHandler::onReservedEvent3, e); // moved while hovering
            }
        } else if (hit) {
            if (r.holdTimer < 0.0f) r.holdTimer = r.hoverDelay;
            r.holdTimer -= 1.0f;
            if (r.holdTimer <= 0.0f) hoverIn(e);
        } else {
            r.holdTimer = -1.0f;
        }
    }
    return r.state;
}

void Instance::runResponderPass() {
    ResponderContext found(rootPane->getAllocator());
    rootPane->enumResponders(found);
    // Deepest first; equal depths keep their tree order.
    Responder* stackOrder[256];
    Responder** order = stackOrder;
    Responder** heapOrder = nullptr;
    const u32 n = found.size();
    if (n > 256) {
        heapOrder = static_cast<Responder**>(rootPane->getAllocator()->allocate(u64(n) * sizeof(Responder*), 8));
        if (heapOrder == nullptr) return;
        order = heapOrder;
    }
    for (u32 i = 0; i < n; ++i)
        order[i] = found[i];
    std::stable_sort(order, order + n, [](const Responder* a, const Responder* b) {
        return a->owner->getDepth() > b->owner->getDepth();
    });

    ResponseManager* responses = ResponseManager::getInstance();
    const bool lockedAtStart = responses != nullptr && responses->inputLocked != 0;
    // The responder holding a press is tracked first.
    Responder* held = nullptr;
    for (u32 i = 0; i < n && held == nullptr; ++i)
        if (order[i]->captured) held = order[i];
    bool handled = held != nullptr && trackTouch(*held);
    if (!handled && !lockedAtStart)
        for (u32 i = 0; i < n; ++i) {
            if (order[i] == held) continue;
            if (trackTouch(*order[i])) break;
        }
    const bool lockedNow = responses != nullptr && responses->inputLocked != 0;
    if (!lockedAtStart && !lockedNow)
        GlobalResponseEventTransactor::getInstance().dispatch(
            [](GlobalResponseEventHandler& h) { h.onGlobalReserved1(); });
    const bool hoverStopped =
        lockedNow && responses != nullptr && (responses->lockFlags & ResponseManager::LockStopsHover) != 0;
    if (!hoverStopped) {
        Responder* before = nullptr;
        for (u32 i = 0; i < n; ++i) {
            trackHover(*order[i], before);
            before = order[i];
        }
    }
    if (heapOrder != nullptr) rootPane->getAllocator()->free(heapOrder);
}

bool Instance::isForcusInst(const PaneBase* pane) const {
    if (rootPane == nullptr || pane == nullptr) return false;
    if (pane == rootPane) return true;
    const PaneParamBase* wanted = pane->getParam();
    bool found = false;
    rootPane->traverse([&](PaneBase& p) {
        if (&p == pane) {
            found = true;
            return true;
        }
        if (wanted == nullptr || p.getParam() == nullptr) return false;
        const u32 templateId = wanted->templateHashId;
        if (templateId == 0 || templateId != p.getParam()->hashId) {
            found = false;
            return false;
        }
        if (std::strcmp(p.getParam()->getData().name, wanted->getData().name) == 0) {
            found = true;
            return true;
        }
        return false;
    });
    return found;
}

} // namespace ks::lyt
