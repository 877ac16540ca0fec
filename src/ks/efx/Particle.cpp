#include <atomic>
#include <cmath>
#include <cstring>

#include "ks/efx/Base.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/Root.h"
#include "ks/efx/RayPlacement.h"
#include "ks/efx/RowMatrix.h"
#include "ks/efx/Support.h"
#include "ks/gfx/Light.h"
#include "nn/diag/Log.h"

namespace ks::efx {

namespace {

constexpr u32 Block = 7912;
constexpr u32 OffParticleLife = 1596, OffCoordinateMode = 1620, OffEmitterFlags = 400, OffVelocityInherit = 1716;
constexpr f32 DegToRad = 0.017453292f;
// Ring values 1-4 sit around the ring's band texture pair (8560, 8564); three RGBA colours follow.
constexpr u32 OffRingValues[4] = {8552, 8556, 8568, 8572};
constexpr u32 OffRingColors = 8584;
// The decal block (10492): its axis mode first and the anchor's offset distance at 56; the
// projection's ray in between: direction mode (0 the fixed direction, 1 from the last hit within
// the range), the direction, the range, origin mode (0 the emitter, 1 the last hit), the origin
// offset, whether the decal backs off against the ray instead of along the normal, the distance,
// and whether a miss stops the particle.
constexpr u32 OffDecalBlock = 10492;
constexpr u32 DecalDirectionMode = 4, DecalDirection = 8, DecalRange = 20, DecalOriginMode = 24, DecalOriginOffset = 28,
              DecalAgainstRay = 40, DecalDistance = 44, DecalStopOnMiss = 48;

u32 colorWordOf(const f32 rgba[4]) {
    u32 w = 0;
    for (int c = 0; c < 4; ++c) {
        const f32 v = std::fmin(std::fmax(rgba[c], 0.0f), 1.0f);
        w |= u32(std::nearbyint(v * 255.0f)) << (8 * c);
    }
    return w;
}

const RandomRange& rangeAt(const u8* r, u32 off) {
    return *reinterpret_cast<const RandomRange*>(r + off);
}
// The rotation of Euler angles (radians), x first, then y, then z.
void eulerQuaternion(const f32 a[3], f32 q[4]) {
    f32 out[4] = {0, 0, 0, 1};
    for (int axis = 0; axis < 3; ++axis) {
        f32 r[4] = {0, 0, 0, std::cos(a[axis] * 0.5f)};
        r[axis] = std::sin(a[axis] * 0.5f);
        const f32 t[4] = {r[3] * out[0] + r[0] * out[3] + r[1] * out[2] - r[2] * out[1],
                          r[3] * out[1] - r[0] * out[2] + r[1] * out[3] + r[2] * out[0],
                          r[3] * out[2] + r[0] * out[1] - r[1] * out[0] + r[2] * out[3],
                          r[3] * out[3] - r[0] * out[0] - r[1] * out[1] - r[2] * out[2]};
        std::memcpy(out, t, sizeof t);
    }
    std::memcpy(q, out, sizeof out);
}

// The rotation rows of m with their scale removed, no translation.
void rotationOnly(const f32 m[16], f32 out[16]) {
    identity(out);
    for (int r = 0; r < 3; ++r) {
        const f32 l = std::sqrt(m[4 * r] * m[4 * r] + m[4 * r + 1] * m[4 * r + 1] + m[4 * r + 2] * m[4 * r + 2]);
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = l > 0.0f ? m[4 * r + c] / l : 0.0f;
    }
}

void lookAt(const f32 dir[3], const f32 up[3], const f32 second[3], f32 out[16]) {
    f32 f[3] = {dir[0], dir[1], dir[2]};
    const f32 fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (f32& v : f)
        v = fl > 0.0f ? v / fl : 0.0f;
    f32 u[3] = {up[0], up[1], up[2]};
    auto cross = [](const f32 a[3], const f32 b[3], f32 o[3]) {
        o[0] = a[1] * b[2] - a[2] * b[1];
        o[1] = a[2] * b[0] - a[0] * b[2];
        o[2] = a[0] * b[1] - a[1] * b[0];
    };
    f32 s[3];
    cross(u, f, s);
    if (std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) < 0.00001f) {
        for (int i = 0; i < 3; ++i)
            u[i] += 0.001f * second[i];
        cross(u, f, s);
    }
    const f32 sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (f32& v : s)
        v = sl > 0.0f ? v / sl : 0.0f;
    f32 up2[3];
    cross(f, s, up2);
    identity(out);
    std::memcpy(out, s, 12);
    std::memcpy(out + 4, up2, 12);
    std::memcpy(out + 8, f, 12);
}

} // namespace

Particle::Particle() : Base(KindParticle) {
    identity(orientation);
}

Particle::~Particle() {
    Particle::kill();
}

void Particle::spawn(const UpdateContext& context, Emitter& e, const f32 q[4], const f32 radial[3]) {
    NodeContext own = context;
    own.seed = e.randomState;
    Base::attach(own, e.getRecord(), &e);
    state = StateAttached;
    emitter = &e;
    flags = 0;
    const u8* r = e.bytes();
    u32& state_ = *e.randomState;
    const f32 S = e.root != nullptr ? e.root->timeFactor : 1.0f;
    // Life.
    life = rangeAt(r, OffParticleLife).draw(state_) * S;
    dt = elapsed = 0.0f;
    frameCount = 0;
    progress = 0.0f;
    if (life > 0.0f) {
        infinite = 0;
        remaining = previousRemaining = life;
    } else {
        infinite = 1;
        remaining = previousRemaining = 0.0f;
    }
    const TextureLayers& layers = e.textureLayers;
    textureSet.build(&layers.source, layers.slots, layers.count, state_);
    // Colour, then the camera fade from its block (no draws).
    setUpColor(color, r, state_);
    decal = DecalPlacement{};
    for (int i = 0; i < 4; ++i)
        ring[i] = f32At(r, OffRingValues[i]);
    for (int i = 0; i < 3; ++i) {
        f32 rgba[4];
        std::memcpy(rgba, r + OffRingColors + 16 * i, 16);
        ringColor[i] = colorWordOf(rgba);
    }
    parentColor = context.parentColor;
    cameraFade = CameraFade{};
    if ((r[CameraFadeBlock] & 1u) != 0) {
        cameraFade.flags = u32At(r, CameraFadeBlock);
        cameraFade.nearStart = f32At(r, CameraFadeBlock + 4);
        cameraFade.nearEnd = f32At(r, CameraFadeBlock + 8);
        cameraFade.farStart = f32At(r, CameraFadeBlock + 12);
        cameraFade.farEnd = f32At(r, CameraFadeBlock + 16);
    }
    // Transform values.
    blockFlags = static_cast<u32>(i32At(r, Block));
    for (int i = 0; i < 3; ++i) {
        rotation[i] = initialRotation[i] = spinAccumulator[i] = 0.0f;
        spin[i] = RandomValue{};
    }
    spinMultiplier = 1.0f;
    spinPresent = (blockFlags & (1u << 6)) != 0;
    for (int i = 0; i < 3; ++i) {
        spinSign[i] = 1.0f;
        curveRotation[i] = curveRotationChange[i] = 0.0f;
    }
    spinScale = e.rotationSpeedScale / 60.0f;
    transformFlags = 0;
    for (int i = 0; i < 4; ++i)
        spinQuaternion[i] = spinIncrement[i] = i == 3 ? 1.0f : 0.0f;
    if ((blockFlags & 2u) != 0) {
        for (u32 i = 0; i < 3; ++i) {
            const f32 deg = rangeAt(r, Block + 4 + 24 * i).draw(e.random.getState(own, 10 + i));
            initialRotation[i] = deg != 0.0f ? deg * DegToRad : 0.0f;
            rotation[i] = initialRotation[i];
        }
        for (u32 i = 0; i < 3; ++i)
            spin[i].setup(rangeAt(r, Block + 76 + 24 * i), e.random.getState(own, 13 + i));
        for (u32 i = 0; i < 3; ++i)
            if ((blockFlags & (1u << (3 + i))) != 0 && nextUnit(state_) > 0.5f) spinSign[i] = -1.0f;
        // Rotation curves start from their value at birth.
        if (e.curves != nullptr)
            for (u32 i = 0; i < 3; ++i)
                if (const Curve* c = findCurve(e.curves->table, 277 + i, 0)) {
                    initialRotation[i] += evaluate(*c, 0.0f) * DegToRad * spinSign[i];
                    rotation[i] = initialRotation[i];
                }
        transformFlags = blockFlags & TransformQuaternion;
        if ((blockFlags & TransformSpin) != 0) transformFlags |= TransformSpin | TransformRebuildSpin;
        if (initialRotation[0] != 0.0f || initialRotation[1] != 0.0f || initialRotation[2] != 0.0f)
            eulerQuaternion(initialRotation, spinQuaternion);
    }
    size = 1.0f;
    for (int i = 0; i < 3; ++i)
        finalScale[i] = 1.0f;
    sizeSlot = RandomValue{};
    sizeSlot.value = 1.0f;
    for (RandomValue& s : scaleSlots) {
        s = RandomValue{};
        s.value = 1.0f;
    }
    if ((blockFlags & 1u) != 0) {
        for (u32 i = 0; i < 3; ++i)
            scaleSlots[i].setup(rangeAt(r, Block + 220 + 24 * i), e.random.getState(own, 7 + i));
        sizeSlot.setup(rangeAt(r, Block + 292), e.random.getState(own, 6));
    }
    if ((blockFlags & 4u) != 0)
        for (u32 i = 0; i < 3; ++i)
            pivot[i] = rangeAt(r, Block + 148 + 24 * i).draw(e.random.getState(own, 16 + i));
    // Emitter scale.
    const i32 mode = i32At(r, OffCoordinateMode);
    const i32 inherit = i32At(r, Block + 412);
    applyEmitterScale = false;
    for (int i = 0; i < 3; ++i)
        emitterScale[i] = 1.0f;
    if (!(mode > 3 || mode == 1 || inherit == 2)) {
        std::memcpy(emitterScale, e.transform.accumulatedScale, 12);
        applyEmitterScale = emitterScale[0] != 1.0f || emitterScale[1] != 1.0f || emitterScale[2] != 1.0f;
    }
    computeSize();
    // Speed and direction.
    speed = rangeAt(r, Block + 344).draw(state_) * e.speedScale;
    for (int i = 0; i < 3; ++i)
        velocityScale[i] = f32At(r, Block + 392 + 4 * i);
    minSpeed = f32At(r, Block + 404);
    maxSpeed = f32At(r, Block + 408);
    speedMultiplier = 1.0f;
    f32 R[16];
    quaternionMatrix(q, R);
    f32 M[16];
    std::memcpy(M, R, sizeof M);
    const u32 emitterFlags = static_cast<u32>(i32At(r, OffEmitterFlags));
    if ((emitterFlags & (1u << 8)) == 0) {
        f32 world[16];
        rotationOnly(e.transform.worldMatrix, world);
        multiply(M, R, world);
    }
    const f32* chosen = (mode == 1 || mode > 3) ? R : M;
    f32 v[3];
    const f32 zl = std::sqrt(chosen[8] * chosen[8] + chosen[9] * chosen[9] + chosen[10] * chosen[10]);
    for (int i = 0; i < 3; ++i)
        v[i] = (zl > 0.0f ? chosen[8 + i] / zl : 0.0f) * speed;
    f32 radialSpeed = rangeAt(r, Block + 368).draw(state_);
    if (std::fabs(radialSpeed) > 0.00001f) {
        radialSpeed *= e.radialSpeedScale;
        for (int i = 0; i < 3; ++i)
            v[i] += radial[i] * radialSpeed;
    }
    const f32 vl = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        travel[i] = vl > 0.0f ? v[i] / vl : 0.0f;
    speed = vl;
    for (int i = 0; i < 3; ++i)
        inheritedVelocity[i] = i32At(r, OffVelocityInherit) == 1 ? e.transform.velocity[i] : 0.0f;
    std::memcpy(previousPosition, position, sizeof position);
    for (f32& m : move)
        m = 0.0f;
    if (i32At(r, Block + 416) == 1 && vl > 0.0f) {
        lookAt(travel, chosen + 4, chosen, orientation);
    } else if (i32At(r, Block + 416) == 1) {
        std::memcpy(orientation, mode == 0 ? M : R, sizeof orientation);
    } else {
        rotationOnly(e.transform.worldMatrix, orientation);
    }
    baseAlpha = 1.0f;
    alpha.link = &e.alpha;
    alpha.own = 1.0f;
    alpha.recompute();
    motion.attach(*this, r, state_);
    if (e.rendererType() == 5 && e.root != nullptr &&
        modelUnit.setup(
            r, *e.root,
            e.record != nullptr && e.record->header() != nullptr ? detail::loadAt<u32>(e.record->header(), 28) : 0,
            e.textureId)) {
        modelUnit.advance(*this, 0.0f);
        // A registered provider may draw the particle's model through a target of its own.
        if (ModelTargetProvider* provider = modelTargetProvider()) modelUnit.target = provider->createTarget(*this, r);
        refreshModelGate();
    }
    if (e.randomState != nullptr) modelUnit.layer.setUp(r, *e.randomState);
    if ((u32At(r, ParticleLightRecord::FlagWord) & ParticleLightRecord::Enabled) != 0 &&
        light.create(state_, r + ParticleLightRecord::Block, *this))
        light.update();
    // Children of the emitter's record made at birth start when the particle stops.
    if (record->childCount() >= 1) {
        createChildren(own, -1, 1u);
        for (Base& c : children)
            c.owner = this;
    }
}

void Particle::computeSize() {
    const u8* r = emitter != nullptr ? emitter->bytes() : nullptr;
    const f32 factor = emitter != nullptr ? emitter->sizeScale : 1.0f;
    if (r != nullptr && (blockFlags & 1u) != 0) {
        size = rangeAt(r, Block + 292).Evaluate(sizeSlot.value, sizeSlot.sample) * factor;
        for (u32 i = 0; i < 3; ++i) {
            const f32 s = rangeAt(r, Block + 220 + 24 * i).Evaluate(scaleSlots[i].value, scaleSlots[i].sample);
            finalScale[i] = size * s * (applyEmitterScale ? emitterScale[i] : 1.0f);
        }
    } else {
        size = factor;
        for (u32 i = 0; i < 3; ++i)
            finalScale[i] = size * (applyEmitterScale ? emitterScale[i] : 1.0f);
    }
}

// The emitter record's particle and texture-layer curves at the particle's life.
void Particle::applyCurves() {
    const CurveBlock* block = emitter->curves;
    if (block == nullptr) return;
    for (const Curve* c = block->table.buckets[1]; c != nullptr; c = c->next) {
        if (c->enabled == 0) continue;
        const f32 v = evaluate(*c, curveTime(*c, elapsed, life));
        const u32 id = c->id;
        if (id == 256)
            sizeSlot.value = v;
        else if (id >= 257 && id <= 259)
            scaleSlots[id - 257].value = v;
        else if (id >= 260 && id <= 262)
            velocityScale[id - 260] = v;
        else if (id == 263)
            speedMultiplier = v;
        else if (id >= 264 && id <= 266) {
            spin[id - 264].value = v;
            spinPresent = true;
        } else if (id == 267)
            spinMultiplier = v;
        else if (id >= 269 && id <= 272)
            ring[id - 269] = v;
        else if (id >= 273 && id <= 275) {
            // Taken modulo 256, not clamped.
            const f32 x = std::nearbyint(v * 255.0f);
            const u32 a = std::fabs(x) < 1e15f ? static_cast<u32>(static_cast<i64>(x)) & 0xFFu : 0u;
            u32& w = ringColor[id - 273];
            w = (w & 0x00FFFFFFu) | (a << 24);
        } else if (id >= 277 && id <= 279) {
            const u32 k = id - 277;
            const f32 turned = v * 3.14159265f / 180.0f * spinSign[k];
            curveRotationChange[k] = dt >= 0.00001f ? (turned - curveRotation[k]) / dt : 0.0f;
            curveRotation[k] = turned;
        }
    }
    // The light's three slots, the vertex-animation layer's five values and, from 1800 on, its
    // texture unit's parameters (parameter id = target - 1288).
    for (const Curve* c = block->table.buckets[curveGroup(1792)]; c != nullptr; c = c->next) {
        if (c->enabled == 0 || c->id < 1792) continue;
        const f32 v = evaluate(*c, curveTime(*c, elapsed, life));
        if (c->id >= 1800) {
            if (TextureUnit* u = modelUnit.layer.unit) u->setParameter(c->id - 1288, v);
        } else if (c->id <= 1794) {
            RandomValue* slots[3] = {&light.intensity, &light.range, &light.cone};
            slots[c->id - 1792]->value = v;
            static std::atomic<bool> told{false};
            if (light.block != nullptr && emitter->getRecord() != nullptr && !told.exchange(true))
                nn::diag::LogVerbose(0, "efx: a curve of emitter \"%s\" drives its particle lights' %s (%.2f)",
                                     emitter->getRecord()->name(),
                                     c->id == 1792   ? "intensity"
                                     : c->id == 1793 ? "range"
                                                     : "cone",
                                     v);
        } else {
            // 1795 is value 4, 1796-1798 values 1-3, 1799 value 5.
            static constexpr u32 Value[5] = {3, 0, 1, 2, 4};
            modelUnit.layer.values[Value[c->id - 1795]] = v;
        }
    }
    for (const Curve* c = block->table.buckets[2]; c != nullptr; c = c->next) {
        if (c->enabled == 0 || c->id < 512 || c->id > 521) continue;
        if (TextureUnit* u = textureSet.unitOf(c->slot))
            u->setParameter(c->id, evaluate(*c, curveTime(*c, elapsed, life)));
    }
}

bool Particle::projectDecal(const UpdateContext& context) {
    const u8* r = emitter->bytes();
    const u8* b = r + OffDecalBlock;
    f32 target[3];
    for (int i = 0; i < 3; ++i)
        target[i] = position[i] + (decal.placed != 0 ? decal.offset[i] : 0.0f);
    RayTestInfo info;
    const f32* emitterPosition = emitter->transform.worldMatrix + 12;
    for (int i = 0; i < 3; ++i) {
        const f32 from = i32At(b, DecalOriginMode) == 1 && decal.placed != 0 ? decal.hit[i] : emitterPosition[i];
        info.from[i] = from + f32At(b, DecalOriginOffset + 4 * i);
    }
    if (i32At(b, DecalDirectionMode) == 1 && decal.placed != 0) {
        f32 d[3] = {target[0] - decal.hit[0], target[1] - decal.hit[1], target[2] - decal.hit[2]};
        const f32 l = length3(d), range = f32At(b, DecalRange);
        const f32 k = range > 0.0f && l > range ? range / l : 1.0f;
        for (int i = 0; i < 3; ++i)
            info.ray[i] = d[i] * k;
    } else {
        for (int i = 0; i < 3; ++i)
            info.ray[i] = f32At(b, DecalDirection + 4 * i);
    }
    if (!(dot3(info.ray, info.ray) > 1e-10f)) return false;
    if (!GlobalCallback::rayTest(info)) {
        if (i32At(b, DecalStopOnMiss) == 1) stop(context);
        return false;
    }
    // On the surface, lifted along its normal (or back along the ray) by the block's distance.
    f32 away[3];
    if (i32At(b, DecalAgainstRay) != 0) {
        normalise(info.ray, away);
        for (f32& v : away)
            v = -v;
    } else {
        normalise(info.hitNormal, away);
    }
    const f32 distance = f32At(b, DecalDistance);
    for (int i = 0; i < 3; ++i) {
        decal.hit[i] = info.hitPosition[i];
        const f32 placedAt = info.hitPosition[i] + away[i] * distance;
        decal.offset[i] = placedAt - position[i];
    }
    const bool first = decal.placed == 0;
    decal.placed = 1;
    // The first few placements of a run.
    static std::atomic<u32> told{0};
    if (first && told.fetch_add(1) < 4)
        nn::diag::LogVerbose(0, "efx: a decal particle of emitter \"%s\" is projected onto (%.2f, %.2f, %.2f)",
                             emitter->record != nullptr ? emitter->record->name() : "?",
                             static_cast<double>(decal.hit[0]), static_cast<double>(decal.hit[1]),
                             static_cast<double>(decal.hit[2]));
    return true;
}

void Particle::stop(const NodeContext& context) {
    if (state == StateEnding) return;
    beginEnd(context);
}

void Particle::update(const UpdateContext& context) {
    stepFrames = context.stepFrames;
    stepSeconds = context.stepSeconds;
    if (emitter == nullptr || state == StateDead) return;
    const bool wasStopped = (flags & FlagStopped) != 0;
    const f32 f = context.stepFrames;
    dt = 0.0f;
    if (state == StateAttached) {
        state = StateRunning;
    } else if (state == StateRunning) {
        if (lifeTick(f)) stop(context);
    }
    if (state == StateEnding) {
        bool anyLive = false;
        for (const Base& c : children)
            if (c.getState() != StateDead) anyLive = true;
        if (!anyLive) {
            state = StateDead;
            return;
        }
    }
    applyCurves();
    advanceColor(color, emitter->bytes(), emitter->curves, progress, parentColor);
    applyColorModifier(color, emitter->colorModifier, emitter->colorModifierFlags);
    if (root != nullptr) applyColorModifier(color, root->colorModifier, root->colorModifierFlags);
    const i32 renderer = emitter->rendererType();
    if (renderer != 0 && renderer != 6 && textureSet.unitCount() != 0 && emitter->randomState != nullptr) {
        const TextureTime time{f, elapsed, progress, infinite == 0};
        textureSet.update(time, *emitter->randomState);
        textureSet.computeRects(finalScale);
    }
    if (TextureUnit* u = modelUnit.layer.unit; u != nullptr && emitter->randomState != nullptr)
        u->update(TextureTime{f, elapsed, progress, infinite == 0}, *emitter->randomState);
    if (!wasStopped) {
        const u8* r = emitter->bytes();
        if (i32At(r, Block + 412) == 0) {
            std::memcpy(emitterScale, emitter->transform.accumulatedScale, 12);
            applyEmitterScale = emitterScale[0] != 1.0f || emitterScale[1] != 1.0f || emitterScale[2] != 1.0f;
        }
        computeSize();
        if (dt > 0.0f) {
            const bool signs = (blockFlags & (7u << 3)) != 0;
            const f32 m = spinMultiplier * motion.timeFactor * spinScale;
            f32 speeds[3] = {0, 0, 0};
            for (u32 i = 0; i < 3; ++i) {
                if (spinPresent) {
                    const f32 sp = rangeAt(r, Block + 76 + 24 * i).Evaluate(spin[i].value, spin[i].sample) * DegToRad;
                    speeds[i] = sp * (signs ? spinSign[i] : 1.0f);
                    spinAccumulator[i] += speeds[i] * m * dt;
                }
                rotation[i] = spinAccumulator[i] + curveRotation[i] + initialRotation[i];
            }
            if ((transformFlags & TransformQuaternion) != 0) stepSpinQuaternion(speeds, m, dt);
            std::memcpy(previousPosition, position, sizeof position);
            if (i32At(r, OffVelocityInherit) == 2) std::memcpy(inheritedVelocity, emitter->transform.velocity, 12);
            const f32 t = context.stepSeconds;
            for (f32& m : move)
                m = 0.0f;
            motion.applyForce(context);
            if (speed != 0.0f) {
                // An unset maximum (0) leaves the speed unbounded.
                if (speed < minSpeed) speed = minSpeed;
                if (maxSpeed > 0.0f && maxSpeed >= minSpeed && speed > maxSpeed) speed = maxSpeed;
                const f32 d = t * speed * speedMultiplier;
                for (int i = 0; i < 3; ++i)
                    move[i] = d * travel[i] * velocityScale[i] * (applyEmitterScale ? emitterScale[i] : 1.0f);
            }
            for (int i = 0; i < 3; ++i)
                move[i] += motion.velocityAccumulator[i];
            motion.adjustMove(context);
            for (int i = 0; i < 3; ++i)
                position[i] += move[i];
            for (int i = 0; i < 3; ++i)
                position[i] += t * inheritedVelocity[i];
            motion.afterMove(context);
            if (emitter->rendererType() == 7) projectDecal(context);
        }
        if (emitter->rendererType() == 5) {
            modelUnit.advance(*this, f);
            modelUnit.updateTarget(*this, f);
        }
        light.update();
    }
    if (!children.empty()) {
        f32 m[16];
        identity(m);
        computeWorldMatrix(m, MatrixRotation | MatrixOrientation);
        std::memcpy(childTransform.position, m + 12, 12);
        matrixToEuler(m, childTransform.rotation);
        for (int i = 0; i < 3; ++i)
            childTransform.scale[i] = finalScale[i] * emitter->transform.accumulatedScale[i];
        const f32 z = travel[2];
        f32* q = childTransform.orientation;
        if (z > 0.99999f || (travel[0] == 0.0f && travel[1] == 0.0f && z == 0.0f)) {
            q[0] = q[1] = q[2] = 0.0f;
            q[3] = 1.0f;
        } else if (z < -0.99999f) {
            q[0] = q[2] = q[3] = 0.0f;
            q[1] = 1.0f;
        } else {
            const f32 s = std::sqrt(2.0f * (1.0f + z));
            q[0] = -travel[1] / s;
            q[1] = travel[0] / s;
            q[2] = 0.0f;
            q[3] = s / 2.0f;
        }
        UpdateContext child = context;
        child.transform = &childTransform;
        child.parentColor = &color;
        child.warmUp = 0;
        updateChildren(child);
    }
}

void Particle::stepSpinQuaternion(const f32 speeds[3], f32 m, f32 dt) {
    if ((transformFlags & TransformRebuildSpin) != 0) {
        const f32 a[3] = {speeds[0] * m + curveRotationChange[0], speeds[1] * m + curveRotationChange[1],
                          speeds[2] * m + curveRotationChange[2]};
        eulerQuaternion(a, spinIncrement);
        transformFlags &= ~TransformRebuildSpin;
        static std::atomic<bool> told{false};
        if (emitter != nullptr && emitter->getRecord() != nullptr && !told.exchange(true))
            nn::diag::LogVerbose(0, "efx: particles of emitter \"%s\" turn by their spin quaternion",
                                 emitter->getRecord()->name());
    }
    const f32* d = spinIncrement;
    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f && d[3] == 1.0f) return;
    const f32* q = spinQuaternion;
    const f32 turned[4] = {
        q[3] * d[0] + q[0] * d[3] + q[1] * d[2] - q[2] * d[1], q[3] * d[1] - q[0] * d[2] + q[1] * d[3] + q[2] * d[0],
        q[3] * d[2] + q[0] * d[1] - q[1] * d[0] + q[2] * d[3], q[3] * d[3] - q[0] * d[0] - q[1] * d[1] - q[2] * d[2]};
    f32 out[4], len = 0.0f;
    for (int i = 0; i < 4; ++i) {
        out[i] = q[i] + (turned[i] - q[i]) * dt;
        len += out[i] * out[i];
    }
    if (!(len > 0.0f)) return;
    len = std::sqrt(len);
    for (int i = 0; i < 4; ++i)
        spinQuaternion[i] = out[i] / len;
}

void Particle::computeWorldMatrix(f32 m[16], u32 matrixFlags) const {
    if ((matrixFlags & MatrixRotation) != 0) {
        f32 rot[16];
        identity(rot);
        if ((transformFlags & TransformQuaternion) == 0)
            eulerToMatrix(rotation, rot);
        else if ((matrixFlags & MatrixNoFacing) == 0 && spinQuaternion[3] != 1.0f)
            quaternionMatrix(spinQuaternion, rot);
        multiply(m, m, rot);
    }
    if ((matrixFlags & MatrixScale) != 0 && !(finalScale[0] == 1.0f && finalScale[1] == 1.0f && finalScale[2] == 1.0f))
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[4 * r + c] *= finalScale[c];
    const i32 mode = emitter != nullptr ? i32At(emitter->bytes(), OffCoordinateMode) : 0;
    if (mode == 2 && emitter != nullptr) {
        for (int i = 0; i < 3; ++i)
            m[12 + i] = position[i] + emitter->transform.worldMatrix[12 + i];
    } else if (mode == 1) {
        for (int i = 0; i < 3; ++i)
            m[12 + i] = position[i];
    } else if (mode == 0) {
        if ((matrixFlags & MatrixOrientation) != 0) multiply(m, m, orientation);
        for (int i = 0; i < 3; ++i)
            m[12 + i] = position[i];
    }
}

void Particle::finish(i32 a, i32 b) {
    if (infinite != 0 && emitter != nullptr && root != nullptr) {
        if (b == 0 || emitter->rendererType() == 6) stop(root->getContext());
    }
    Base::finish(a, b);
}

bool Particle::testVisibility(const f32 eye[3]) {
    if ((cameraFade.flags & 1u) == 0) return false;
    const i32 mode = emitter != nullptr ? i32At(emitter->bytes(), OffCoordinateMode) : 0;
    const f32* p = (mode == 1 || mode == 2) && emitter != nullptr ? emitter->transform.worldMatrix + 12 : position;
    const f32 d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
    const i32 before = cameraFade.result;
    std::memcpy(cameraFade.tested, p, 12);
    testCameraFade(cameraFade, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    // A change of verdict reaches the model and the children as prepareDraw does.
    if (cameraFade.result != before && root != nullptr) {
        refreshModelGate();
        Base::prepareDraw(root->getContext());
    }
    return cameraFade.result != 0;
}

f32 Particle::drawingAlpha() const {
    if (emitter == nullptr) return 0.0f;
    const u8* r = emitter->bytes();
    f32 a = cameraFade.alpha * emitter->alpha.effective;
    if (u32At(r, 1696) != 0) {
        const f32 lowSpeed = f32At(r, 1700), lowFactor = f32At(r, 1704), highSpeed = f32At(r, 1708),
                  highFactor = f32At(r, 1712);
        if (lowSpeed < highSpeed) {
            const f32 k = std::fmin(std::fmax((speed - lowSpeed) / (highSpeed - lowSpeed), 0.0f), 1.0f);
            a *= lowFactor + k * (highFactor - lowFactor);
        }
    }
    if ((r[FieldRecord::AreaEnable] & 1u) != 0 && f32At(r, FieldRecord::AreaFade) > 0.0f)
        a *= motion.circulation.areaFactor;
    const u32 byte = emitter->color >> 24;
    if (byte != 255) a *= static_cast<f32>(byte) / 255.0f;
    return a;
}

u32 Particle::drawingColorWord() const {
    return colorWordWithAlpha(emitter != nullptr ? emitter->color : 0xFFFFFFFFu, drawingAlpha());
}

void Particle::fillOutput(RendererOutput& out) const {
    const u32 word = emitter != nullptr ? emitter->color : 0xFFFFFFFFu;
    out.accumulatedFrames = root != nullptr ? root->accumulatedFrames : 0.0f;
    out.fadeValue = emitter != nullptr ? emitter->fade.out.fourth : 0.0f;
    out.zero = 0;
    for (int i = 0; i < 3; ++i)
        out.color[i] = static_cast<f32>((word >> (8 * i)) & 0xFFu) / 255.0f;
    out.alpha = static_cast<f32>(alphaByte(drawingAlpha())) / 255.0f;
    std::memcpy(out.colorScale, color.scale, 12);
    out.colorScale[3] = color.alphaScale;
    std::memcpy(out.output1, color.output1, 16);
    std::memcpy(out.output2, color.output2, 16);
    // A slot without a unit reads a fresh unit's extra value: 1, but 0 for slots 2, 3 and 6.
    auto extra = [&](u32 slot, f32 fallback) {
        const TextureUnit* u = textureSet.unitOf(slot);
        return u != nullptr ? u->extra : fallback;
    };
    const f32 t[4][4] = {{extra(13, 1.0f), 0, 0, 0},
                         {extra(1, 1.0f), extra(2, 0.0f), extra(3, 0.0f), extra(4, 1.0f)},
                         {extra(7, 1.0f), 0, extra(9, 1.0f), 0},
                         {0, 0, 0, 0}};
    std::memcpy(out.texture, t, sizeof t);
    if (const TextureUnit* base = textureSet.unitOf(0)) {
        out.texture[3][0] = base->nextOffset[0];
        out.texture[3][1] = base->nextOffset[1];
        out.texture[3][2] = base->blendFactor;
    }
}

void Particle::prepareDraw(const NodeContext& context) {
    refreshModelGate();
    Base::prepareDraw(context);
}

void Particle::refreshModelGate() {
    const bool model = modelUnit.unit.model != nullptr;
    ks::gfx::Light* lamp = ks::gfx::getLight(light.lightId);
    if ((!model && lamp == nullptr) || emitter == nullptr) return;
    const Root* r = emitter->root;
    const auto* header = emitter->record != nullptr ? reinterpret_cast<const u8*>(emitter->record->header()) : nullptr;
    const bool gate = checkEmitterGate(r != nullptr ? r->flags : 0u, cameraFade.result,
                                       header != nullptr ? header[2] : u8{0}, emitter->timeLink.mode);
    if (model) modelUnit.setVisible(gate);
    // The light shines while it was updated this frame and the particle may be drawn.
    if (lamp != nullptr) {
        if (light.visible != 0 && gate)
            lamp->flags |= 1u;
        else
            lamp->flags &= static_cast<u8>(~1u);
    }
}

void Particle::onSuspend() {
    refreshModelGate();
    Base::onSuspend();
}

void Particle::reload(const NodeContext& context) {
    if (emitter != nullptr && emitter->randomState != nullptr) {
        modelUnit.layer.reread(emitter->bytes(), *emitter->randomState);
        const TextureLayers& layers = emitter->textureLayers;
        textureSet.refresh(&layers.source, layers.slots, layers.count, *emitter->randomState);
    }
    Base::reload(context);
}

void Particle::refreshModel(bool flag) {
    Base::refreshModel(flag);
}

void Particle::kill() {
    if (state != StateDead || root != nullptr || !children.empty()) Base::kill();
    textureSet.clear();
    motion.clear();
    modelUnit.release();
    light.release();
    color = ParticleColor{};
    cameraFade = CameraFade{};
    parentColor = nullptr;
    emitter = nullptr;
    for (int i = 0; i < 3; ++i)
        finalScale[i] = emitterScale[i] = 1.0f;
}

} // namespace ks::efx
