#include "writers/EfxArchiveWriter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

#include "writers/ArcWriter.h"
#include "writers/BtxWriter.h"

namespace kivo::tools {

namespace {

// Offsets in the container: the header chunk, the symbol chunk, then the data from 64.
constexpr u64 kDataAt = 64;

u32 containerHash(std::string_view name) {
    u32 h = 0;
    for (char c : name)
        h = h * 33u + static_cast<u32>(static_cast<i32>(static_cast<signed char>(c)));
    return h + (h >> 5);
}

class DataBuilder {
public:
    u64 alloc(u64 size) {
        const u64 at = alignUp(data.size(), 8);
        data.resize(at + size, 0);
        return at;
    }
    u64 addString(const std::string& s) {
        const u64 at = alloc(s.size() + 1);
        std::memcpy(data.data() + at, s.data(), s.size());
        return at;
    }
    u64 addBytes(const Bytes& b) {
        const u64 at = alloc(b.size());
        std::memcpy(data.data() + at, b.data(), b.size());
        return at;
    }
    // The field at `field` refers to `target` (both data offsets).
    void ref(u64 field, u64 target) {
        putU64(data, field, kDataAt + target);
        relocations.push_back(static_cast<u32>(kDataAt + field));
    }

    Bytes data;
    std::vector<u32> relocations;
};

void putI32(Bytes& b, u64 at, i32 v) {
    putU32(b, at, static_cast<u32>(v));
}

// The node part every record starts with.
void writeNodePart(DataBuilder& d, u64 rec, u32 kind, u32 size, const std::string& name, u64 effectAt, u8 spawnBit,
                   bool disabled, i32 trigger, i32 stopMode, bool delayed, i32 layerBit, u32 layerMask,
                   const std::vector<EfxTrack>& timeline, u32 drawFlags = 0) {
    putU32(d.data, rec + 0, kind);
    putU32(d.data, rec + 4, size);
    const u64 header = d.alloc(kEfxHeaderSize);
    d.data[header + 0] = spawnBit;
    d.data[header + 1] = disabled ? 1 : 0;
    putI32(d.data, header + 8, trigger);
    putI32(d.data, header + 12, stopMode);
    d.data[header + 25] = delayed ? 1 : 0;
    putI32(d.data, header + 48, layerBit);
    putU32(d.data, header + 52, layerMask);
    putU32(d.data, header + 28, drawFlags);
    d.ref(rec + 24, header);
    if (!name.empty()) d.ref(rec + 40, d.addString(name));
    d.ref(rec + 48, effectAt);
    if (!timeline.empty()) {
        const Bytes block = efxTimelineBlock(timeline);
        d.ref(rec + 16, d.addBytes(block));
        putU32(d.data, rec + 32, static_cast<u32>(block.size()));
    }
}

u32 recordSize(u32 kind) {
    switch (kind) {
    case 1:
        return kEfxEmitterRecordSize;
    case 2:
        return kEfxParticleRecordSize;
    default:
        return kEfxGroupRecordSize;
    }
}

void writeChildren(DataBuilder& d, u64 parent, const std::vector<EfxNode>& children, u64 effectAt);

// Emitter record fields.
constexpr u32 kTransform = 1064, kParticle = 7912;

// What an emitter is without settings: unit shape, transform and velocity scales, all
// transform channels, the particle block's unbounded speed.
void writeEmitterDefaults(Bytes& data, u64 rec) {
    for (u32 i = 0; i < 3; ++i) {
        putF32(data, rec + 744 + 4 * i, 1.0f);
        putF32(data, rec + 756 + 4 * i, 1.0f);
        putF32(data, rec + kTransform + 144 + 24 * i, 1.0f);
        putF32(data, rec + kParticle + 392 + 4 * i, 1.0f);
        putF32(data, rec + kParticle + 220 + 24 * i, 1.0f);
    }
    putF32(data, rec + 792 + 8, 1.0f); // direction +Z
    putU32(data, rec + kTransform + 272, 7);
    putF32(data, rec + kParticle + 292, 1.0f);
    putU32(data, rec + kParticle, 1); // size and scale
    // White, opaque, unscaled colour; no texture slot.
    for (u32 i = 0; i < 3; ++i) {
        putF32(data, rec + 1724 + 4 * i, 1.0f);
        putF32(data, rec + 1736 + 4 * i, 1.0f);
        putF32(data, rec + 1772 + 4 * i, 1.0f);
    }
    putF32(data, rec + 1748, 1.0f);
    putF32(data, rec + 1784, 1.0f);
    putF32(data, rec + 1848, 1.0f);
    putI32(data, rec + 2308, -1);
}

u32 wordOf(f32 v) {
    u32 w;
    std::memcpy(&w, &v, 4);
    return w;
}

const char* const kShapeNames[] = {"point", "circle",     "sphere",     "box",  "cylinder", "rect",
                                   "mesh",  "circle_div", "sphere_div", "line", "line_div", "moving_sphere"};

struct EmitterField {
    const char* name;
    u32 offset;
    char kind; // r range, f floats, i integer
    u32 count;
};
const EmitterField kEmitterFields[] = {
    {"life", 584, 'r', 1},
    {"emit-delay", 608, 'r', 1},
    {"cycle", 632, 'r', 1},
    {"count", 656, 'r', 1},
    {"interval", 680, 'r', 1},
    {"spread", 768, 'r', 1},
    {"particle-life", 1596, 'r', 1},
    {"speed", kParticle + 344, 'r', 1},
    {"radial-speed", kParticle + 368, 'r', 1},
    {"particle-size", kParticle + 292, 'r', 1},
    {"shape-axis", 808 + 4, 'i', 1},
    {"radius", 808 + 8, 'f', 1},
    {"shape-size", 808 + 12, 'f', 3},
    {"angles", 808 + 24, 'f', 2},
    {"latitude", 808 + 32, 'f', 2},
    {"angle-offset", 808 + 48, 'f', 1},
    {"divisions", 808 + 52, 'i', 1},
    {"order", 808 + 60, 'i', 1},
    {"mesh-element", 808 + 208, 'i', 1},
    {"model-orientation", 8408, 'i', 1},
    {"mesh-normal", 808 + 244, 'i', 1},
    {"shape-param", 848, 'f', 1},
    {"size-variation", 852, 'f', 1},
    {"shape-scale", 744, 'f', 3},
    {"direction", 792, 'f', 3},
    {"coordinate-mode", 1620, 'i', 1},
    {"renderer", 1624, 'i', 1},
    {"speed-limits", kParticle + 404, 'f', 2},
    {"velocity-scale", kParticle + 392, 'f', 3},
    {"inherit", kTransform + 252, 'i', 3},
    {"camera-mode", kTransform + 264, 'i', 1},
    // Where curves 1024-1026 take the transform (rotation in degrees).
    {"translate-end", kTransform + 216, 'f', 3},
    {"rotate-end", kTransform + 228, 'f', 3},
    {"scale-end", kTransform + 240, 'f', 3},
    // Colour block.
    {"color", 1724, 'f', 3},
    {"color-second", 1736, 'f', 3},
    {"alpha", 1748, 'r', 1},
    {"color-scale", 1772, 'f', 3},
    {"alpha-scale", 1784, 'r', 1},
    {"color-mode", 1808, 'i', 1},
    {"color-flags", 1812, 'i', 1},
    {"color2-mode", 1820, 'i', 1},
    {"color2-second", 1836, 'f', 3},
    {"color2-intensity", 1848, 'r', 1},
    // Drawing.
    {"blend", 1636, 'i', 1},
    {"quad-plane", 1628, 'i', 1},
    {"orientation-mode", 1648, 'i', 1},
    {"near-fade", 1652, 'f', 1},
    {"depth-bias", 1660, 'f', 1},
    {"sort-bias", 1640, 'i', 1},
    {"sort-priority", 1656, 'f', 1},
    {"draw-order", 8332, 'i', 1},
    {"lighting-mode", 1936, 'i', 1},
    // The vertex-animation layer's texture references: list, entry, flags (bit 0 valid).
    {"morph-texture", 8916, 'i', 3},
    {"vat-position-texture", 9228, 'i', 3},
    {"vat-normal-texture", 9540, 'i', 3},
    {"vat-rotation-texture", 9852, 'i', 3},
    {"stretch", 8384, 'f', 2},
    {"stretch-value", 8380, 'f', 1},
    {"shader-features", 10648, 'i', 1},
    // Fades and warm-up.
    {"fade-flags", 740, 'i', 1},
    {"warm-up", 704, 'f', 2},
    // Rings (renderer 1).
    {"ring-segments", 8536, 'i', 1},
    {"ring-bands", 8540, 'i', 1},
    {"ring-sweep", 8544, 'f', 1},
    {"ring-repeat", 8548, 'f', 1},
    {"ring-band-texture", 8560, 'f', 2},
    {"ring-colors", 8584, 'f', 12},
    {"ring-billboard", 8632, 'i', 1},
    // Trails (renderer 6).
    {"trail-mode", 8636, 'i', 1},
    {"trail-keep-orientation", 8640, 'i', 1},
    {"trail-subdivisions", 8644, 'i', 1},
    {"trail-texture-length", 8648, 'f', 1},
    {"trail-ribbons", 8652, 'i', 1},
    {"trail-repeat", 8656, 'f', 1},
    {"trail-colors", 8660, 'f', 8},
    {"width-pivot", 8060, 'f', 1},
};

const char* const kFieldNames[] = {"accel",  "gravity", "wind",   "spin",       "reflection",
                                   "homing", "quake",   "random", "circulation"};

// Slot record defaults: no scaling, centred pivots, one cell, applied to the vertices.
// The vertex-animation layer's slot record lies in its layer record, after the morph texture's
// reference.
constexpr u32 kVertexAnimationSlot = 99, kVertexAnimationSlotRecord = 8944;

void writeTextureSlotDefaults(Bytes& data, u64 at) {
    putU32(data, at + 8, 1);
    putU32(data, at + 12, 1);
    putU32(data, at + 16, 1);
    putF32(data, at + 192, 1.0f);
    putF32(data, at + 196, 1.0f);
    putF32(data, at + 200, 0.5f);
    putF32(data, at + 204, 0.5f);
}

u64 writeNode(DataBuilder& d, const EfxNode& n, u64 effectAt) {
    std::vector<const EfxNode::TextureSlot*> slots;
    const EfxNode::TextureSlot* layerSlot = nullptr;
    for (const EfxNode::TextureSlot& t : n.textureSlots)
        if (t.slot == kVertexAnimationSlot)
            layerSlot = &t;
        else
            slots.push_back(&t);
    std::sort(slots.begin(), slots.end(), [](auto* a, auto* b) { return a->slot < b->slot; });
    const u32 size =
        recordSize(n.kind) + (n.kind == 1 ? kEfxTextureSlotRecordSize * static_cast<u32>(slots.size()) : 0);
    const u64 rec = d.alloc(size);
    writeNodePart(d, rec, n.kind, size, n.name, effectAt, n.spawnBit, n.disabled, n.trigger, n.stopMode, n.delayed,
                  n.layerBit, n.layerMask, n.timeline, n.drawFlags);
    if (n.kind == 3) {
        putF32(d.data, rec + 80, n.delayBase);
        putF32(d.data, rec + 84, n.delayAmplitude);
    }
    if (n.kind == 1) {
        putU32(d.data, rec + 380, n.emitterSeed);
        writeEmitterDefaults(d.data, rec);
        for (const EfxNode::FieldWrite& w : n.fields)
            putU32(d.data, rec + w.offset, w.word);
        if (layerSlot != nullptr) {
            writeTextureSlotDefaults(d.data, rec + kVertexAnimationSlotRecord);
            for (const EfxNode::FieldWrite& w : layerSlot->fields)
                putU32(d.data, rec + kVertexAnimationSlotRecord + w.offset, w.word);
        }
        u32 mask = 0;
        for (std::size_t k = 0; k < slots.size(); ++k) {
            mask |= 1u << slots[k]->slot;
            const u64 at = rec + kEfxEmitterRecordSize + kEfxTextureSlotRecordSize * k;
            writeTextureSlotDefaults(d.data, at);
            for (const EfxNode::FieldWrite& w : slots[k]->fields)
                putU32(d.data, at + w.offset, w.word);
        }
        putU32(d.data, rec + kEfxTextureLayerBlock, mask);
        putI32(d.data, rec + kEfxTextureLayerBlock + 4, n.textureFlip[0]);
        putI32(d.data, rec + kEfxTextureLayerBlock + 8, n.textureFlip[1]);
        putU32(d.data, rec + kEfxTextureLayerBlock + 12, mask != 0 ? kEfxEmitterRecordSize : 0);
        if (!n.curves.empty()) {
            // The table the loader builds, the count, then the curves with their keys.
            constexpr u64 kTable = 272, kCurve = 56;
            const u64 block = d.alloc(kTable + kCurve * n.curves.size());
            putU32(d.data, block + 264, static_cast<u32>(n.curves.size()));
            d.ref(rec + kEfxCurveReference, block);
            for (std::size_t i = 0; i < n.curves.size(); ++i) {
                const EfxNode::CurveDesc& c = n.curves[i];
                const u64 at = block + kTable + kCurve * i;
                d.data[at + 8] = 1;
                d.data[at + 9] = c.slot;
                putU32(d.data, at + 12, c.id);
                putU32(d.data, at + 16, c.mode);
                putF32(d.data, at + 20, c.period);
                const u64 keys = d.alloc(16 * c.keys.size());
                for (std::size_t k = 0; k < c.keys.size(); ++k) {
                    putF32(d.data, keys + 16 * k + 4, c.keys[k].time);
                    putF32(d.data, keys + 16 * k + 8, c.keys[k].value);
                    putU32(d.data, keys + 16 * k + 12, c.keys[k].easing);
                }
                d.ref(at + 24, keys);
                d.ref(at + 32, keys + 16 * c.keys.size());
                if (c.baked > 0) {
                    // N + 1 samples at k / N, between the keys in a straight line.
                    const u64 samples = d.alloc(4 * (c.baked + 1));
                    for (u32 k = 0; k <= c.baked; ++k) {
                        const f32 x = static_cast<f32>(k) / static_cast<f32>(c.baked);
                        f32 v = c.keys.front().value;
                        for (std::size_t j = 0; j + 1 < c.keys.size(); ++j) {
                            const auto& a = c.keys[j];
                            const auto& b = c.keys[j + 1];
                            if (x >= a.time && x <= b.time && b.time > a.time)
                                v = a.value + (b.value - a.value) * (x - a.time) / (b.time - a.time);
                        }
                        if (x > c.keys.back().time) v = c.keys.back().value;
                        putF32(d.data, samples + 4 * k, v);
                    }
                    putI32(d.data, at + 40, static_cast<i32>(c.baked));
                    d.ref(at + 48, samples);
                }
            }
        }
    }
    writeChildren(d, rec, n.children, effectAt);
    return rec;
}

void writeChildren(DataBuilder& d, u64 parent, const std::vector<EfxNode>& children, u64 effectAt) {
    u64 previous = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const u64 rec = writeNode(d, children[i], effectAt);
        if (i == 0)
            d.ref(parent + 56, rec);
        else
            d.ref(previous + 8, rec);
        previous = rec;
    }
    putI32(d.data, parent + 72, static_cast<i32>(children.size()));
}

void appendChunk(Bytes& out, std::string_view tag, const Bytes& payload, u16 alignment) {
    const u64 at = out.size();
    out.resize(at + 12, 0);
    for (std::size_t i = 0; i < 4 && i < tag.size(); ++i)
        out[at + i] = static_cast<u8>(tag[i]);
    putU32(out, at + 4, static_cast<u32>(payload.size()));
    putU16(out, at + 10, alignment);
    out.resize(alignUp(out.size(), alignment), 0);
    appendBytes(out, payload);
    out.resize(alignUp(out.size(), 4), 0);
}

} // namespace

Bytes efxTimelineBlock(const std::vector<EfxTrack>& tracks) {
    std::vector<std::vector<EfxCue>> sorted;
    u32 cueCount = 0;
    for (const EfxTrack& t : tracks) {
        std::vector<EfxCue> cues = t.cues;
        std::stable_sort(cues.begin(), cues.end(), [](const EfxCue& a, const EfxCue& b) {
            return (a.span ? a.start + a.length : a.start) < (b.span ? b.start + b.length : b.start);
        });
        cueCount += static_cast<u32>(cues.size());
        sorted.push_back(std::move(cues));
    }
    const u64 tableAt = 24 + 16ull * tracks.size();
    const u64 dataAt = tableAt + 8ull * cueCount;
    Bytes b(dataAt + 16ull * cueCount, 0);
    std::memcpy(b.data(), "BTL", 4);
    putU32(b, 4, static_cast<u32>(tracks.size()));
    putU32(b, 8, cueCount);
    u32 entry = 0;
    for (std::size_t t = 0; t < sorted.size(); ++t) {
        putU32(b, 24 + 16 * t + 8, static_cast<u32>(sorted[t].size()));
        putU32(b, 24 + 16 * t + 12, 8 * entry);
        for (const EfxCue& c : sorted[t]) {
            putU32(b, tableAt + 8 * entry, c.span ? 0 : 1);
            putU32(b, tableAt + 8 * entry + 4, 16 * entry);
            const u64 r = dataAt + 16ull * entry;
            putI32(b, r, c.start);
            putI32(b, r + 4, c.length);
            putU16(b, r + 8, c.code);
            b[r + 12] = c.once ? 1 : 0;
            ++entry;
        }
    }
    return b;
}

Bytes efxPayload(const EfxEffect& e) {
    DataBuilder d;
    const u64 effect = d.alloc(kEfxEffectRecordSize);
    writeNodePart(d, effect, 0, kEfxEffectRecordSize, e.name, effect, 0, false, 1, 0, false, 0, 0, e.timeline);
    for (int i = 0; i < 3; ++i)
        putF32(d.data, effect + 608 + 4 * i, e.scale[i]);
    putU16(d.data, effect + 640, e.drawGroup);
    putU16(d.data, effect + 642, static_cast<u16>(e.drawPriority));
    putU32(d.data, effect + 660, e.hueFlags);
    putF32(d.data, effect + 664, e.hueBase);
    putF32(d.data, effect + 668, e.hueAmplitude);
    putU32(d.data, effect + 688, e.hueTargets);
    for (std::size_t k = 0; k < e.levels.size() && k < 4; ++k)
        putF32(d.data, effect + 732 + 16 * k, e.levels[k]);
    putI32(d.data, effect + 796, static_cast<i32>(std::min<std::size_t>(e.levels.size(), 4)));
    putF32(d.data, effect + 804, e.levelInterval);
    d.data[effect + 908] = e.warmUpHold;
    putU32(d.data, effect + 912, e.visibilityFlags);
    for (int k = 0; k < 8; ++k)
        putF32(d.data, effect + 916 + 4 * k, e.visibility[k]);
    for (u32 l = 0; l < 4; ++l) {
        const EfxResourceListDesc& list = e.lists[l];
        const u64 at = effect + 1040 + 48 * l;
        std::vector<u64> entries;
        for (const EfxResourceEntry& r : list.entries) {
            const u64 entry = d.alloc(kEfxResourceEntrySize);
            putU32(d.data, entry, static_cast<u32>(entries.size()));
            d.ref(entry + 40, d.addString(r.name));
            if (!entries.empty()) d.ref(entries.back() + 8, entry);
            entries.push_back(entry);
        }
        if (!entries.empty()) d.ref(at + 8, entries.front());
        putI32(d.data, at + 24, static_cast<i32>(entries.size()));
        const u32 direct = std::min<u32>(list.directCount, static_cast<u32>(entries.size()));
        if (direct != 0) {
            const u64 table = d.alloc(8ull * direct);
            for (u32 k = 0; k < direct; ++k)
                d.ref(table + 8 * k, entries[k]);
            d.ref(at + 32, table);
        }
        putI32(d.data, at + 40, static_cast<i32>(direct));
    }
    writeChildren(d, effect, e.children, effect);
    const u64 symbolName = d.addString("effect");

    Bytes sym(24, 0);
    putU64(sym, 0, kDataAt + effect);
    putU64(sym, 8, kDataAt + symbolName);
    putU32(sym, 16, containerHash("effect"));
    putU32(sym, 20, kEfxEffectRecordSize);

    Bytes out;
    appendChunk(out, "KSBN", {}, 4);
    const u64 symAt = out.size();
    appendChunk(out, std::string_view("SYM\0", 4), sym, 8);
    if (out.size() + 12 > kDataAt) return {};
    appendChunk(out, "DATA", d.data, 8);
    // The symbol's two references are relocated too.
    std::vector<u32> relocations = d.relocations;
    relocations.push_back(static_cast<u32>(symAt + 12 + 0));
    relocations.push_back(static_cast<u32>(symAt + 12 + 8));
    Bytes pof(4 + 4 * relocations.size(), 0);
    putU32(pof, 0, static_cast<u32>(relocations.size() + 1));
    for (std::size_t i = 0; i < relocations.size(); ++i)
        putU32(pof, 4 + 4 * i, relocations[i]);
    appendChunk(out, "POF0", pof, 4);
    out.resize(out.size() + 12, 0);
    return out;
}

Bytes efxArchive(const EfxArchiveDesc& desc) {
    ArcWriter arc;
    u32 id = 0;
    for (const EfxEffect& e : desc.effects)
        arc.add("efx", id++, e.name, efxPayload(e)).alignment = 16;
    for (const EfxTexture& t : desc.textures) {
        Bytes rgba(4ull * t.width * t.height);
        for (std::size_t p = 0; p < rgba.size(); p += 4) {
            rgba[p] = static_cast<u8>(t.rgba >> 24);
            rgba[p + 1] = static_cast<u8>(t.rgba >> 16);
            rgba[p + 2] = static_cast<u8>(t.rgba >> 8);
            rgba[p + 3] = static_cast<u8>(t.rgba);
        }
        if (!t.pixels.empty()) rgba = t.pixels;
        arc.add("tex", id++, t.name, btxFromRgba(t.name, t.width, t.height, rgba, t.hasFrame ? t.frame : nullptr));
    }
    for (const EfxModel& m : desc.models)
        arc.add(m.animation ? "anm" : "mdl", id++, m.name, m.bytes).alignment = 64;
    return arc.build();
}

namespace {

struct Parser {
    std::vector<std::string> words;
    int line = 0;
    std::string error;

    bool fail(const std::string& why) {
        error = std::to_string(line) + ": " + why;
        return false;
    }
    bool integer(std::size_t i, i64 lo, i64 hi, i64* out) {
        if (i >= words.size()) return fail("a number is missing");
        const std::string& w = words[i];
        i64 v = 0;
        const bool hex = w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X');
        const char* b = w.data() + (hex ? 2 : 0);
        const auto r = std::from_chars(b, w.data() + w.size(), v, hex ? 16 : 10);
        if (r.ec != std::errc() || r.ptr != w.data() + w.size()) return fail("\"" + w + "\" is not a whole number");
        if (v < lo || v > hi) return fail("\"" + w + "\" is out of range");
        *out = v;
        return true;
    }
    bool number(std::size_t i, f32* out) {
        if (i >= words.size()) return fail("a number is missing");
        char* end = nullptr;
        const f32 v = std::strtof(words[i].c_str(), &end);
        if (end == words[i].c_str() || *end != 0) return fail("\"" + words[i] + "\" is not a number");
        *out = v;
        return true;
    }
};

} // namespace

const char* const kTextureSlotNames[] = {"base",     "secondary", "distortion", "cut",      "alpha",
                                         "mask",     "grad",      "fresnel",    "normal",   "env",
                                         "metallic", "roughness", "ao",         "emissive", "cell"};

// A texture-slot line: texture-slot SLOT SETTING VALUES.. A bad value leaves the parser's error.
static void parseTextureSlot(Parser& p, EfxNode& n) {
    if (p.words.size() < 3) return (void)p.fail("texture-slot SLOT SETTING ..");
    u32 slot = 0;
    while (slot < std::size(kTextureSlotNames) && p.words[1] != kTextureSlotNames[slot])
        ++slot;
    // The vertex-animation layer's own unit has its slot record in the layer record.
    if (p.words[1] == "vertex-animation") slot = kVertexAnimationSlot;
    if (slot == std::size(kTextureSlotNames)) return (void)p.fail("\"" + p.words[1] + "\" is no texture slot");
    EfxNode::TextureSlot* t = nullptr;
    for (EfxNode::TextureSlot& s : n.textureSlots)
        if (s.slot == slot) t = &s;
    if (t == nullptr) {
        n.textureSlots.push_back({slot, {}});
        t = &n.textureSlots.back();
    }
    // The flags word goes first so that later words of the same line land over the defaults.
    u32 flags = 0;
    for (const EfxNode::FieldWrite& w : t->fields)
        if (w.offset == 0) flags = w.word;
    std::vector<EfxNode::FieldWrite> words;
    auto put = [&](u32 offset, u32 word) { words.push_back({offset, word}); };
    const std::string& c = p.words[2];
    f32 f = 0.0f, g = 0.0f;
    i64 v = 0;
    auto floats = [&](u32 offset, u32 count) {
        for (u32 i = 0; i < count; ++i) {
            if (!p.number(3 + i, &f)) return false;
            put(offset + 4 * i, wordOf(f));
        }
        return true;
    };
    auto range = [&](u32 offset) {
        f32 amplitude = 0.0f;
        if (!p.number(3, &f) || (p.words.size() > 4 && !p.number(4, &amplitude))) return false;
        put(offset, wordOf(f));
        put(offset + 4, wordOf(amplitude));
        return true;
    };
    if (c == "scroll") {
        if (!floats(68, 2)) return;
        flags |= 1u << 12;
    } else if (c == "scale") {
        if (!p.number(3, &f)) return;
        const bool one = p.words.size() < 5;
        if (!one && !p.number(4, &g)) return;
        put(192, wordOf(f));
        put(196, wordOf(one ? f : g));
        flags |= 1u << 13;
        flags = one ? flags | 1u << 5 : flags & ~(1u << 5);
    } else if (c == "rotate") {
        if (!p.number(3, &f)) return;
        if (p.words.size() > 4 && p.words[4] != "random") return (void)p.fail("rotate DEGREES-A-SECOND [random]");
        put(88, wordOf(f));
        put(84, p.words.size() > 4 ? 2u : 0u);
        flags |= 1u << 14;
    } else if (c == "rotation-start" || c == "offset-u" || c == "offset-v" || c == "extra") {
        if (!range(c == "rotation-start" ? 120 : c == "offset-u" ? 144 : c == "offset-v" ? 168 : 96)) return;
    } else if (c == "flip") {
        for (u32 i = 0; i < 2; ++i) {
            if (!p.integer(3 + i, 0, 2, &v)) return;
            put(76 + 4 * i, static_cast<u32>(v));
        }
    } else if (c == "pivot") {
        if (!floats(200, 2)) return;
    } else if (c == "value") {
        if (!floats(92, 1)) return;
    } else if (c == "pattern") {
        for (u32 i = 0; i < 2; ++i) {
            if (!p.integer(3 + i, 1, 63, &v)) return;
            put(12 + 4 * i, static_cast<u32>(v));
        }
        if (!p.integer(5, 0, 4, &v)) return;
        put(20, static_cast<u32>(v));
        if (!p.integer(6, 0, 3600, &v)) return;
        put(28, static_cast<u32>(v));
        if (p.words.size() > 7 && p.words[7] != "blend") return (void)p.fail("pattern DIV-U DIV-V MODE RATE [blend]");
        put(24, p.words.size() > 7 ? 1u : 0u);
    } else if (c == "sequence") {
        const std::size_t cells = p.words.size() - 3;
        if (cells == 0 || cells > 32) return (void)p.fail("a sequence has 1 to 32 cells");
        u8 bytes[32] = {};
        for (std::size_t i = 0; i < cells; ++i) {
            if (!p.integer(3 + i, 0, 255, &v)) return;
            bytes[i] = static_cast<u8>(v);
        }
        put(32, static_cast<u32>(cells));
        for (u32 i = 0; i < 32; i += 4) {
            u32 w = 0;
            std::memcpy(&w, bytes + i, 4);
            put(36 + i, w);
        }
    } else if (c == "color" || c == "emitter-color") {
        // The slot's own colour for its block; times the emitter's colour too.
        flags |= c == "color" ? 0x400u : 0xC00u;
    } else if (c == "same-as-base") {
        put(4, 1);
    } else if (c == "no-vertices") {
        put(8, 0);
    } else if (c == "size-link") {
        put(208, 1);
        for (u32 i = 0; i < 2; ++i) {
            if (!p.integer(3 + i, 0, 2, &v)) return;
            put(212 + 4 * i, static_cast<u32>(v));
        }
    } else {
        return (void)p.fail("\"" + c + "\" is no texture-slot setting");
    }
    t->fields.push_back({0, flags});
    t->fields.insert(t->fields.end(), words.begin(), words.end());
}

// An emitter setting by name; false when `c` names none. A bad value leaves the parser's error.
bool parseEmitterSetting(Parser& p, const std::string& c, EfxNode& n) {
    auto put = [&](u32 offset, u32 word) { n.fields.push_back({offset, word}); };
    f32 f = 0.0f;
    i64 v = 0;
    if (c == "texture-slot") {
        parseTextureSlot(p, n);
        return true;
    }
    if (c == "curve") {
        EfxNode::CurveDesc curve;
        if (!p.integer(1, 0, 0xFFFF, &v)) return true;
        curve.id = static_cast<u32>(v);
        for (std::size_t i = 2; i < p.words.size(); ++i) {
            std::string& w = p.words[i];
            if (w.rfind("baked=", 0) == 0) {
                w = w.substr(6);
                if (!p.integer(i, 1, 1024, &v)) return true;
                curve.baked = static_cast<u32>(v);
            } else if (w.rfind("slot=", 0) == 0 || w.rfind("mode=", 0) == 0) {
                const bool slot = w[0] == 's';
                w = w.substr(5);
                if (!p.integer(i, 0, slot ? 15 : 2, &v)) return true;
                if (slot)
                    curve.slot = static_cast<u8>(v);
                else
                    curve.mode = static_cast<u32>(v);
            } else if (w.rfind("period=", 0) == 0) {
                w = w.substr(7);
                if (!p.number(i, &curve.period)) return true;
            } else {
                // TIME:VALUE[:EASING]
                EfxNode::CurveDesc::Key key{0.0f, 0.0f, 0};
                const std::size_t a = w.find(':');
                const std::size_t b = a == std::string::npos ? a : w.find(':', a + 1);
                if (a == std::string::npos) return p.fail("a curve key is TIME:VALUE[:EASING]"), true;
                const std::string whole = w;
                w = whole.substr(0, a);
                if (!p.number(i, &key.time)) return true;
                w = whole.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
                if (!p.number(i, &key.value)) return true;
                if (b != std::string::npos) {
                    w = whole.substr(b + 1);
                    if (!p.integer(i, 0, 255, &v)) return true;
                    key.easing = static_cast<u32>(v);
                }
                curve.keys.push_back(key);
            }
        }
        if (curve.keys.empty()) return p.fail("a curve has at least one key"), true;
        n.curves.push_back(curve);
        return true;
    }
    if (c == "texture-flip") {
        for (u32 i = 0; i < 2; ++i) {
            if (!p.integer(1 + i, 0, 2, &v)) return true;
            n.textureFlip[i] = static_cast<i32>(v);
        }
        return true;
    }
    if (c == "shape") {
        if (p.words.size() < 2) return p.fail("a shape name is missing"), true;
        for (u32 i = 0; i < std::size(kShapeNames); ++i)
            if (p.words[1] == kShapeNames[i]) {
                put(808, i);
                return true;
            }
        return p.fail("\"" + p.words[1] + "\" is no shape"), true;
    }
    if (c == "translate" || c == "rotate" || c == "emitter-scale") {
        const u32 base = kTransform + (c == "translate" ? 0u : (c == "rotate" ? 72u : 144u));
        for (u32 i = 0; i < 3; ++i) {
            if (!p.number(1 + i, &f)) return true;
            put(base + 24 * i, wordOf(f));
        }
        return true;
    }
    if (c == "ray-place") {
        const u32 at = kTransform + 460;
        i64 source = 0, repeat = 0, miss = 0;
        f32 interval = 0.0f, backOff = 0.0f;
        if (!p.integer(1, 0, 1, &source) || !p.integer(2, 0, 2, &repeat) || !p.number(3, &interval)) return true;
        for (u32 i = 0; i < 6; ++i) {
            if (!p.number(4 + i, &f)) return true;
            put(at + 16 + 4 * i, wordOf(f));
        }
        if (p.words.size() < 11) return p.fail("the apply bits are missing"), true;
        u32 flags = 1;
        for (char a : p.words[10]) {
            if (a == 'x')
                flags |= 1u << 4;
            else if (a == 'y')
                flags |= 1u << 5;
            else if (a == 'z')
                flags |= 1u << 6;
            else if (a != '-')
                return p.fail("apply bits are a subset of xyz or -"), true;
        }
        if (!p.number(11, &backOff) || !p.integer(12, 0, 3, &miss)) return true;
        put(at, flags);
        put(at + 4, static_cast<u32>(source));
        put(at + 8, static_cast<u32>(repeat));
        put(at + 12, wordOf(interval));
        put(at + 40, flags != 1 ? 1u : 0u);
        put(at + 48, wordOf(backOff));
        put(at + 52, static_cast<u32>(miss));
        return true;
    }
    // Settings whose words need more than the table gives.
    auto numbers = [&](std::size_t first, std::size_t count, f32* out) {
        for (std::size_t i = 0; i < count; ++i)
            if (!p.number(first + i, &out[i])) return false;
        return true;
    };
    auto optional = [&](std::size_t i, const char* word) {
        for (std::size_t k = i; k < p.words.size(); ++k)
            if (p.words[k] == word) return true;
        return false;
    };
    if (c == "fade-in" || c == "fade-out") {
        // fade-in|fade-out MODE FRAMES (mode 1 linear, 2 by the fade curves)
        f32 frames = 0.0f;
        if (!p.integer(1, 0, 2, &v) || !p.number(2, &frames)) return true;
        const u32 at = c == "fade-in" ? 724 : 732;
        put(at, static_cast<u32>(v));
        put(at + 4, wordOf(frames));
        return true;
    }
    if (c == "color2") {
        f32 rgb[3];
        if (!numbers(1, 3, rgb)) return true;
        put(1816, 1);
        for (u32 i = 0; i < 3; ++i)
            put(1824 + 4 * i, wordOf(rgb[i]));
        return true;
    }
    if (c == "hue-shift") {
        // hue-shift CHANNELS BASE [AMPLITUDE]: channels a subset of "12s" (colour 1, 2, scale).
        if (p.words.size() < 3) return p.fail("hue-shift CHANNELS DEGREES [AMPLITUDE]"), true;
        u32 bits = 0;
        for (char ch : p.words[1]) {
            if (ch == '1')
                bits |= 1u;
            else if (ch == '2')
                bits |= 2u;
            else if (ch == 's')
                bits |= 4u;
            else
                return p.fail("hue channels are a subset of 12s"), true;
        }
        f32 base = 0.0f, amplitude = 0.0f;
        if (!p.number(2, &base) || (p.words.size() > 3 && !p.number(3, &amplitude))) return true;
        put(1876, bits | 1u);
        put(1880, wordOf(base));
        put(1884, wordOf(amplitude));
        return true;
    }
    if (c == "camera-fade") {
        // camera-fade NEAR-START NEAR-END FAR-START FAR-END (a range of 0 0 is off).
        f32 v4[4];
        if (!numbers(1, 4, v4)) return true;
        const u32 at = kParticle + 424;
        u32 flags = 1;
        if (v4[0] != 0.0f || v4[1] != 0.0f) flags |= 8u;
        if (v4[2] != 0.0f || v4[3] != 0.0f) flags |= 4u;
        put(at, flags);
        for (u32 i = 0; i < 4; ++i)
            put(at + 4 + 4 * i, wordOf(v4[i]));
        return true;
    }
    if (c == "volume-light") {
        // volume-light MODE STRENGTH [SHADOW-A SHADOW-B SHADOW-C]: the lighting mode (above 1
        // lights by the volume light) and the light's strength and shadow values.
        if (!p.integer(1, 0, 5, &v)) return true;
        f32 values[4] = {0, 0, 0, 0};
        if (p.words.size() != 3 && p.words.size() != 6) {
            p.fail("volume-light MODE STRENGTH [SHADOW-A SHADOW-B SHADOW-C]");
            return true;
        }
        for (std::size_t i = 2; i < p.words.size(); ++i)
            if (!p.number(i, &values[i - 2])) return true;
        put(2248, static_cast<u32>(v));
        put(2252, wordOf(values[0]));
        put(2280, wordOf(values[1]));
        put(2288, wordOf(values[2]));
        put(2276, wordOf(values[3]));
        return true;
    }
    if (c == "model-entry") {
        // model-entry LIST ENTRY [RATE]: the particles' model, entry ENTRY of resource list LIST,
        // its animation played at RATE.
        i64 list = 0;
        if (!p.integer(1, 0, 3, &list) || !p.integer(2, 0, 0xFFFF, &v)) return true;
        f32 rate = 1.0f;
        if (p.words.size() > 3 && !p.number(3, &rate)) return true;
        put(8416, static_cast<u32>(list));
        put(8420, static_cast<u32>(v));
        put(8424, 1);
        put(8428, wordOf(rate));
        put(10712, 0xFFFFFFFFu); // no start animation
        return true;
    }
    if (c == "constraint-model") {
        // constraint-model LIST ENTRY: the emitter follows node ENTRY of the model that is entry
        // ENTRY of resource list LIST, animating it by its step.
        i64 list = 0;
        if (!p.integer(1, 0, 3, &list) || !p.integer(2, 0, 0xFFFF, &v)) return true;
        put(kTransform + 292, static_cast<u32>(list));
        put(kTransform + 296, static_cast<u32>(v));
        put(kTransform + 300, 1);
        return true;
    }
    if (c == "mesh-model") {
        // mesh-model LIST ENTRY: the model of the mesh shape, entry ENTRY of resource list LIST.
        i64 list = 0;
        if (!p.integer(1, 0, 3, &list) || !p.integer(2, 0, 0xFFFF, &v)) return true;
        put(808 + 64, static_cast<u32>(list));
        put(808 + 68, static_cast<u32>(v));
        put(808 + 72, 1);
        put(808 + 76, wordOf(1.0f));
        put(808 + 88, 0xFFFFFFFFu); // no start animation
        return true;
    }
    if (c == "model-animation") {
        // model-animation SLOT LIST ENTRY: animation slot SLOT of the particles' model is the
        // "anm" entry ENTRY of resource list LIST.
        i64 slot = 0, list = 0;
        if (!p.integer(1, 0, 7, &slot) || !p.integer(2, 0, 3, &list) || !p.integer(3, 0, 0xFFFF, &v)) return true;
        u32 mask = 0;
        for (const EfxNode::FieldWrite& w : n.fields)
            if (w.offset == 10708) mask = w.word;
        mask |= 1u << slot;
        put(10704, static_cast<u32>(std::popcount(mask)));
        put(10708, mask);
        const u32 at = 10716 + 12 * static_cast<u32>(slot);
        put(at, static_cast<u32>(list));
        put(at + 4, static_cast<u32>(v));
        put(at + 8, 1);
        return true;
    }
    if (c == "particle-light") {
        // particle-light point|spot PROBABILITY INTENSITY RANGE R G B [cone DEGREES INNER-RATIO]
        //   [falloff F] [colour-mode N] [intensity-mode N] [range-source N]: each particle carries
        //   a light by that chance.
        const std::string& type = p.words.size() > 1 ? p.words[1] : std::string();
        if (type != "point" && type != "spot") {
            p.fail("particle-light point|spot PROBABILITY INTENSITY RANGE R G B [options]");
            return true;
        }
        constexpr u32 B = 8692;
        put(B, type == "point" ? 1u : 2u);
        f32 values[6];
        for (u32 i = 0; i < 6; ++i)
            if (!p.number(2 + i, &values[i])) return true;
        put(B + 104, wordOf(values[0]));
        put(B + 4, wordOf(values[1]));
        put(B + 32, wordOf(values[2]));
        for (u32 i = 0; i < 3; ++i)
            put(B + 108 + 4 * i, wordOf(values[3 + i]));
        put(B + 100, wordOf(1.0f));
        for (std::size_t w = 8; w < p.words.size(); w += 2) {
            const std::string& k = p.words[w];
            const u32 at = static_cast<u32>(w + 1);
            if (k == "cone") {
                if (!p.number(at, &f)) return true;
                put(B + 60, wordOf(f));
                if (!p.number(at + 1, &f)) return true;
                put(B + 84, wordOf(f));
                ++w;
            } else if (k == "falloff") {
                if (!p.number(at, &f)) return true;
                put(B + 100, wordOf(f));
            } else if (k == "colour-mode" || k == "intensity-mode" || k == "range-source") {
                if (!p.integer(at, 0, 3, &v)) return true;
                put(B + (k == "colour-mode" ? 120 : k == "intensity-mode" ? 28 : 56), static_cast<u32>(v));
            } else {
                p.fail("\"" + k + "\" is no particle-light option");
                return true;
            }
        }
        u32 word = 0;
        for (const EfxNode::FieldWrite& fw : n.fields)
            if (fw.offset == 10276) word = fw.word;
        put(10276, word | 2u);
        return true;
    }
    if (c == "vertex-animation") {
        // vertex-animation MODE V1 V2 V3 V4: the particle's vertex-animation layer (mode 1 the
        // vertex-animation textures, other modes the morph texture) and its four values.
        i64 mode = 0;
        f32 values[4];
        if (p.words.size() != 6) return p.fail("vertex-animation MODE V1 V2 V3 V4"), true;
        if (!p.integer(1, 0, 3, &mode) || !numbers(2, 4, values)) return true;
        put(10164, static_cast<u32>(mode));
        for (u32 i = 0; i < 4; ++i)
            put(10212 + 4 * i, wordOf(values[i]));
        u32 word = 0;
        for (const EfxNode::FieldWrite& fw : n.fields)
            if (fw.offset == 10276) word = fw.word;
        put(10276, word | 0x40u);
        return true;
    }
    if (c == "model-start") {
        // model-start SLOT: the animation slot the particles' models start with (after model-entry).
        if (!p.integer(1, 0, 7, &v)) return true;
        put(10712, static_cast<u32>(v));
        return true;
    }
    if (c == "texture-entry") {
        // texture-entry ENTRY: the picture of entry ENTRY of the effect's resource list 0.
        if (!p.integer(1, 0, 0xFFFF, &v)) return true;
        put(2308, static_cast<u32>(v));
        put(2312, 1);
        // The texture's sampler settings: linear filters, clamped edges (those of the pictures
        // the writer makes).
        put(2316, 1);
        put(2320, 1);
        put(2328, 0);
        put(2332, 0);
        return true;
    }
    if (c == "depth") {
        // depth TEST WRITE (0 or 1 each) in the node header's draw flags.
        i64 test = 0, write = 0;
        if (!p.integer(1, 0, 1, &test) || !p.integer(2, 0, 1, &write)) return true;
        n.drawFlags = (n.drawFlags & ~(3u << 24)) | (static_cast<u32>(test) << 24) | (static_cast<u32>(write) << 25);
        return true;
    }
    if (c == "ring-values") {
        // Inner and outer radius, inner and outer height; the band texture pair sits between.
        const u32 at[4] = {8552, 8556, 8568, 8572};
        for (u32 i = 0; i < 4; ++i) {
            if (!p.number(1 + i, &f)) return true;
            put(at[i], wordOf(f));
        }
        return true;
    }
    if (c == "decal-ray") {
        // decal-ray DX DY DZ DISTANCE OX OY OZ [stop]: a fixed ray from the emitter, offset.
        f32 w[7];
        if (!numbers(1, 7, w)) return true;
        const u32 at = 10492;
        for (u32 i = 0; i < 3; ++i) {
            put(at + 8 + 4 * i, wordOf(w[i]));
            put(at + 28 + 4 * i, wordOf(w[4 + i]));
        }
        put(at + 44, wordOf(w[3]));
        put(at + 48, optional(8, "stop") ? 1u : 0u);
        return true;
    }
    if (c == "vector-field") {
        // vector-field LIST ENTRY STRENGTH MODE [SPACE]: the reference (enabled, linear, wrap 0),
        // the field's strength and mode, the space its matrix comes from.
        i64 list = 0, entry = 0, mode = 0, space = 0;
        f32 strength = 0.0f;
        if (!p.integer(1, 0, 3, &list) || !p.integer(2, 0, 1000, &entry) || !p.number(3, &strength) ||
            !p.integer(4, 0, 1, &mode) || (p.words.size() > 5 && !p.integer(5, 0, 2, &space)))
            return true;
        put(10328, static_cast<u32>(list));
        put(10332, static_cast<u32>(entry));
        put(10336, 1);
        put(10340, 1);
        put(10344, 1);
        put(10356, wordOf(strength));
        put(10360, static_cast<u32>(mode));
        put(10380, static_cast<u32>(space));
        return true;
    }
    if (c == "vector-field-values") {
        // The field's five value pairs and its final value, as the update program receives them.
        f32 w[11];
        if (!numbers(1, 11, w)) return true;
        for (u32 i = 0; i < 11; ++i)
            put(10384 + 4 * i, wordOf(w[i]));
        return true;
    }
    if (c == "gpu-particles") {
        // GPU particles: their slot count.
        if (!p.integer(1, 1, 1 << 20, &v)) return true;
        put(1632, 1);
        put(10292, static_cast<u32>(v));
        return true;
    }
    if (c == "trail-full-circle" || c == "trail-length-rule") {
        n.drawFlags |= c == "trail-full-circle" ? 1u << 16 : 1u << 15;
        return true;
    }
    if (c == "velocity-stretch") {
        n.drawFlags |= 1u << 12;
        return true;
    }
    if (c == "shader") {
        // shader GROUP VERTEX-PROGRAM FRAGMENT-PROGRAM
        if (p.words.size() != 4) return p.fail("shader GROUP VERTEX-PROGRAM FRAGMENT-PROGRAM"), true;
        const u32 sizes[3] = {24, 20, 20};
        u32 at = 11592;
        for (u32 k = 0; k < 3; ++k) {
            const std::string& w = p.words[1 + k];
            if (w.size() >= sizes[k]) return p.fail("\"" + w + "\" is too long a shader name"), true;
            for (u32 i = 0; i < sizes[k]; i += 4) {
                u32 word = 0;
                for (u32 b = 0; b < 4; ++b)
                    if (i + b < w.size()) word |= static_cast<u32>(static_cast<u8>(w[i + b])) << (8 * b);
                put(at + i, word);
            }
            at += sizes[k];
        }
        return true;
    }
    if (c == "time-link") {
        // time-link FIRST-LEVEL LAST-LEVEL FADE-IN-WIDTH FADE-OUT-WIDTH [END-MODE]
        i64 first = 0, last = 0, end = 0;
        f32 widths[2];
        if (!p.integer(1, -1, 64, &first) || !p.integer(2, -1, 64, &last) || !numbers(3, 2, widths)) return true;
        if (p.words.size() > 5 && !p.integer(5, 0, 1, &end)) return true;
        put(10592, 1);
        put(10596, static_cast<u32>(end));
        put(10600, static_cast<u32>(static_cast<i32>(first)));
        put(10604, static_cast<u32>(static_cast<i32>(last)));
        put(10608, wordOf(widths[0]));
        put(10612, wordOf(widths[1]));
        return true;
    }
    // The field flags word shares its second byte with the area's enable bit.
    auto putFieldFlags = [&](u32 bits) {
        for (EfxNode::FieldWrite& w : n.fields)
            if (w.offset == 7832) {
                w.word |= bits;
                return;
            }
        put(7832, bits);
    };
    if (c == "area") {
        // area SX SY SZ [+X +Y +Z -X -Y -Z]: the box that circulation wraps particles into.
        f32 size[3], offsets[6] = {0, 0, 0, 0, 0, 0};
        if (p.words.size() != 4 && p.words.size() != 10) return p.fail("area SX SY SZ [+X +Y +Z -X -Y -Z]"), true;
        if (!numbers(1, 3, size) || (p.words.size() == 10 && !numbers(4, 6, offsets))) return true;
        for (u32 i = 0; i < 3; ++i)
            put(820 + 4 * i, wordOf(size[i]));
        for (u32 i = 0; i < 6; ++i)
            put(7772 + 4 * i, wordOf(offsets[i]));
        putFieldFlags(0x100u);
        return true;
    }
    if (c == "circulation") {
        // circulation AXES [PERIOD] [FADE]: AXES a subset of "xyz", the axes that wrap.
        if (p.words.size() < 2 || p.words.size() > 4) return p.fail("circulation AXES [PERIOD] [FADE]"), true;
        u32 bits = 0;
        for (char a : p.words[1]) {
            if (a < 'x' || a > 'z') return p.fail("circulation axes are a subset of xyz"), true;
            bits |= 1u << (8 + (a - 'x'));
        }
        f32 fade = 0.0f;
        if (p.words.size() > 2 && !p.integer(2, 0, 0x7FFFFFFF, &v)) return true;
        if (p.words.size() > 3 && !p.number(3, &fade)) return true;
        put(7768, bits);
        put(7800, p.words.size() > 2 ? static_cast<u32>(v) : 0u);
        put(7796, wordOf(fade));
        return true;
    }
    if (c == "fields") {
        // fields NAME..  (in attach order)
        putFieldFlags(1);
        put(7836, static_cast<u32>(p.words.size() - 1));
        for (std::size_t i = 1; i < p.words.size(); ++i) {
            u32 id = 0;
            while (id < std::size(kFieldNames) && p.words[i] != kFieldNames[id])
                ++id;
            if (id == std::size(kFieldNames)) return p.fail("\"" + p.words[i] + "\" is no field"), true;
            put(7840 + 4 * static_cast<u32>(i - 1), id);
        }
        return true;
    }
    if (c == "gravity") {
        // gravity X Y Z STRENGTH [accumulate]
        f32 g[4];
        if (!numbers(1, 4, g)) return true;
        for (u32 i = 0; i < 3; ++i)
            put(7464 + 4 * i, wordOf(g[i]));
        put(7476, wordOf(g[3]));
        put(7460, optional(5, "accumulate") ? 0x100u : 0u);
        return true;
    }
    if (c == "wind") {
        // wind X Y Z STRENGTH [global=1|2] [velocity]
        f32 w[4];
        if (!numbers(1, 4, w)) return true;
        for (u32 i = 0; i < 3; ++i)
            put(7504 + 4 * i, wordOf(w[i]));
        put(7516, wordOf(w[3]));
        put(7520, optional(5, "global=2") ? 2u : (optional(5, "global=1") ? 1u : 0u));
        put(7500, optional(5, "velocity") ? 0x100u : 0u);
        return true;
    }
    if (c == "homing") {
        // homing RATE ARRIVAL-RADIUS ARRIVAL-ANGLE OX OY OZ [TURN-RANGE TURN-STRENGTH]
        f32 h[6], turn[2] = {0, 0};
        if (!numbers(1, 6, h)) return true;
        if (p.words.size() > 7 && !numbers(7, 2, turn)) return true;
        put(7640, wordOf(h[0]));
        put(7648, wordOf(h[1]));
        put(7652, wordOf(h[2]));
        for (u32 i = 0; i < 3; ++i)
            put(7656 + 4 * i, wordOf(h[3 + i]));
        put(7668, wordOf(turn[0]));
        put(7672, wordOf(turn[1]));
        return true;
    }
    if (c == "quake" || c == "random-field") {
        // quake|random-field AX AY AZ INTERVAL STRENGTH [smooth]
        f32 q[5];
        if (!numbers(1, 5, q)) return true;
        const bool quake = c == "quake";
        const u32 at = quake ? 7680 : 7724;
        for (u32 i = 0; i < 4; ++i)
            put(at + 4 * i, wordOf(q[i]));
        put(at + 16, wordOf(q[4]));
        if (quake) put(7676, optional(6, "smooth") ? 0x100u : 0u);
        return true;
    }
    if (c == "particle-spin") {
        // particle-spin X Y Z [quaternion]: degrees a second about each axis.
        f32 speeds[3];
        if (!numbers(1, 3, speeds)) return true;
        const bool quaternion = optional(4, "quaternion");
        if (p.words.size() > (quaternion ? 5u : 4u)) return p.fail("particle-spin X Y Z [quaternion]"), true;
        put(kParticle, 1u | 2u | (1u << 6) | (quaternion ? 1u << 25 : 0u));
        for (u32 i = 0; i < 3; ++i)
            put(kParticle + 76 + 24 * i, wordOf(speeds[i]));
        return true;
    }
    if (c == "particle-rotation") {
        // particle-rotation X Y Z: the start angles in degrees (before any particle-spin line).
        f32 angles[3];
        if (!numbers(1, 3, angles)) return true;
        put(kParticle, 1u | 2u);
        for (u32 i = 0; i < 3; ++i)
            put(kParticle + 4 + 24 * i, wordOf(angles[i]));
        return true;
    }
    if (c == "spin-field") {
        // spin-field AXIS ANGULAR-SPEED [RADIAL-SPEED]
        i64 axis = 0;
        f32 speed = 0.0f, radial = 0.0f;
        if (!p.integer(1, 0, 2, &axis) || !p.number(2, &speed)) return true;
        if (p.words.size() > 3 && !p.number(3, &radial)) return true;
        put(7540, static_cast<u32>(axis));
        put(7544, wordOf(radial));
        put(7564, wordOf(speed));
        return true;
    }
    if (c == "reflection") {
        // reflection BOUNCE SLIDE [PLANE-Y] [relative] [align] [stick]
        f32 r[2], y = 0.0f;
        if (!numbers(1, 2, r)) return true;
        const bool relative = optional(3, "relative"), align = optional(3, "align"), stick = optional(3, "stick");
        const std::size_t plain = p.words.size() - (relative ? 1 : 0) - (align ? 1 : 0) - (stick ? 1 : 0);
        if (plain > 4) return p.fail("reflection BOUNCE SLIDE [PLANE-Y] [relative] [align] [stick]"), true;
        if (plain > 3 && !p.number(3, &y)) return true;
        put(7588, (relative ? 1u << 10 : 0u) | (align ? 1u << 13 : 0u) | (stick ? 1u << 14 : 0u));
        put(7596, wordOf(y));
        put(7616, wordOf(r[0]));
        put(7620, wordOf(r[1]));
        return true;
    }
    for (const EmitterField& e : kEmitterFields) {
        if (c != e.name) continue;
        if (e.kind == 'r') {
            f32 amplitude = 0.0f;
            if (!p.number(1, &f)) return true;
            if (p.words.size() > 2 && !p.number(2, &amplitude)) return true;
            put(e.offset, wordOf(f));
            put(e.offset + 4, wordOf(amplitude));
        } else {
            for (u32 i = 0; i < e.count; ++i) {
                if (e.kind == 'f') {
                    if (!p.number(1 + i, &f)) return true;
                    put(e.offset + 4 * i, wordOf(f));
                } else {
                    if (!p.integer(1 + i, -0x80000000ll, 0x7FFFFFFFll, &v)) return true;
                    put(e.offset + 4 * i, static_cast<u32>(static_cast<i32>(v)));
                }
            }
        }
        return true;
    }
    return false;
}

bool parseEfxArchive(std::string_view text, EfxArchiveDesc* out, std::string* error) {
    *out = EfxArchiveDesc{};
    Parser p;
    // What is open: 'e' effect, 'n' node, 't' timeline, 'k' track.
    std::vector<char> open;
    std::vector<EfxNode*> nodes;
    EfxEffect* effect = nullptr;
    std::vector<EfxTrack>* timeline = nullptr;
    EfxTrack* track = nullptr;
    std::istringstream in{std::string(text)};
    std::string raw;
    auto done = [&](bool ok) {
        if (!ok && error != nullptr) *error = p.error;
        return ok;
    };
    while (std::getline(in, raw)) {
        ++p.line;
        if (const auto hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
        std::istringstream ws(raw);
        p.words.clear();
        for (std::string w; ws >> w;)
            p.words.push_back(w);
        if (p.words.empty()) continue;
        const std::string& c = p.words[0];
        const char top = open.empty() ? 0 : open.back();
        i64 v = 0;
        if (c == "end") {
            if (open.empty()) return done(p.fail("\"end\" closes nothing"));
            if (top == 'n') nodes.pop_back();
            if (top == 'e') effect = nullptr;
            if (top == 't') timeline = nullptr;
            if (top == 'k') track = nullptr;
            open.pop_back();
        } else if (c == "effect") {
            if (!open.empty()) return done(p.fail("an effect opens at the top level"));
            if (p.words.size() != 2) return done(p.fail("effect NAME"));
            out->effects.emplace_back();
            effect = &out->effects.back();
            effect->name = p.words[1];
            open.push_back('e');
        } else if (c == "texture") {
            // frame=X0,Y0,Z0,X1,Y1,Z1 at the end gives the picture its frame block.
            bool hasFrame = false;
            f32 frame[6] = {};
            if (p.words.size() > 3 && p.words.back().rfind("frame=", 0) == 0) {
                std::stringstream ss(p.words.back().substr(6));
                std::string item;
                int k = 0;
                while (std::getline(ss, item, ',')) {
                    char* end = nullptr;
                    if (k == 6) {
                        k = 7;
                        break;
                    }
                    frame[k] = std::strtof(item.c_str(), &end);
                    if (end == item.c_str() || *end != '\0') break;
                    ++k;
                }
                if (k != 6) return done(p.fail("frame= takes six numbers"));
                hasFrame = true;
                p.words.pop_back();
            }
            auto framed = [&](EfxTexture& t) {
                t.hasFrame = hasFrame;
                std::copy(frame, frame + 6, t.frame);
            };
            if (open.empty() && p.words.size() == 3 && p.words[2].rfind("png=", 0) == 0) {
                // Its pixels come from the picture, which the caller reads.
                EfxTexture t;
                t.name = p.words[1];
                t.png = p.words[2].substr(4);
                if (t.png.empty() || t.png[0] == '/' || t.png.find("..") != std::string::npos)
                    return done(p.fail("a png= picture is a file name below the description's folder"));
                framed(t);
                out->textures.push_back(t);
                continue;
            }
            if (!open.empty() || p.words.size() != 5)
                return done(p.fail("texture NAME WIDTH HEIGHT RRGGBBAA | texture NAME png=FILE at the top level"));
            EfxTexture t;
            t.name = p.words[1];
            if (!p.integer(2, 1, 256, &v)) return done(false);
            t.width = static_cast<u16>(v);
            if (!p.integer(3, 1, 256, &v)) return done(false);
            t.height = static_cast<u16>(v);
            p.words[4] = "0x" + p.words[4];
            if (!p.integer(4, 0, 0xFFFFFFFFll, &v)) return done(false);
            t.rgba = static_cast<u32>(v);
            framed(t);
            out->textures.push_back(t);
        } else if (c == "model") {
            // Its bytes come from the model description, which the caller builds.
            if (!open.empty() || p.words.size() != 3) return done(p.fail("model NAME SOURCE at the top level"));
            const std::string& source = p.words[2];
            if (source.empty() || source[0] == '/' || source.find("..") != std::string::npos)
                return done(p.fail("a model source is a file name below the model folder"));
            out->models.push_back({p.words[1], source, {}});
        } else if (c == "animation") {
            // An "anm" entry: the animation of a model description, built by the caller.
            if (!open.empty() || p.words.size() != 3) return done(p.fail("animation NAME SOURCE at the top level"));
            const std::string& source = p.words[2];
            if (source.empty() || source[0] == '/' || source.find("..") != std::string::npos)
                return done(p.fail("an animation source is a file name below the model folder"));
            out->models.push_back({p.words[1], source, {}, true});
        } else if (c == "node") {
            if (top != 'e' && top != 'n') return done(p.fail("a node opens inside an effect or a node"));
            if (p.words.size() != 3) return done(p.fail("node group|emitter|particle NAME"));
            EfxNode n;
            const std::string& k = p.words[1];
            n.kind = k == "emitter" ? 1 : k == "particle" ? 2 : k == "group" ? 3 : 0;
            if (n.kind == 0) return done(p.fail("\"" + k + "\" is no node kind"));
            n.name = p.words[2];
            std::vector<EfxNode>& list = top == 'e' ? effect->children : nodes.back()->children;
            list.push_back(n);
            nodes.push_back(&list.back());
            open.push_back('n');
        } else if (c == "timeline") {
            if (top != 'e' && top != 'n') return done(p.fail("a timeline opens inside an effect or a node"));
            timeline = top == 'e' ? &effect->timeline : &nodes.back()->timeline;
            open.push_back('t');
        } else if (c == "track") {
            if (top != 't') return done(p.fail("a track opens inside a timeline"));
            timeline->emplace_back();
            track = &timeline->back();
            open.push_back('k');
        } else if (c == "cue") {
            if (top != 'k') return done(p.fail("a cue belongs in a track"));
            EfxCue q;
            if (!p.integer(1, -100000, 100000, &v)) return done(false);
            q.start = static_cast<i32>(v);
            if (p.words.size() < 4 || (p.words[2] != "point" && p.words[2] != "span"))
                return done(p.fail("cue FRAME point|span CODE [length=N] [once]"));
            q.span = p.words[2] == "span";
            if (!p.integer(3, 0, 65535, &v)) return done(false);
            q.code = static_cast<u16>(v);
            for (std::size_t i = 4; i < p.words.size(); ++i) {
                if (p.words[i] == "once") {
                    q.once = true;
                } else if (p.words[i].rfind("length=", 0) == 0) {
                    p.words[i] = p.words[i].substr(7);
                    if (!p.integer(i, 0, 100000, &v)) return done(false);
                    q.length = static_cast<i32>(v);
                } else {
                    return done(p.fail("\"" + p.words[i] + "\" is no cue option"));
                }
            }
            track->cues.push_back(q);
        } else if (top == 'n') {
            EfxNode& n = *nodes.back();
            if (c == "trigger") {
                if (!p.integer(1, -1, 1, &v)) return done(false);
                n.trigger = static_cast<i32>(v);
            } else if (c == "spawn-bit") {
                if (!p.integer(1, 0, 31, &v)) return done(false);
                n.spawnBit = static_cast<u8>(v);
            } else if (c == "disabled") {
                n.disabled = true;
            } else if (c == "stop-mode") {
                if (!p.integer(1, 0, 255, &v)) return done(false);
                n.stopMode = static_cast<i32>(v);
            } else if (c == "delay") {
                if (n.kind != 3) return done(p.fail("only groups have a delay"));
                n.delayed = true;
                if (!p.number(1, &n.delayBase)) return done(false);
                if (p.words.size() > 2 && !p.number(2, &n.delayAmplitude)) return done(false);
            } else if (c == "layer-bit") {
                if (!p.integer(1, 0, 31, &v)) return done(false);
                n.layerBit = static_cast<i32>(v);
            } else if (c == "layer-mask") {
                if (!p.integer(1, 0, 0xFFFFFFFFll, &v)) return done(false);
                n.layerMask = static_cast<u32>(v);
            } else if (c == "seed") {
                if (n.kind != 1) return done(p.fail("only emitters have a seed"));
                if (!p.integer(1, 0, 0xFFFFFFFFll, &v)) return done(false);
                n.emitterSeed = static_cast<u32>(v);
            } else if (n.kind == 1 && parseEmitterSetting(p, c, n)) {
                if (!p.error.empty()) return done(false);
            } else {
                return done(p.fail("\"" + c + "\" is no node setting"));
            }
        } else if (top == 'e') {
            EfxEffect& e = *effect;
            if (c == "scale") {
                for (int i = 0; i < 3; ++i)
                    if (!p.number(1 + i, &e.scale[i])) return done(false);
            } else if (c == "draw-group") {
                if (!p.integer(1, 0, 31, &v)) return done(false);
                e.drawGroup = static_cast<u16>(v);
            } else if (c == "draw-priority") {
                if (!p.integer(1, -32768, 32767, &v)) return done(false);
                e.drawPriority = static_cast<i16>(v);
            } else if (c == "levels") {
                if (p.words.size() < 2 || p.words.size() > 5) return done(p.fail("levels T0 [T1 [T2 [T3]]]"));
                for (std::size_t i = 1; i < p.words.size(); ++i) {
                    f32 t = 0;
                    if (!p.number(i, &t)) return done(false);
                    if (!e.levels.empty() && t < e.levels.back()) return done(p.fail("thresholds go up"));
                    e.levels.push_back(t);
                }
            } else if (c == "level-interval") {
                if (!p.number(1, &e.levelInterval)) return done(false);
            } else if (c == "warm-up-hold") {
                e.warmUpHold = 1;
            } else if (c == "camera-test") {
                // KEY=A,B.. lists of numbers after the switches.
                auto numbers = [&](const std::string& w, std::size_t n, f32* out) {
                    std::stringstream ss(w);
                    std::string item;
                    std::size_t k = 0;
                    while (std::getline(ss, item, ',')) {
                        char* end = nullptr;
                        if (k == n) return false;
                        out[k++] = std::strtof(item.c_str(), &end);
                        if (end == item.c_str() || *end != '\0') return false;
                    }
                    return k == n;
                };
                for (std::size_t i = 1; i < p.words.size(); ++i) {
                    const std::string& w = p.words[i];
                    const std::size_t eq = w.find('=');
                    const std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
                    bool ok = true;
                    if (w == "frustum") {
                        e.visibilityFlags |= 2u;
                    } else if (key == "far") {
                        e.visibilityFlags |= 4u;
                        ok = numbers(value, 2, e.visibility + 6);
                    } else if (key == "near") {
                        e.visibilityFlags |= 8u;
                        ok = numbers(value, 2, e.visibility + 4);
                    } else if (key == "radius") {
                        ok = numbers(value, 1, e.visibility + 3);
                    } else if (key == "offset") {
                        ok = numbers(value, 3, e.visibility);
                    } else {
                        ok = false;
                    }
                    if (!ok)
                        return done(p.fail("camera-test [frustum] [near=S,E] [far=S,E] [radius=R] [offset=X,Y,Z]"));
                }
            } else if (c == "hue") {
                e.hueFlags = 1;
                if (!p.number(1, &e.hueBase) || !p.number(2, &e.hueAmplitude)) return done(false);
                if (!p.integer(3, 0, 7, &v)) return done(false);
                e.hueTargets = static_cast<u32>(v);
            } else if (c == "resources") {
                if (!p.integer(1, 0, 3, &v)) return done(false);
                EfxResourceListDesc& list = e.lists[v];
                if (!p.integer(2, 0, 1000, &v)) return done(false);
                list.directCount = static_cast<u32>(v);
                for (std::size_t i = 3; i < p.words.size(); ++i) {
                    list.entries.push_back(EfxResourceEntry{p.words[i]});
                }
                if (list.directCount > list.entries.size()) return done(p.fail("more direct entries than entries"));
            } else {
                return done(p.fail("\"" + c + "\" is no effect setting"));
            }
        } else {
            return done(p.fail("\"" + c + "\" is not understood here"));
        }
    }
    if (!open.empty()) return done(p.fail("an effect, node, timeline or track is not closed"));
    return done(true);
}

} // namespace kivo::tools
