#include "writers/LayoutWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "writers/ArcWriter.h"
#include "writers/BtxWriter.h"

namespace kivo::tools {

void writeDefaultTextStyle(Bytes& out, u64 style) {
    // A new text block's defaults: colours white, glyph 64, outline width and blur 3,
    // gradation ratio 1 with per-glyph flags, emboss blend 2 and depth 2, italic angle 10,
    // reduction 1, proportional spacing, three digits, vertical alignment 1.
    for (u32 i = 0; i < 4; ++i) {
        putF32(out, style + 0x00 + 4 * i, 1.0f);
        putF32(out, style + 0x2C + 4 * i, 1.0f);
        putF32(out, style + 0x48 + 4 * i, 1.0f);
        putF32(out, style + 0x6C + 4 * i, 1.0f);
    }
    putF32(out, style + 24, 64.0f);
    putF32(out, style + 28, 64.0f);
    putU32(out, style + 0x24, 1);
    out[style + 0x44] = 3;
    out[style + 0x68] = 3;
    out[style + 0x8C] = 3;
    for (u32 i = 0; i < 32; ++i)
        putF32(out, style + 0x90 + 4 * i, 1.0f);
    putF32(out, style + 0x114, 1.0f);
    putF32(out, style + 0x118, 1.0f);
    out[style + 0x11D] = 0x11;
    putU32(out, style + 0x14C, 0x200);
    out[style + 0x150] = 2;
    putF32(out, style + 0x15C, 10.0f);
    putF32(out, style + 0x160, 1.0f);
    out[style + 0x194] = 1;
    out[style + 0x19D] = 3;
}

namespace {

constexpr u32 kSizes[13] = {704, 1760, 1584, 1648, 608, 1056, 3520, 3152, 800, 1248, 1088, 2096, 1904};
constexpr const char* kKindNames[13] = {"root",  "image", "text", "numeric", "group",  "list",  "window",
                                        "gauge", "parts", "mask", "button",  "scroll", "slider"};

// Where a kind's first image block lies; 0 when it has none.
u32 imageBlockAt(u32 kind) {
    switch (kind) {
    case 1:
    case 9:
        return 0x240;
    case 12:
        return 0x500;
    case 7:
        return 0x7C0;
    default:
        return 0;
    }
}

void putString(Bytes& out, u64 at, const std::string& s, u32 capacity) {
    const std::size_t n = s.size() < capacity - 1 ? s.size() : capacity - 1;
    std::memcpy(out.data() + at, s.data(), n);
}

// A texture-unit block's defaults with its texture reference.
void writeTextureBlock(Bytes& out, u64 at, u32 list, i32 index) {
    putU32(out, at, list);
    putU32(out, at + 4, static_cast<u32>(index));
    putU32(out, at + 8, 1);
    for (u32 i = 0; i < 16; ++i)
        putF32(out, at + 12 + 4 * i, 1.0f);
    putF32(out, at + 84, 1.0f); // uv right and bottom
    putF32(out, at + 88, 1.0f);
    for (u32 i = 0; i < 4; ++i)
        putU32(out, at + 92 + 4 * i, 1);
    putU32(out, at + 116, 0xFFFFFFFFu);
    putF32(out, at + 524, 1.0f); // sub-rectangle right and bottom
    putF32(out, at + 528, 1.0f);
}

// The nine slice rectangles of a texture cut at u0, u1 across and v0, v1 down; cuts of 0, 1, 0, 1
// leave corners and edges empty, so the centre stretches the whole texture.
void putSliceRects(Bytes& out, u64 at, const f32 cuts[4]) {
    const f32 us[4] = {0.0f, cuts[0], cuts[1], 1.0f};
    const f32 vs[4] = {0.0f, cuts[2], cuts[3], 1.0f};
    for (u32 s = 0; s < 9; ++s) {
        const u32 c = s % 3, row = s / 3;
        putF32(out, at + 16 * s, us[c]);
        putF32(out, at + 16 * s + 4, vs[row]);
        putF32(out, at + 16 * s + 8, us[c + 1]);
        putF32(out, at + 16 * s + 12, vs[row + 1]);
    }
}

constexpr f32 kStretched[4] = {0.0f, 1.0f, 0.0f, 1.0f};

// A slice-unit block's defaults with a texture of asset list 0, stretched whole.
void writeSliceBlock(Bytes& out, u64 unit, i32 index) {
    putU32(out, unit, 0);
    putU32(out, unit + 4, static_cast<u32>(index));
    putU32(out, unit + 8, 1);
    for (u32 i = 0; i < 16; ++i)
        putF32(out, unit + 12 + 4 * i, 1.0f);
    putSliceRects(out, unit + 76, kStretched);
    for (u32 i = 0; i < 4; ++i)
        putU32(out, unit + 220 + 4 * i, 1);
    putU32(out, unit + 244, 0xFFFFFFFFu);
}

void writeWindow(Bytes& out, u64 r, const LayoutPane& p) {
    const u64 frame = r + 576;
    putU32(out, frame, p.textureList);
    putU32(out, frame + 4, static_cast<u32>(p.textureIndex));
    putU32(out, frame + 8, 1);
    for (u32 i = 0; i < 16; ++i)
        putF32(out, frame + 12 + 4 * i, 1.0f);
    putSliceRects(out, frame + 76, p.sliceCuts);
    for (u32 i = 0; i < 4; ++i)
        putU32(out, frame + 220 + 4 * i, 1);
    putU32(out, frame + 244, 0xFFFFFFFFu);
    constexpr u32 layerAt[4] = {1280, 1824, 2368, 2912};
    for (u32 l = 0; l < 4; ++l) {
        const LayoutWindowLayer& w = p.windowLayers[l];
        writeTextureBlock(out, r + layerAt[l], w.textureList, w.textureIndex);
        putU32(out, r + layerAt[l] + 128, static_cast<u32>(w.mode));
    }
    putF32(out, r + layerAt[0] + 524, p.baseTile[0]);
    putF32(out, r + layerAt[0] + 528, p.baseTile[1]);
}

void writePane(Bytes& out, u64 base, const LayoutPane& p) {
    const u64 start = out.size();
    const u32 size = layoutRecordSize(p.kind);
    out.resize(start + size, 0);
    const u64 r = start;
    putU32(out, r + 0x6C, p.kindOverride >= 0 ? static_cast<u32>(p.kindOverride) : p.kind);
    putF32(out, r + 0x70, p.position[0]);
    putF32(out, r + 0x74, p.position[1]);
    putF32(out, r + 0x78, p.scale[0]);
    putF32(out, r + 0x7C, p.scale[1]);
    putF32(out, r + 0x80, p.size[0]);
    putF32(out, r + 0x84, p.size[1]);
    for (u32 i = 0; i < 4; ++i)
        putF32(out, r + 0x98 + 4 * i, p.color[i]);
    for (u32 i = 0; i < 4; ++i)
        putF32(out, r + 0x1D8 + 4 * i, 1.0f);
    putU32(out, r + 0xB8, p.flags);
    out[r + 0xBD] = p.hidden;
    out[r + 0xBE] = p.excluded;
    putU32(out, r + 0xC0, static_cast<u32>(p.animations.size()));
    putU32(out, r + 0xC4, static_cast<u32>(p.children.size()));
    putU32(out, r + 0xC8, p.id);
    putString(out, r + 0xD0, p.name, 256);
    putU32(out, r + 0x1D0, static_cast<u32>(p.states.size()));
    putU32(out, r + 0x1D4, p.drawPass);
    if (const u32 img = imageBlockAt(p.kind); img != 0) {
        putU32(out, r + img, p.textureList);
        putU32(out, r + img + 4, static_cast<u32>(p.textureIndex));
        putU32(out, r + img + 8, 1);
        for (u32 i = 0; i < 16; ++i)
            putF32(out, r + img + 0x0C + 4 * i, 1.0f);
        for (u32 i = 0; i < 4; ++i)
            putF32(out, r + img + 0x4C + 4 * i, p.uvRect[i]);
        for (u32 i = 0; i < 4; ++i)
            putU32(out, r + img + 0x5C + 4 * i, 1);
        putU32(out, r + img + 0x74, 0xFFFFFFFFu);
        if (p.kind == 1 || p.kind == 9) {
            putF32(out, r + img + 0x20C, 1.0f); // sub-rectangle right and bottom
            putF32(out, r + img + 0x210, 1.0f);
        }
    }
    if (p.kind == 8) putString(out, r + 0x2C0, p.partsName, 96);
    out[r + 0xCC] = p.clip;
    if (p.kind == 5) {
        putF32(out, r + 576, p.cellGiven ? p.cellSize[0] : 300.0f);
        putF32(out, r + 580, p.cellGiven ? p.cellSize[1] : 300.0f);
        putU32(out, r + 584, 0xFFFFFFFFu);
        putU32(out, r + 588, 0xFFFFFFFFu);
        putU16(out, r + 592, p.gridRows);
        putU16(out, r + 594, p.gridColumns);
        putString(out, r + 726, p.scrollLayout[0], 64);
        putString(out, r + 918, p.scrollLayout[1], 64);
        putF32(out, r + 1000, p.scrollOrigin[0]);
        putF32(out, r + 1004, p.scrollEndMargin[0]);
        putF32(out, r + 1008, p.scrollOrigin[1]);
        putF32(out, r + 1012, p.scrollEndMargin[1]);
    }
    if (p.kind == 11) {
        const LayoutScroll& s = p.scroll;
        putF32(out, r + 576, s.duration);
        putF32(out, r + 580, s.step);
        putF32(out, r + 584, s.viewExtent);
        putF32(out, r + 588, s.contentExtent);
        for (u32 u = 0; u < 2; ++u) {
            const u64 unit = r + (u == 0 ? 600 : 1304);
            putU32(out, unit, 0);
            putU32(out, unit + 4, static_cast<u32>(u == 0 ? s.thumbTexture : s.trackTexture));
            putU32(out, unit + 8, 1);
            for (u32 i = 0; i < 16; ++i)
                putF32(out, unit + 12 + 4 * i, 1.0f);
            putSliceRects(out, unit + 76, kStretched);
            for (u32 i = 0; i < 4; ++i)
                putU32(out, unit + 220 + 4 * i, 1);
            putU32(out, unit + 244, 0xFFFFFFFFu);
        }
        putF32(out, r + 2008, s.barSize[0]);
        putF32(out, r + 2012, s.barSize[1]);
        putF32(out, r + 2016, s.barPosition[0]);
        putF32(out, r + 2020, s.barPosition[1]);
        putU32(out, r + 2024, s.barOrigin[0]);
        putU32(out, r + 2028, s.barOrigin[1]);
        out[r + 2032] = s.reserveAnim;
        out[r + 2034] = s.horizontal;
        putU32(out, r + 2064, s.buttonSerials[0]);
        putU32(out, r + 2068, s.buttonSerials[1]);
    }
    if (p.kind == 6) writeWindow(out, r, p);
    if (p.kind == 12) {
        const LayoutSlider& sl = p.slider;
        writeSliceBlock(out, r + 576, sl.trackTexture);
        putF32(out, r + 1824, sl.knobSize[0]);
        putF32(out, r + 1828, sl.knobSize[1]);
        putU32(out, r + 1832, sl.buttonSerials[0]);
        putU32(out, r + 1836, sl.buttonSerials[1]);
        putU32(out, r + 1840, static_cast<u32>(sl.maxValue));
        putU32(out, r + 1844, static_cast<u32>(sl.minValue));
        putU32(out, r + 1852, static_cast<u32>(sl.pageStep));
        putU32(out, r + 1856, static_cast<u32>(sl.value));
    }
    if (p.kind == 7) {
        const LayoutGauge& g = p.gauge;
        writeSliceBlock(out, r + 576, g.frameTexture);
        writeSliceBlock(out, r + 1280, g.overlayTexture);
        writeTextureBlock(out, r + 2528, 0, g.fillTexture);
        putF32(out, r + 3072, g.scrollSpeed[0]);
        putF32(out, r + 3076, g.scrollSpeed[1]);
        out[r + 3080] = g.barNeedsTexture;
    }
    for (std::size_t i = 0; i < p.tags.size() && i < 4; ++i)
        putU32(out, r + 76 + 4 * i, p.tags[i]);
    if (p.userId != 0) putU16(out, r + 8, p.userId);
    if (p.helpTag != 0 || p.helpOff != 0) {
        putU16(out, r + 508, static_cast<u16>(p.helpTag));
        out[r + 510] = p.helpOff;
        putF32(out, r + 512, p.helpOffset[0]);
        putF32(out, r + 516, p.helpOffset[1]);
    }
    if (p.kind == 3) {
        const u64 unit = r + 576;
        putU32(out, unit, p.textureList);
        putU32(out, unit + 4, static_cast<u32>(p.textureIndex));
        putU32(out, unit + 8, 1);
        for (u32 i = 0; i < 16; ++i)
            putF32(out, unit + 12 + 4 * i, 1.0f);
        for (u32 i = 0; i < 4; ++i)
            putF32(out, unit + 76 + 16 * i + 12, 1.0f);
        for (u32 c = 0; c < 21; ++c) {
            putF32(out, unit + 140 + 16 * c, static_cast<f32>(c) / 21.0f);
            putF32(out, unit + 140 + 16 * c + 8, static_cast<f32>(c + 1) / 21.0f);
            putF32(out, unit + 140 + 16 * c + 12, 1.0f);
        }
        putF32(out, unit + 476, p.cellSize[0]);
        putF32(out, unit + 480, p.cellSize[1]);
        putF32(out, unit + 484, 4.0f);
        putF32(out, unit + 488, 4.0f);
        putF32(out, unit + 492, p.cellSize[0] / 2.0f);
        putF32(out, unit + 496, p.cellSize[1]);
        for (u32 i = 0; i < 4; ++i)
            putU32(out, unit + 500 + 4 * i, 1);
        putU32(out, unit + 524, 0xFFFFFFFFu);
        putU32(out, r + 1560, static_cast<u32>(-999999999));
        putU32(out, r + 1564, 999999999u);
        out[r + 1568] = p.digitCount;
        out[r + 1569] = p.zeroPadding;
        out[r + 1570] = 1;
    }
    if (p.kind == 2) {
        const u64 style = r + 576;
        writeDefaultTextStyle(out, style);
        for (u32 i = 0; i < 4; ++i)
            putF32(out, style + 4 * i, p.textColor[i]);
        putU32(out, style + 0x20, p.alignment[0]);
        putU32(out, style + 0x24, p.alignment[1]);
        putString(out, style + 422, p.fontName, 128);
        putString(out, style + 628, p.text, 256);
        putString(out, style + 550, p.label, 72);
        out[style + 407] = p.noInitialText;
        putString(out, style + 884, p.presetName, 64);
        if (p.glyphSize[0] != 0.0f || p.glyphSize[1] != 0.0f) {
            putF32(out, style + 24, p.glyphSize[0]);
            putF32(out, style + 28, p.glyphSize[1]);
        }
        // The sample's styles give their fallback fonts (another script's letters) the style's own
        // glyph height unless the pane names a size.
        const f32 height = p.glyphSize[1] != 0.0f ? p.glyphSize[1] : 64.0f;
        out[style + 339] = p.fallbackSize != 0 ? p.fallbackSize : static_cast<u8>(std::clamp(height, 1.0f, 255.0f));
        // A text's blur is its shadow's: colour, offset and blur radius.
        if (p.blurEnabled != 0) {
            for (u32 i = 0; i < 4; ++i)
                putF32(out, style + 72 + 4 * i, p.blurColor[i]);
            putF32(out, style + 88, p.blurOffset[0]);
            putF32(out, style + 92, p.blurOffset[1]);
            out[style + 104] = static_cast<u8>(std::clamp(p.blurRadius, 0.0f, 255.0f));
            out[style + 106] = 1;
        }
    }
    if (p.kind == 4) {
        out[r + 576] = 1;
        out[r + 577] = p.separateComposite;
    }
    if (p.kind == 10) {
        const LayoutButton& b = p.button;
        putU32(out, r + 576, static_cast<u32>(b.state));
        putU32(out, r + 580, b.primarySerial);
        putU32(out, r + 584, b.secondarySerial);
        for (u32 s = 0; s < 5; ++s) {
            const LayoutButtonTransition& t = b.transitions[s];
            const u64 at = r + 592 + 88 * s;
            for (u32 i = 0; i < 4; ++i) {
                putF32(out, at + 4 * i, t.primaryColor[i]);
                putF32(out, at + 16 + 4 * i, t.secondaryColor[i]);
            }
            putF32(out, at + 32, t.scale[0]);
            putF32(out, at + 36, t.scale[1]);
            putU32(out, at + 40, static_cast<u32>(t.curve));
            putU32(out, at + 44, static_cast<u32>(t.option));
            putU32(out, at + 48, static_cast<u32>(t.kind));
            putU32(out, at + 52, static_cast<u32>(t.textureIndex));
            putF32(out, at + 56, t.duration);
            putU32(out, at + 60, static_cast<u32>(t.animationId));
            putU32(out, at + 64, static_cast<u32>(t.animationMode));
            putF32(out, at + 68, t.extraValue);
        }
        putU32(out, r + 1032, static_cast<u32>(b.behavior));
        putU32(out, r + 1036, static_cast<u32>(b.initialState));
    }
    if (p.kind == 1) {
        for (u32 i = 0; i < 4; ++i) {
            putF32(out, r + 1668 + 4 * i, p.outlineColor[i]);
            putF32(out, r + 1700 + 4 * i, p.blurColor[i]);
        }
        putF32(out, r + 1692, p.outlineWidth);
        out[r + 1696] = p.outlineEnabled;
        putF32(out, r + 1716, p.blurOffset[0]);
        putF32(out, r + 1720, p.blurOffset[1]);
        putF32(out, r + 1728, p.blurRadius);
        putF32(out, r + 1732, p.blurDensity);
        out[r + 1737] = p.blurEnabled;
        putU32(out, r + 0x680, static_cast<u32>(p.texturePatterns.size()));
        for (const auto& t : p.texturePatterns) {
            const u64 at = out.size();
            out.resize(at + 16, 0);
            putU32(out, at, t[0]);
            putU32(out, at + 4, t[1]);
        }
    }
    for (const LayoutAnimation& a : p.animations) {
        const u64 at = out.size();
        out.resize(at + 160, 0);
        putString(out, at, a.name, 64);
        putF32(out, at + 64, a.length);
        putU32(out, at + 68, static_cast<u32>(a.key));
        putU32(out, at + 72, static_cast<u32>(a.tracks.size()));
        putU32(out, at + 76, a.playMode);
        putU32(out, at + 80, static_cast<u32>(a.group));
        out[at + 85] = a.autoPlay;
        for (const LayoutTrack& t : a.tracks) {
            const u64 th = out.size();
            out.resize(th + 80, 0);
            out[th + 4] = t.enabled;
            out[th + 5] = t.muted;
            out[th + 6] = t.targetIndex;
            putU32(out, th + 8, t.target);
            putU32(out, th + 12, static_cast<u32>(t.timeMode));
            putF32(out, th + 16, t.span);
            putF32(out, th + 40, t.startFrame);
            putF32(out, th + 44, t.spread);
            putU32(out, th + 48, t.seed);
            putU32(out, th + 52, t.spreadFlags);
            putU32(out, th + 68, static_cast<u32>(t.keys.size()));
            for (const auto& k : t.keys)
                out.insert(out.end(), k.begin(), k.end());
        }
    }
    for (const LayoutStateOffset& s : p.states) {
        const u64 at = out.size();
        out.resize(at + 96, 0);
        putF32(out, at + 0x00, s.offset[0]);
        putF32(out, at + 0x04, s.offset[1]);
        putF32(out, at + 0x08, s.scaleFactor[0]);
        putF32(out, at + 0x0C, s.scaleFactor[1]);
        putF32(out, at + 0x10, s.sizeDelta[0]);
        putF32(out, at + 0x14, s.sizeDelta[1]);
        out[at + 0x18] = s.state;
        out[at + 0x19] = s.enabled;
    }
    for (const LayoutPane& c : p.children)
        writePane(out, base, c);
    if (p.subtreeOffsets && p.kind != 0) {
        putU32(out, r + 500, static_cast<u32>(start - base));
        putU32(out, r + 504, static_cast<u32>(out.size() - start));
    }
}

} // namespace

void LayoutTrack::addKey(f32 time, f32 value, u32 ease) {
    Bytes k(16, 0);
    putU32(k, 0, 0);
    putF32(k, 4, time);
    putF32(k, 8, value);
    putU32(k, 12, ease);
    std::array<u8, 16> key{};
    std::copy(k.begin(), k.end(), key.begin());
    keys.push_back(key);
}

u32 layoutRecordSize(u32 kind) {
    return kind < 13 ? kSizes[kind] : 0;
}

Bytes buildLayoutArchive(const std::string& entryName, const LayoutDesc& desc) {
    ArcWriter arc;
    u32 id = 0;
    for (const LayoutTexture& t : desc.textures) {
        Bytes rgba(u64(t.width) * t.height * 4);
        for (u32 y = 0; y < t.height; ++y) {
            const f32 f = t.height > 1 ? static_cast<f32>(y) / static_cast<f32>(t.height - 1) : 0.0f;
            for (u32 x = 0; x < t.width; ++x)
                for (u32 c = 0; c < 4; ++c) {
                    const f32 v = t.top[c] + (t.bottom[c] - t.top[c]) * f;
                    rgba[(u64(y) * t.width + x) * 4 + c] =
                        static_cast<u8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
                }
        }
        arc.add("tex", id++, t.name + ".btx", btxFromRgba(t.name, t.width, t.height, rgba));
    }
    arc.add("lyt", id, entryName, buildLayoutEntry(desc));
    return arc.build();
}

Bytes buildLayoutEntry(const LayoutDesc& desc) {
    Bytes out(16, 0);
    for (u32 i = 0; i < 4; ++i)
        out[i] = desc.version[i];
    const u64 base = out.size();
    writePane(out, base, desc.root);

    const u64 header = out.size();
    out.resize(header + 80, 0);
    for (u32 l = 0; l < 3; ++l)
        putU32(out, header + 4 * l, static_cast<u32>(desc.textureAssets[l].size()));
    for (u32 l = 0; l < 3; ++l) {
        for (const std::string& name : desc.textureAssets[l]) {
            const u64 at = out.size();
            out.resize(at + 560, 0);
            putString(out, at + 4, name, 520);
        }
    }
    u64 at = out.size();
    out.resize(at + 16, 0);
    putU32(out, at, static_cast<u32>(desc.groups.size()));
    for (const LayoutGroupDesc& g : desc.groups) {
        at = out.size();
        out.resize(at + 176 * (1 + u64(g.entries)), 0);
        putU32(out, at, g.id);
        putU32(out, at + 4, g.entries);
        putString(out, at + 8, g.name, 128);
    }
    at = out.size();
    out.resize(at + 16, 0);
    putU32(out, at, static_cast<u32>(desc.tables.size()));
    for (const LayoutAnimTable& t : desc.tables) {
        at = out.size();
        out.resize(at + 240 + 16 * t.values.size(), 0);
        putU32(out, at, t.id);
        putF32(out, at + 4, t.startFrame);
        putU32(out, at + 8, static_cast<u32>(t.playMode));
        putU32(out, at + 12, static_cast<u32>(t.values.size()));
        putString(out, at + 16, t.name, 224);
        for (std::size_t v = 0; v < t.values.size(); ++v)
            putU32(out, at + 240 + 16 * v, t.values[v]);
    }
    return out;
}

bool parseLayoutText(std::string_view text, LayoutDesc& out, std::string& error) {
    out = LayoutDesc{};
    std::vector<LayoutPane*> stack; // open panes by depth
    bool haveRoot = false;
    std::istringstream lines{std::string(text)};
    std::string line;
    u32 lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        out = LayoutDesc{};
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        std::size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ')
            ++indent;
        if (indent == line.size() || line[indent] == '#') continue;
        std::istringstream in(line.substr(indent));
        std::string word;
        in >> word;
        if (word == "texture") {
            u32 list = 0;
            std::string name;
            if (!(in >> list >> name) || list > 2) return fail("texture wants a list 0-2 and a name");
            out.textureAssets[list].push_back(name);
            continue;
        }
        if (word == "teximage") {
            LayoutTexture t;
            u32 w = 0, h = 0;
            if (!(in >> t.name >> w >> h >> t.top[0] >> t.top[1] >> t.top[2] >> t.top[3]) || w == 0 || h == 0 ||
                w > 4096 || h > 4096)
                return fail("teximage wants a name, a size of 1-4096 and a colour");
            t.width = static_cast<u16>(w);
            t.height = static_cast<u16>(h);
            std::copy(t.top, t.top + 4, t.bottom);
            if (f32 b[4]; in >> b[0]) {
                if (!(in >> b[1] >> b[2] >> b[3])) return fail("teximage's bottom colour wants four values");
                std::copy(b, b + 4, t.bottom);
            }
            out.textures.push_back(t);
            continue;
        }
        u32 kind = 13;
        for (u32 k = 0; k < 13; ++k) {
            if (word == kKindNames[k]) kind = k;
        }
        if (kind == 13) return fail("unknown pane kind \"" + word + "\"");
        const std::size_t depth = indent / 2;
        LayoutPane pane;
        pane.kind = kind;
        if (!(in >> pane.id >> pane.name)) return fail("a pane wants an id and a name");
        std::string key;
        while (in >> key) {
            bool ok = true;
            if (key == "pos")
                ok = static_cast<bool>(in >> pane.position[0] >> pane.position[1]);
            else if (key == "size")
                ok = static_cast<bool>(in >> pane.size[0] >> pane.size[1]);
            else if (key == "scale")
                ok = static_cast<bool>(in >> pane.scale[0] >> pane.scale[1]);
            else if (key == "color")
                ok = static_cast<bool>(in >> pane.color[0] >> pane.color[1] >> pane.color[2] >> pane.color[3]);
            else if (key == "flags")
                ok = static_cast<bool>(in >> std::hex >> pane.flags >> std::dec);
            else if (key == "texture")
                ok = static_cast<bool>(in >> pane.textureList >> pane.textureIndex);
            else if (key == "uv")
                ok = static_cast<bool>(in >> pane.uvRect[0] >> pane.uvRect[1] >> pane.uvRect[2] >> pane.uvRect[3]);
            else if (key == "pattern") {
                std::array<u32, 2> t{};
                ok = static_cast<bool>(in >> t[0] >> t[1]);
                pane.texturePatterns.push_back(t);
            } else if (key == "outline") {
                ok = static_cast<bool>(in >> pane.outlineColor[0] >> pane.outlineColor[1] >> pane.outlineColor[2] >>
                                       pane.outlineColor[3] >> pane.outlineWidth);
                pane.outlineEnabled = 1;
            } else if (key == "blur") {
                ok = static_cast<bool>(in >> pane.blurColor[0] >> pane.blurColor[1] >> pane.blurColor[2] >>
                                       pane.blurColor[3] >> pane.blurOffset[0] >> pane.blurOffset[1] >>
                                       pane.blurRadius >> pane.blurDensity);
                pane.blurEnabled = 1;
            } else if (key == "parts")
                ok = static_cast<bool>(in >> pane.partsName);
            else if (key == "font")
                ok = static_cast<bool>(in >> pane.fontName);
            else if (key == "string")
                ok = static_cast<bool>(in >> std::quoted(pane.text));
            else if (key == "preset")
                ok = static_cast<bool>(in >> pane.presetName);
            else if (key == "label")
                ok = static_cast<bool>(in >> pane.label) && pane.label.size() < 72;
            else if (key == "keeptext")
                pane.noInitialText = 1;
            else if (key == "glyph")
                ok = static_cast<bool>(in >> pane.glyphSize[0] >> pane.glyphSize[1]);
            else if (key == "fallback") {
                u32 size = 0;
                ok = static_cast<bool>(in >> size) && size <= 255;
                pane.fallbackSize = static_cast<u8>(size);
            } else if (key == "textcolor")
                ok = static_cast<bool>(in >> pane.textColor[0] >> pane.textColor[1] >> pane.textColor[2] >>
                                       pane.textColor[3]);
            else if (key == "align")
                ok = static_cast<bool>(in >> pane.alignment[0] >> pane.alignment[1]);
            else if (key == "components")
                ok = static_cast<bool>(in >> pane.button.primarySerial >> pane.button.secondarySerial);
            else if (key == "toggle")
                pane.button.behavior = 1;
            else if (key == "initial")
                ok = static_cast<bool>(in >> pane.button.initialState);
            else if (key == "transition" || key == "transcolor2" || key == "transtex" || key == "transanim" ||
                     key == "transcurve") {
                u32 state = 0;
                ok = static_cast<bool>(in >> state) && state < 5;
                if (!ok) return fail("\"" + key + "\" wants a state 0-4");
                LayoutButtonTransition& t = pane.button.transitions[state];
                if (key == "transition")
                    ok = static_cast<bool>(in >> t.kind >> t.duration >> t.primaryColor[0] >> t.primaryColor[1] >>
                                           t.primaryColor[2] >> t.primaryColor[3] >> t.scale[0] >> t.scale[1]);
                else if (key == "transcolor2")
                    ok = static_cast<bool>(in >> t.secondaryColor[0] >> t.secondaryColor[1] >> t.secondaryColor[2] >>
                                           t.secondaryColor[3]);
                else if (key == "transtex")
                    ok = static_cast<bool>(in >> t.textureIndex);
                else if (key == "transanim")
                    ok = static_cast<bool>(in >> t.animationId);
                else
                    ok = static_cast<bool>(in >> t.curve);
            } else if (key == "digits") {
                u32 n = 0;
                ok = static_cast<bool>(in >> n) && n <= 10;
                pane.digitCount = static_cast<u8>(n);
            } else if (key == "zeros")
                pane.zeroPadding = 1;
            else if (key == "cell") {
                ok = static_cast<bool>(in >> pane.cellSize[0] >> pane.cellSize[1]);
                pane.cellGiven = true;
            } else if (key == "grid")
                ok = static_cast<bool>(in >> pane.gridRows >> pane.gridColumns);
            else if (key == "scrolllayout") {
                u32 group = 0;
                ok = static_cast<bool>(in >> group) && group < 2 && static_cast<bool>(in >> pane.scrollLayout[group]);
            } else if (key == "scrollorigin")
                ok = static_cast<bool>(in >> pane.scrollOrigin[0] >> pane.scrollOrigin[1]);
            else if (key == "scrollmargin")
                ok = static_cast<bool>(in >> pane.scrollEndMargin[0] >> pane.scrollEndMargin[1]);
            else if (key == "axis")
                ok = static_cast<bool>(in >> pane.scroll.step >> pane.scroll.viewExtent >> pane.scroll.contentExtent >>
                                       pane.scroll.duration);
            else if (key == "bar")
                ok = static_cast<bool>(in >> pane.scroll.barSize[0] >> pane.scroll.barSize[1]);
            else if (key == "barpos")
                ok = static_cast<bool>(in >> pane.scroll.barPosition[0] >> pane.scroll.barPosition[1]);
            else if (key == "barorigin")
                ok = static_cast<bool>(in >> pane.scroll.barOrigin[0] >> pane.scroll.barOrigin[1]) &&
                     pane.scroll.barOrigin[0] < 3 && pane.scroll.barOrigin[1] < 3;
            else if (key == "horizontal")
                pane.scroll.horizontal = 1;
            else if (key == "reserve")
                pane.scroll.reserveAnim = 1;
            else if (key == "thumb")
                ok = static_cast<bool>(in >> pane.scroll.thumbTexture);
            else if (key == "trackimage") {
                ok = static_cast<bool>(in >> pane.scroll.trackTexture);
                pane.slider.trackTexture = pane.scroll.trackTexture;
            } else if (key == "arrows") {
                ok = static_cast<bool>(in >> pane.scroll.buttonSerials[0] >> pane.scroll.buttonSerials[1]);
                pane.slider.buttonSerials[0] = pane.scroll.buttonSerials[0];
                pane.slider.buttonSerials[1] = pane.scroll.buttonSerials[1];
            } else if (key == "clip")
                pane.clip = 1;
            else if (key == "separate")
                pane.separateComposite = 1;
            else if (key == "knob")
                ok = static_cast<bool>(in >> pane.slider.knobSize[0] >> pane.slider.knobSize[1]);
            else if (key == "range")
                ok = static_cast<bool>(in >> pane.slider.minValue >> pane.slider.maxValue >> pane.slider.value);
            else if (key == "page")
                ok = static_cast<bool>(in >> pane.slider.pageStep);
            else if (key == "frame")
                ok = static_cast<bool>(in >> pane.gauge.frameTexture);
            else if (key == "overlay")
                ok = static_cast<bool>(in >> pane.gauge.overlayTexture);
            else if (key == "fill")
                ok = static_cast<bool>(in >> pane.gauge.fillTexture);
            else if (key == "fillspeed")
                ok = static_cast<bool>(in >> pane.gauge.scrollSpeed[0] >> pane.gauge.scrollSpeed[1]);
            else if (key == "barneedstexture")
                pane.gauge.barNeedsTexture = 1;
            else if (key == "trackstart") {
                if (pane.animations.empty() || pane.animations.back().tracks.empty())
                    return fail("\"trackstart\" follows a track");
                LayoutTrack& t = pane.animations.back().tracks.back();
                ok = static_cast<bool>(in >> t.startFrame >> t.spread >> t.spreadFlags >> t.seed);
            } else if (key == "slices") {
                ok = static_cast<bool>(in >> pane.sliceCuts[0] >> pane.sliceCuts[1] >> pane.sliceCuts[2] >>
                                       pane.sliceCuts[3]);
            } else if (key == "layer") {
                u32 l = 0;
                ok = static_cast<bool>(in >> l) && l < 4;
                if (!ok) return fail("\"layer\" wants a layer 0-3");
                LayoutWindowLayer& w = pane.windowLayers[l];
                ok = static_cast<bool>(in >> w.textureList >> w.textureIndex >> w.mode);
            } else if (key == "tile")
                ok = static_cast<bool>(in >> pane.baseTile[0] >> pane.baseTile[1]);
            else if (key == "tag") {
                u32 t = 0;
                ok = static_cast<bool>(in >> t) && pane.tags.size() < 4;
                pane.tags.push_back(t);
            } else if (key == "help") {
                i32 row = 0;
                ok = static_cast<bool>(in >> row) && row > 0 && row < 32768;
                if (!ok) return fail("\"help\" wants a row 1-32767");
                pane.helpTag = static_cast<i16>(row);
                // An offset may follow.
                const std::streampos at = in.tellg();
                f32 dx = 0.0f, dy = 0.0f;
                if (in >> dx >> dy) {
                    pane.helpOffset[0] = dx;
                    pane.helpOffset[1] = dy;
                } else {
                    in.clear();
                    in.seekg(at);
                }
            } else if (key == "helpoff")
                pane.helpOff = 1;
            else if (key == "user") {
                u32 id = 0;
                ok = static_cast<bool>(in >> id) && id < 65536;
                pane.userId = static_cast<u16>(id);
            } else if (key == "hidden")
                pane.hidden = 1;
            else if (key == "excluded")
                pane.excluded = 1;
            else if (key == "state") {
                LayoutStateOffset s;
                u32 state = 0, enabled = 1;
                ok = static_cast<bool>(in >> state >> enabled >> s.offset[0] >> s.offset[1]);
                s.state = static_cast<u8>(state);
                s.enabled = static_cast<u8>(enabled);
                pane.states.push_back(s);
            } else if (key == "anim") {
                LayoutAnimation a;
                u32 autoPlay = 0;
                ok = static_cast<bool>(in >> a.name >> a.length >> a.key >> autoPlay);
                a.autoPlay = static_cast<u8>(autoPlay);
                const std::streampos at = in.tellg();
                std::string mode;
                if (in >> mode && (mode == "loop" || mode == "pingpong"))
                    a.playMode = mode == "loop" ? 1 : 3;
                else {
                    in.clear();
                    in.seekg(at);
                }
                pane.animations.push_back(a);
            } else if (key == "track") {
                if (pane.animations.empty()) return fail("a track follows an anim");
                LayoutTrack t;
                ok = static_cast<bool>(in >> t.target);
                // Keys "T,V[,EASE]" up to the next field.
                for (std::streampos at = in.tellg(); ok; at = in.tellg()) {
                    std::string word;
                    if (!(in >> word)) {
                        in.clear();
                        break;
                    }
                    f32 time = 0.0f, value = 0.0f;
                    u32 ease = 0;
                    char comma = 0, comma2 = 0;
                    std::istringstream k(word);
                    if (!(k >> time >> comma >> value) || comma != ',') {
                        in.seekg(at);
                        break;
                    }
                    if (k >> comma2 && (comma2 != ',' || !(k >> ease))) return fail("bad key \"" + word + "\"");
                    t.addKey(time, value, ease);
                }
                if (t.keys.empty()) return fail("a track wants keys T,V");
                pane.animations.back().tracks.push_back(t);
            } else
                return fail("unknown field \"" + key + "\"");
            if (!ok) return fail("bad values after \"" + key + "\"");
        }
        if (!haveRoot) {
            if (depth != 0) return fail("the first pane must not be indented");
            out.root = std::move(pane);
            haveRoot = true;
            stack.assign(1, &out.root);
            continue;
        }
        if (depth == 0 || depth > stack.size()) return fail("indent does not follow a parent pane");
        stack.resize(depth);
        LayoutPane* parent = stack.back();
        parent->children.push_back(std::move(pane));
        stack.push_back(&parent->children.back());
    }
    if (!haveRoot) return fail("no pane");
    return true;
}

} // namespace kivo::tools
