#pragma once
// An in-memory BMP file image: a 128-byte header block followed by a pixel block, filled by
// the screen-capture code and written to a file as the two blocks in order.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::util {

class ImageSource : public ks::fnd::IntrusiveRefCounter {
public:
    ~ImageSource() override;
    // Images live in memory pools; the last reference releases the object by address.
    static void operator delete(void* p);
};

class Bitmap : public ImageSource {
public:
    static constexpr u32 HeaderSize = 128;
    static constexpr u32 PixelDataOffset = 128;
    static constexpr u32 InfoHeaderSize = 40;
    static constexpr u32 PixelsPerMetre = 2834;
    static constexpr u32 PixelAlignment = 8192;
    static constexpr u32 HeaderAlignment = 128;

    Bitmap();
    ~Bitmap() override;

    // Sizes the blocks for `width` x `height` pixels (format 1: 32 bits per pixel, else 24)
    // and writes the header. Blocks are reused while they are large enough. False when a block
    // is missing or the image cannot be described in a BMP header (over 4 GiB).
    bool create(ks::memory::MemoryPool* pool, u32 width, u32 height, int format);

    // Exchanges bytes 0 and 2 of every 4-byte pixel (RGBA as read, BGRA as stored).
    void swapRedBlue();

    // Bytes of pixel data for an image; 0 when it does not fit a 32-bit BMP size field.
    static u32 pixelBytes(u32 width, u32 height, int format);

    u8* header = nullptr;
    u32 headerCapacity = 0;
    void* headerStorage = nullptr;
    u8* pixels = nullptr;
    u32 pixelCapacity = 0;
    void* pixelStorage = nullptr;
    u32 width = 0;
    u32 height = 0;
};

// Capture file names: "dir/name_0007.bmp", "dir/name_202601020304" + "0007.bmp",
// "dir/name_tag.bmp" and "dir/name.bmp". Each returns false when `out` is too small (the
// text is then cut and terminated).
struct CaptureDate {
    int year, month, day, hour, minute;
};
bool formatCaptureFileName(char* out, u32 size, const char* directory, const char* name, u32 number);
bool formatCaptureFileName(char* out, u32 size, const char* directory, const char* name, const CaptureDate& date,
                           u32 number);
bool formatCaptureFileName(char* out, u32 size, const char* directory, const char* name, const char* tag);
bool formatCaptureFileName(char* out, u32 size, const char* directory, const char* name);

} // namespace ks::util
