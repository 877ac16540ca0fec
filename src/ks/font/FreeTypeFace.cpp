#include "ks/font/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace ks::font {

struct FreeTypeFace::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<u8> bytes;
    ~Impl() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

std::unique_ptr<FreeTypeFace> FreeTypeFace::open(std::vector<u8> bytes, i32 faceIndex) {
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    if (impl->bytes.empty() || FT_Init_FreeType(&impl->library) != 0) return nullptr;
    if (FT_New_Memory_Face(impl->library, impl->bytes.data(), static_cast<FT_Long>(impl->bytes.size()), faceIndex,
                           &impl->face) != 0) {
        impl->face = nullptr;
        return nullptr;
    }
    if ((impl->face->face_flags & FT_FACE_FLAG_SCALABLE) == 0) return nullptr;
    std::unique_ptr<FreeTypeFace> face(new FreeTypeFace());
    face->m_impl = std::move(impl);
    face->setPixelSize26d6(64 * 16);
    return face;
}

u32 FreeTypeFace::countFaces(const u8* data, u64 size) {
    if (data == nullptr || size == 0 || size > 0x7FFFFFFF) return 0;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return 0;
    FT_Face face = nullptr;
    u32 count = 0;
    // Face index -1 opens nothing but the count.
    if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), -1, &face) == 0) {
        count = face->num_faces > 0 ? static_cast<u32>(face->num_faces) : 0;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return count;
}

FreeTypeFace::~FreeTypeFace() = default;

void FreeTypeFace::setPixelSize26d6(u32 size) {
    if (size < 64) size = 64;
    m_size = size;
    FT_Set_Char_Size(m_impl->face, 0, static_cast<FT_F26Dot6>(size), 72, 72);
}

bool FreeTypeFace::hasGlyph(u32 codePoint) const {
    return FT_Get_Char_Index(m_impl->face, codePoint) != 0;
}

i32 FreeTypeFace::getAdvance26d6(u32 codePoint) const {
    const FT_UInt glyph = FT_Get_Char_Index(m_impl->face, codePoint);
    if (glyph == 0) return 0;
    if (FT_Load_Glyph(m_impl->face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return 0;
    return static_cast<i32>(m_impl->face->glyph->advance.x);
}

i32 FreeTypeFace::getKerning26d6(u32 first, u32 second) const {
    if (!FT_HAS_KERNING(m_impl->face)) return 0;
    FT_Vector delta{};
    const FT_UInt a = FT_Get_Char_Index(m_impl->face, first);
    const FT_UInt b = FT_Get_Char_Index(m_impl->face, second);
    if (a == 0 || b == 0 || FT_Get_Kerning(m_impl->face, a, b, FT_KERNING_DEFAULT, &delta) != 0) return 0;
    return static_cast<i32>(delta.x);
}

i32 FreeTypeFace::getAscender26d6() const {
    return static_cast<i32>(m_impl->face->size->metrics.ascender);
}
i32 FreeTypeFace::getLineHeight26d6() const {
    return static_cast<i32>(m_impl->face->size->metrics.height);
}

bool FreeTypeFace::renderGlyph(u32 codePoint, Bitmap& out) const {
    out = Bitmap{};
    const FT_UInt glyph = FT_Get_Char_Index(m_impl->face, codePoint);
    if (glyph == 0 || FT_Load_Glyph(m_impl->face, glyph, FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot slot = m_impl->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = bitmap.width;
    out.height = bitmap.rows;
    out.coverage.resize(static_cast<size_t>(out.width) * out.height);
    for (u32 y = 0; y < out.height; ++y)
        for (u32 x = 0; x < out.width; ++x)
            out.coverage[static_cast<size_t>(y) * out.width + x] =
                bitmap.buffer[y * bitmap.pitch + static_cast<i32>(x)];
    return true;
}

} // namespace ks::font
