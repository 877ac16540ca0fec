#include "ks/efx/Field.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "ks/efx/Base.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/RayPlacement.h"
#include "ks/efx/Root.h"
#include "ks/efx/RowMatrix.h"
#include "ks/efx/Support.h"
#include "nn/diag/Log.h"

namespace ks::efx {

namespace {

constexpr f32 DegToRad = 0.017453294f;

const RandomRange& rangeAt(const u8* r, u32 off) {
    return *reinterpret_cast<const RandomRange*>(r + off);
}
f32 slotValue(const RandomRange& range, const RandomValue& slot) {
    return range.amplitude != 0.0f ? range.Evaluate(slot.value, slot.sample) : slot.value;
}
// Scaled: by the emitter scale when the particle applies one.
void scaled(const Particle& p, f32 v[3]) {
    if (!p.applyEmitterScale) return;
    for (int i = 0; i < 3; ++i)
        v[i] *= p.emitterScale[i];
}
u32& fieldState(const UpdateContext& context, Emitter& e) {
    return e.random.ownStateFlag != 0 ? e.random.ownState : *context.seed;
}
void randomTriple(u32& state, const f32 amplitude[3], f32 s, f32 out[3]) {
    const f32 u = nextSigned(state), v = nextSigned(state), w = nextSigned(state);
    out[0] = s * amplitude[0] * u;
    out[1] = s * amplitude[1] * v;
    out[2] = s * amplitude[2] * w;
}

} // namespace

namespace Field {

void Module::setUp(u32&) {}
void Module::applyForce(const UpdateContext&) {}
void Module::adjustMove(const UpdateContext&) {}
void Module::afterMove(const UpdateContext&) {}

const u8* Module::record() const {
    return particle != nullptr && particle->emitter != nullptr ? particle->emitter->bytes() : nullptr;
}

namespace Accel {
void Module::setUp(u32& state) {
    const u8* r = record();
    a = rangeAt(r, 7388).draw(state);
    c = rangeAt(r, 7412).draw(state);
    bMinusOne = rangeAt(r, 7436).draw(state);
}
void Module::applyForce(const UpdateContext&) {
    Particle& p = *particle;
    p.speed = dampedSum(p.speed, a, c, bMinusOne + 1.0f, static_cast<i32>(p.dt));
}
} // namespace Accel

namespace Gravity {
void Module::setUp(u32& state) {
    accumulated = 0.0f;
    strength = RandomValue{};
    strength.setup(rangeAt(record(), 7476), state);
}
void Module::applyForce(const UpdateContext& context) {
    const u8* r = record();
    Particle& p = *particle;
    const f32 g = slotValue(rangeAt(r, 7476), strength) * context.stepSeconds;
    const f32* dir = reinterpret_cast<const f32*>(r + 7464);
    if ((r[7461] & 1u) != 0) {
        accumulated += g;
        f32 v[3] = {dir[0] * accumulated * p.dt, dir[1] * accumulated * p.dt, dir[2] * accumulated * p.dt};
        scaled(p, v);
        for (int i = 0; i < 3; ++i)
            motion->velocityAccumulator[i] += v[i];
        return;
    }
    f32 n[3];
    normalise(dir, n);
    f32 v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = p.speed * p.travel[i] + g * n[i];
    p.speed = length3(v);
    if (std::fabs(p.speed) > 0.00001f)
        for (int i = 0; i < 3; ++i)
            p.travel[i] = v[i] / p.speed;
}
} // namespace Gravity

namespace Wind {
void Module::setUp(u32&) {
    strength = f32At(record(), 7516);
}
void Module::applyForce(const UpdateContext& context) {
    const u8* r = record();
    Particle& p = *particle;
    const f32 t = context.stepSeconds;
    f32 d[3];
    normalise(reinterpret_cast<const f32*>(r + 7504), d);
    const f32 k = strength * t;
    f32 w[3] = {k * d[0], k * d[1], k * d[2]};
    const Root* root = p.root;
    const i32 mode = i32At(r, 7520);
    if (root != nullptr && (root->externalFlags & 4u) != 0 && (mode == 1 || mode == 2)) {
        const f32 g = t * root->windStrength;
        for (int i = 0; i < 3; ++i)
            w[i] = mode == 2 ? g * strength * root->windDirection[i] : w[i] + g * root->windDirection[i];
    }
    scaled(p, w);
    for (int i = 0; i < 3; ++i) {
        if ((r[7501] & 1u) != 0)
            motion->velocityAccumulator[i] += w[i];
        else
            p.position[i] += w[i];
    }
}
} // namespace Wind

namespace Spin {
void Module::setUp(u32& state) {
    const u8* r = record();
    radialSpeed = f32At(r, 7544);
    angularSpeed = RandomValue{};
    angularSpeed.setup(rangeAt(r, 7564), state);
    reverse = 0;
    if ((r[7537] & 1u) != 0) reverse = nextUnit(state) > 0.5f ? 1 : 0;
}
void Module::applyForce(const UpdateContext& context) {
    const u8* r = record();
    Particle& p = *particle;
    Emitter& e = *p.emitter;
    const f32 t = context.stepSeconds;
    f32 c[3] = {0, 0, 0};
    if (i32At(r, 1620) == 0) std::memcpy(c, e.transform.worldMatrix + 12, 12);
    const f32 r0[3] = {p.position[0] - c[0], p.position[1] - c[1], p.position[2] - c[2]};
    f32 a = slotValue(rangeAt(r, 7564), angularSpeed) * t;
    if (reverse != 0) a = -a;
    i16 axis;
    u16 frame;
    std::memcpy(&axis, r + 7540, 2);
    std::memcpy(&frame, r + 7542, 2);
    const f32 inner = f32At(r, 7548), outer = f32At(r, 7552);
    f32 l = 1.0f;
    if (outer > 0.0f && outer > inner) {
        f32 q[3] = {r0[0], r0[1], r0[2]};
        if (axis > 2)
            q[0] = q[1] = q[2] = 0.0f;
        else if (axis >= 0)
            q[axis] = 0.0f;
        const f32 ql = length3(q);
        if (ql * ql > inner * inner) {
            l = std::fmin(std::fmax((outer - ql) / (outer - inner), 0.0f), 1.0f);
            const f32 w = f32At(r, 7556) / 60.0f;
            a = w + (a - w) * l;
        }
    }
    f32 rr[3];
    f32 base[3] = {r0[0], r0[1], r0[2]};
    const f32 ca = std::cos(a), sa = std::sin(a);
    if (frame == 0) {
        const f32 x = r0[0], y = r0[1], z = r0[2];
        if (axis == 2) {
            rr[0] = x * ca + y * sa, rr[1] = y * ca - x * sa, rr[2] = 0.0f;
        } else if (axis == 1) {
            rr[0] = x * ca - z * sa, rr[1] = 0.0f, rr[2] = x * sa + z * ca;
        } else if (axis == 0) {
            rr[0] = 0.0f, rr[1] = y * ca + z * sa, rr[2] = z * ca - y * sa;
        } else {
            std::memcpy(rr, r0, 12);
        }
        if (axis >= 0 && axis <= 2) base[axis] = 0.0f;
    } else {
        const f32* m = frame == 1 && p.root != nullptr ? p.root->worldMatrix : e.transform.worldMatrix;
        const int row = axis >= 0 && axis <= 2 ? axis : 0;
        f32 k[3];
        normalise(m + 4 * row, k);
        for (f32& v : k)
            v = -v;
        // Rodrigues' rotation about k.
        const f32 kx[3] = {k[1] * r0[2] - k[2] * r0[1], k[2] * r0[0] - k[0] * r0[2], k[0] * r0[1] - k[1] * r0[0]};
        const f32 kd = dot3(k, r0);
        for (int i = 0; i < 3; ++i)
            rr[i] = r0[i] * ca + kx[i] * sa + k[i] * kd * (1.0f - ca);
    }
    f32 m = radialSpeed;
    const f32 rl = length3(rr);
    if (m != 0.0f && rl > 0.0f) {
        if (m > 0.0f) m = std::fmax(l * m, f32At(r, 7560));
        const f32 s = 1.0f + t * m / rl;
        for (f32& v : rr)
            v *= s;
    }
    for (int i = 0; i < 3; ++i)
        motion->velocityAccumulator[i] += rr[i] - base[i];
}
} // namespace Spin

namespace Reflection {
namespace {
// Lays the particle's +Z along the surface normal, the way an emitter turns +Z onto its direction.
void alignToSurface(Particle& p, const f32 n[3]) {
    f32* q = p.spinQuaternion;
    if (n[2] > 0.99999f) {
        q[0] = q[1] = q[2] = 0.0f;
        q[3] = 1.0f;
    } else if (n[2] < -0.99999f) {
        q[0] = q[2] = q[3] = 0.0f;
        q[1] = 1.0f;
    } else {
        const f32 s = std::sqrt(2.0f * (1.0f + n[2]));
        q[0] = -n[1] / s;
        q[1] = n[0] / s;
        q[2] = 0.0f;
        q[3] = s / 2.0f;
    }
    p.transformFlags |= Particle::TransformQuaternion;
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        nn::diag::LogVerbose(0, "efx: a bounced particle lies along the surface normal (%.2f, %.2f, %.2f)", n[0], n[1],
                             n[2]);
}
} // namespace

void Module::setUp(u32&) {
    const u8* r = record();
    const u32 flags = u32At(r, 7588);
    normal[0] = 0.0f, normal[1] = 1.0f, normal[2] = 0.0f;
    const f32* angles = reinterpret_cast<const f32*>(r + 7604);
    if ((flags & (1u << 12)) != 0 || angles[0] != 0.0f || angles[1] != 0.0f || angles[2] != 0.0f) {
        const f32 rad[3] = {angles[0] * DegToRad, angles[1] * DegToRad, angles[2] * DegToRad};
        f32 m[16];
        identity(m);
        eulerToMatrix(rad, m);
        f32 n[3];
        for (int i = 0; i < 3; ++i)
            n[i] = normal[0] * m[i] + normal[1] * m[4 + i] + normal[2] * m[8 + i];
        if ((flags & (1u << 12)) != 0 && particle->emitter != nullptr) {
            const f32* w = particle->emitter->transform.worldMatrix;
            f32 rows[3][3];
            for (int k = 0; k < 3; ++k)
                normalise(w + 4 * k, rows[k]);
            for (int i = 0; i < 3; ++i)
                normal[i] = n[0] * rows[0][i] + n[1] * rows[1][i] + n[2] * rows[2][i];
        } else {
            std::memcpy(normal, n, 12);
        }
    }
    energy = bounceProduct = slideProduct = 1.0f;
}
void Module::adjustMove(const UpdateContext&) {
    const u8* r = record();
    Particle& p = *particle;
    Emitter& e = *p.emitter;
    f32* m = p.move;
    if (std::fabs(m[0]) <= 0.00001f && std::fabs(m[1]) <= 0.00001f && std::fabs(m[2]) <= 0.00001f) return;
    const u32 flags = u32At(r, 7588);
    f32 n[3], contact[3];
    if (i32At(r, 7624) == 1) {
        RayTestInfo info;
        std::memcpy(info.from, p.position, 12);
        std::memcpy(info.ray, m, 12);
        if (!GlobalCallback::rayTest(info)) return;
        normalise(info.hitNormal, n);
        std::memcpy(contact, info.hitPosition, 12);
    } else {
        const Root* root = p.root;
        const bool ground = root != nullptr && (root->externalFlags & 2u) != 0;
        std::memcpy(n, ground ? root->groundNormal : normal, 12);
        f32 point[3];
        std::memcpy(point, ground ? root->groundPoint : reinterpret_cast<const f32*>(r + 7592), 12);
        if (!ground) {
            if ((flags & (1u << 11)) != 0)
                for (int i = 0; i < 3; ++i)
                    point[i] *= e.transform.accumulatedScale[i];
            if ((flags & (1u << 10)) != 0)
                for (int i = 0; i < 3; ++i)
                    point[i] += e.transform.worldMatrix[12 + i];
        }
        const f32 mn = dot3(m, n);
        const f32 endSide = (p.position[0] + m[0] - point[0]) * n[0] + (p.position[1] + m[1] - point[1]) * n[1] +
                            (p.position[2] + m[2] - point[2]) * n[2];
        if (!(mn < 0.0f) || !(endSide < 0.0f)) return;
        const f32 startSide = endSide - mn;
        const f32 k = startSide / -mn;
        for (int i = 0; i < 3; ++i)
            contact[i] = p.position[i] + m[i] * k;
    }
    bool collided = false;
    if (energy > 0.00001f && (flags & (1u << 14)) == 0) {
        const f32 before = length3(m);
        if (!(before > 0.00001f)) {
            m[0] = m[1] = m[2] = 0.0f;
            energy = 0.0f;
        } else {
            const f32 d = dot3(m, n);
            f32 mirrored[3], normalPart[3], tangent[3];
            for (int i = 0; i < 3; ++i)
                mirrored[i] = m[i] - 2.0f * d * n[i];
            const f32 dn = dot3(mirrored, n);
            for (int i = 0; i < 3; ++i) {
                normalPart[i] = dn * n[i];
                tangent[i] = mirrored[i] - normalPart[i];
            }
            bounceProduct *= f32At(r, 7616);
            slideProduct *= f32At(r, 7620);
            for (int i = 0; i < 3; ++i) {
                m[i] = normalPart[i] * bounceProduct + tangent[i] * slideProduct;
                p.position[i] = contact[i] + 0.001f * n[i];
            }
            const f32 after = length3(m);
            if (after > 0.00001f) {
                normalise(m, p.travel);
                const f32 ratio = after / before;
                p.speed = after * ratio * 60.0f;
                energy *= ratio;
                if ((flags & (1u << 8)) != 0) {
                    motion->timeFactor *= ratio;
                    p.transformFlags |= Particle::TransformRebuildSpin;
                }
            } else {
                bounceProduct = slideProduct = 0.0f;
                p.speed = 0.0f;
                motion->gravity.strength.value = 0.0f;
                motion->gravity.strength.changed = 0;
            }
            collided = true;
        }
    } else {
        m[0] = m[1] = m[2] = 0.0f;
        energy = 0.0f;
        if ((flags & (1u << 14)) != 0) std::memcpy(p.position, contact, 12);
    }
    motion->gravity.accumulated = 0.0f;
    if ((flags & (1u << 13)) != 0) alignToSurface(p, n);
    if ((flags & (1u << 9)) != 0 && p.root != nullptr) p.beginEnd(p.root->getContext());
    if (collided && p.root != nullptr) p.startChildren(p.root->getContext(), 2);
}
} // namespace Reflection

namespace Homing {
void Module::setUp(u32&) {
    accumulated = 0.0f;
    rate = f32At(record(), 7640);
}
void Module::target(f32 out[3]) const {
    const u8* r = record();
    const Particle& p = *particle;
    const Emitter& e = *p.emitter;
    const bool local = i32At(r, 1620) == 0;
    out[0] = out[1] = out[2] = 0.0f;
    if (u32At(r, 7632) != 0) {
        if (p.root != nullptr && (p.root->externalFlags & 1u) != 0) std::memcpy(out, p.root->homingTarget, 12);
    } else if (local) {
        std::memcpy(out, e.transform.worldMatrix + 12, 12);
    }
    const f32* o = reinterpret_cast<const f32*>(r + 7656);
    if ((r[7629] & 1u) != 0 && local) {
        const f32* w = e.transform.worldMatrix;
        f32 rows[3][3];
        for (int k = 0; k < 3; ++k)
            normalise(w + 4 * k, rows[k]);
        for (int i = 0; i < 3; ++i)
            out[i] += o[0] * rows[0][i] + o[1] * rows[1][i] + o[2] * rows[2][i];
    } else {
        for (int i = 0; i < 3; ++i)
            out[i] += o[i];
    }
}
void Module::applyForce(const UpdateContext& context) {
    Particle& p = *particle;
    target(targetPosition);
    const f32 d[3] = {targetPosition[0] - p.position[0], targetPosition[1] - p.position[1],
                      targetPosition[2] - p.position[2]};
    if (!(dot3(d, d) > 9.9999994e-11f)) return;
    accumulated += rate * context.stepSeconds;
    f32 n[3];
    normalise(d, n);
    for (int i = 0; i < 3; ++i)
        motion->constantVelocity[i] += n[i] * accumulated * p.dt;
}
void Module::adjustMove(const UpdateContext&) {
    const u8* r = record();
    Particle& p = *particle;
    const f32* m = p.move;
    const f32 q[3] = {p.position[0] + m[0], p.position[1] + m[1], p.position[2] + m[2]};
    const f32 d[3] = {targetPosition[0] - q[0], targetPosition[1] - q[1], targetPosition[2] - q[2]};
    f32 dn[3], dir[3];
    normalise(d, dn);
    normalise(m, dir);
    const f32 range = f32At(r, 7668);
    if (range != 0.0f) {
        const f32 f = std::fmax(1.0f - length3(d) / range, 0.0f);
        const i32 curve = i32At(r, 7636);
        f32 w = curve == 0 ? f * f32At(r, 7672) : (curve == 1 ? f * f * f32At(r, 7672) : 0.0f);
        w = std::fmin(w, 1.0f);
        f32 mixed[3];
        for (int i = 0; i < 3; ++i)
            mixed[i] = dir[i] * (1.0f - w) + dn[i] * w;
        normalise(mixed, dir);
    }
    std::memcpy(p.travel, dir, 12);
    const f32 radius = f32At(r, 7648);
    bool arrived = radius > 0.0f && length3(d) < radius;
    if (!arrived) {
        // Closest point of the segment p -> p + move to the target.
        const f32 tp[3] = {targetPosition[0] - p.position[0], targetPosition[1] - p.position[1],
                           targetPosition[2] - p.position[2]};
        const f32 mm = dot3(m, m);
        const f32 k = mm > 0.0f ? std::fmin(std::fmax(dot3(tp, m) / mm, 0.0f), 1.0f) : 0.0f;
        const f32 c[3] = {tp[0] - m[0] * k, tp[1] - m[1] * k, tp[2] - m[2] * k};
        arrived = dot3(c, c) < radius * radius;
    }
    if (!arrived || p.root == nullptr) return;
    const f32 A = f32At(r, 7652) * 0.017453292f;
    if (A <= 0.0f) {
        p.beginEnd(p.root->getContext());
        return;
    }
    f32 mv[3];
    normalise(m, mv);
    const f32 c = std::fmin(std::fmax(dot3(dn, mv), -1.0f), 1.0f);
    if (std::acos(c) < A) p.beginEnd(p.root->getContext());
}
} // namespace Homing

namespace Quake {
void Module::setUp(u32& state) {
    const u8* r = record();
    std::memset(targetOffset, 0, sizeof targetOffset);
    std::memset(appliedOffset, 0, sizeof appliedOffset);
    timer = f32At(r, 7692);
    strength = RandomValue{};
    strength.setup(rangeAt(r, 7696), state);
    shakes = 0;
}
void Module::applyForce(const UpdateContext& context) {
    const u8* r = record();
    Particle& p = *particle;
    const f32 interval = f32At(r, 7692);
    if (interval == 0.0f) return;
    timer += p.dt;
    const bool smooth = (r[7677] & 1u) != 0;
    if (smooth && shakes > 0) {
        f32 f = std::fmin(timer / interval, 1.0f);
        if (const CurveBlock* block = p.emitter->curves)
            if (const Curve* c = findCurve(block->table, 286, 0)) f = evaluate(*c, curveTime(*c, timer, interval));
        for (int i = 0; i < 3; ++i) {
            p.position[i] += f * targetOffset[i] - appliedOffset[i];
            appliedOffset[i] = f * targetOffset[i];
        }
    }
    if (timer < interval) return;
    timer = 0.0f;
    const f32 s = slotValue(rangeAt(r, 7696), strength) * 0.016666668f;
    f32 jump[3];
    randomTriple(fieldState(context, *p.emitter), reinterpret_cast<const f32*>(r + 7680), s, jump);
    if (!smooth) {
        for (int i = 0; i < 3; ++i)
            p.position[i] += jump[i];
        return;
    }
    std::memcpy(targetOffset, jump, 12);
    std::memset(appliedOffset, 0, sizeof appliedOffset);
    ++shakes;
}
} // namespace Quake

namespace Random {
void Module::setUp(u32& state) {
    strength = RandomValue{};
    strength.setup(rangeAt(record(), 7740), state);
    timer = 0.0f;
    started = 0;
    std::memset(last, 0, sizeof last);
}
void Module::applyForce(const UpdateContext& context) {
    const u8* r = record();
    Particle& p = *particle;
    const f32 interval = f32At(r, 7736);
    if (!(interval > 0.0f)) return;
    timer += p.dt;
    u32& state = fieldState(context, *p.emitter);
    const f32 s = slotValue(rangeAt(r, 7740), strength) / 60.0f;
    const f32* amplitude = reinterpret_cast<const f32*>(r + 7724);
    if (started == 0) {
        randomTriple(state, amplitude, s, points[0]);
        std::memset(points[1], 0, 12);
        randomTriple(state, amplitude, s, points[2]);
        randomTriple(state, amplitude, s, points[3]);
        started = 4;
        std::memset(last, 0, sizeof last);
    }
    f32 value[3];
    splinePoint(value, points[0], points[1], points[2], points[3], std::fmin(timer / interval, 1.0f));
    f32 d[3] = {value[0] - last[0], value[1] - last[1], value[2] - last[2]};
    scaled(p, d);
    for (int i = 0; i < 3; ++i)
        motion->velocityAccumulator[i] += d[i];
    std::memcpy(last, value, 12);
    if (timer < interval) return;
    timer = 0.0f;
    std::memmove(points[0], points[1], 3 * sizeof points[0]);
    randomTriple(state, amplitude, s, points[3]);
}
} // namespace Random

namespace Circulation {
void Module::setUp(u32&) {
    const u32 period = u32At(record(), FieldRecord::PhasePeriod);
    const u32 index = static_cast<u32>(particle->index);
    phase = period != 0 ? index % period : index;
    areaFactor = 0.0f;
}
void Module::afterMove(const UpdateContext&) {
    const u8* r = record();
    Particle& p = *particle;
    Emitter& e = *p.emitter;
    if (phase != e.areaPhase) return;
    const f32* a = e.transform.areaMatrix;
    f32 local[3];
    for (int i = 0; i < 3; ++i)
        local[i] = p.position[0] * a[i] + p.position[1] * a[4 + i] + p.position[2] * a[8 + i] + a[12 + i];
    const u32 wrap = u32At(r, 7768);
    const f32* box = e.areaBox; // min x y z, max x y z
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        if ((wrap & (1u << (8 + i))) == 0) continue;
        if (local[i] > box[3 + i]) {
            local[i] += box[i] - box[3 + i];
            changed = true;
        } else if (local[i] < box[i]) {
            local[i] += box[3 + i] - box[i];
            changed = true;
        }
    }
    if (changed) {
        static std::atomic<bool> told{false};
        if (e.getRecord() != nullptr && !told.exchange(true))
            nn::diag::LogVerbose(0,
                                 "efx: circulation wraps a particle of emitter \"%s\" back into its area box "
                                 "(%.2f, %.2f, %.2f)-(%.2f, %.2f, %.2f)",
                                 e.getRecord()->name(), box[0], box[1], box[2], box[3], box[4], box[5]);
        const f32* w = e.transform.worldMatrix;
        for (int i = 0; i < 3; ++i)
            p.position[i] = local[0] * w[i] + local[1] * w[4 + i] + local[2] * w[8 + i] + w[12 + i];
        for (Base& c : p.getChildren())
            if (c.getKind() == KindEmitter) {
                auto& ce = static_cast<Emitter&>(c);
                std::memset(ce.transform.velocity, 0, 12);
                std::memcpy(ce.transform.previousPosition, ce.transform.worldMatrix + 12, 12);
            }
    }
    const f32 fade = f32At(r, FieldRecord::AreaFade);
    if (fade > 0.0f) {
        f32 e2 = 3.4e38f;
        for (int i = 0; i < 3; ++i) {
            if ((wrap & (1u << (8 + i))) == 0) continue;
            e2 = std::fmin(e2, std::fmin(local[i] - box[i], box[3 + i] - local[i]));
        }
        areaFactor = e2 == 3.4e38f ? 1.0f : std::fmin(std::fmax(e2 / fade, 0.0f), 1.0f);
    } else {
        areaFactor = 1.0f;
    }
}
} // namespace Circulation

} // namespace Field

ParticleMotion::ParticleMotion()
    : table{&accel, &gravity, &wind, &spin, &reflection, &homing, &quake, &random, &circulation} {}

bool ParticleMotion::isActive(u32 id) const {
    if (id >= FieldRecord::ModuleCount) return false;
    for (const Field::Module* m = active.front(); m != nullptr; m = m->nextNode())
        if (m == table[id]) return true;
    return false;
}

void ParticleMotion::attach(Particle& owner, const u8* r, u32& state) {
    clear();
    particle = &owner;
    if (r == nullptr || u32At(r, FieldRecord::Flags) == 0) return;
    const u32 n = u32At(r, FieldRecord::Count);
    for (u32 i = 0; i < n && i < FieldRecord::ModuleCount * 4; ++i) {
        const u32 id = u32At(r, FieldRecord::List + 4 * i);
        if (id >= FieldRecord::ModuleCount || isActive(id)) continue;
        Field::Module* m = table[id];
        m->motion = this;
        m->particle = &owner;
        m->setUp(state);
        active.pushBack(m);
    }
}

void ParticleMotion::clear() {
    active.clear();
    std::memset(velocityAccumulator, 0, sizeof velocityAccumulator);
    std::memset(constantVelocity, 0, sizeof constantVelocity);
    timeFactor = 1.0f;
    circulation.areaFactor = 0.0f;
}

void ParticleMotion::applyForce(const UpdateContext& context) {
    std::memset(velocityAccumulator, 0, sizeof velocityAccumulator);
    for (Field::Module* m = active.front(); m != nullptr; m = m->nextNode())
        m->applyForce(context);
    for (int i = 0; i < 3; ++i)
        velocityAccumulator[i] += constantVelocity[i] * context.stepSeconds;
}

void ParticleMotion::adjustMove(const UpdateContext& context) {
    for (Field::Module* m = active.front(); m != nullptr; m = m->nextNode())
        m->adjustMove(context);
}

void ParticleMotion::afterMove(const UpdateContext& context) {
    for (Field::Module* m = active.front(); m != nullptr; m = m->nextNode())
        m->afterMove(context);
}

} // namespace ks::efx
