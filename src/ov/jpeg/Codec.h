#pragma once
// The framework's image codec: a 32-bit RGBA image into a JPEG that fits a caller's buffer
// (save-file thumbnails) and a JPEG back into RGBA.
#include "common/Types.h"

namespace Ov::Jpeg {

struct JpegEncodeParams {
    const u8* pixels = nullptr; // 8-bit RGBA
    u8* output = nullptr;
    u32 reserved = 0; // not used by the codec
    u32 outputCapacity = 0;
    u32 width = 0;
    u32 height = 0;
    u32 stride = 0;      // source row stride in bytes
    i32 memorySpace = 0; // Ov::Memory::MemorySpaces of the working memory
    u8 quality = 90;     // first quality tried, 1-100
    u8 qualityStep = 10;
};

struct JpegDecodeParams {
    const u8* data = nullptr;
    u8* pixels = nullptr; // receives 8-bit RGBA, rows of width * 4 bytes
    u32 dataSize = 0;
    u32 pixelsCapacity = 0;
    i32 memorySpace = 0;
};

struct JpegImageInfo {
    u32 width = 0;
    u32 height = 0;
    u32 size = 0; // bytes of the decoded RGBA image
};

// The codec interface; the one codec publishes itself while it exists.
class Codec {
public:
    Codec();
    virtual ~Codec();

    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    // JPEG bytes written to the output buffer, or -1.
    virtual int Encode(const JpegEncodeParams& params) = 0;
    // Decoded RGBA bytes, or -1; `info` (optional) is cleared first and filled once the image
    // has decoded, also when the destination turns out too small.
    virtual int Decode(const JpegDecodeParams& params, JpegImageInfo* info) = 0;

    static Codec* GetInstance() { return s_instance; }

private:
    static inline Codec* s_instance = nullptr;
};

} // namespace Ov::Jpeg
