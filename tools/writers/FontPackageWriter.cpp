#include "writers/FontPackageWriter.h"

#include <cstring>

#include "writers/BitmapFontWriter.h"
#include "writers/BtxWriter.h"

namespace kivo::tools {
namespace {

constexpr u32 KindFontTable = 1000;
constexpr u32 KindConditionChars = 150;
constexpr u32 KindJoinChars = 20;
constexpr u8 FormatOneChannel = 17; // one 8-bit channel

void Pad4(Bytes& out) {
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// A sized string: the text and its NUL.
void SizedString(Bytes& out, const std::string& text) {
    appendU32(out, static_cast<u32>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void Words(Bytes& out, const std::vector<i32>& words) {
    appendU32(out, static_cast<u32>(words.size()));
    for (i32 w : words)
        appendU32(out, static_cast<u32>(w));
}

Bytes CString(const std::string& text) {
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

} // namespace

Bytes FontPackageWriter::buildFontTable() const {
    Bytes out;
    appendU32(out, static_cast<u32>(sets_.size()));
    for (const FontPackageSet& set : sets_) {
        SizedString(out, set.name);
        appendU32(out, static_cast<u32>(set.members.size()));
        for (const std::string& member : set.members)
            SizedString(out, member);
    }
    appendU32(out, static_cast<u32>(outlines_.size()));
    for (const FontPackageOutline& f : outlines_) {
        SizedString(out, f.name);
        Pad4(out);
        Words(out, f.excluded);
        Words(out, f.second);
        appendU32(out, static_cast<u32>(f.style));
        appendU32(out, f.releaseMark);
        appendU32(out, f.debug);
        appendU32(out, static_cast<u32>(f.data.size()));
        out.insert(out.end(), f.data.begin(), f.data.end());
    }
    appendU32(out, static_cast<u32>(bitmaps_.size()));
    for (const FontPackageBitmap& f : bitmaps_) {
        SizedString(out, f.name);
        Pad4(out);
        Words(out, f.excluded);
        Words(out, f.second);
        appendU32(out, f.releaseMark);
        appendU32(out, static_cast<u32>(f.texture.size()));
        out.insert(out.end(), f.texture.begin(), f.texture.end());
        Pad4(out);
        appendU32(out, static_cast<u32>(f.skipped.size()));
        for (const std::string& text : f.skipped) {
            SizedString(out, text);
            Pad4(out);
        }
        if (f.link.empty())
            appendU32(out, 0);
        else
            SizedString(out, f.link);
        Pad4(out);
        if (f.tag.empty())
            appendU32(out, 0);
        else
            SizedString(out, f.tag);
        Pad4(out);
        for (i32 v : {f.size, f.unused, f.lineHeight, f.baseline, f.textureFlagA, f.textureFlagB, f.style, f.kind})
            appendU32(out, static_cast<u32>(v));
        appendU32(out, static_cast<u32>(f.glyphs.size()));
        for (const FontPackageGlyph& g : f.glyphs)
            for (i32 v : {g.code, g.texX, g.texY, g.width, g.height, g.offsetX, g.offsetY, g.advance})
                appendU32(out, static_cast<u32>(v));
        appendU32(out, static_cast<u32>(f.kerning.size()));
        for (const auto& k : f.kerning)
            for (u32 v : k)
                appendU32(out, v);
    }
    return out;
}

Bytes BuildFontPackageContainer(const std::vector<std::pair<u32, Bytes>>& sections) {
    Bytes out;
    appendU32(out, static_cast<u32>(sections.size()));
    for (const auto& s : sections)
        appendU32(out, s.first);
    for (const auto& s : sections)
        appendU32(out, static_cast<u32>(s.second.size()));
    for (const auto& s : sections) {
        out.insert(out.end(), s.second.begin(), s.second.end());
        while ((out.size() - (4 + 8 * sections.size())) % 16 != 0)
            out.push_back(0);
    }
    return out;
}

Bytes FontPackageWriter::build() const {
    std::vector<std::pair<u32, Bytes>> sections;
    sections.push_back({KindFontTable, buildFontTable()});
    if (hasCondition_) sections.push_back({KindConditionChars, CString(condition_)});
    if (hasJoin_) sections.push_back({KindJoinChars, CString(join_)});
    for (const Raw& r : raw_)
        sections.push_back({r.kind, r.bytes});
    return BuildFontPackageContainer(sections);
}

Bytes BuildFontCollection(const std::vector<Bytes>& fonts) {
    const auto be32 = [](Bytes& out, u64 at, u32 v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<u8>(v >> (24 - 8 * i));
    };
    Bytes out(12 + 4 * fonts.size(), 0);
    out[0] = 't', out[1] = 't', out[2] = 'c', out[3] = 'f';
    be32(out, 4, 0x00010000);
    be32(out, 8, static_cast<u32>(fonts.size()));
    for (size_t f = 0; f < fonts.size(); ++f) {
        while (out.size() % 4 != 0)
            out.push_back(0);
        const u64 base = out.size();
        be32(out, 12 + 4 * f, static_cast<u32>(base));
        const Bytes& font = fonts[f];
        out.insert(out.end(), font.begin(), font.end());
        const u32 tables = font.size() >= 6 ? u32(font[4]) << 8 | font[5] : 0;
        for (u32 t = 0; t < tables && 12 + 16 * u64(t) + 16 <= font.size(); ++t) {
            const u64 at = base + 12 + 16 * u64(t) + 8;
            const u32 offset = u32(out[at]) << 24 | u32(out[at + 1]) << 16 | u32(out[at + 2]) << 8 | out[at + 3];
            be32(out, at, offset + static_cast<u32>(base));
        }
    }
    return out;
}

FontPackageBitmap MakeBitmapFontEntry(const BitmapFontWriter& font, const std::string& name, u32 columns) {
    FontPackageBitmap entry;
    entry.name = name;
    const std::vector<BitmapFontWriterGlyph>& glyphs = font.glyphs();
    const u32 cw = font.cellWidth(), ch = font.cellHeight();
    const u32 count = static_cast<u32>(glyphs.size());
    const u32 rows = count == 0 ? 1 : (count + columns - 1) / columns;
    // The texture's sides are powers of two.
    u32 width = 1, height = 1;
    while (width < columns * cw)
        width *= 2;
    while (height < rows * ch)
        height *= 2;
    Bytes plane(u64(width) * height, 0);
    for (u32 i = 0; i < count; ++i) {
        const BitmapFontWriterGlyph& g = glyphs[i];
        const u32 x = (i % columns) * cw, y = (i / columns) * ch;
        for (u32 row = 0; row < g.height; ++row)
            std::memcpy(plane.data() + u64(y + row) * width + x, g.image.data() + u64(row) * g.width, g.width);
        FontPackageGlyph out;
        out.code = static_cast<i32>(g.codes[1]);
        out.texX = static_cast<i32>(x);
        out.texY = static_cast<i32>(y);
        out.width = g.width;
        out.height = g.height;
        out.offsetX = g.xOffset;
        out.offsetY = g.yOffset;
        out.advance = g.advance;
        entry.glyphs.push_back(out);
    }
    BtxSpec spec;
    spec.name = name;
    spec.format = FormatOneChannel;
    spec.width = static_cast<u16>(width);
    spec.height = static_cast<u16>(height);
    spec.levels.push_back(std::move(plane));
    entry.texture = btxImage(spec);
    entry.size = static_cast<i32>(ch);
    entry.lineHeight = static_cast<i32>(ch);
    entry.baseline = font.ascent();
    return entry;
}

} // namespace kivo::tools
