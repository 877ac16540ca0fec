#include "ks/lyt/LytWorkSet.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/StateBatches.h"
#include "ks/lyt/LytFilterRenderer.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

namespace {

constexpr i32 kWorkCamera = 2;
constexpr f32 kSmoothStepEdges[4] = {0.0f, 0.1f, 0.0f, 0.0f};

void halfRect(const f32 clamped[4], f32 out[4]) {
    for (u32 i = 0; i < 4; ++i)
        out[i] = clamped[i] * 0.5f;
}

// A pass from the texture `source` names over `from` into `to` over `toRect`.
void addPass(LytFilterRenderer& r, ks::gfx::FilterDrawable* filter, const i32* source, const f32 from[4],
             ks::gfx::Surface* to, const f32 toRect[4]) {
    if (source != nullptr && *source != -1) r.addTexture({filter, 0, source});
    LytFilterRenderer::PassRecord pass{filter,
                                       to,
                                       {0, 0, 0, 0},
                                       {from[0], from[1], from[2] - from[0], from[3] - from[1]},
                                       {toRect[0], toRect[1], toRect[2], toRect[3]}};
    r.addPass(pass);
}

void addStrength(LytFilterRenderer& r, ks::gfx::FilterDrawable* filter, f32 s) {
    LytFilterRenderer::UniformValue u{filter, "vGrausParam", 1, {}};
    const f32 v[4] = {s, s, s, s};
    std::memcpy(u.value, v, sizeof v);
    r.addUniform(u);
}

bool submit(LytFilterRenderer* r, ks::gfx::LayerPosition at, ks::gfx::ScreenId screen) {
    if (r->getPassCount() == 0) return false;
    ks::gfx::submitDrawingBatch(r, at, screen);
    return true;
}

} // namespace

void LytWorkSet::operator delete(void* p) {
    ks::memory::free(p);
}

LytWorkSet::~LytWorkSet() {
    if (current == this) current = nullptr;
    for (u32 p = 0; p < PassCount; ++p)
        releasePass(p);
    for (TextureInstanceRef& t : targets)
        t.release();
}

void LytWorkSet::releasePass(u32 p) {
    if (passes[p] == nullptr) return;
    passes[p]->~FilterDrawable();
    pool->free(passes[p]);
    passes[p] = nullptr;
}

void LytWorkSet::makePass(u32 p) {
    if (void* memory = pool->allocate(sizeof(ks::gfx::FilterDrawable), alignof(ks::gfx::FilterDrawable)))
        passes[p] = ::new (memory) ks::gfx::FilterDrawable(PassNames[p], pool);
}

bool LytWorkSet::initialize(ks::memory::MemoryPool* from) {
    for (u32 p = 0; p < PassCount; ++p)
        releasePass(p);
    pool = from;
    bool made = true;
    for (u32 t = 0; t < TargetCount; ++t) {
        targets[t].release();
        RenderTargetDesc d;
        d.width = d.height = t == Work ? WorkSize : HalfSize;
        d.format = TargetFormat;
        d.name = TargetNames[t];
        const TextureInstanceRef::Made m = createLayoutRenderTarget(d);
        targets[t].assign(m);
        made = made && m.ok;
    }
    for (u32 p = 0; p < PassCount && pool != nullptr; ++p)
        makePass(p);
    return made;
}

bool LytWorkSet::ensurePasses() {
    bool ready = pool != nullptr;
    for (u32 p = 0; p < PassCount && pool != nullptr; ++p) {
        if (passes[p] != nullptr && passes[p]->isReady()) continue;
        releasePass(p);
        makePass(p);
        ready = ready && passes[p] != nullptr && passes[p]->isReady();
    }
    return ready;
}

ks::gfx::Surface* LytWorkSet::getSurface(Target t) const {
    return dynamic_cast<ks::gfx::Surface*>(targets[t].texture);
}

void clampWorkRect(const f32 in[4], f32 out[4]) {
    const f32 limit = static_cast<f32>(LytWorkSet::WorkSize);
    out[0] = std::max(in[0], 0.0f);
    out[1] = std::max(in[1], 0.0f);
    out[2] = std::min(in[2], limit);
    out[3] = std::min(in[3], limit);
}

void beginWorkPass(const LytWorkSet& set, ks::gfx::LayerPosition at, ks::gfx::ScreenId screen,
                   ks::gfx::Surface* const effectTargets[2], u32 size[2]) {
    size[0] = size[1] = 0;
    if (ks::gfx::ActivateCameraBatch* camera = ks::gfx::ActivateCameraBatch::create(kWorkCamera))
        ks::gfx::submitDrawingBatch(camera, at, screen);
    ks::gfx::Surface* cleared[LytWorkSet::TargetCount + 2] = {
        set.getSurface(LytWorkSet::Work), set.getSurface(LytWorkSet::Half1), set.getSurface(LytWorkSet::Half2),
        effectTargets[0], effectTargets[1]};
    for (ks::gfx::Surface* s : cleared) {
        if (s == nullptr) continue;
        std::fill(std::begin(s->clearColor), std::end(s->clearColor), 0.0f);
        s->clearMask = 1;
        if (ks::gfx::SurfaceClearBatch* clear = ks::gfx::SurfaceClearBatch::create(s))
            ks::gfx::submitDrawingBatch(clear, at, screen);
    }
    ks::gfx::Surface* work = set.getSurface(LytWorkSet::Work);
    if (ks::gfx::ActivateRenderTargetGroupBatch* target = ks::gfx::ActivateRenderTargetGroupBatch::create()) {
        target->groupA.push(work);
        ks::gfx::submitDrawingBatch(target, at, screen);
    }
    if (work != nullptr) {
        size[0] = work->getWidth();
        size[1] = work->getHeight();
    }
}

bool submitOutlineChain(const LytWorkSet& set, ks::gfx::LayerPosition at, ks::gfx::ScreenId screen,
                        ks::gfx::Surface* dest, const f32 padded[4], const f32 destRect[4], f32 strength,
                        u32* drawnWord) {
    ks::gfx::FilterDrawable* gx = set.getPass(LytWorkSet::GaussX);
    ks::gfx::FilterDrawable* gy = set.getPass(LytWorkSet::GaussY);
    ks::gfx::FilterDrawable* copy = set.getPass(LytWorkSet::Copy);
    if (gx == nullptr || gy == nullptr || copy == nullptr || dest == nullptr) return false;
    LytFilterRenderer* r = LytFilterRenderer::create();
    if (r == nullptr) return false;
    r->saveView = 1;
    r->drawnWord = drawnWord;
    f32 clamped[4], half[4];
    clampWorkRect(padded, clamped);
    halfRect(clamped, half);
    addStrength(*r, gx, strength);
    addPass(*r, gx, &set.getTarget(LytWorkSet::Work).id, clamped, set.getSurface(LytWorkSet::Half1), half);
    addStrength(*r, gy, strength);
    addPass(*r, gy, &set.getTarget(LytWorkSet::Half1).id, half, set.getSurface(LytWorkSet::Half2), half);
    addPass(*r, copy, &set.getTarget(LytWorkSet::Half2).id, half, dest, destRect);
    return submit(r, at, screen);
}

bool submitBlurChain(const LytWorkSet& set, ks::gfx::LayerPosition at, ks::gfx::ScreenId screen, ks::gfx::Surface* dest,
                     bool smoothStep, const i32* smoothStepSource, const f32 padded[4], const f32 destRect[4],
                     f32 strength, u32* drawnWord) {
    ks::gfx::FilterDrawable* copy = set.getPass(LytWorkSet::Copy);
    if (copy == nullptr || dest == nullptr) return false;
    LytFilterRenderer* r = LytFilterRenderer::create();
    if (r == nullptr) return false;
    r->saveView = 1;
    r->drawnWord = drawnWord;
    const i32* work = &set.getTarget(LytWorkSet::Work).id;
    if (strength == 0.0f) {
        addPass(*r, copy, work, padded, dest, destRect);
        return submit(r, at, screen);
    }
    ks::gfx::FilterDrawable* gx = set.getPass(LytWorkSet::GaussX);
    ks::gfx::FilterDrawable* gy = set.getPass(LytWorkSet::GaussY);
    if (gx == nullptr || gy == nullptr) return false;
    f32 clamped[4], half[4];
    clampWorkRect(padded, clamped);
    halfRect(clamped, half);
    ks::gfx::Surface* half1 = set.getSurface(LytWorkSet::Half1);
    ks::gfx::Surface* half2 = set.getSurface(LytWorkSet::Half2);
    if (smoothStep && smoothStepSource != nullptr && *smoothStepSource != -1) {
        ks::gfx::FilterDrawable* step = set.getPass(LytWorkSet::AlphaSmoothStep);
        if (step == nullptr) return false;
        LytFilterRenderer::UniformValue u{step, "vSmoothStep", 1, {}};
        std::memcpy(u.value, kSmoothStepEdges, sizeof kSmoothStepEdges);
        r->addUniform(u);
        addPass(*r, step, smoothStepSource, destRect, half1, half);
    } else if (ks::gfx::FilterDrawable* down = set.getPass(LytWorkSet::Downsample)) {
        addPass(*r, down, work, clamped, half1, half);
    }
    addStrength(*r, gx, strength);
    addPass(*r, gx, &set.getTarget(LytWorkSet::Half1).id, half, half2, half);
    addStrength(*r, gy, strength);
    addPass(*r, gy, &set.getTarget(LytWorkSet::Half2).id, half, half1, half);
    addPass(*r, copy, &set.getTarget(LytWorkSet::Half1).id, half, dest, destRect);
    return submit(r, at, screen);
}

} // namespace ks::lyt
