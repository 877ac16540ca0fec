#include "ks/util/Bitmap.h"

#include <cstdio>
#include <cstring>

#include "ks/memory/Allocation.h"
#include "ks/util/LittleEndian.h"

namespace ks::util {
namespace {

bool fits(int written, u32 size) {
    return written >= 0 && static_cast<u32>(written) < size;
}

} // namespace

ImageSource::~ImageSource() = default;

void ImageSource::operator delete(void* p) {
    ks::memory::free(p);
}

Bitmap::Bitmap() = default;

Bitmap::~Bitmap() {
    ks::memory::free(headerStorage);
    ks::memory::free(pixelStorage);
}

u32 Bitmap::pixelBytes(u32 width, u32 height, int format) {
    const u64 bytes = static_cast<u64>(width) * height * (format == 1 ? 4u : 3u);
    // The file size field holds pixel bytes + 128.
    if (bytes > 0xFFFFFFFFull - HeaderSize) return 0;
    return static_cast<u32>(bytes);
}

bool Bitmap::create(ks::memory::MemoryPool* pool, u32 w, u32 h, int format) {
    const u32 bytes = pixelBytes(w, h, format);
    if (bytes == 0 && w != 0 && h != 0) return false;

    if (pixelCapacity < bytes || pixelStorage == nullptr) {
        ks::memory::free(pixelStorage);
        pixelStorage = ks::memory::allocateInPool(pool, bytes, PixelAlignment);
        pixels = static_cast<u8*>(pixelStorage);
        pixelCapacity = pixelStorage != nullptr ? bytes : 0;
    }
    if (headerCapacity < HeaderSize || headerStorage == nullptr) {
        ks::memory::free(headerStorage);
        headerStorage = ks::memory::allocateInPool(pool, HeaderSize, HeaderAlignment);
        header = static_cast<u8*>(headerStorage);
        headerCapacity = headerStorage != nullptr ? HeaderSize : 0;
    }
    if (header == nullptr || pixels == nullptr) return false;

    std::memset(header, 0, HeaderSize);
    header[0] = 'B';
    header[1] = 'M';
    storeLE32(header + 2, bytes + HeaderSize);
    storeLE32(header + 10, PixelDataOffset);
    storeLE32(header + 14, InfoHeaderSize);
    storeLE32(header + 18, w);
    // Negative height: rows are stored top to bottom.
    storeLE32(header + 22, static_cast<u32>(-static_cast<i64>(h)));
    storeLE16(header + 26, 1);
    storeLE16(header + 28, format == 1 ? 32 : 24);
    storeLE32(header + 30, 0);
    storeLE32(header + 34, bytes);
    storeLE32(header + 38, PixelsPerMetre);
    storeLE32(header + 42, PixelsPerMetre);
    width = w;
    height = h;
    return true;
}

void Bitmap::swapRedBlue() {
    if (pixels == nullptr) return;
    const u64 n = u64{width} * height;
    if (n * 4 > pixelCapacity) return;
    for (u64 i = 0; i < n; ++i) {
        u8* p = pixels + i * 4;
        const u8 r = p[0];
        p[0] = p[2];
        p[2] = r;
    }
}

bool formatCaptureFileName(char* out, u32 size, const char* directory, const char* name, u32 number) {
    return fits(std::snprintf(out, size, "%s/%s_%04u.bmp", directory, name, number), size);
}

bool formatCaptureFileName(char* out, u32 size, const char* directory, const char* name, const CaptureDate& date,
                           u32 number) {
    return fits(std::snprintf(out, size, "%s/%s_%04d%02d%02d%02d%02d%04u.bmp", directory, name, date.year, date.month,
                              date.day, date.hour, date.minute, number),
                size);
}

bool formatCaptureFileName(char* out, u32 size, const char* directory, const char* name, const char* tag) {
    return fits(std::snprintf(out, size, "%s/%s_%s.bmp", directory, name, tag), size);
}

bool formatCaptureFileName(char* out, u32 size, const char* directory, const char* name) {
    return fits(std::snprintf(out, size, "%s/%s.bmp", directory, name), size);
}

} // namespace ks::util
