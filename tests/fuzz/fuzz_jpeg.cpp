// JPEG decoding into RGBA. The first two bytes choose the room given for the pixels (none, a
// few bytes, or plenty), the rest is the file.
#include <vector>

#include "FuzzSupport.h"
#include "ov/jpeg/KestoCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    static Ov::Jpeg::Kesto::KestoCodec codec;
    static std::vector<u8> pixels(4u << 20);
    fuzz::Input in{data, size};
    const u32 room = (in.byte() | static_cast<u32>(in.byte()) << 8) * 64u;
    Ov::Jpeg::JpegDecodeParams p;
    p.data = in.size != 0 ? in.data : nullptr;
    p.dataSize = static_cast<u32>(in.size);
    p.pixels = pixels.data();
    p.pixelsCapacity = room < pixels.size() ? room : static_cast<u32>(pixels.size());
    p.memorySpace = 18;
    Ov::Jpeg::JpegImageInfo info;
    const int n = codec.Decode(p, &info);
    if (n > 0 && static_cast<u32>(n) > p.pixelsCapacity) std::abort();
    return 0;
}
