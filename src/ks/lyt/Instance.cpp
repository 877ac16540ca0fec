#include "ks/lyt/Instance.h"

#include <cstring>
#include <new>

#include "ks/gfx/TextureDb.h"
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
}

namespace {

bool isHidden(const PaneBase* p) {
    return p != nullptr && p->getParam() != nullptr && p->getParam()->getData().hidden != 0;
}

} // namespace

void Instance::runResponderPass() {
    ResponderContext found(rootPane->getAllocator());
    rootPane->enumResponders(found);
    for (u32 i = 0; i < found.size(); ++i) {
        Responder& r = *found[i];
        PaneBase* pane = r.owner;
        if (!r.active || isHidden(pane)) {
            r.dropCapture();
            continue;
        }
        if (isHidden(pane->getParent())) continue;
        if (r.captured) {
            const PointerEvent* same = nullptr;
            for (u32 k = 0; k < pointerEvents.count; ++k)
                if (pointerEvents.events[k].valid && static_cast<u32>(pointerEvents.events[k].id) == r.capturedPointer)
                    same = &pointerEvents.events[k];
            if (same != nullptr && same->isHeld) continue;
            const PointerEvent up = same != nullptr ? *same : r.press;
            r.dropCapture();
            if (ResponseManager* responses = ResponseManager::getInstance())
                if (responses->pressedTarget == pane) responses->requestPressedTarget(nullptr);
            r.transactor.dispatch([&](ResponseEventHandler& h) { h.onPointerUp(up, 0, 0); });
            continue;
        }
        if (!r.acceptsPress) continue;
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
            r.captured = 1;
            r.capturedPointer = static_cast<u32>(e.id);
            r.press = e;
            if (r.repeatTimer <= 0.0f) r.repeatTimer = 15.0f;
            r.transactor.dispatch([&](ResponseEventHandler& h) { h.onPointerDown(e, 0, 0); });
            break;
        }
    }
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
