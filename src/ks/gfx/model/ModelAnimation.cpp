// Model animation: the resource's animators (skeleton, material, visibility, mesh), their curve
// cursors and evaluations, the node pose records they accumulate into and the pose resolve.
// The resource is read where it lies: every offset is a 64-bit word from the resource's start,
// checked against the block before it is followed (the "POF0" list once, at load).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelFormat.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace ks::gfx {

using ks::util::loadLE16;
using ks::util::loadLE32;
using ks::util::loadLE64;
using ks::util::loadLEF32;

namespace mdl {

void normalizeQuaternion(f32 q[4]) {
    const f32 l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (l <= 0.0f) {
        q[0] = q[1] = q[2] = 0.0f;
        q[3] = 1.0f;
        return;
    }
    for (int i = 0; i < 4; ++i)
        q[i] /= l;
}

void slerpQuaternion(f32 out[4], const f32 a[4], const f32 b[4], f32 t) {
    f32 d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const f32 sign = d < 0.0f ? -1.0f : 1.0f;
    d *= sign;
    f32 wa = 1.0f - t, wb = t * sign;
    if (d < 0.9995f) {
        const f32 angle = std::acos(d), s = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / s;
        wb = std::sin(t * angle) / s * sign;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = wa * a[i] + wb * b[i];
    normalizeQuaternion(out);
}

// The Euler rows of the pose resolve, as a quaternion of the same rotation.
void eulerToQuaternion(f32 q[4], const f32 e[3]) {
    f32 m[3][3];
    eulerRows(m, e);
    const f32 trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f) {
        const f32 s = std::sqrt(trace + 1.0f) * 2.0f;
        q[3] = 0.25f * s;
        q[0] = (m[1][2] - m[2][1]) / s;
        q[1] = (m[2][0] - m[0][2]) / s;
        q[2] = (m[0][1] - m[1][0]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const f32 s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
        q[3] = (m[1][2] - m[2][1]) / s;
        q[0] = 0.25f * s;
        q[1] = (m[0][1] + m[1][0]) / s;
        q[2] = (m[2][0] + m[0][2]) / s;
    } else if (m[1][1] > m[2][2]) {
        const f32 s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
        q[3] = (m[2][0] - m[0][2]) / s;
        q[0] = (m[0][1] + m[1][0]) / s;
        q[1] = 0.25f * s;
        q[2] = (m[1][2] + m[2][1]) / s;
    } else {
        const f32 s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
        q[3] = (m[0][1] - m[1][0]) / s;
        q[0] = (m[2][0] + m[0][2]) / s;
        q[1] = (m[1][2] + m[2][1]) / s;
        q[2] = 0.25f * s;
    }
    normalizeQuaternion(q);
}

void PoseAccumulator::add(const f32 v[3], f32 w, bool noBlend) {
    if (noBlend) {
        if (count != 0) return;
        samples[0][0] = v[0];
        samples[0][1] = v[1];
        samples[0][2] = v[2];
        samples[0][3] = 1.0f;
        count = 1;
        total = 1.0f;
        return;
    }
    if (!(w > 0.0f) || count >= Capacity) return;
    samples[count][0] = v[0];
    samples[count][1] = v[1];
    samples[count][2] = v[2];
    samples[count][3] = w;
    ++count;
    total += w;
}

void PoseAccumulator::combine(f32 out[3], const f32 rest[3]) const {
    if (count == 1 && total == 1.0f) {
        std::memcpy(out, samples[0], 12);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        f32 v = total < 1.0f ? (1.0f - total) * rest[c] : 0.0f;
        for (u32 i = 0; i < count; ++i)
            v += total < 1.0f ? samples[i][3] * samples[i][c] : samples[i][c] * (samples[i][3] / total);
        out[c] = v;
    }
}

void TransformController::setRest(const f32 s[3], const f32 e[3], const f32 t[3]) {
    std::memcpy(restScale, s, sizeof restScale);
    std::memcpy(restRotation, e, sizeof restRotation);
    std::memcpy(restTranslation, t, sizeof restTranslation);
    reset();
}

void TransformController::reset() {
    std::memcpy(translation, restTranslation, sizeof translation);
    std::memcpy(scale, restScale, sizeof scale);
    std::memcpy(rotation, restRotation, sizeof restRotation);
    rotation[3] = 0.0f;
    scaleSamples.count = translationSamples.count = 0;
    scaleSamples.total = translationSamples.total = 0.0f;
    dirty = 7;
    rotationMode = 0;
}

void TransformController::setPose(const f32 s[3], const f32 q[4], const f32 t[3]) {
    std::memcpy(scale, s, sizeof scale);
    std::memcpy(rotation, q, sizeof rotation);
    std::memcpy(translation, t, sizeof translation);
    rotationMode = 1;
    dirty = 7;
}

void TransformController::blendRotation(const f32 q[4], f32 w) {
    if (noBlend != 0 && (dirty & 4) != 0) return;
    f32 current[4];
    if (rotationMode == 1)
        std::memcpy(current, rotation, sizeof current);
    else
        eulerToQuaternion(current, rotation);
    f32 r[4];
    slerpQuaternion(r, current, q, w);
    if (rotationMode != 1 || std::memcmp(r, rotation, sizeof r) != 0) {
        std::memcpy(rotation, r, sizeof r);
        rotationMode = 1;
        dirty |= 4;
    }
}

bool TransformController::update(f32 local[16]) {
    if (translationSamples.count != 0) {
        translationSamples.combine(translation, restTranslation);
        translationSamples.count = 0;
        translationSamples.total = 0.0f;
        dirty |= 1;
    }
    if (scaleSamples.count != 0) {
        scaleSamples.combine(scale, restScale);
        scaleSamples.count = 0;
        scaleSamples.total = 0.0f;
        dirty |= 2;
    }
    if (dirty == 0) return false;
    if ((dirty & 6) != 0) {
        if (rotationMode == 1) {
            composeMatrix(local, scale, rotation, translation);
        } else {
            f32 rows[3][3];
            eulerRows(rows, rotation);
            const bool unit = scale[0] == 1.0f && scale[1] == 1.0f && scale[2] == 1.0f;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    local[4 * r + c] = unit ? rows[r][c] : rows[r][c] * scale[r];
                local[4 * r + 3] = 0.0f;
            }
        }
    }
    local[12] = translation[0];
    local[13] = translation[1];
    local[14] = translation[2];
    local[15] = 1.0f;
    dirty = 0;
    return true;
}

void Material::setTextureOffset(f32 u, f32 v) {
    // Into (-64, 64] from above and [-64, 64) from below, in one step: a key of a damaged
    // resource can be too large for steps of 128 to move it (or infinite).
    auto wrap = [](f32 x) -> f32 {
        if (std::isinf(x)) return 0.0f;
        if (x > 64.0f) {
            const double t = std::fmod(static_cast<double>(x) - 64.0, 128.0);
            return t == 0.0 ? 64.0f : static_cast<f32>(t - 64.0);
        }
        if (x < -64.0f) {
            const double t = std::fmod(-64.0 - static_cast<double>(x), 128.0);
            return t == 0.0 ? -64.0f : static_cast<f32>(64.0 - t);
        }
        return x;
    };
    textureOffset[0] = wrap(u);
    textureOffset[1] = wrap(v);
}

// The resource's bytes: every offset is checked before it is followed.
struct AnimBlock {
    const u8* p = nullptr;
    u64 size = 0;

    const u8* at(u64 offset, u64 bytes) const {
        if (offset > size || bytes > size - offset) return nullptr;
        return p + offset;
    }
};

// Where one channel's keys and values lie, and the two keys around the last frame asked for.
struct AnimCurveCursor {
    const u8* keys = nullptr;
    const u8* values = nullptr;
    u64 valueBytes = 0; // bytes from `values` to the block's end
    u32 keyCount = 0;
    u8 components = 1;
    u8 controlOffset = 0;
    u16 low = 0;
    u16 high = 0;

    f32 time(u32 i) const { return loadLEF32(keys + u64{kAnimKeySize} * i); }
    u8 interpolation(u32 i) const { return keys[u64{kAnimKeySize} * i + 8]; }
    // Component c of a key's value (part 0), incoming (1) or outgoing (2) control point; 0 when
    // the block ends first.
    f32 value(u32 key, u32 part, u32 c) const {
        u64 at = loadLE32(keys + u64{kAnimKeySize} * key + 4);
        if (part >= 1) at += controlOffset;
        if (part == 2) at += 4u * components;
        at += 4u * c;
        return at + 4 <= valueBytes ? loadLEF32(values + at) : 0.0f;
    }
    void seek(f32 frame);
};

void AnimCurveCursor::seek(f32 frame) {
    const u32 last = keyCount - 1;
    if (!(frame < time(low))) {
        if (frame < time(high)) return;
        while (!(frame < time(high))) {
            if (high + 1u > last) {
                low = high = static_cast<u16>(last);
                return;
            }
            low = high;
            ++high;
        }
        return;
    }
    if (frame >= time(last)) {
        low = high = static_cast<u16>(last);
        return;
    }
    if (frame <= time(0)) {
        low = high = 0;
        return;
    }
    u32 lo = 0, hi = last;
    while (hi - lo > 1) {
        const u32 mid = (lo + hi) / 2;
        (time(mid) <= frame ? lo : hi) = mid;
    }
    low = static_cast<u16>(lo);
    high = static_cast<u16>(hi);
}

namespace {

constexpr u8 ComponentsOf[15] = {3, 3, 3, 4, 1, 1, 1, 1, 3, 3, 3, 1, 1, 1, 1};
constexpr u8 ElementSize[4] = {4, 2, 2, 1};

// The low 8 bits of a value truncated to an integer; a value no integer holds gives 0.
u32 lowByte(f32 v) {
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return static_cast<u32>(static_cast<i64>(v)) & 0xFFu;
}

f32 bezier(f32 t, f32 a, f32 aOut, f32 bIn, f32 b) {
    const f32 u = 1.0f - t;
    return u * u * u * a + 3 * t * u * u * aOut + 3 * t * t * u * bIn + t * t * t * b;
}

f32 evalScalar(const AnimCurveCursor& c, f32 x) {
    if (c.low == c.high) return c.value(c.high, 0, 0);
    const f32 t0 = c.time(c.low), t1 = c.time(c.high);
    const f32 t = (x - t0) / (t1 - t0);
    const f32 a = c.value(c.low, 0, 0), b = c.value(c.high, 0, 0);
    if (t <= 0.0f) return a;
    if (t >= 1.0f) return b;
    switch (c.interpolation(c.low)) {
    case 0:
        return a == b ? a : a + t * (b - a);
    case 1:
        return bezier(t, a, c.value(c.low, 2, 0), c.value(c.high, 1, 0), b);
    default:
        return a;
    }
}

// False when the interpolation code has no meaning: nothing is written then.
bool evalVector3(const AnimCurveCursor& c, f32 x, f32 out[3]) {
    const f32 t0 = c.time(c.low), t1 = c.time(c.high);
    auto take = [&](u32 key) {
        for (u32 i = 0; i < 3; ++i)
            out[i] = c.value(key, 0, i);
        return true;
    };
    if (x <= t0) return take(c.low);
    if (x >= t1) return take(c.high);
    const f32 span = c.low == c.high ? 0.0f : t1 - t0;
    const f32 t = c.low == c.high ? 1.0f : (x - t0) / span;
    switch (c.interpolation(c.low)) {
    case 2:
        return take(c.low);
    case 1:
        if (span > 1.0f) {
            for (u32 i = 0; i < 3; ++i)
                out[i] =
                    bezier(t, c.value(c.low, 0, i), c.value(c.low, 2, i), c.value(c.high, 1, i), c.value(c.high, 0, i));
            return true;
        }
        [[fallthrough]];
    case 0: {
        // Equal ends give the low value as it is.
        const f32 a[3] = {c.value(c.low, 0, 0), c.value(c.low, 0, 1), c.value(c.low, 0, 2)};
        const f32 b[3] = {c.value(c.high, 0, 0), c.value(c.high, 0, 1), c.value(c.high, 0, 2)};
        if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) return take(c.low);
        for (u32 i = 0; i < 3; ++i)
            out[i] = (1.0f - t) * a[i] + t * b[i];
        return true;
    }
    default:
        return false;
    }
}

void evalQuaternion(const AnimCurveCursor& c, f32 x, f32 out[4]) {
    const f32 t0 = c.time(c.low), t1 = c.time(c.high);
    auto take = [&](u32 key) {
        for (u32 i = 0; i < 4; ++i)
            out[i] = c.value(key, 0, i);
    };
    if (x <= t0) return take(c.low);
    if (x >= t1) return take(c.high);
    const u8 mode = c.interpolation(c.low);
    if (mode == 2) return take(c.low);
    f32 a[4], b[4];
    for (u32 i = 0; i < 4; ++i) {
        a[i] = c.value(c.low, 0, i);
        b[i] = c.value(c.high, 0, i);
    }
    const f32 span = c.low == c.high ? 0.0f : t1 - t0;
    const f32 t = c.low == c.high ? 1.0f : (x - t0) / span;
    if (span > 1.0f) return slerpQuaternion(out, a, b, t);
    const f32 d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const f32 s = d > 0.0f ? 1.0f : -1.0f;
    for (u32 i = 0; i < 4; ++i)
        out[i] = (1.0f - t) * a[i] + s * t * b[i];
    normalizeQuaternion(out);
}

} // namespace

// One animator kind: its records bound by name to the model's targets.
class Animator : public ks::fnd::IntrusiveRefCounter {
public:
    enum Kind : u32 { Skeleton, MaterialKind, Visibility, MeshKind };
    struct Record {
        void* target;
        u16 index; // node index (skeleton), morph index (mesh)
        u8 code;
        AnimCurveCursor cursor;
    };

    Animator(Kind kind, ks::memory::MemoryPool* pool) : kind(kind), pool(pool) {}
    ~Animator() override {
        if (records != nullptr) ks::memory::free(records);
    }
    static void operator delete(void* p) { ks::memory::free(p); }

    // Binds the body's entries; false when the body's offsets or counts leave the block.
    bool build(Model& model, const AnimBlock& block, const u8* body, const ModelAnimLoadOptions& options);
    void invalidate() { flags |= 1; }
    void apply(Model& model, u8 applyFlags, f32 frame, f32 weight);
    void restore(Model& model, u8 restoreFlags);

    const Kind kind;
    ks::memory::MemoryPool* pool;
    u8 flags = 0; // bit 0 constant curves pending, bit 1 applied at zero weight
    Record* records = nullptr;
    u32 count = 0;
    u32 capacity = 0;

private:
    bool passesFilter(const Model& model, u16 node, u8 code, const ModelAnimLoadOptions& options) const;
    void applyRecord(Model& model, Record& r, f32 frame, f32 weight);
};

bool Animator::passesFilter(const Model& model, u16 node, u8 code, const ModelAnimLoadOptions& o) const {
    if (o.filters == nullptr || o.filterCount == 0) return true;
    bool pass = false;
    for (u32 i = 0; i < o.filterCount; ++i) {
        const AnimNodeFilter& f = o.filters[i];
        if (code >= 32 || (f.channelMask >> code & 1u) == 0) continue;
        bool listed = false;
        for (u32 k = 0; k < f.nodeCount && !listed; ++k)
            listed = f.nodes[k] == node || (f.withDescendants != 0 && model.isNodeInSubtree(f.nodes[k], node, true));
        if (f.mode == 0) {
            if (f.nodeCount == 0)
                pass = false;
            else if (listed)
                pass = true;
        } else {
            pass = f.nodeCount == 0 ? true : !listed;
        }
    }
    return pass;
}

bool Animator::build(Model& model, const AnimBlock& b, const u8* body, const ModelAnimLoadOptions& options) {
    const u64 entries = loadLE64(body);
    const u16 entryCount = loadLE16(body + 8), total = loadLE16(body + 0xA);
    if (entryCount != 0 && b.at(entries, u64{entryCount} * kAnimEntrySize) == nullptr) return false;
    if (total != 0) {
        records = static_cast<Record*>(pool->allocateZeroed(sizeof(Record) * u64{total}, 16));
        if (records == nullptr) return true; // nothing bound: an animator without records
        capacity = total;
    }
    if (kind == MeshKind) flags |= 2;
    for (u32 e = 0; e < entryCount; ++e) {
        const u8* entry = b.p + entries + u64{kAnimEntrySize} * e;
        const u64 nameAt = loadLE64(entry), channels = loadLE64(entry + 8);
        const u16 channelCount = loadLE16(entry + 0x14);
        const u8 morph = entry[0x16];
        if (nameAt >= b.size || std::memchr(b.p + nameAt, 0, b.size - nameAt) == nullptr) return false;
        if (channelCount == 0) continue;
        if (b.at(channels, u64{channelCount} * kAnimChannelSize) == nullptr) return false;
        const char* name = reinterpret_cast<const char*>(b.p + nameAt);
        void* target = nullptr;
        u16 index = 0;
        switch (kind) {
        case Skeleton:
        case Visibility:
            index = model.findNode(name);
            if (index != 0xFFFF) target = model.getNode(index);
            break;
        case MaterialKind:
            index = model.findMaterial(name);
            if (index != 0xFFFF) target = model.getMaterial(index);
            break;
        case MeshKind:
            for (u32 m = 0; m < model.getMeshCount() && target == nullptr; ++m)
                if (std::strcmp(model.getMesh(m)->name.text, name) == 0) target = model.getMesh(m);
            break;
        }
        if (target == nullptr) continue;
        for (u32 c = 0; c < channelCount; ++c) {
            const u8* ch = b.p + channels + u64{kAnimChannelSize} * c;
            const u64 keys = loadLE64(ch), values = loadLE64(ch + 8);
            const u32 keyCount = loadLE32(ch + 0x10);
            const u8 code = ch[0x14], format = ch[0x15];
            if (keyCount == 0 || keyCount > 0xFFFF || b.at(keys, u64{keyCount} * kAnimKeySize) == nullptr ||
                values > b.size)
                return false;
            // Records never pass the body's total; a format above 3 leaves its channel out.
            if (count >= capacity || format > 3 || code >= sizeof ComponentsOf) continue;
            if (kind == Skeleton && !passesFilter(model, index, code, options)) continue;
            if (kind == MeshKind) {
                const Mesh* mesh = static_cast<const Mesh*>(target);
                if (code != 12 || morph >= mesh->morphTargetCount || morph >= Mesh::MorphWeightCapacity) continue;
                index = morph;
            }
            Record& r = records[count++];
            r.target = target;
            r.index = index;
            r.code = code;
            r.cursor.keys = b.p + keys;
            r.cursor.values = b.p + values;
            r.cursor.valueBytes = b.size - values;
            r.cursor.keyCount = keyCount;
            r.cursor.components = ComponentsOf[code];
            r.cursor.controlOffset = static_cast<u8>(ComponentsOf[code] * ElementSize[format]);
        }
    }
    return true;
}

void Animator::applyRecord(Model& model, Record& r, f32 frame, f32 weight) {
    AnimCurveCursor& c = r.cursor;
    c.seek(frame);
    switch (kind) {
    case Skeleton: {
        Node& n = *static_cast<Node*>(r.target);
        if ((n.flags & NodeNoController) != 0) return;
        f32 v[4];
        if (r.code == 0 && evalVector3(c, frame, v)) n.transform.translationSamples.add(v, weight, n.transform.noBlend);
        if (r.code == 2 && evalVector3(c, frame, v)) n.transform.scaleSamples.add(v, weight, n.transform.noBlend);
        if (r.code == 3) {
            evalQuaternion(c, frame, v);
            n.transform.blendRotation(v, weight);
        }
        return;
    }
    case MaterialKind: {
        Material& m = *static_cast<Material*>(r.target);
        auto bytes = [](u32 word, const f32 v[3]) {
            for (int i = 0; i < 3; ++i)
                word = (word & ~(0xFFu << (8 * i))) | lowByte(v[i]) << (8 * i);
            return word;
        };
        f32 v[3];
        switch (r.code) {
        case 4:
            m.setTextureOffset(evalScalar(c, frame), m.textureOffset[1]);
            break;
        case 5:
            m.setTextureOffset(m.textureOffset[0], evalScalar(c, frame));
            break;
        case 6:
        case 7:
            m.packedColour = (m.packedColour & 0x00FFFFFFu) | lowByte(evalScalar(c, frame)) << 24;
            break;
        case 8:
            if (evalVector3(c, frame, v)) m.secondColour = bytes(m.secondColour, v);
            break;
        case 9:
            if (evalVector3(c, frame, v)) m.packedColour = bytes(m.packedColour, v);
            break;
        case 10:
            if (evalVector3(c, frame, v)) std::memcpy(m.colour, v, sizeof v);
            break;
        case 13:
            m.textures[0].sampler.scale[0] = evalScalar(c, frame);
            break;
        case 14:
            m.textures[0].sampler.scale[1] = evalScalar(c, frame);
            break;
        default:
            break;
        }
        return;
    }
    case Visibility:
        if (r.code == 11) {
            Node& n = *static_cast<Node*>(r.target);
            n.flags = evalScalar(c, frame) != 0.0f ? n.flags | NodeVisible : n.flags & ~NodeVisible;
        }
        return;
    case MeshKind: {
        Mesh& mesh = *static_cast<Mesh*>(r.target);
        mesh.morphWeights[r.index] = (evalScalar(c, frame) - 0.0f) * weight;
        return;
    }
    }
    (void)model;
}

void Animator::apply(Model& model, u8 applyFlags, f32 frame, f32 weight) {
    const bool constants = (flags & 1) != 0;
    for (u32 i = 0; i < count; ++i) {
        Record& r = records[i];
        if (!constants && r.cursor.keyCount < 2) continue;
        applyRecord(model, r, frame, weight);
    }
    if (constants && (applyFlags & 1) == 0) flags &= ~1u;
}

void Animator::restore(Model&, u8 restoreFlags) {
    if (kind == MeshKind) {
        for (u32 i = 0; i < count; ++i)
            static_cast<Mesh*>(records[i].target)->morphWeights[records[i].index] = 0.0f;
        return;
    }
    if ((restoreFlags & 1) == 0) return;
    for (u32 i = 0; i < count; ++i) {
        Record& r = records[i];
        switch (kind) {
        case Skeleton: {
            TransformController& p = static_cast<Node*>(r.target)->transform;
            // Back to rest: the pose's own reset covers every code's part of it.
            if (r.code <= 3) p.reset();
            break;
        }
        case MaterialKind:
            if (r.code >= 4 && r.code <= 10) static_cast<Material*>(r.target)->restoreFromSource();
            break;
        case Visibility:
            if (r.code == 11) static_cast<Node*>(r.target)->flags |= NodeVisible;
            break;
        default:
            break;
        }
    }
}

} // namespace mdl

ModelAnim::~ModelAnim() {
    for (mdl::Animator*& a : kinds)
        if (a != nullptr) a->releaseReference(), a = nullptr;
}

void ModelAnim::operator delete(void* p) {
    ks::memory::free(p);
}

void ModelAnim::advance(f32 dt) {
    if (speed == 0.0f) return;
    const f32 p = position, L = length;
    const f32 n = speed * dt + p;
    if (n > p && n >= L && p <= L)
        position = loop != 0 && n - L < L ? n - L : L;
    else if (n < p && p >= 0.0f && n <= 0.0f)
        position = loop != 0 ? std::max(n + L, 0.0f) : 0.0f;
    else
        position = n;
}

void ModelAnim::update(f32 dt) {
    advance(dt);
}

void ModelAnim::bind(Model&) {
    for (u32 i = 0; i < listCount; ++i)
        list[i]->invalidate();
}

void ModelAnim::applyTo(Model& model) {
    for (u32 i = 0; i < listCount; ++i)
        if (weight > 0.0f || (list[i]->flags & 2) != 0) list[i]->apply(model, applyFlags, position, weight);
}

void ModelAnim::restoreAll(Model& model) {
    for (u32 i = 0; i < listCount; ++i)
        list[i]->restore(model, restoreFlags);
}

void ModelAnim::restPoses(const Model& model, NodePose* poses) {
    for (u16 i = 0; i < model.getNodeCount(); ++i) {
        const mdl::TransformController& t = model.getNode(i)->transform;
        NodePose& p = poses[i];
        std::memcpy(p.scale, t.restScale, 12);
        std::memcpy(p.translation, t.restTranslation, 12);
        p.scale[3] = p.translation[3] = 0.0f;
        mdl::eulerToQuaternion(p.rotation, t.restRotation);
    }
}

void ModelAnim::sampleNodePoses(const Model& model, f32 frame, NodePose* poses, u8* animated) {
    const u16 count = model.getNodeCount();
    restPoses(model, poses);
    if (animated != nullptr) std::memset(animated, 0, count);
    mdl::Animator* skeleton = kinds[mdl::Animator::Skeleton];
    if (skeleton == nullptr) return;
    for (u32 i = 0; i < skeleton->count; ++i) {
        mdl::Animator::Record& r = skeleton->records[i];
        const mdl::Node& n = *static_cast<const mdl::Node*>(r.target);
        if (n.index >= count || (n.flags & mdl::NodeNoController) != 0 || r.code > 3) continue;
        r.cursor.seek(frame);
        NodePose& p = poses[n.index];
        f32 v[4];
        if (r.code == 0 && mdl::evalVector3(r.cursor, frame, v)) std::memcpy(p.translation, v, 12);
        if (r.code == 2 && mdl::evalVector3(r.cursor, frame, v)) std::memcpy(p.scale, v, 12);
        if (r.code == 3) mdl::evalQuaternion(r.cursor, frame, p.rotation);
        if (animated != nullptr && r.code != 1) animated[n.index] = 1;
    }
}

u32 ModelAnim::getRecordCount() const {
    u32 n = 0;
    for (u32 i = 0; i < listCount; ++i)
        n += list[i]->count;
    return n;
}

bool ModelAnim::isAnimResource(const void* data, u64 size) {
    if (data == nullptr || size < mdl::kResourceHeaderSize) return false;
    const u8* p = static_cast<const u8*>(data);
    if (loadLE32(p + 4) != mdl::kVersion104) return false;
    if (loadLE32(p) == mdl::kTagBMA) return true;
    if (loadLE32(p) != mdl::kTagBMAR || !ks::archive::isValidArchive(p + 8, size - 8)) return false;
    u64 entry = 0;
    return mdl::findTypedEntry(p + 8, size - 8, mdl::kTagBMA, &entry) != nullptr;
}

ModelAnim* loadModelAnim(Model& model, const void* data, u64 size, ks::memory::MemoryPool* pool,
                         const ModelAnimLoadOptions& options) {
    if (pool == nullptr || !ModelAnim::isAnimResource(data, size)) return nullptr;
    const u8* p = static_cast<const u8*>(data);
    if (loadLE32(p) == mdl::kTagBMAR) {
        // The chunk list is the "BMA" entry's data.
        p = mdl::findTypedEntry(p + 8, size - 8, mdl::kTagBMA, &size);
        if (p == nullptr || size < mdl::kResourceHeaderSize) return nullptr;
    }
    auto refuse = [&](const char* why) -> ModelAnim* {
        nn::diag::LogVerbose(1, "gfx: animation of model %s refused: %s", model.getName(), why);
        return nullptr;
    };
    const mdl::AnimBlock block{p, size};
    mdl::ChunkReader reader(p, size, mdl::kResourceHeaderSize);
    mdl::Chunk c;
    f32 length = -1.0f;
    const u8* bodies[4] = {};
    static constexpr u32 BodyTags[4] = {mdl::kChunkANSK, mdl::kChunkANMT, mdl::kChunkANVS, mdl::kChunkANMS};
    for (bool first = true;; first = false) {
        const mdl::ChunkReader::Result r = reader.next(c);
        if (r == mdl::ChunkReader::End) break;
        if (r == mdl::ChunkReader::Bad) return refuse(reader.reason);
        if (first) {
            if (c.size < mdl::kAnimHeaderSize) return refuse("no header chunk");
            length = loadLEF32(c.data + 8);
            continue;
        }
        if (c.tag == mdl::kChunkPOF0) {
            // Every listed word must lie inside and lead inside.
            if (c.size < 4 || u64{loadLE32(c.data)} * 4 > c.size - 4)
                return refuse("its offset list runs past its chunk");
            for (u32 i = 0; i < loadLE32(c.data); ++i) {
                const u32 at = loadLE32(c.data + 4 + 4u * i);
                if (block.at(at, 8) == nullptr || loadLE64(p + at) > size) return refuse("an offset points outside it");
            }
            continue;
        }
        for (u32 k = 0; k < 4; ++k)
            if (c.tag == BodyTags[k] && bodies[k] == nullptr) {
                if (c.size < mdl::kAnimBodySize) return refuse("an animator body is cut short");
                bodies[k] = c.data;
            }
    }
    if (!(length >= 0.0f) || !std::isfinite(length)) return refuse("no length");
    void* m = pool->allocate(sizeof(ModelAnim), 16);
    if (m == nullptr) return nullptr;
    ModelAnim* a = ::new (m) ModelAnim();
    a->length = length;
    a->speed = 0.0f;
    a->restoreFlags = options.restoreFlags;
    a->applyFlags = options.applyFlags;
    static constexpr mdl::Animator::Kind Kinds[4] = {mdl::Animator::Skeleton, mdl::Animator::MaterialKind,
                                                     mdl::Animator::Visibility, mdl::Animator::MeshKind};
    for (u32 k = 0; k < 4; ++k) {
        if (bodies[k] == nullptr || (options.kindMask >> k & 1u) == 0) continue;
        void* am = pool->allocate(sizeof(mdl::Animator), 16);
        if (am == nullptr) continue;
        mdl::Animator* animator = ::new (am) mdl::Animator(Kinds[k], pool);
        animator->addReference();
        if (!animator->build(model, block, bodies[k], options)) {
            animator->releaseReference();
            a->addReference();
            a->releaseReference();
            return refuse("an animator's entries or channels point outside it");
        }
        a->kinds[k] = animator;
        a->list[a->listCount++] = animator;
    }
    return a;
}

} // namespace ks::gfx
