#include "writers/TextPresetWriter.h"

#include <algorithm>
#include <cstring>

#include "writers/ArcWriter.h"
#include "writers/LayoutWriter.h"

namespace kivo::tools {

namespace {

constexpr u64 StyleAt = 16;
constexpr u64 StyleSize = 624;
constexpr u64 TagCountAt = StyleAt + StyleSize;
constexpr u64 TagsAt = TagCountAt + 16;
constexpr u64 TagSize = 240;

// Cut to the field, always terminated.
void putName(Bytes& out, u64 at, const std::string& s, u32 capacity) {
    const std::size_t n = std::min<std::size_t>(s.size(), capacity - 1);
    std::memcpy(out.data() + at, s.data(), n);
}

} // namespace

Bytes textPresetData(const TextPresetDesc& p) {
    Bytes out(TagsAt + TagSize * p.tags.size(), 0);
    out[0] = 1;
    out[1] = 1;
    out[2] = 1;
    // The default style is a whole record; the preset keeps its first 624 bytes.
    Bytes style(1008, 0);
    writeDefaultTextStyle(style, 0);
    for (u32 i = 0; i < 4; ++i)
        putF32(style, 4 * i, p.textColor[i]);
    putF32(style, 16, p.letterSpacing);
    putF32(style, 24, p.glyphSize[0]);
    putF32(style, 28, p.glyphSize[1]);
    putName(style, 422, p.fontName, 128);
    for (u32 c = 0; c < 8; ++c)
        for (u32 i = 0; i < 4; ++i)
            putF32(style, 144 + 16 * c + 4 * i, p.gradationColors[c][i]);
    style[284] = p.gradationOn;
    style[286] = p.gradationBlend;
    style[287] = p.gradationType;
    putF32(style, 288, p.embossElevation);
    putF32(style, 296, p.embossAzimuth);
    style[332] = p.embossOn;
    style[336] = p.embossDepth;
    style[337] = p.embossGloss;
    std::memcpy(out.data() + StyleAt, style.data(), StyleSize);
    putU32(out, TagCountAt, static_cast<u32>(p.tags.size()));
    for (std::size_t i = 0; i < p.tags.size(); ++i) {
        const TextPresetTagDesc& t = p.tags[i];
        const u64 e = TagsAt + TagSize * i;
        putName(out, e, t.fontName, 128);
        putF32(out, e + 128, t.glyphSize[0]);
        putF32(out, e + 132, t.glyphSize[1]);
        putF32(out, e + 184, t.letterSpacing);
        putF32(out, e + 188, t.italicAngle);
        putU32(out, e + 196, static_cast<u32>(t.state));
        std::memcpy(out.data() + e + 200, t.bytes, sizeof t.bytes);
    }
    return out;
}

Bytes textPresetArchive(const std::vector<TextPresetDesc>& presets) {
    ArcWriter arc;
    for (const TextPresetDesc& p : presets) {
        ArcWriter inner;
        inner.add("lpj", 0, p.name + ".lpj", textPresetData(p));
        arc.addArchive("bin", static_cast<u32>(&p - presets.data()), p.name + ".bin", inner);
    }
    return arc.build();
}

} // namespace kivo::tools
