#pragma once
// CPU-side pixel images: a description of width, height, format, row stride and data, and the
// conversion between formats. Sizes come from the texture format table (TextureFormat.h).
#include "common/Types.h"

namespace ks::gfx {

enum PixelFormat : u32 {
    PixelFormatRGBA8 = 0,
    PixelFormatRGB8 = 1,
};

struct PixelImage {
    u16 width = 0;
    u16 height = 0;
    u32 format = PixelFormatRGBA8;
    u32 rowStride = 0;
    void* data = nullptr;
};

class PixelAccessor {
public:
    // Bytes per pixel of a format, 0 for an unknown one.
    static u32 getBytesPerPixel(u32 format);

    // Copies `src` into `dst` pixel by pixel, changing the format: RGB gains an opaque alpha,
    // RGBA drops its alpha. Both images must have the same size, known formats, data, and row
    // strides that hold a row; false (nothing written) otherwise.
    static bool convert(const PixelImage& src, const PixelImage& dst);
};


} // namespace ks::gfx
