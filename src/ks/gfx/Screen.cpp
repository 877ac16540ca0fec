#include "ks/gfx/Screen.h"

#include "ks/gfx/LightVolume.h"

#include <cstring>
#include <new>

#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/FrameBuffer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/ShadowCaster.h"
#include "ks/memory/MemoryPool.h"
#include "ks/thread/JobProcessor.h"

namespace ks::gfx {

namespace {

struct LayerSpec {
    u32 passKind;
    u32 sortMode;
    u8 is2D;
    u8 depthSort;
};
constexpr LayerSpec kLayers[Layer::Count] = {
    {1, 2, 0, 1}, {1, 2, 1, 0}, {16, 1, 0, 1}, {64, 2, 0, 1}, {1, 1, 0, 1}, {1, 2, 0, 1},
    {1, 2, 0, 1}, {2, 2, 0, 1}, {2, 2, 0, 1},  {4, 2, 0, 1},  {2, 2, 0, 1}, {1, 2, 0, 1},
    {1, 2, 1, 1}, {1, 2, 1, 1}, {1, 2, 0, 1},  {1, 2, 1, 0},  {1, 2, 1, 0},
};
constexpr u32 kInsertionLimit = 33;
constexpr u32 kShadowLayer = 2;
constexpr u32 kGBufferLayer = 4;
constexpr u32 kDecalLayer = 5;
constexpr u32 kLightingLayer = 6;
constexpr u32 kTranslucentLayer = 8;
constexpr u32 kPreviousViewProjectionMatrix = 17;

constexpr f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

u64 stateKey(const Pass* p) {
    return p->batch != nullptr ? p->batch->getStateSortKey() : 0;
}

// Equal layer keys fall back on the batches' render-state keys, smaller first in both modes.
bool before(const Pass* a, const Pass* b, u32 mode) {
    if (mode == 1 ? a->ascendingKey != b->ascendingKey : a->descendingKey != b->descendingKey)
        return mode == 1 ? a->ascendingKey < b->ascendingKey : a->descendingKey > b->descendingKey;
    return stateKey(a) < stateKey(b);
}

void insertionSort(Pass** p, u32 n, u32 mode) {
    for (u32 i = 1; i < n; ++i) {
        Pass* x = p[i];
        u32 j = i;
        for (; j > 0 && before(x, p[j - 1], mode); --j)
            p[j] = p[j - 1];
        p[j] = x;
    }
}

bool sameGroup(const RenderTargetGroup& a, const RenderTargetGroup& b) {
    if (a.count != b.count || a.depthStencil != b.depthStencil) return false;
    for (u32 i = 0; i < a.count && i < RenderTargetGroup::kMaxColorTargets; ++i)
        if (a.colors[i] != b.colors[i]) return false;
    return true;
}

void* frameAllocate(u64 size) {
    Gfx* gfx = Gfx::getInstance();
    return gfx != nullptr ? gfx->allocateFrameMemory(size, 16) : nullptr;
}

} // namespace

i64 computeAscendingKey(u8 subLayer, bool depthSort, f32 depth) {
    i64 key = static_cast<i64>(subLayer) << 40;
    if (!depthSort || depth == 0.0f) return key;
    i32 bits;
    std::memcpy(&bits, &depth, 4);
    if (depth > 0.0f) return key + (i64{1} << 32) + bits;
    return key + static_cast<i64>(0xFFFFFFFF00000000ull | static_cast<u32>(~static_cast<u32>(bits)));
}

void Pass::computeKeys() {
    const i64 depthTerm = computeAscendingKey(0, depthSort != 0, batch->depth);
    const i64 sub = static_cast<i64>(subLayer) << 40;
    ascendingKey = sub + depthTerm;
    descendingKey = (sub ^ (i64{0xFF} << 40)) + depthTerm;
}

void Pass::run() {
    if (layer != nullptr && layer->context != nullptr) batch->prepareFrame(*layer->context);
    computeKeys();
}

Pass** sortPasses(Pass** passes, Pass** scratch, u32 n, u32 mode) {
    if (n < 2 || (mode != 1 && mode != 2)) return passes;
    if (n <= kInsertionLimit) {
        insertionSort(passes, n, mode);
        return passes;
    }
    for (u32 i = 0; i < n; i += kInsertionLimit)
        insertionSort(passes + i, n - i < kInsertionLimit ? n - i : kInsertionLimit, mode);
    Pass** from = passes;
    Pass** to = scratch;
    for (u32 width = kInsertionLimit; width < n; width *= 2) {
        for (u32 lo = 0; lo < n; lo += 2 * width) {
            const u32 mid = lo + width < n ? lo + width : n;
            const u32 hi = lo + 2 * width < n ? lo + 2 * width : n;
            u32 a = lo, b = mid, o = lo;
            // The second run's element goes first only when strictly before: equal keys keep
            // submission order.
            while (a < mid && b < hi)
                to[o++] = before(from[b], from[a], mode) ? from[b++] : from[a++];
            while (a < mid)
                to[o++] = from[a++];
            while (b < hi)
                to[o++] = from[b++];
        }
        Pass** t = from;
        from = to;
        to = t;
    }
    return from;
}

void Layer::setUp(u32 i, ks::memory::MemoryPool* p) {
    index = i;
    pool = p;
    passKind = kLayers[i].passKind;
    sortMode = kLayers[i].sortMode;
    is2D = kLayers[i].is2D;
    depthSort = kLayers[i].depthSort;
}

void Layer::beginFrame() {
    passes = nullptr;
    capacity = 0;
    count = 0;
    prepared = 0;
}

void Layer::addBatch(u8 subLayer, DrawingBatch* batch) {
    if (batch == nullptr) return;
    if (count == capacity) {
        const u32 grown = capacity + GrowStep > highWater ? capacity + GrowStep : highWater;
        auto** array = static_cast<Pass**>(frameAllocate(sizeof(Pass*) * u64{grown}));
        if (array == nullptr) return;
        if (count != 0) std::memcpy(array, passes, sizeof(Pass*) * count);
        passes = array;
        capacity = grown;
        if (grown > highWater) highWater = grown;
    }
    void* memory = frameAllocate(sizeof(Pass));
    if (memory == nullptr) return;
    Pass* pass = ::new (memory) Pass();
    pass->layer = this;
    pass->batch = batch;
    pass->subLayer = subLayer;
    pass->depthSort = depthSort;
    batch->flags = (batch->flags & ~u32{DrawingBatch::Flag2D}) | (is2D ? u32{DrawingBatch::Flag2D} : 0u);
    passes[count++] = pass;
    if (prepared && context != nullptr) pass->run();
}

void Layer::prepare(DrawContext& ctx) {
    prepared = 1;
    context = &ctx;
    for (u32 i = 0; i < count; ++i) {
        Pass* p = passes[i];
        if (ctx.parallelPreparation && (p->batch->readFlags() & DrawingBatch::FlagParallel) != 0 &&
            ctx.jobProcessor != nullptr && ctx.jobProcessor->post(p))
            continue;
        p->run();
    }
}

void Layer::execute(DrawContext& ctx) {
    if (count == 0) return;
    auto** collected = static_cast<Pass**>(frameAllocate(sizeof(Pass*) * u64{count}));
    auto** scratch = static_cast<Pass**>(frameAllocate(sizeof(Pass*) * u64{count}));
    if (collected == nullptr || scratch == nullptr) return;
    u32 n = 0;
    for (u32 i = 0; i < count; ++i)
        if ((passes[i]->batch->flags & (DrawingBatch::FlagCulled | DrawingBatch::FlagEmpty)) == 0)
            collected[n++] = passes[i];
    Pass** order = n > 1 ? sortPasses(collected, scratch, n, sortMode) : collected;
    for (u32 i = 0; i < n; ++i) {
        Pass* p = order[i];
        DrawingBatch* b = p->batch;
        ctx.beginBatch(*p);
        b->camera = b->ownCamera != nullptr ? b->ownCamera : ctx.camera;
        b->prepare(ctx);
        if (b->camera != nullptr) {
            b->camera->apply(ctx, b->cameraMode, b->camera != ctx.lastAppliedCamera);
            ctx.lastAppliedCamera = b->camera;
        }
        if (b->draw(ctx)) b->execute(ctx);
        b->endDraw(ctx);
        ctx.batch = nullptr;
    }
    ctx.addStatistic(FrameStatistics::PassesDrawn, n);
}

Screen::Screen(ks::memory::MemoryPool* p, Surface* surface, i32)
    : pool(p), defaultSurface(surface), passManagers(this, p) {
    for (u32 i = 0; i < Layer::Count; ++i)
        layers[i].setUp(i, pool);
    if (surface != nullptr) currentGroup.push(surface);
    currentFirstSurface = surface;
    std::memcpy(viewProjection, kIdentity, sizeof viewProjection);
    std::memcpy(previousViewProjection, kIdentity, sizeof previousViewProjection);
    if (pool != nullptr) {
        if (void* m = pool->allocate(sizeof(Scene), 16)) {
            scene = ::new (m) Scene(CameraCount, pool);
            scene->addReference();
        }
    }
}

Screen::~Screen() {
    if (scene != nullptr) {
        Scene* s = scene;
        scene = nullptr;
        // The scene's memory is the screen pool's.
        if (s->getReferenceCount() == 1) {
            s->~Scene();
            pool->free(s);
        } else {
            s->releaseReference();
        }
    }
}

Camera* Screen::getCurrentCamera() const {
    return scene != nullptr ? scene->getCamera(currentCamera) : nullptr;
}

void Screen::beginFrame() {
    lastAppliedGroup.count = 0;
    passCount = 0;
    frameSetUpDone = 0;
    for (Layer& l : layers)
        l.beginFrame();
}

void Screen::activateRenderTargetGroup(DrawContext& ctx, const RenderTargetGroup& group, bool clear, bool force) {
    if (sameGroup(group, lastAppliedGroup) && !clear && !force) return;
    lastAppliedGroup = group;
    if (ctx.device != nullptr) ctx.device->setRenderTargetGroup(group);
    if (group.count == 0 || group.colors[0] == nullptr) return;
    Surface* first = group.colors[0];
    first->applyViewport();
    first->applyScissor();
    if (clear && first->clearOnActivate)
        for (u32 i = 0; i < group.count && i < RenderTargetGroup::kMaxColorTargets; ++i)
            if (group.colors[i] != nullptr) group.colors[i]->activate();
    if (first != currentFirstSurface) {
        currentFirstSurface = first;
        if (scene != nullptr) scene->refreshCameras(*first, &ctx);
        ctx.lastAppliedCamera = nullptr;
    }
}

void Screen::draw(DrawContext& ctx) {
    if (defaultSurface == nullptr) return;
    if (ctx.events != nullptr) ctx.events->dispatch([&](GfxEventHandler& h) { h.onScreenDrawBegin(this); });

    activeFirst = activeLast = nullptr;
    activeCount = 0;
    for (Layer& l : layers) {
        passCount += l.count;
        if (!l.enabled || (layerMask & (1u << (l.index % 32))) == 0) continue;
        l.nextActive = nullptr;
        (activeLast != nullptr ? activeLast->nextActive : activeFirst) = &l;
        activeLast = &l;
        ++activeCount;
    }

    Camera* camera = getCurrentCamera();
    if (!frameSetUpDone) {
        frameSetUpDone = 1;
        if (camera != nullptr) camera->changed = 1;
        ctx.camera = camera;
        if (scene != nullptr && currentFirstSurface != nullptr) scene->refreshCameras(*currentFirstSurface, &ctx);
    }
    std::memcpy(previousViewProjection, viewProjection, sizeof viewProjection);
    previousJitter[0] = jitter[0];
    previousJitter[1] = jitter[1];
    if (ctx.camera != nullptr) {
        std::memcpy(viewProjection, ctx.camera->viewProjection, sizeof viewProjection);
        jitter[0] = ctx.camera->jitter[0];
        jitter[1] = ctx.camera->jitter[1];
    }
    if (ctx.device != nullptr) {
        ctx.device->setMatrix(kPreviousViewProjectionMatrix, previousViewProjection);
        ctx.device->setJitter(jitter, previousJitter);
        ctx.device->setDrawStateFlags(GBufferManager::ModeFlag, passManagers.gbuffer.mode != 0);
        const Surface* size = currentGroup.count != 0 ? currentGroup.colors[0] : nullptr;
        if (size != nullptr && size->getWidth() != 0 && size->getHeight() != 0)
            ctx.device->setRenderSize(static_cast<f32>(size->getWidth()), static_cast<f32>(size->getHeight()));
    }
    if (!sameGroup(currentGroup, lastAppliedGroup)) activateRenderTargetGroup(ctx, currentGroup, false, true);
    // Decals and lights are culled against this frame's view.
    if (scene != nullptr && currentFirstSurface != nullptr) scene->refreshCameras(*currentFirstSurface, &ctx);
    // The pass managers' frame steps. The light volumes take the lights as this frame's update
    // of the light space left them, so that update comes first.
    submitCompositePass(passManagers.gbuffer, ScreenId{ctx.screenId});
    passManagers.decals.submitDecals(*this, ctx);
    ctx.mainLightId = kInvalidLightId;
    ctx.lightSpace = nullptr;
    if (scene != nullptr) {
        scene->updateLighting(ctx);
        ctx.lightSpace = &scene->getLightSpace();
    }
    if (passManagers.lighting.enabled != 0) {
        submitLocalLightVolumes(ctx);
        passManagers.lighting.submit(*this, ctx);
    }
    passManagers.translucent.update(*this, ctx);
    submitPingPongFilterPass(passManagers.refract, ctx);

    for (Layer* l = activeFirst; l != nullptr; l = l->nextActive) {
        if (l->count == 0) continue;
        ctx.layerIndex = static_cast<i32>(l->index);
        ctx.is2D = l->is2D;
        ctx.passKind = l->passKind;
        ctx.sortMode = l->sortMode;
        l->prepare(ctx);
    }
    if (ctx.jobProcessor != nullptr) {
        ctx.jobProcessor->waitIdle();
        ctx.jobProcessor->dispatch();
    }

    for (Layer* l = activeFirst; l != nullptr; l = l->nextActive)
        for (u32 i = 0; i < l->count; ++i) {
            DrawingBatch* b = l->passes[i]->batch;
            if ((b->flags & (DrawingBatch::FlagCulled | DrawingBatch::FlagEmpty | DrawingBatch::FlagCollected)) != 0)
                continue;
            b->flags |= DrawingBatch::FlagCollected;
            b->collect(ctx);
            if ((b->flags & (DrawingBatch::FlagCulled | DrawingBatch::FlagEmpty)) == 0)
                for (Drawable& d : b->drawables)
                    d.collect(ctx, *b);
        }

    ctx.resetLayerFields();
    if (scene != nullptr) scene->applyShadingParameters(ctx, ctx.camera);

    for (Layer* l = activeFirst; l != nullptr; l = l->nextActive) {
        ctx.layerIndex = static_cast<i32>(l->index);
        ctx.is2D = l->is2D;
        ctx.passKind = l->passKind;
        ctx.sortMode = l->sortMode;
        if (l->count != 0 && ctx.device != nullptr) {
            ctx.device->resetState();
            if (ctx.renderStateCache != nullptr) RenderDev::applyDefaultRenderState(*ctx.renderStateCache, *ctx.device);
        }
        bool drawn = true;
        const bool hasPasses = l->count != 0;
        if (l->index == kShadowLayer && shadowCaster != nullptr) {
            shadowCaster->hasPasses = hasPasses ? 1 : 0;
            shadowCaster->savedGroup = lastAppliedGroup;
            // Nothing casts this frame: the maps are cleared so no old shadow stays.
            if (!hasPasses)
                for (ShadowRecord& r : shadowCaster->records)
                    if (r.shadowTextureId != 0xFFFFFFFFu) shadowCaster->clearShadowMap(r, *this, ctx);
        }
        if (l->index == kGBufferLayer) drawn = passManagers.gbuffer.beginLayer(*this, ctx, hasPasses);
        if (l->index == kDecalLayer) drawn = beginDecalLayer(*this, ctx);
        if (l->index == kLightingLayer) drawn = passManagers.lighting.beginLayer(*this, ctx, hasPasses);
        if (l->index == kTranslucentLayer) drawn = passManagers.translucent.beginLayer(*this, ctx, hasPasses);
        if (ctx.events != nullptr)
            ctx.events->dispatch([&](GfxEventHandler& h) { h.onLayerDrawBegin(this, l->index); });
        if (!drawn) continue;
        l->execute(ctx);
        if (ctx.events != nullptr) ctx.events->dispatch([&](GfxEventHandler& h) { h.onLayerDrawEnd(this, l->index); });
        if (l->index == kShadowLayer && shadowCaster != nullptr && shadowCaster->savedGroup.count != 0) {
            activateRenderTargetGroup(ctx, shadowCaster->savedGroup, false, false);
            shadowCaster->savedGroup.count = 0;
        }
        if (l->index == kGBufferLayer) passManagers.gbuffer.endLayer(*this, ctx);
        if (l->index == kDecalLayer) endDecalLayer(*this, ctx);
        if (l->index == kLightingLayer) passManagers.lighting.endLayer(*this, ctx);
        // Blend table B is the reduced layer's alone.
        if (l->index == kTranslucentLayer && ctx.device != nullptr)
            ctx.device->getStateBlock().v.alternativeBlendTable = 0;
    }

    if (currentGroup.count != 0) currentFirstSurface = currentGroup.colors[0];
    if (ctx.events != nullptr) ctx.events->dispatch([&](GfxEventHandler& h) { h.onScreenDrawEnd(this); });
}

ScreenManager::ScreenManager(RenderDev* dev, u32 deviceFlags, ks::memory::MemoryPool* p) : device(dev), pool(p) {
    if (pool == nullptr) return;
    void* m = pool->allocate(sizeof(Screen), 16);
    if (m == nullptr) return;
    Surface* fb = device != nullptr ? device->getFrameBuffer() : nullptr;
    Screen* screen = ::new (m) Screen(pool, fb, static_cast<i32>(deviceFlags));
    if (addScreen(screen).value == 0) screenCount = 1;
}

ScreenManager::~ScreenManager() {
    for (u32 i = SlotCount; i-- > 0;)
        removeScreen(makeScreenId(static_cast<i32>(i)));
}

ScreenId ScreenManager::addScreen(Screen* screen) {
    if (screen == nullptr) return ScreenId{};
    screen->addReference();
    const ks::fnd::BitSet::SearchResult r = used.findFirstZero(0);
    ScreenId id;
    if (r.found && r.index < SlotCount) {
        used.set(r.index);
        slots[r.index] = screen;
        screen->addReference();
        id.value = static_cast<i32>(r.index);
    }
    screen->releaseReference();
    return id;
}

void ScreenManager::removeScreen(const ScreenId& id) {
    if (id.value < 0 || id.value >= static_cast<i32>(SlotCount) || !used.test(static_cast<u32>(id.value))) return;
    used.reset(static_cast<u32>(id.value));
    Screen* s = slots[id.value];
    slots[id.value] = nullptr;
    for (u32 i = 0; i < drawCount; ++i)
        if (drawList[i].screen == s) {
            std::memmove(&drawList[i], &drawList[i + 1], sizeof(DrawEntry) * (drawCount - i - 1));
            --drawCount;
            break;
        }
    // Screens live in the manager's pool.
    if (s->getReferenceCount() == 1) {
        s->~Screen();
        pool->free(s);
    } else {
        s->releaseReference();
    }
}

Screen* ScreenManager::getScreen(const ScreenId& id) const {
    if (id.value < 0 || id.value >= static_cast<i32>(SlotCount)) return nullptr;
    return slots[id.value];
}

void ScreenManager::beginFrame() {
    drawCount = 0;
    for (u32 i = 0; i < SlotCount; ++i) {
        if (slots[i] == nullptr) continue;
        slots[i]->beginFrame();
        drawList[drawCount++] = {static_cast<i32>(i), slots[i]};
    }
}

void ScreenManager::draw(DrawContext& ctx) {
    // Higher priority first; equal priorities keep list order (at most 16 entries).
    for (u32 i = 1; i < drawCount; ++i) {
        DrawEntry e = drawList[i];
        u32 j = i;
        for (; j > 0 && e.screen->priority > drawList[j - 1].screen->priority; --j)
            drawList[j] = drawList[j - 1];
        drawList[j] = e;
    }
    for (u32 i = 0; i < drawCount; ++i) {
        Screen* s = drawList[i].screen;
        if (!s->enabled) continue;
        ctx.resetLayerFields();
        ctx.stateDirty = 1;
        if (drawList[i].id != ctx.screenId) {
            ctx.screenId = drawList[i].id;
            ctx.occlusionCulling = s->occlusionCulling;
            ctx.parallelPreparation = s->parallelPreparation;
        }
        ctx.submissionKind = s->submissionKind;
        ctx.gbufferMode = s->passManagers.gbuffer.enabled;
        s->draw(ctx);
    }
}

void submitDrawingBatch(DrawingBatch* batch, const LayerPosition& position, const ScreenId& id) {
    Gfx* gfx = Gfx::getInstance();
    if (gfx == nullptr || gfx->getScreenManager() == nullptr || position.layer >= Layer::Count) return;
    if (Screen* s = gfx->getScreenManager()->getScreen(id))
        s->getLayer(position.layer).addBatch(position.subLayer, batch);
}

} // namespace ks::gfx
