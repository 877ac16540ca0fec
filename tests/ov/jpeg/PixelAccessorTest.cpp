// The pixel conversion and texture sizes the codec builds on.
#include "ks/gfx/PixelAccessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ks::gfx::PixelAccessor;
using ks::gfx::PixelImage;

PixelImage image(u16 w, u16 h, u32 format, u32 stride, std::vector<u8>& data) {
    PixelImage p;
    p.width = w;
    p.height = h;
    p.format = format;
    p.rowStride = stride;
    p.data = data.data();
    return p;
}

TEST(PixelAccessor, ConvertsBetweenRgbaAndRgbRespectingStrides) {
    // 2 x 2 RGBA with 4 bytes of row padding, into packed RGB and back into padded RGBA.
    std::vector<u8> rgba = {1, 2,  3,  4,  5,  6,  7,  8,  0xEE, 0xEE, 0xEE, 0xEE,
                            9, 10, 11, 12, 13, 14, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE};
    std::vector<u8> rgb(12, 0);
    ASSERT_TRUE(PixelAccessor::convert(image(2, 2, ks::gfx::PixelFormatRGBA8, 12, rgba),
                                       image(2, 2, ks::gfx::PixelFormatRGB8, 6, rgb)));
    EXPECT_EQ(rgb, (std::vector<u8>{1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15}));

    std::vector<u8> back(24, 0xCC);
    ASSERT_TRUE(PixelAccessor::convert(image(2, 2, ks::gfx::PixelFormatRGB8, 6, rgb),
                                       image(2, 2, ks::gfx::PixelFormatRGBA8, 12, back)));
    EXPECT_EQ(back, (std::vector<u8>{1, 2,  3,  255, 5,  6,  7,  255, 0xCC, 0xCC, 0xCC, 0xCC,
                                     9, 10, 11, 255, 13, 14, 15, 255, 0xCC, 0xCC, 0xCC, 0xCC}));

    // Mismatched sizes, short strides and unknown formats write nothing.
    std::vector<u8> out(24, 0xAB);
    EXPECT_FALSE(PixelAccessor::convert(image(2, 2, ks::gfx::PixelFormatRGB8, 6, rgb),
                                        image(2, 1, ks::gfx::PixelFormatRGBA8, 8, out)));
    EXPECT_FALSE(PixelAccessor::convert(image(2, 2, ks::gfx::PixelFormatRGB8, 5, rgb),
                                        image(2, 2, ks::gfx::PixelFormatRGBA8, 8, out)));
    EXPECT_FALSE(PixelAccessor::convert(image(2, 2, 7, 6, rgb), image(2, 2, ks::gfx::PixelFormatRGBA8, 8, out)));
    for (u8 b : out)
        EXPECT_EQ(b, 0xAB);
}

} // namespace
