#pragma once
// One font face read by FreeType from bytes in memory: metrics at a pixel size and glyph
// coverage bitmaps. The face keeps its bytes; FreeType stays out of this header.
#include <memory>
#include <vector>

#include "common/Types.h"

namespace ks::font {

class FreeTypeFace {
public:
    // Null when FreeType cannot open the bytes or the face index.
    static std::unique_ptr<FreeTypeFace> open(std::vector<u8> bytes, i32 faceIndex = 0);
    // How many faces the font file holds; 0 when FreeType cannot read it.
    static u32 countFaces(const u8* data, u64 size);
    ~FreeTypeFace();
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    // The size that the metrics below answer for, in 1/64 pixels (at least 1 pixel).
    void setPixelSize26d6(u32 size);
    u32 getPixelSize26d6() const { return m_size; }

    bool hasGlyph(u32 codePoint) const;
    // Horizontal advance in 1/64 pixels (0 for a code the face lacks).
    i32 getAdvance26d6(u32 codePoint) const;
    i32 getKerning26d6(u32 first, u32 second) const;
    i32 getAscender26d6() const;
    i32 getLineHeight26d6() const;

    struct Bitmap {
        i32 left = 0, top = 0; // from the pen position, top upward
        u32 width = 0, height = 0;
        std::vector<u8> coverage; // width * height, 0-255
    };
    bool renderGlyph(u32 codePoint, Bitmap& out) const;

private:
    FreeTypeFace() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    u32 m_size = 64 * 16;
};

} // namespace ks::font
