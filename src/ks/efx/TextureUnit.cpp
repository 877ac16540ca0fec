#include "ks/efx/TextureUnit.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "ks/efx/BuiltinTables.h"
#include "ks/efx/Curve.h"
#include "ks/efx/NodePool.h"

namespace ks::efx {

const TextureSlotInfo TextureSlotTable[TextureSlotCount] = {
    {"base", "tex0", 29, 0, -1}, {"secondary", "tSec", 30, 1, -1}, {"distortion", "tFlw", 31, 2, 2},
    {"cut", "tCut", 32, 3, 0},   {"alpha", "tAlp", 33, 4, 0},      {"mask", "tMsk", 34, 5, 0},
    {"grad", "tGrd", 35, -1, 0}, {"fresnel", "tFrn", 36, -1, 1},   {"normal", "tNrm", 37, 6, -1},
    {"env", "tEnv", 38, -1, 1},  {"metallic", "tMtl", 39, -1, 0},  {"roughness", "tRgh", 40, -1, 0},
    {"ao", "tAO", 41, -1, 0},    {"emissive", "tEms", 42, 7, 1},   {"cell", "tCell", 43, -1, 0},
    {"", "", -1, -1, -1},
};

const TextureSlotShaderRow TextureSlotShaderRows[TextureSlotCount] = {
    {-1, {1, 0, 0, 0, 1, 0, 0, 0}, 0, {1, 1, 1, 1}, {0, 0}}, {0, {1, 0, 0, 0, 1, 0, 0, 0}, 0, {1, 1, 1, 1}, {0, 0}},
    {23, {1, 0, 1, 0, 0, 0, 0, 0}, 0, {1, 1, 1, 1}, {0, 0}}, {29, {0, 0, 0, 0, 0, 0, 0, 0}, 0, {1, 1, 1, 1}, {0, 0}},
    {24, {1, 0, 0, 0, 1, 0, 0, 0}, 0, {1, 1, 1, 1}, {0, 0}}, {25, {1, 0, 0, 0, 1, 0, 0, 0}, 0, {1, 1, 1, 1}, {0, 0}},
    {26, {0, 0, 0, 0, 0, 0, 0, 0}, 1, {1, 1, 1, 1}, {0, 0}}, {27, {5, 1, 0, 0, 1, 0, 0, 0}, 1, {1, 1, 1, 1}, {0, 0}},
    {5, {1, 0, 0, 0, 1, 0, 0, 0}, 0, {1, 1, 1, 1}, {2, 1}},  {28, {1, 0, 0, 0, 1, 0, 0, 0}, 0, {1, 1, 1, 1}, {0, 0}},
    {31, {1, 0, 0, 0, 1, 0, 0, 0}, 0, {1, 1, 1, 1}, {5, 1}}, {32, {1, 0, 0, 0, 1, 0, 0, 0}, 0, {1, 1, 1, 1}, {6, 1}},
    {33, {1, 0, 0, 0, 1, 0, 0, 0}, 0, {1, 1, 1, 1}, {7, 1}}, {30, {1, 0, 0, 0, 1, 0, 0, 0}, 0, {1, 1, 1, 1}, {3, 0}},
    {34, {1, 0, 0, 0, 1, 0, 0, 0}, 1, {1, 1, 1, 1}, {0, 1}}, {-1, {1, 0, 0, 0, 1, 0, 0, 0}, 0, {1, 1, 1, 1}, {0, 1}},
};

namespace {

u32 clampDivisions(u32 d) {
    return d < 1 ? 1 : (d > GridMaxDivisions ? GridMaxDivisions : d);
}

void applyFlip(i32 mode, u8& flag, u32& seed) {
    if (mode == 1) {
        flag ^= 1u;
    } else if (mode == 2) {
        seed = seed * 214013u + 2531011u;
        if ((seed & (1u << 16)) != 0) flag = 1;
    }
}

f32 evaluated(const RandomRange& r, const RandomValue& v) {
    return r.amplitude != 0.0f ? r.Evaluate(v.value, v.sample) : v.value;
}

// The unit's scale pair, times the node's size when the slot links them.
void linkedScale(const TextureUnit& u, const f32 size[3], f32& su, f32& sv) {
    su = u.scale[0];
    sv = u.scale[1];
    if (u.record->sizeLink != 0 && size != nullptr) {
        const i32 au = u.record->axisU, av = u.record->axisV;
        su *= size[au >= 0 && au < 3 ? au : 0];
        sv *= size[av >= 0 && av < 3 ? av : 0];
    }
}

} // namespace

f32 wrapScroll(f32 v) {
    if (v >= -512.0f && v <= 512.0f) return v;
    if (v > 512.0f) {
        const f32 r = std::fmod(v - 512.0f, 1024.0f);
        return r == 0.0f ? 512.0f : r - 512.0f;
    }
    if (!(v < -512.0f)) return 0.0f; // NaN
    const f32 r = std::fmod(v + 512.0f, 1024.0f);
    return r == 0.0f ? -512.0f : r + 512.0f;
}

f32 wrapDegrees(f32 v) {
    if (v >= 0.0f && v <= 360.0f) return v;
    if (v > 360.0f) {
        const f32 r = std::fmod(v, 360.0f);
        return r == 0.0f ? 360.0f : r;
    }
    if (!(v < 0.0f)) return 0.0f; // NaN
    const f32 r = std::fmod(v, 360.0f);
    return r == 0.0f ? 0.0f : r + 360.0f;
}

const char* checkTextureLayerBlock(const u8* record, u32 recordSize, u32 blockOffset) {
    if (recordSize < blockOffset || recordSize - blockOffset < sizeof(TextureLayerBlock))
        return "a record is too small for its texture layers";
    TextureLayerBlock b;
    std::memcpy(&b, record + blockOffset, sizeof b);
    if (b.slotMask == 0) return nullptr;
    // Slot 15 has no name and no feature: no record names it.
    if ((b.slotMask >> (TextureSlotCount - 1)) != 0) return "a texture-layer block names no slot";
    const u32 n = static_cast<u32>(__builtin_popcount(b.slotMask));
    if (b.slotsOffset % 4 != 0 || b.slotsOffset < blockOffset + sizeof b || b.slotsOffset > recordSize ||
        (recordSize - b.slotsOffset) / TextureSlotRecordSize < n)
        return "texture slot records lie outside their record";
    return nullptr;
}

void TextureLayers::read(const u8* record, u32 blockOffset) {
    clear();
    if (record == nullptr) return;
    TextureLayerBlock b;
    std::memcpy(&b, record + blockOffset, sizeof b);
    if (b.slotMask == 0) return;
    source.flipU = b.flipU;
    source.flipV = b.flipV;
    const auto* first = reinterpret_cast<const TextureSlotRecord*>(record + b.slotsOffset);
    for (u32 s = 0; s + 1 < TextureSlotCount; ++s)
        if ((b.slotMask & (1u << s)) != 0) {
            source.slots[s] = first + count;
            slots[count++] = static_cast<u8>(s);
        }
}

void TextureUnit::reset() {
    *this = TextureUnit{};
}

void TextureUnit::reread() {
    if (record == nullptr) return;
    const TextureSlotRecord& r = *record;
    flags = r.flags;
    extra = r.value;
    for (auto [v, range] : {std::pair{&offsetU, &r.offsetU}, std::pair{&offsetV, &r.offsetV},
                            std::pair{&rotationStart, &r.rotationStart}, std::pair{&extraRandom, &r.extra}}) {
        v->value = range->base;
        v->changed = 0;
    }
    scrollSpeed[0] = r.scrollU * 0.016666668f;
    scrollSpeed[1] = r.scrollV * 0.016666668f;
    rotationSpeed = r.rotationSpeed * 0.016666668f;
    totalCells = clampDivisions(r.pattern.divisionsU) * clampDivisions(r.pattern.divisionsV);
    scale[0] = r.scaleU;
    scale[1] = (flags & TextureSlotRecord::FlagOneScale) != 0 ? r.scaleU : r.scaleV;
}

void TextureUnit::init(const TextureSlotRecord* rec, const u8 setFlips[2], u32& seed) {
    reset();
    record = rec;
    flags = rec->flags;
    extra = rec->value;
    extraRandom.setup(rec->extra, seed);
    extraRandom.value = rec->extra.base;
    const u32 du = clampDivisions(rec->pattern.divisionsU);
    const u32 dv = clampDivisions(rec->pattern.divisionsV);
    totalCells = du * dv;
    applyFlip(rec->flipU, flip[0], seed);
    applyFlip(rec->flipV, flip[1], seed);
    flip[0] ^= setFlips[0];
    flip[1] ^= setFlips[1];
    if ((flags & TextureSlotRecord::FlagScroll) != 0) {
        scrollSpeed[0] = rec->scrollU * (1.0f / 60.0f);
        scrollSpeed[1] = rec->scrollV * (1.0f / 60.0f);
        offsetU.setup(rec->offsetU, seed);
        offsetV.setup(rec->offsetV, seed);
    }
    if ((flags & TextureSlotRecord::FlagScale) != 0) {
        scale[0] = rec->scaleU;
        scale[1] = (flags & TextureSlotRecord::FlagOneScale) != 0 ? rec->scaleU : rec->scaleV;
    }
    if ((flags & TextureSlotRecord::FlagRotate) != 0) {
        rotationStart.setup(rec->rotationStart, seed);
        rotationSpeed = rec->rotationSpeed * (1.0f / 60.0f);
        if (rec->rotationDirection == 2) {
            seed = seed * 214013u + 2531011u;
            if (static_cast<f32>((seed >> 16) & 0x7FFFu) / 32768.0f > 0.5f) direction = -1.0f;
        }
    }
}

void TextureUnit::cellRect(u32 c, f32 out[4]) const {
    const u32 du = record != nullptr ? clampDivisions(record->pattern.divisionsU) : 1;
    const u32 dv = record != nullptr ? clampDivisions(record->pattern.divisionsV) : 1;
    const u32 column = c % du, row = (c / du) % dv;
    const f32* fu = gridFractions(du);
    const f32* fv = gridFractions(dv);
    out[0] = fu[column];
    out[1] = fv[row];
    out[2] = fu[column + 1];
    out[3] = fv[row + 1];
}

void TextureUnit::patternStep(const TextureTime& time, u32& seed) {
    const TexturePattern& p = record->pattern;
    const i32 a = p.sequenceLength > 0 ? (p.sequenceLength < 32 ? p.sequenceLength : 32) : static_cast<i32>(totalCells);
    const f32 t = time.elapsedFrames * static_cast<f32>(p.frameRate) / 60.0f;
    const f32 ft = std::floor(t);
    const i32 whole = std::isfinite(ft) && ft >= 0.0f && ft < 2.0e9f ? static_cast<i32>(ft) : 0;
    auto randomCell = [&] {
        seed = seed * 214013u + 2531011u;
        return static_cast<i32>(static_cast<f32>((seed >> 16) & 0x7FFFu) / 32768.0f * static_cast<f32>(a));
    };
    i32 next = -1;
    f32 frac = 0.0f;
    switch (p.mode) {
    case 0:
        if (position < 0) position = a > 1 ? randomCell() : 0;
        break;
    case 1: {
        f32 s = time.hasLife ? time.lifeRatio * static_cast<f32>(a) : 0.0f;
        if (!(s >= 0.0f)) s = 0.0f;
        i32 k = s < static_cast<f32>(a) ? static_cast<i32>(s) : a - 1;
        position = k;
        next = k + 1 < a ? k + 1 : a - 1;
        frac = s - std::floor(s);
        break;
    }
    case 2:
        position = a > 0 ? whole % a : 0;
        next = a > 0 ? (position + 1) % a : 0;
        frac = t - ft;
        break;
    case 3:
        position = whole < a - 1 ? whole : a - 1;
        next = position + 1 < a ? position + 1 : a - 1;
        frac = t - ft;
        break;
    case 4: {
        const i32 cycle = a > 0 ? whole % a : 0;
        if (position < 0 || (cycle != lastCycle && time.stepFrames > 0.0f)) position = randomCell();
        lastCycle = cycle;
        break;
    }
    default:
        position = 0;
        break;
    }
    if (position < 0) position = 0;
    auto mapped = [&](i32 k) { return p.sequenceLength > 0 ? static_cast<i32>(p.sequence[k < 32 ? k : 31]) : k; };
    cell = mapped(position);
    cellRect(static_cast<u32>(cell), cellRectangle);
    blendFactor = 0.0f;
    nextOffset[0] = nextOffset[1] = 0.0f;
    if (p.blend != 0 && next >= 0 && (p.mode >= 1 && p.mode <= 3)) {
        f32 other[4];
        cellRect(static_cast<u32>(mapped(next)), other);
        blendFactor = next == position ? 0.0f : frac;
        nextOffset[0] = other[0] - cellRectangle[0];
        nextOffset[1] = other[1] - cellRectangle[1];
    }
}

void TextureUnit::update(const TextureTime& time, u32& seed) {
    if (record == nullptr) return;
    offset[0] = offset[1] = 0.0f;
    rotation = 0.0f;
    rect[0] = rect[1] = 0.0f;
    rect[2] = rect[3] = 1.0f;
    if (totalCells >= 2) {
        patternStep(time, seed);
        std::memcpy(rect, cellRectangle, sizeof rect);
    }
    if ((flags & TextureSlotRecord::FlagScroll) != 0) {
        const f32 ou = evaluated(record->offsetU, offsetU), ov = evaluated(record->offsetV, offsetV);
        scrollAccumulator[0] += time.stepFrames * scrollSpeed[0];
        scrollAccumulator[1] += time.stepFrames * scrollSpeed[1];
        offset[0] = wrapScroll(scrollAccumulator[0] + ou);
        offset[1] = wrapScroll(scrollAccumulator[1] + ov);
    }
    if ((flags & TextureSlotRecord::FlagRotate) != 0) {
        if (rotationSpeed != 0.0f) rotationAccumulator += rotationSpeed * time.stepFrames;
        f32 v = rotationAccumulator + evaluated(record->rotationStart, rotationStart);
        if (v != 0.0f) v = wrapDegrees(v * direction);
        rotation = v;
    }
}

void TextureUnit::setParameter(u32 id, f32 value) {
    switch (id) {
    case 512:
        scrollSpeed[0] = value / 60.0f;
        break;
    case 513:
        scrollSpeed[1] = value / 60.0f;
        break;
    case 514:
        rotationStart.value = value, rotationStart.sample = 0.0f;
        break;
    case 515:
        rotationSpeed = value / 60.0f;
        break;
    case 516:
        offsetU.value = value, offsetU.sample = 0.0f;
        break;
    case 517:
        offsetV.value = value, offsetV.sample = 0.0f;
        break;
    case 518:
        scale[0] = value;
        if ((flags & TextureSlotRecord::FlagOneScale) != 0) scale[1] = value;
        break;
    case 519:
        if ((flags & TextureSlotRecord::FlagOneScale) == 0) scale[1] = value;
        break;
    case 520:
        extra = value;
        break;
    case 521:
        extraRandom.value = value, extraRandom.sample = 0.0f;
        break;
    default:
        break;
    }
}

TextureUnitSet::TextureUnitSet() {
    for (UvRect& r : rects) {
        const f32 c[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        std::memcpy(r.corner, c, sizeof c);
    }
}

void TextureUnitSet::clear() {
    while (TextureUnit* u = units.popFront()) {
        u->reset();
        returnTextureUnit(u);
    }
    for (TextureUnit*& u : slotUnits)
        u = nullptr;
    flips[0] = flips[1] = 0;
    source = nullptr;
}

void TextureUnitSet::build(const TextureSource* src, const u8* slots, u32 count, u32& seed) {
    clear();
    source = src;
    if (src == nullptr) return;
    applyFlip(src->flipU, flips[0], seed);
    applyFlip(src->flipV, flips[1], seed);
    for (u32 i = 0; i < count; ++i) {
        const u32 s = slots[i];
        if (s >= TextureSlotCount || src->slots[s] == nullptr || slotUnits[s] != nullptr) continue;
        TextureUnit* u = takeTextureUnit();
        if (u == nullptr) continue;
        u->init(src->slots[s], flips, seed);
        u->uvSet = TextureSlotTable[s].uvSet;
        units.pushBack(u);
        slotUnits[s] = u;
    }
}

void TextureUnitSet::refresh(const TextureSource* src, const u8* slots, u32 count, u32& seed) {
    bool rebuild = src != source || unitCount() != count;
    for (u32 i = 0; !rebuild && i < count; ++i)
        rebuild = slots[i] >= TextureSlotCount || slotUnits[slots[i]] == nullptr ||
                  slotUnits[slots[i]]->record != (src != nullptr ? src->slots[slots[i]] : nullptr);
    if (rebuild) build(src, slots, count, seed);
    for (TextureUnit& u : units)
        u.reread();
}

void TextureUnitSet::update(const TextureTime& time, u32& seed) {
    for (TextureUnit& u : units)
        u.update(time, seed);
}

void TextureUnitSet::applyCurves(const Curve* const* curves, u32 count, f32 elapsed, f32 life) {
    for (u32 i = 0; i < count; ++i) {
        const Curve* c = curves[i];
        if (c == nullptr || c->enabled == 0 || c->id < 512 || c->id > 521) continue;
        TextureUnit* u = unitOf(c->slot);
        if (u == nullptr) continue;
        u->setParameter(c->id, evaluate(*c, curveTime(*c, elapsed, life)));
    }
}

void TextureUnitSet::computeRects(const f32 size[3]) {
    for (const TextureUnit& u : units) {
        if (u.uvSet < 0 || u.uvSet >= static_cast<i32>(UvSetCount)) continue;
        UvRect& out = rects[u.uvSet];
        if (u.record->sameAsSet0 != 0) {
            out = rects[0];
            continue;
        }
        f32 ua = u.rect[0], va = u.rect[1], ub = u.rect[2], vb = u.rect[3];
        const f32 pu = u.record->pivotU, pv = u.record->pivotV;
        if ((u.flags & TextureSlotRecord::FlagScale) != 0) {
            f32 su = 1.0f, sv = 1.0f;
            linkedScale(u, size, su, sv);
            ua -= (su - 1.0f) * pu;
            ub += (su - 1.0f) * (1.0f - pu);
            va -= (sv - 1.0f) * pv;
            vb += (sv - 1.0f) * (1.0f - pv);
        }
        if ((u.flags & TextureSlotRecord::FlagScroll) != 0) {
            ua += u.offset[0];
            ub += u.offset[0];
            va += u.offset[1];
            vb += u.offset[1];
        }
        if (u.flip[0] != 0) std::swap(ua, ub);
        if (u.flip[1] != 0) std::swap(va, vb);
        const f32 c[4][2] = {{ua, va}, {ub, va}, {ua, vb}, {ub, vb}};
        std::memcpy(out.corner, c, sizeof c);
        if ((u.flags & TextureSlotRecord::FlagRotate) != 0 && u.rotation != 0.0f) {
            const f32 cu = ub * pu + ua * (1.0f - pu), cv = vb * pv + va * (1.0f - pv);
            const f32 a = u.rotation * 0.017453294f, s = std::sin(a), co = std::cos(a);
            for (auto& k : out.corner) {
                const f32 du = k[0] - cu, dv = k[1] - cv;
                k[0] = cu + du * co - dv * s;
                k[1] = cv + du * s + dv * co;
            }
        }
    }
}

void TextureUnitSet::writeVertexParameters(TextureLayerParams out[UvSetCount], const f32 size[3],
                                           u8 textureMode) const {
    const bool shaped = (textureMode & 0x1Cu) != 0;
    for (const TextureUnit& u : units) {
        if (u.uvSet < 0 || u.uvSet >= static_cast<i32>(UvSetCount)) continue;
        TextureLayerParams& e = out[u.uvSet];
        if (u.record->sameAsSet0 != 0) {
            std::memcpy(e.offsetScale, out[0].offsetScale, sizeof e.offsetScale);
            if (shaped) std::memcpy(e.rotation, out[0].rotation, sizeof e.rotation);
            continue;
        }
        if (u.record->applyToVertices == 0) continue;
        if ((u.flags & TextureSlotRecord::FlagScale) != 0) linkedScale(u, size, e.offsetScale[2], e.offsetScale[3]);
        if (!shaped) continue;
        if (u.totalCells < 2) {
            if ((u.flags & TextureSlotRecord::FlagRotate) != 0) e.rotation[0] = u.rotation * 0.017453294f;
            e.rotation[1] = u.record->pivotU;
            e.rotation[2] = u.record->pivotV;
        } else {
            const f32* c = u.cellRectangle;
            e.offsetScale[0] += c[0];
            e.offsetScale[1] += c[1];
            e.offsetScale[2] *= c[2] - c[0];
            e.offsetScale[3] *= c[3] - c[1];
            e.rotation[1] = e.rotation[2] = 0.0f;
        }
    }
}

} // namespace ks::efx
