#include "ks/efx/Root.h"

#include "ks/efx/RayPlacement.h"

#include <cmath>
#include <cstring>

#include "ks/efx/EfxTimeline.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/Support.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/Camera.h"
#include "ks/math/Math.h"

namespace ks::efx {

namespace {

void setIdentity(f32 m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// The low-frequency slot of each new root, spread over the five values.
u32 g_nextLowFrequencySlot = 0;

} // namespace

u32 combineColors(u32 a, u32 b) {
    if (a == 0xFFFFFFFFu) return b;
    if (b == 0xFFFFFFFFu) return a;
    const u8* table = colorProductTable();
    u32 r = 0;
    for (int c = 0; c < 4; ++c) {
        const u32 x = (a >> (8 * c)) & 0xFFu;
        const u32 y = (b >> (8 * c)) & 0xFFu;
        r |= u32(table[x * 256 + y]) << (8 * c);
    }
    return r;
}

void TimeLink::setLevels(i32 first, i32 last, i32 levelCount) {
    const i32 lastInUse = levelCount > 0 ? levelCount - 1 : 0;
    firstLevel = first == -1 ? lastInUse : first;
    lastLevel = last == -1 ? lastInUse : last;
    if (lastLevel < firstLevel) lastLevel = firstLevel;
}

void TimeLink::evaluate(const NodeContext& context, const LevelOfDetail& lod, i32 level, f32 distance) {
    const EffectRecord* t = lod.table;
    const i32 count = t != nullptr ? t->levelCount() : 0;
    if (count <= 0) return;
    auto threshold = [&](i32 k) {
        return t->levelThreshold(static_cast<u32>(k < 0 ? 0 : (k >= count ? count - 1 : k)));
    };
    const i32 n = std::min(lastLevel + 1, count - 1);
    f32 v;
    if (level > lastLevel) {
        v = 0.0f;
        const f32 d = distance - threshold(n);
        if (fadeOutWidth > 0.0f && d < fadeOutWidth) v = std::max(1.0f - d / fadeOutWidth, 0.0f);
    } else if (level < firstLevel) {
        v = 0.0f;
    } else {
        v = 1.0f;
        const f32 d = distance - threshold(firstLevel);
        if (level != 0 && fadeInWidth > 0.0f && d < fadeInWidth) v = std::min(d / fadeInWidth, 1.0f);
    }
    visibility = v;
    // The emitter's rate and divisor curves over its visibility.
    if (node != nullptr && node->getKind() == KindEmitter) {
        const CurveBlock* curves = static_cast<const Emitter*>(node)->curves;
        const Curve* r = curves != nullptr ? findCurve(curves->table, 1280, 0) : nullptr;
        const Curve* d = curves != nullptr ? findCurve(curves->table, 1281, 0) : nullptr;
        if (r != nullptr) rate = std::max(ks::efx::evaluate(*r, v), 0.1f);
        if (d != nullptr) divisor = ks::efx::evaluate(*d, v);
    }
    const i32 hidden = v <= 0.0f ? 1 : 0;
    if (hidden != mode) {
        mode = hidden;
        if (node != nullptr) node->prepareDraw(context);
    }
}

void LevelOfDetail::bind(TimeLink& link) {
    if (link.inList != 0) return;
    links.pushBack(&link);
    link.inList = 1;
}

void LevelOfDetail::unbind(TimeLink& link) {
    if (link.inList == 0) return;
    links.remove(&link);
    link.inList = 0;
}

i32 LevelOfDetail::levelFor(f32 distance) const {
    if (fixedLevel != -1) return fixedLevel;
    const i32 count = table != nullptr ? table->levelCount() : 0;
    i32 level = 0;
    for (i32 k = 0; k < count; ++k)
        if (distance >= table->levelThreshold(static_cast<u32>(k))) level = k;
    return level;
}

void LevelOfDetail::update(const NodeContext& context, f32 frames) {
    if (table == nullptr || (enabled & 1u) == 0) return;
    if (countdown > 0.0f) {
        countdown -= frames;
        return;
    }
    countdown = table->levelInterval();
    const Sys* s = Sys::getInstance();
    if (s == nullptr || s->camera == nullptr || root == nullptr) return;
    const f32* eye = s->camera->eye;
    const f32 dx = root->worldMatrix[12] - eye[0];
    const f32 dy = root->worldMatrix[13] - eye[1];
    const f32 dz = root->worldMatrix[14] - eye[2];
    const f32 distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const i32 level = levelFor(distance);
    currentLevel = level;
    for (TimeLink& link : links)
        link.evaluate(context, *this, level, distance);
}

Root::Root() : Base(KindRoot) {
    setIdentity(localMatrix);
    setIdentity(baseMatrix);
    setIdentity(worldMatrix);
    rayPlacement.init(this, worldMatrix);
    placement = &rayPlacement;
    lowFrequency.slot = g_nextLowFrequencySlot;
    g_nextLowFrequencySlot = (g_nextLowFrequencySlot + 1) % 5;
    lowFrequency.root = this;
    lod.root = this;
    seedRecord.rootSeed = &seed;
    context.root = this;
    context.seed = &seed;
}

Root::~Root() {
    if (state != StateDead || effect != nullptr) Root::kill();
}

bool Root::hasLiveChild() const {
    for (const Base& c : children)
        if (c.state != StateDead) return true;
    return false;
}

void Root::begin(i32 trigger) {
    Sys* s = Sys::getInstance();
    u32 before = 0;
    if (s != nullptr) {
        SysLock lock;
        seed = s->randomSeed;
        before = seed;
        s->randomSeed = s->randomSeed * 214013u + 2531011u;
    }
    accumulatedFrames = accumulatedSeconds = lastStepFrames = elapsed = 0.0f;
    startTrigger = trigger;
    flags &= ~FlagStopRequested;
    startChildren(context, trigger);
    if (s != nullptr) {
        SysLock lock;
        if (seed != before) s->randomSeed = seed;
    }
}

void Root::requestStop(bool immediate) {
    flags |= FlagStopRequested;
    if (immediate) {
        for (Base& c : children)
            c.killChildren();
        return;
    }
    for (Base& c : children)
        c.onParentEnding(context, nullptr, true);
    startChildren(context, 0);
}

void Root::setSuspended(bool suspended) {
    const bool now = (flags & FlagSuspended) != 0;
    if (now == suspended) return;
    if (suspended)
        flags |= FlagSuspended;
    else
        flags &= ~FlagSuspended;
    onSuspend();
}

void Root::kill() {
    requestStop(true);
    lowFrequency.modeRecord = nullptr;
    lowFrequency.enabled = 0;
    rayPlacement.unbind();
    while (WarmUpRegistration* r = warmUpList.popFront())
        r->registered = 0;
    while (TimeLink* l = lod.links.popFront())
        l->inList = 0;
    externalFlags = 0;
    Base::kill();
    effect = nullptr;
}

void Root::release() {
    kill();
    releaseNode(this);
}

void Root::updateTransform() {
    f32 s[3] = {1, 1, 1};
    if (effect != nullptr) effect->scale(s);
    for (int i = 0; i < 3; ++i)
        effectiveScale[i] = s[i] * instanceScale[i];
    if ((flags & FlagLocalMatrix) != 0)
        ks::math::mulMatrix44(worldMatrix, baseMatrix, localMatrix);
    else
        std::memcpy(worldMatrix, baseMatrix, sizeof(worldMatrix));
}

template <class Visit> void Root::visitWarmUp(f32 frames, Visit visit) {
    UpdateContext c;
    static_cast<NodeContext&>(c) = context;
    c.stepFrames = frames;
    c.stepSeconds = frames / 60.0f;
    c.drawParams = &drawParams;
    c.transform = &childTransform;
    c.alpha = &alpha;
    c.warmUp = 1;
    // A registration whose owner is a particle warms with that particle's transform and colour.
    WarmUpRegistration* r = warmUpList.front();
    while (r != nullptr) {
        WarmUpRegistration* next = r->getNext();
        UpdateContext own = c;
        if (r->node != nullptr && r->node->getOwner() != nullptr && r->node->getOwner()->getKind() == KindParticle) {
            auto* p = static_cast<Particle*>(r->node->getOwner());
            own.transform = &p->childTransform;
            own.parentColor = &p->color;
        }
        if (r->node != nullptr) visit(*r->node, own);
        r = next;
    }
}

bool Root::runWarmUp(f32 frames) {
    if (frames <= 0.0f || warmUpList.empty()) return !warmUpList.empty();
    visitWarmUp(frames, [](Base& node, const UpdateContext& c) { node.warmUp(c); });
    return !warmUpList.empty();
}

bool Root::runWarmUpGpu(DrawContext& draw) {
    if (lastStepFrames <= 0.0f || warmUpList.empty()) return !warmUpList.empty();
    visitWarmUp(lastStepFrames, [&draw](Base& node, const UpdateContext& c) { node.warmUpGpu(c, draw); });
    return !warmUpList.empty();
}

void Root::update(f32 frames, f32 seconds) {
    Sys* s = Sys::getInstance();
    // 1: the seed exchange.
    if (s != nullptr) {
        SysLock lock;
        seed = s->randomSeed;
        seedRecord.systemSeed = &s->randomSeed;
        seedRecord.saved = seed;
        s->randomSeed = s->randomSeed * 214013u + 2531011u;
    }
    // 2-4: the transform, set down by the ray placement when it is bound.
    updateTransform();
    if (rayPlacement.params != nullptr) {
        if (rayPlacement.active != 0) rayPlacement.test(worldMatrix + 12);
        rayPlacement.apply();
    }
    childTransform.position[0] = worldMatrix[12];
    childTransform.position[1] = worldMatrix[13];
    childTransform.position[2] = worldMatrix[14];
    rotationFromMatrix(worldMatrix, childTransform.rotation);
    for (int i = 0; i < 3; ++i)
        childTransform.scale[i] = effectiveScale[i];
    // 5: the low-frequency stagger.
    if (lowFrequency.enabled != 0) {
        alpha.own = lowFrequency.alphaValue;
        alpha.recompute();
        bool skipped = false;
        const i32 mode = lowFrequency.modeRecord != nullptr ? *lowFrequency.modeRecord : 0;
        if (mode == 1) {
            skipped = true;
        } else if (mode == 2) {
            requestStop(true);
            skipped = true;
        } else if (s != nullptr && s->frameCounter % 5 != lowFrequency.slot) {
            lowFrequency.accumulated += frames;
            skipped = true;
        }
        if (!skipped && lowFrequency.accumulated > 0.0f) {
            frames += lowFrequency.accumulated;
            seconds = frames / 60.0f;
            lowFrequency.accumulated = 0.0f;
        }
        if (skipped && (flags & FlagStopRequested) == 0) return;
    }
    // 6, 7: the clamp and the clocks.
    if (frames > MaxStepFrames) {
        frames = MaxStepFrames;
        seconds = 1.0f / 6.0f;
    }
    accumulatedFrames += frames;
    lastStepFrames = frames;
    accumulatedSeconds = accumulatedFrames * (1.0f / 60.0f);
    elapsed += frames;
    ++frameCount;
    dt = frames;
    stepFrames = frames;
    stepSeconds = seconds;
    // 8: warm-up.
    if (!warmUpList.empty()) {
        const bool remains = runWarmUp(frames);
        if (remains && effect != nullptr && effect->warmUpHold() == 1) return;
    }
    // 9, 10: level of detail and the timeline.
    lod.update(context, frames);
    advanceTimeline(timeline, elapsed, timeFactor);
    // 11: the update context.
    drawParams.clearFrameValues();
    UpdateContext c;
    static_cast<NodeContext&>(c) = context;
    c.stepFrames = frames;
    c.stepSeconds = seconds;
    c.drawParams = &drawParams;
    c.transform = &childTransform;
    c.alpha = &alpha;
    c.warmUp = 0;
    // 12: hue animation (the colour's hue shift comes with the particle colours).
    if (effect != nullptr && (effect->hueFlags() & 1u) != 0) {
        const RandomRange hue = effect->hueRange();
        const f32 v = hue.amplitude != 0.0f ? hue.Evaluate(hueBase, hueRandom) : hueBase;
        if (v > 1e-5f) {
            const u32 targets = effect->hueTargets();
            for (u32 i = 0; i < 3; ++i) {
                if ((targets & (1u << i)) == 0) continue;
                drawParams.frameValue[i] = v;
                drawParams.frameMask |= 1u << i;
            }
        }
    }
    // 13, 14: colour and alpha.
    combinedColor = combineColors(colorA, colorB);
    if (rayPlacement.params != nullptr && rayPlacement.hit != 0 && rayPlacement.params->colorMode == 1)
        combinedColor = combineColors(combinedColor, rayPlacement.color);
    alpha.own = lowFrequency.alphaValue;
    alpha.recompute();
    // 15: the children.
    updateChildren(c);
    // 16: hand back a seed the children advanced.
    if (s != nullptr) {
        SysLock lock;
        if (seed != seedRecord.saved) s->randomSeed = seed;
    }
}

} // namespace ks::efx
