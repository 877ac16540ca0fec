#include "ks/gfx/PixelAccessor.h"

namespace ks::gfx {

u32 PixelAccessor::getBytesPerPixel(u32 format) {
    switch (format) {
    case PixelFormatRGBA8:
        return 4;
    case PixelFormatRGB8:
        return 3;
    default:
        return 0;
    }
}

bool PixelAccessor::convert(const PixelImage& src, const PixelImage& dst) {
    const u32 srcBpp = getBytesPerPixel(src.format);
    const u32 dstBpp = getBytesPerPixel(dst.format);
    if (srcBpp == 0 || dstBpp == 0 || src.data == nullptr || dst.data == nullptr) return false;
    if (src.width != dst.width || src.height != dst.height) return false;
    if (src.rowStride < u32{src.width} * srcBpp || dst.rowStride < u32{dst.width} * dstBpp) return false;

    const u8* in = static_cast<const u8*>(src.data);
    u8* out = static_cast<u8*>(dst.data);
    for (u32 y = 0; y < src.height; ++y) {
        const u8* s = in + u64{y} * src.rowStride;
        u8* d = out + u64{y} * dst.rowStride;
        for (u32 x = 0; x < src.width; ++x, s += srcBpp, d += dstBpp) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (dstBpp == 4) d[3] = srcBpp == 4 ? s[3] : 0xFF;
        }
    }
    return true;
}

} // namespace ks::gfx
