#include "writers/WordPictureWriter.h"

#include <algorithm>
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace kivo::tools {

namespace {

bool DecodeUtf8(const std::string& text, std::vector<u32>& codes) {
    for (std::size_t i = 0; i < text.size();) {
        const u8 lead = static_cast<u8>(text[i]);
        u32 code = 0;
        std::size_t more = 0;
        if (lead < 0x80) code = lead;
        else if ((lead & 0xE0) == 0xC0) code = lead & 0x1F, more = 1;
        else if ((lead & 0xF0) == 0xE0) code = lead & 0x0F, more = 2;
        else if ((lead & 0xF8) == 0xF0) code = lead & 0x07, more = 3;
        else return false;
        if (i + more >= text.size()) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const u8 c = static_cast<u8>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            code = (code << 6) | (c & 0x3F);
        }
        if (code == 0 || code == '\n' || code == '\r') return false;
        codes.push_back(code);
        i += more + 1;
    }
    return !codes.empty();
}

struct Library {
    FT_Library library = nullptr;
    std::vector<FT_Face> faces;
    ~Library() {
        for (FT_Face f : faces)
            FT_Done_Face(f);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

struct Placed {
    FT_Face face;
    FT_UInt glyph;
    long pen; // 26.6, from the line's start
};

} // namespace

bool renderWordPicture(const WordPictureDesc& desc, Bytes& rgba, std::string& error) {
    if (desc.width == 0 || desc.height == 0 || desc.width > 4096 || desc.height > 4096) {
        error = "the picture's size must be 1 to 4096 pixels each way";
        return false;
    }
    if (desc.pixelSize == 0 || desc.pixelSize > 512) {
        error = "the glyph size must be 1 to 512 pixels";
        return false;
    }
    if (desc.fonts.empty()) {
        error = "no font is given";
        return false;
    }
    std::vector<u32> codes;
    if (!DecodeUtf8(desc.text, codes)) {
        error = "the words are not one line of UTF-8 text";
        return false;
    }
    Library ft;
    if (FT_Init_FreeType(&ft.library) != 0) {
        error = "FreeType could not start";
        return false;
    }
    for (std::size_t i = 0; i < desc.fonts.size(); ++i) {
        FT_Face face = nullptr;
        const Bytes& font = desc.fonts[i];
        if (FT_New_Memory_Face(ft.library, font.data(), static_cast<FT_Long>(font.size()), 0, &face) != 0 ||
            FT_Set_Pixel_Sizes(face, 0, desc.pixelSize) != 0) {
            if (face != nullptr) FT_Done_Face(face);
            error = "font " + std::to_string(i + 1) + " cannot be read";
            return false;
        }
        ft.faces.push_back(face);
    }
    // The line's letters, each from the first face that has it, and their pen positions.
    std::vector<Placed> placed;
    long pen = 0;
    for (u32 code : codes) {
        FT_Face face = nullptr;
        FT_UInt glyph = 0;
        for (FT_Face f : ft.faces)
            if ((glyph = FT_Get_Char_Index(f, code)) != 0) {
                face = f;
                break;
            }
        if (face == nullptr) {
            error = "no font has a letter for U+" + [&] {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%04X", code);
                return std::string(hex);
            }();
            return false;
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING) != 0) {
            error = "a glyph cannot be loaded";
            return false;
        }
        placed.push_back({face, glyph, pen});
        pen += face->glyph->advance.x;
    }
    const long lineWidth = (pen + 63) / 64;
    if (lineWidth > static_cast<long>(desc.width)) {
        error = "the words are " + std::to_string(lineWidth) + " pixels wide, wider than the picture (" +
                std::to_string(desc.width) + ")";
        return false;
    }
    // The first face's ascent and descent centre the line vertically.
    const FT_Size_Metrics& m = ft.faces[0]->size->metrics;
    const long ascent = m.ascender / 64, descent = -m.descender / 64;
    const long baseline = (static_cast<long>(desc.height) - (ascent + descent)) / 2 + ascent;
    const long left = desc.align == 0 ? 0
                    : desc.align == 2 ? static_cast<long>(desc.width) - lineWidth
                                      : (static_cast<long>(desc.width) - lineWidth) / 2;
    rgba.assign(static_cast<std::size_t>(desc.width) * desc.height * 4, 0);
    for (std::size_t p = 0; p < rgba.size(); p += 4)
        for (int k = 0; k < 3; ++k)
            rgba[p + k] = desc.colour[k];
    for (const Placed& g : placed) {
        if (FT_Load_Glyph(g.face, g.glyph, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) {
            error = "a glyph cannot be rendered";
            return false;
        }
        const FT_GlyphSlot slot = g.face->glyph;
        const FT_Bitmap& b = slot->bitmap;
        const long x0 = left + g.pen / 64 + slot->bitmap_left;
        const long y0 = baseline - slot->bitmap_top;
        for (unsigned row = 0; row < b.rows; ++row)
            for (unsigned col = 0; col < b.width; ++col) {
                const long x = x0 + static_cast<long>(col), y = y0 + static_cast<long>(row);
                if (x < 0 || y < 0 || x >= static_cast<long>(desc.width) || y >= static_cast<long>(desc.height))
                    continue;
                const u32 coverage = b.buffer[static_cast<long>(row) * b.pitch + col];
                u8& alpha = rgba[(static_cast<std::size_t>(y) * desc.width + static_cast<std::size_t>(x)) * 4 + 3];
                alpha = static_cast<u8>(std::max<u32>(alpha, coverage * desc.colour[3] / 255));
            }
    }
    return true;
}

} // namespace kivo::tools
