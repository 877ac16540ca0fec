#include "writers/BitmapFontWriter.h"

#include <algorithm>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace kivo::tools {

Bytes BitmapFontWriter::build() const {
    const u32 n = static_cast<u32>(glyphs_.size());
    const u64 tableSize = u64(n) * 8;
    const u64 imageAt = 0x24 + u64(n) * 12 + 3 * tableSize;
    u64 imageBytes = 0;
    for (const BitmapFontWriterGlyph& g : glyphs_)
        imageBytes += g.image.size();
    Bytes out(imageAt + imageBytes, 0);
    putU32(out, 0x00, storedCountSet_ ? storedCount_ : n);
    putU16(out, 0x04, cellWidth_);
    putU16(out, 0x06, cellHeight_);
    putU32(out, 0x08, static_cast<u32>(tableSize));
    putU32(out, 0x10, static_cast<u32>(imageAt));
    putU32(out, 0x14, defaultCode_);
    putU16(out, 0x1C, ascent_);
    u64 offset = 0;
    for (u32 i = 0; i < n; ++i) {
        const BitmapFontWriterGlyph& g = glyphs_[i];
        const u64 m = 0x24 + u64(i) * 12;
        putU32(out, m, static_cast<u32>(offset));
        out[m + 4] = static_cast<u8>(g.bearing);
        out[m + 5] = g.advance;
        out[m + 6] = g.width;
        out[m + 7] = g.height;
        out[m + 8] = static_cast<u8>(g.xOffset);
        out[m + 9] = static_cast<u8>(g.yOffset);
        out[m + 10] = 1;
        for (u32 e = 0; e < 3; ++e) {
            const u64 c = 0x24 + u64(n) * 12 + e * tableSize + u64(i) * 8;
            putU32(out, c, g.codes[e]);
            putU16(out, c + 4, static_cast<u16>(i));
        }
        if (!g.image.empty()) std::memcpy(out.data() + imageAt + offset, g.image.data(), g.image.size());
        offset += g.image.size();
    }
    for (const Override& o : overrides_)
        if (o.entry < n)
            for (u32 e = 0; e < 3; ++e)
                putU16(out, 0x24 + u64(n) * 12 + e * tableSize + u64(o.entry) * 8 + 4, o.glyph);
    return out;
}

u32 PackUtf8(u32 code) {
    if (code < 0x80) return code;
    if (code < 0x800) return ((0xC0 | (code >> 6)) << 8) | (0x80 | (code & 0x3F));
    if (code < 0x10000)
        return ((0xE0 | (code >> 12)) << 16) | ((0x80 | ((code >> 6) & 0x3F)) << 8) | (0x80 | (code & 0x3F));
    return ((0xF0 | (code >> 18)) << 24) | ((0x80 | ((code >> 12) & 0x3F)) << 16) |
           ((0x80 | ((code >> 6) & 0x3F)) << 8) | (0x80 | (code & 0x3F));
}

bool RasteriseBitmapFont(const Bytes& font, u32 pixelSize, const std::vector<u32>& codes, BitmapFontWriter& out,
                         std::string& error) {
    if (pixelSize == 0 || pixelSize > 200) {
        error = "pixel size must be 1 to 200";
        return false;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType could not start";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0) {
        if (face != nullptr) FT_Done_Face(face);
        FT_Done_FreeType(library);
        error = "not a font FreeType can open at that size";
        return false;
    }
    const i32 ascender = static_cast<i32>((face->size->metrics.ascender + 63) / 64);
    const i32 descender = static_cast<i32>(-face->size->metrics.descender / 64);
    std::vector<BitmapFontWriterGlyph> glyphs;
    i32 ascent = std::max(ascender, 1);
    std::vector<i32> tops;
    for (u32 code : codes) {
        if (code > 0xFFFF || FT_Get_Char_Index(face, code) == 0) continue;
        if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& b = slot->bitmap;
        if (b.width > 255 || b.rows > 255 || slot->bitmap_left < -128 || slot->bitmap_left > 127) continue;
        BitmapFontWriterGlyph g;
        g.codes[0] = code < 0x80 ? code : 0;
        g.codes[1] = code;
        g.codes[2] = PackUtf8(code);
        g.bearing = static_cast<i8>(std::clamp<FT_Long>(slot->metrics.horiBearingX / 64, -128, 127));
        g.advance = static_cast<u8>(std::clamp<FT_Long>((slot->advance.x + 63) / 64, 0, 255));
        g.width = static_cast<u8>(b.width);
        g.height = static_cast<u8>(b.rows);
        g.xOffset = static_cast<i8>(slot->bitmap_left);
        g.image.resize(u64(b.width) * b.rows);
        for (u32 y = 0; y < b.rows; ++y)
            std::memcpy(g.image.data() + u64(y) * b.width, b.buffer + i64(y) * b.pitch, b.width);
        ascent = std::max(ascent, static_cast<i32>(slot->bitmap_top));
        tops.push_back(slot->bitmap_top);
        glyphs.push_back(std::move(g));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (glyphs.empty()) {
        error = "the font has none of the codes";
        return false;
    }
    i32 cellWidth = 1, cellHeight = ascent + descender;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        BitmapFontWriterGlyph& g = glyphs[i];
        g.yOffset = static_cast<i8>(std::clamp(ascent - tops[i], -128, 127));
        cellWidth = std::max({cellWidth, i32(g.width), i32(g.advance)});
        cellHeight = std::max(cellHeight, i32(g.yOffset) + i32(g.height));
    }
    if (cellHeight > 127) {
        error = "glyphs too tall for the cell's offsets";
        return false;
    }
    out = BitmapFontWriter{};
    out.setCell(static_cast<u16>(cellWidth), static_cast<u16>(cellHeight));
    out.setAscent(static_cast<u16>(ascent));
    for (BitmapFontWriterGlyph& g : glyphs)
        out.addGlyph(std::move(g));
    return true;
}

} // namespace kivo::tools
