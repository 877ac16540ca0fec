#include "ks/efx/EffectUtility.h"

#include <cmath>
#include <cstring>

#include "ks/efx/Base.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/Curve.h"
#include "ks/efx/RowMatrix.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureDb.h"

namespace ks::efx {

namespace {
constexpr u32 OffDecal = 10492, OffOrientationMode = 8328, OffCoordinateMode = 1620;
constexpr f32 DefaultFrame[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
} // namespace

f32 fastAtan2(f32 y, f32 x) {
    const f32 c = std::fabs(y) + 1e-10f;
    f32 r, base;
    if (x < 0.0f) {
        r = (x + c) / (c - x);
        base = 2.3561945f;
    } else {
        r = (x - c) / (x + c);
        base = 0.7853982f;
    }
    const f32 angle = base + r * (0.1963f * r * r - 0.9817f);
    return y < 0.0f ? -angle : angle;
}

DecalAnchor computeDecalAnchor(const Particle& p) {
    DecalAnchor a{};
    const u8* r = p.emitter != nullptr ? p.emitter->bytes() : nullptr;
    if (r == nullptr) return a;
    const i32 o = i32At(r, OffOrientationMode);
    const i32 m = i32At(r, OffDecal);
    f32 w[16];
    identity(w);
    p.computeWorldMatrix(w, o == 1 ? Particle::MatrixOrientation : 0);
    f32 v[3] = {0, 0, -1};
    f32 angle = 0.0f;
    if (o == 1) {
        const f32 l = std::sqrt(w[8] * w[8] + w[9] * w[9] + w[10] * w[10]);
        for (int i = 0; i < 3; ++i)
            v[i] = l > 0.0f ? w[8 + i] / l : 0.0f;
        angle = m == 0 ? fastAtan2(v[0], v[2]) : (m == 1 ? fastAtan2(-v[0], v[1]) : 0.0f);
    } else if (i32At(r, OffCoordinateMode) == 1) {
        const Transform& t = p.emitter->transform;
        if (m == 0) angle = t.rotation[1] + t.parentRotation[1];
        if (m == 1) angle = t.rotation[2] + t.parentRotation[2];
    }
    static const f32 Up[3] = {0, 1, 0}, Forward[3] = {0, 0, 1};
    if (m == 2) {
        for (int i = 0; i < 3; ++i)
            a.direction[i] = -v[i];
        a.angle = angle;
    } else if (m == 1) {
        std::memcpy(a.direction, Forward, 12);
        a.angle = angle + p.rotation[2];
    } else if (m == 0) {
        std::memcpy(a.direction, Up, 12);
        a.angle = angle + p.rotation[1];
    } else {
        std::memcpy(a.direction, Forward, 12);
        a.angle = angle;
    }
    const f32 distance = f32At(r, OffDecal + 56);
    for (int i = 0; i < 3; ++i)
        a.position[i] = w[12 + i] + a.direction[i] * distance;
    return a;
}

void decalSize(const Particle& p, f32 out[3]) {
    out[0] = p.finalScale[0];
    out[1] = p.finalScale[1];
    out[2] = p.size;
    const u8* r = p.emitter != nullptr ? p.emitter->bytes() : nullptr;
    if (r == nullptr || i32At(r, OffCoordinateMode) != 1) return;
    const f32* w = p.emitter->transform.worldMatrix;
    out[0] *= std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    out[1] *= std::sqrt(w[4] * w[4] + w[5] * w[5] + w[6] * w[6]);
}

void textureFrameFromHeader(const u8* h, u64 size, f32 out[6]) {
    std::memcpy(out, DefaultFrame, sizeof DefaultFrame);
    if (h == nullptr || size < 48 || std::memcmp(h, "btx", 4) != 0) return;
    if (load16(h + 4) >= 260) return;
    const u32 at = load32(h + 44);
    // An offset inside the header names no block (images written without one keep 0 there).
    if (at < 48 || u64{at} + 24 > size) return;
    std::memcpy(out, h + at, 24);
}

void textureFrameOf(i32 id, f32 out[6]) {
    std::memcpy(out, DefaultFrame, sizeof DefaultFrame);
    const ks::gfx::TextureInstance t = ks::gfx::getTextureInstance(id);
    if (!t.found || t.texture == nullptr) return;
    // The image file the texture was made from (a BTX's header starts it).
    const ks::gfx::ResTex& image = t.texture->getResource();
    textureFrameFromHeader(static_cast<const u8*>(image.getData()), image.getDataSize(), out);
}

void readTextureFrame(TextureFrameHolder& holder, const ResourceList* lists, u32 listCount) {
    std::memcpy(holder.frame, DefaultFrame, sizeof DefaultFrame);
    const ResourceReference& ref = holder.texture;
    if (ref.entry < 0 || (ref.flags & 1u) == 0 || lists == nullptr) return;
    const u8* entry = static_cast<const u8*>(findResourceEntry(lists, listCount, ref));
    if (entry == nullptr) return;
    const char* name = reinterpret_cast<const char*>(load64(entry + 40));
    const ResourceManager* resources = ResourceManager::getInstance();
    const i32 id = name != nullptr && resources != nullptr ? resources->textureIdOf(name) : -1;
    if (id >= 0) textureFrameOf(id, holder.frame);
}

f32 applyFadeCurves(FadeOutputs& out, const CurveBlock* curves, f32 t) {
    if (curves == nullptr) return t;
    f32 last = t;
    for (const Curve* c = curves->table.buckets[6]; c != nullptr; c = c->next) {
        if (c->enabled == 0) continue;
        last = evaluate(*c, t);
        if (c->id == 1536) out.alpha = last;
        if (c->id == 1537) out.size = last;
        if (c->id == 1538) out.emission = last;
        if (c->id == 1539) out.fourth = last;
    }
    return last;
}

u32 fadeCurveTargets(const CurveBlock* curves, i32 fadeMode, u32 flags) {
    flags &= ~(0xFu << 16);
    if (fadeMode != 2 || curves == nullptr) return flags;
    for (const Curve* c = curves->table.buckets[6]; c != nullptr; c = c->next)
        if (c->id >= 1536 && c->id <= 1539) flags |= 1u << (16 + c->id - 1536);
    return flags;
}

void bindOptionalRecord(OptionalRecordSlot& slot, const u8* record, bool onlyWhenEmpty) {
    if (record == nullptr || (record[0] & 1u) == 0) return;
    if (onlyWhenEmpty && slot.record != nullptr) return;
    slot.record = record;
    slot.timer = 0.0f;
    slot.state = 1;
}

void resetLinkRecord(LinkRecord& link) {
    if (link.binding == nullptr) return;
    link.timer = 0.0f;
    link.count = 0;
    link.binding = nullptr;
}

} // namespace ks::efx
