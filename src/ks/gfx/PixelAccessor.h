#pragma once
// CPU-side pixel images: a description of width, height, format, row stride and data, the
// conversion between formats, and the row pitch and data size of a texture format.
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

// Row pitch (width * bytes per pixel rounded up to `alignment`, a power of two or 0/1 for
// none) written to `pitch`, and the data size pitch * height returned. Only the linear layout
// (0) of kind 0 is known here; anything else, an unknown format or a size past 4 GiB gives 0.
u64 computeTextureDataSize(u32 format, u32 width, u32 height, u32* pitch, u32 alignment, u32 layout, u32 kind);

} // namespace ks::gfx
