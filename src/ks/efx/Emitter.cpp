#include <cmath>
#include <cstring>

#include "ks/efx/Base.h"
#include "nn/diag/Log.h"
#include "ks/gfx/model/Model.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/EfxTimeline.h"
#include "ks/efx/EmissionShape.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/ResourceManager.h"
#include "ks/efx/Root.h"
#include "ks/efx/Sys.h"

namespace ks::efx {

namespace {

// Emitter record fields.
constexpr u32 OffEmitterFlags = 400, OffLife = 584, OffDelay = 608, OffCycle = 632, OffCount = 656, OffInterval = 680,
              OffShapeScaleA = 744, OffShapeScaleB = 756, OffSpread = 768, OffDirection = 792, OffShape = 808,
              OffShapeParameter = 848, OffSizeVariation = 852, OffCoordinateMode = 1620, OffRendererType = 1624,
              OffMovementRate = 1664, OffParticleBlock = 7912;
constexpr u32 OffGpuParticles = 1632, OffVectorField = 10328;
constexpr u32 FlagLifePercent = 1u << 9, FlagDelayPercent = 1u << 10;
constexpr f32 DegToRad = 0.017453294f;

const RandomRange& rangeAt(const u8* r, u32 off) {
    return *reinterpret_cast<const RandomRange*>(r + off);
}
void quatMul(const f32 a[4], const f32 b[4], f32 out[4]) {
    const f32 r[4] = {
        a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
        a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
    std::memcpy(out, r, sizeof r);
}

} // namespace

Emitter::Emitter() : Base(KindEmitter) {
    placement = &transform.rayPlacement;
}

Emitter::~Emitter() {
    Emitter::kill();
}

f32 Emitter::timeFactor() const {
    return root != nullptr ? root->timeFactor : 1.0f;
}

i32 Emitter::rendererType() const {
    const u8* r = bytes();
    return r != nullptr ? i32At(r, OffRendererType) : 0;
}

void Emitter::attach(const NodeContext& context, const NodeRecord* rec, Base* own) {
    Base::attach(context, rec, own);
    state = StateAttached;
    curves = nullptr;
    spawnCounter = 0;
    emitting = started = stopped = 0;
    visible = 1;
    startCount = 0;
    random = RandomControllerImpl<19u>{};
    u32 seeds[19];
    u32 emitterSeed = 0;
    const bool full = rec->size() >= EmitterRecordSize;
    if (full)
        readEmitterSeeds(rec->bytes(), seeds, &emitterSeed, EmitterSeedOffset);
    else
        for (u32& s : seeds)
            s = 0;
    random.setup(seeds, emitterSeed);
    randomState = random.ownStateFlag != 0 ? &random.ownState : context.seed;
    NodeContext own_ = context;
    own_.seed = randomState;
    if (!full) return;
    transform.attach(own_, rec->bytes() + EmitterTransformOffset, this);
    // A reused emitter must not keep the last record's box.
    for (int i = 0; i < 6; ++i)
        areaBox[i] = i < 3 ? -0.5f : 0.5f;
    areaPhase = 0;
    if ((rec->bytes()[FieldRecord::AreaEnable] & 1u) != 0)
        transform.flags |= Transform::FlagArea;
    else
        transform.flags &= ~Transform::FlagArea;
    curves = reinterpret_cast<const CurveBlock*>(load64(rec->bytes() + EmitterCurveOffset));
    // Loaded records are checked already; others are taken only when their block is sound.
    textureLayers.clear();
    if (checkTextureLayerBlock(rec->bytes(), rec->size(), EmitterTextureLayerOffset) == nullptr)
        textureLayers.read(rec->bytes(), EmitterTextureLayerOffset);
    textureSet.build(&textureLayers.source, textureLayers.slots, textureLayers.count, *randomState);
    sphereSet = i32At(rec->bytes(), OffShape + ShapeRecordLayout::Type) == ShapeSphereDiv
                    ? sphereSetForShape(rec->bytes() + OffShape)
                    : nullptr;
    bindShapeModel();
    createTimeline(timeline, rec, pool, this);
    textureId = resolveTexture(rec->bytes());
    readVectorField();
    timeLink.node = this;
    timeLink.record = (rec->bytes()[10592] & 1u) != 0 ? rec->bytes() + 10592 : nullptr;
    timeLink.mode = 0;
    timeLink.visibility = timeLink.rate = timeLink.divisor = 1.0f;
    timeLink.timer = timeLink.accumulated = 0.0f;
    if (timeLink.record != nullptr && root != nullptr) {
        const u8* t = timeLink.record;
        timeLink.setLevels(i32At(t, 8), i32At(t, 12), root->effect != nullptr ? root->effect->levelCount() : 0);
        timeLink.fadeInWidth = f32At(t, 16);
        timeLink.fadeOutWidth = f32At(t, 20);
        root->lod.bind(timeLink);
    }
    fade = Fade{};
    reset(own_);
}

void Emitter::readVectorField() {
    const u8* r = bytes();
    if (r == nullptr) return;
    vectorField.texture = {i32At(r, OffVectorField), i32At(r, OffVectorField + 4), u32At(r, OffVectorField + 8)};
    const ResourceList* lists = root != nullptr && root->effect != nullptr ? root->effect->resourceLists() : nullptr;
    readTextureFrame(vectorField, lists, EffectRecord::ResourceListCount);
}

// The picture of the record's texture slot: its resource entry's name among the textures the
// archives registered.
i32 Emitter::resolveTexture(const u8* r) const {
    const i32 slot = i32At(r, 2308);
    if (slot < 0 || (r[2312] & 1u) == 0 || root == nullptr || root->effect == nullptr) return -1;
    const ResourceReference ref{0, slot, 1};
    const u8* entry =
        static_cast<const u8*>(findResourceEntry(root->effect->resourceLists(), EffectRecord::ResourceListCount, ref));
    if (entry == nullptr) return -1;
    const char* name = reinterpret_cast<const char*>(load64(entry + 40));
    ResourceManager* resources = ResourceManager::getInstance();
    return name != nullptr && resources != nullptr ? resources->textureIdOf(name) : -1;
}

void Emitter::stopEmitting() {
    if (emitting == 0) return;
    emitting = 0;
    stopped = 1;
    startCount = 0;
    state = StateEnding;
}

void Emitter::reset(const NodeContext& context) {
    const u8* r = bytes();
    if (r == nullptr || randomState == nullptr) return;
    stopEmitting();
    Base::killChildren();
    emitterFlags = 0;
    started = stopped = 0;
    trailEndValid = 0;
    const f32 S = timeFactor();
    RandomValue lifeValue, delayValue;
    lifeValue.setup(rangeAt(r, OffLife), random.getState(context, 0));
    delayValue.setup(rangeAt(r, OffDelay), random.getState(context, 1));
    const f32 c = rangeAt(r, OffLife).Evaluate(lifeValue.value, lifeValue.sample);
    const f32 d = rangeAt(r, OffDelay).Evaluate(delayValue.value, delayValue.sample);
    life = (c > 0.0f && c <= 1.0f) ? S : S * c;
    delay = S * d;
    const u32 recordFlags = static_cast<u32>(i32At(r, OffEmitterFlags));
    if (owner != nullptr) {
        if ((recordFlags & FlagLifePercent) != 0) life = c / 100.0f * owner->life;
        if ((recordFlags & FlagDelayPercent) != 0) delay = c / 100.0f * owner->life;
    }
    dt = elapsed = remaining = previousRemaining = progress = 0.0f;
    frameCount = 0;
    if (life > 0.0f) {
        remaining = previousRemaining = life;
        infinite = 0;
    } else {
        infinite = 1;
    }
    transform.reset(context);
    countPerCycle.setup(rangeAt(r, OffCount), random.getState(context, 2));
    perFrameCount = perFrameRate = 0.0f;
    rateFactor = 1.0f;
    accumulator = AccumulatorReset;
    cycleCount = 0;
    cycleTimer = intervalTimer = 0.0f;
    sizeScale = speedScale = radialSpeedScale = rotationSpeedScale = 1.0f;
    spreadAngle.setup(rangeAt(r, OffSpread), random.getState(context, 5));
    for (int i = 0; i < 3; ++i) {
        shapeScale[i] = f32At(r, OffShapeScaleA + 4 * i);
        direction[i] = f32At(r, OffDirection + 4 * i);
    }
    const f32 l = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    if (l > 0.0f)
        for (f32& v : direction)
            v /= l;
    const f32 z = direction[2];
    directionRotation[0] = directionRotation[1] = directionRotation[2] = 0.0f;
    directionRotation[3] = 1.0f;
    if (l > 0.0f && z <= 0.99999f) {
        if (z < -0.99999f) {
            directionRotation[1] = 1.0f;
            directionRotation[3] = 0.0f;
        } else {
            const f32 s = std::sqrt(2.0f * (1.0f + z));
            directionRotation[0] = -direction[1] / s;
            directionRotation[1] = direction[0] / s;
            directionRotation[3] = s / 2.0f;
        }
    }
    sizeVariation = 1.0f;
    const f32 v = f32At(r, OffSizeVariation);
    if (v != 0.0f) sizeVariation = std::fmax(1.0f + v * 0.01f * nextSigned(*randomState), 0.0f);
    framesEmitting = 0;
    if (i32At(r, OffGpuParticles) == 1)
        gpu.setUp(context, *this);
    else
        gpu.release();
}

void Emitter::refreshColor() {
    color = root != nullptr ? root->combinedColor : 0xFFFFFFFFu;
    const RayPlacement& p = transform.rayPlacement;
    if (p.params != nullptr && p.hit != 0 && p.params->colorMode == 1) color = combineColors(color, p.color);
}

// The record's emitter curves (ids 0-6) at the emitter's elapsed time over its life.
void Emitter::applyCurves() {
    if (curves == nullptr) return;
    const u8* r = bytes();
    for (const Curve* c = curves->table.buckets[0]; c != nullptr; c = c->next) {
        if (c->enabled == 0) continue;
        const f32 v = evaluate(*c, curveTime(*c, elapsed, life));
        switch (c->id) {
        case 0:
            countPerCycle.value = v;
            break;
        case 1:
            spreadAngle.value = v;
            break;
        case 2:
            for (int i = 0; i < 3; ++i) {
                const f32 a = f32At(r, OffShapeScaleA + 4 * i), b = f32At(r, OffShapeScaleB + 4 * i);
                shapeScale[i] = a + (b - a) * v;
            }
            break;
        case 3:
            sizeScale = v;
            break;
        case 4:
            speedScale = v;
            break;
        case 5:
            radialSpeedScale = v;
            break;
        case 6:
            rotationSpeedScale = v;
            break;
        default:
            break;
        }
    }
    // The transform's targets: translation, rotation and scale between their start and end.
    for (const Curve* c = curves->table.buckets[curveGroup(1024)]; c != nullptr; c = c->next)
        if (c->enabled != 0 && c->id >= 1024 && c->id <= 1036)
            transform.applyCurve(c->id, evaluate(*c, curveTime(*c, elapsed, life)));
}

void Emitter::start(const NodeContext& context, i32 trigger) {
    if (emitting != 0) return;
    const u8* r = bytes();
    if (r == nullptr) return;
    if ((emitterFlags & FlagFinishRequested) != 0 && rangeAt(r, OffLife).base == 0.0f) {
        state = StateDead;
        return;
    }
    NodeContext own = context;
    own.seed = randomState;
    if (startCount > 0) reset(own);
    stopped = 0;
    emitting = started = 1;
    state = StateRunning;
    ++startCount;
    refreshColor();
    applyCurves();
    alpha.link = (trigger != 0 && owner != nullptr) ? &owner->alpha : (root != nullptr ? &root->alpha : nullptr);
    alpha.recompute();
    // The record's warm-up time registers the emitter for the root's warm-up pass.
    const f32 warm = f32At(r, 704);
    if (warm > 0.0f) registerWarmUp(warm);
}

bool Emitter::hasEnded() const {
    if (started == 0 || record == nullptr || record->header()->isDisabled()) return true;
    const bool finishRequested = (emitterFlags & FlagFinishRequested) != 0;
    if (stopped == 0 && (emitting != 0 || (infinite != 0 && !finishRequested))) return false;
    if (!children.empty()) return false;
    // GPU particles end the emitter once they are drained.
    return !gpu.isActive() || gpu.drainFrames != 0;
}

void Emitter::update(const UpdateContext& context) {
    stepFrames = context.stepFrames;
    stepSeconds = context.stepSeconds;
    if ((state == StateRunning || state == StateEnding) && hasEnded()) state = StateDead;
    if (state == StateDead || bytes() == nullptr) {
        refreshColor();
        return;
    }
    if (warmUpEntry.registered != 0 && context.warmUp == 0) return;
    const f32 f = context.stepFrames;
    ticked = false;
    if (f > 0.0f && emitting != 0) {
        if (delay > 0.0f) {
            delay -= f;
        } else {
            if (lifeTick(f)) {
                state = StateEnding;
                emitting = 0;
            }
            if (framesEmitting == 0) {
                elapsed = 0.0f;
                if (warmUpEntry.registered == 0) startFadeIn();
            }
            ++framesEmitting;
            ticked = true;
        }
    } else {
        dt = 0.0f;
        if (started != 0) {
            elapsed += f;
            ++frameCount;
        }
    }
    applyCurves();
    const bool ready = emitting != 0 && delay <= 0.0f;
    transform.update(context, context.transform, ready, f);
    // The shape model plays its animation where the emitter stands.
    if (shapeModel.model != nullptr) {
        shapeModel.update(f);
        shapeModel.model->setWorldMatrix(transform.worldMatrix, {true, true});
    }
    refreshColor();
    const u8* r = bytes();
    // Rate factor.
    rateFactor = ticked ? rateMultiplier : 0.0f;
    if (ticked) {
        if (i32At(r, OffMovementRate) != 0) {
            const f32 nearD = f32At(r, 1668), nearF = f32At(r, 1672), farD = f32At(r, 1676), farF = f32At(r, 1680);
            if (farD >= nearD) {
                const f32* m = transform.movement;
                const f32 d = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
                if (farD == nearD) {
                    rateFactor *= d < nearD ? nearF : farF;
                } else {
                    f32 k = (d - nearD) / (farD - nearD);
                    k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
                    rateFactor *= nearF + (farF - nearF) * k;
                }
            }
        }
        const RayPlacement& p = transform.rayPlacement;
        if (p.isEnabled() && p.missed != 0 && p.params->missMode >= 1 && p.params->missMode <= 3) rateFactor = 0.0f;
    }
    rateFactor *= fade.out.emission * timeLink.divisor;
    if (isHeld()) return;
    if (rateFactor > 0.0f && !gpu.isActive()) emit(context, f);
    f32 step = f;
    throttle(f, step);
    advanceTimeline(timeline, elapsed, timeFactor());
    stepFade(step);
    if (warmUpEntry.registered == 0) {
        alpha.own = fade.out.alpha * timeLink.visibility;
        alpha.recompute();
    }
    if ((r[FieldRecord::AreaEnable] & 1u) != 0) {
        for (u32 i = 0; i < 3; ++i) {
            const f32 half = f32At(r, FieldRecord::AreaSize + 4 * i) * 0.5f;
            areaBox[i] = -half - f32At(r, FieldRecord::AreaOffsets + 12 + 4 * i);
            areaBox[3 + i] = half + f32At(r, FieldRecord::AreaOffsets + 4 * i);
        }
        const u32 period = u32At(r, FieldRecord::PhasePeriod);
        areaPhase = period != 0 ? static_cast<u32>(frameCount) % period : static_cast<u32>(frameCount);
    }
    if (gpu.isActive()) gpu.update();
    if (!children.empty()) {
        UpdateContext child = context;
        child.stepFrames = step;
        child.stepSeconds = step / 60.0f;
        child.alpha = &alpha;
        child.warmUp = 0;
        updateChildren(child);
    }
}

void Emitter::emit(const UpdateContext& context, f32 f) {
    const u8* r = bytes();
    const f32 S = timeFactor();
    if (intervalTimer > 0.0f) {
        intervalTimer -= f / (timeLink.divisor > 0.1f ? timeLink.divisor : 0.1f);
        return;
    }
    f32 t = f - intervalTimer;
    intervalTimer = 0.0f;
    if (t <= 0.0f) return;
    if (infinite == 0) t = std::fmin(t, previousRemaining);
    NodeContext own = context;
    own.seed = randomState;
    if (cycleTimer <= 0.0f) {
        const RandomRange& countRange = rangeAt(r, OffCount);
        perFrameCount = countRange.Evaluate(countPerCycle.value, countPerCycle.sample) / S;
        const f32 L = rangeAt(r, OffCycle).draw(random.getState(own, 3));
        cycleTimer = S * L;
        perFrameRate = L > 0.0f ? perFrameCount / (L + 1.0f) + 0.000001f : perFrameCount;
        if (countRange.amplitude != 0.0f) countPerCycle.sample = nextSigned(random.getState(own, 2));
        if (cycleCount == 0) accumulator = std::ceil(S * perFrameRate) - t * perFrameRate;
        ++cycleCount;
    }
    if (cycleTimer > 0.0f) cycleTimer -= f;
    accumulator += std::fmax(rateFactor * t * perFrameRate, 0.0f);
    if (!(accumulator >= 1.0f)) return;
    const f32 n = std::floor(accumulator);
    accumulator -= n;
    if (n < 1.0f || record->header()->isDisabled()) return;
    // More than the pool holds cannot be made in one frame: a huge record rate stays bounded.
    const f32 capacity = static_cast<f32>(nodeCapacity(KindParticle));
    spawn(context, static_cast<i32>(n < capacity ? n : capacity));
    const RandomRange& interval = rangeAt(r, OffInterval);
    if (interval.isActive()) {
        intervalTimer = S * interval.draw(*randomState);
        cycleCount = 0;
    }
}

void Emitter::spawn(const UpdateContext& context, i32 n) {
    const u8* r = bytes();
    if ((emitterFlags & FlagFinishRequested) != 0 && rangeAt(r, 1596).base == 0.0f) return;
    NodeContext own = context;
    own.seed = randomState;
    u32& shapeSeed = random.getState(own, 4);
    u32& spreadSeed = random.getState(own, 5);
    const i32 mode = i32At(r, OffCoordinateMode);
    const f32* w = transform.worldMatrix;
    const bool radialActive = rangeAt(r, OffParticleBlock + 368).isActive();
    for (i32 k = 0; k < n; ++k) {
        ShapeInputs in;
        in.record = r + OffShape;
        in.seed = &shapeSeed;
        in.transform = &transform;
        in.sphereSet = sphereSet;
        in.model = shapeModel.model;
        in.mesh = &meshSource;
        in.spawnCounter = static_cast<u32>(spawnCounter);
        in.inner = f32At(r, OffShapeParameter) / 100.0f;
        ShapeResult shape;
        sampleShape(in, shape);
        auto* p = static_cast<Particle*>(allocateNode(KindParticle));
        if (p == nullptr) continue;
        f32 pt[3];
        for (int i = 0; i < 3; ++i)
            pt[i] = shape.point[i] * shapeScale[i] * sizeVariation;
        f32 pos[3];
        const f32* m = shape.useMatrix != 0 && shape.matrix != nullptr ? shape.matrix : w;
        if (shape.worldSpace == 0) {
            if (mode == 1 || mode == 2) {
                std::memcpy(pos, pt, sizeof pos);
            } else {
                for (int i = 0; i < 3; ++i)
                    pos[i] = pt[0] * m[i] + pt[1] * m[4 + i] + pt[2] * m[8 + i] + m[12 + i];
            }
        } else if (mode == 1 || mode == 2) {
            f32 inv[3] = {pt[0] - w[12], pt[1] - w[13], pt[2] - w[14]};
            // Rigid inverse of the rotation rows (scale ignored).
            for (int i = 0; i < 3; ++i)
                pos[i] = inv[0] * w[4 * i] + inv[1] * w[4 * i + 1] + inv[2] * w[4 * i + 2];
        } else {
            std::memcpy(pos, pt, sizeof pos);
        }
        f32 radial[3] = {0, 0, 0};
        if (radialActive) {
            if (shape.hasNormal != 0) {
                for (int i = 0; i < 3; ++i)
                    radial[i] = mode == 0
                                    ? shape.normal[0] * w[i] + shape.normal[1] * w[4 + i] + shape.normal[2] * w[8 + i]
                                    : shape.normal[i];
            } else {
                for (int i = 0; i < 3; ++i)
                    radial[i] = mode == 0 ? pos[i] - w[12 + i] : pos[i];
            }
            const f32 l = std::sqrt(radial[0] * radial[0] + radial[1] * radial[1] + radial[2] * radial[2]);
            if (l > 0.0f)
                for (f32& v : radial)
                    v /= l;
        }
        f32 q[4];
        std::memcpy(q, directionRotation, sizeof q);
        const f32 a = spreadAngle.draw(rangeAt(r, OffSpread), spreadSeed);
        if (a != 0.0f) {
            const f32 u = nextUnit(spreadSeed);
            const f32 hx = a * DegToRad * 0.5f, hz = u * 6.2831855f * 0.5f;
            const f32 qx[4] = {std::sin(hx), 0, 0, std::cos(hx)}, qz[4] = {0, 0, std::sin(hz), std::cos(hz)};
            f32 spread[4];
            quatMul(qz, qx, spread); // x first, then z
            quatMul(q, spread, q);
        }
        std::memcpy(p->position, pos, sizeof pos);
        p->index = spawnCounter;
        p->spawn(context, *this, q, radial);
        children.pushBack(p);
        ++spawnCounter;
    }
}

void Emitter::bindShapeModel() {
    meshSource.clear();
    shapeModel.release();
    const u8* r = record != nullptr ? record->bytes() : nullptr;
    if (r == nullptr || root == nullptr || i32At(r, OffShape + ShapeRecordLayout::Type) != ShapeMesh) return;
    const ModelReference ref = readModelReference(r + OffShape + ShapeRecordLayout::Model);
    if (!ref.valid()) return;
    // GPU emitters read the mesh from storage buffers of their own.
    const Sys* s = Sys::getInstance();
    ks::memory::MemoryPool* buffers = i32At(r, OffGpuParticles) == 1 && s != nullptr ? s->pool : nullptr;
    if (shapeModel.setup(ref, *root, ks::gfx::ModelCreateAnimation | ks::gfx::ModelCreateNoOcclusion) &&
        fillMeshSource(meshSource, *shapeModel.model, f32At(r, OffShape + ShapeRecordLayout::MeshElement), buffers))
        nn::diag::LogVerbose(1, "efx: emitter %s emits from model %s: %u vertices, %u indices", record->name(),
                             shapeModel.model->getName(), meshSource.info.vertexCount, meshSource.info.indexCount);
}

void Emitter::kill() {
    meshSource.clear();
    shapeModel.release();
    transform.constraint.release();
    gpu.release();
    randomState = nullptr;
    transform.rayPlacement.unbind();
    if (timeLink.inList != 0 && root != nullptr) root->lod.unbind(timeLink);
    timeLink.record = nullptr;
    fade = Fade{};
    textureId = -1;
    rateMultiplier = 1.0f;
    emitting = 0;
    if (state != StateDead || root != nullptr || !children.empty()) Base::kill();
    // The particles' units went back with them; the emitter's own follow.
    textureSet.clear();
    textureLayers.clear();
    curves = nullptr;
    alpha.own = alpha.effective = 1.0f;
}

void Emitter::killChildren() {
    stopEmitting();
    Base::killChildren();
}

void Emitter::onParentEnding(const NodeContext& context, Base* parent, bool flag) {
    if (flag) finish(0, parent != nullptr ? 1 : 0);
    if (record == nullptr) return;
    const i32 mode = record->header()->stopMode();
    if (mode == 2) {
        stopEmitting();
        for (Base& c : children)
            if (c.getKind() == KindParticle) c.beginEnd(context);
    } else if (mode == 1) {
        stopEmitting();
    }
}

void Emitter::finish(i32 a, i32 b) {
    if ((emitterFlags & FlagFinishRequested) != 0) return;
    startFadeOut();
    // b: a parent node was given.
    if (b == 0) {
        emitterFlags |= FlagFinishRequested;
        state = StateEnding;
        if (infinite != 0 && emitting != 0) stopEmitting();
    }
    Base::finish(a, b);
}

void Emitter::reload(const NodeContext& context) {
    const u8* r = bytes();
    if (r != nullptr) {
        countPerCycle.value = rangeAt(r, OffCount).base;
        spreadAngle.value = rangeAt(r, OffSpread).base;
        for (int i = 0; i < 3; ++i)
            shapeScale[i] = f32At(r, OffShapeScaleA + 4 * i);
        transform.reload(context);
        readVectorField();
        if (randomState != nullptr)
            textureSet.refresh(&textureLayers.source, textureLayers.slots, textureLayers.count, *randomState);
    }
    Base::reload(context);
}

void Emitter::onEvent(RayPlacement& p) {
    if (p.hit != 0 || p.params == nullptr) return;
    if (p.params->missMode == 1) {
        stopEmitting();
    } else if (p.params->missMode == 2) {
        stopEmitting();
        Base::killChildren();
    }
}

} // namespace ks::efx
