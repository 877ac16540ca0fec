#pragma once
// Little-endian loads and stores for file and wire formats. They go byte by byte, so they need
// no alignment and give the same result on any host; compilers fold them to one move.
#include <cstring>

#include "common/Types.h"

namespace ks::util {

inline u16 loadLE16(const void* p) {
    const u8* b = static_cast<const u8*>(p);
    return static_cast<u16>(b[0] | (b[1] << 8));
}

inline u32 loadLE32(const void* p) {
    const u8* b = static_cast<const u8*>(p);
    return static_cast<u32>(b[0]) | (static_cast<u32>(b[1]) << 8) | (static_cast<u32>(b[2]) << 16) |
           (static_cast<u32>(b[3]) << 24);
}

inline u64 loadLE64(const void* p) {
    const u8* b = static_cast<const u8*>(p);
    return static_cast<u64>(loadLE32(b)) | (static_cast<u64>(loadLE32(b + 4)) << 32);
}

inline f32 loadLEF32(const void* p) {
    const u32 bits = loadLE32(p);
    f32 v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline void storeLE16(void* p, u16 v) {
    u8* b = static_cast<u8*>(p);
    b[0] = static_cast<u8>(v);
    b[1] = static_cast<u8>(v >> 8);
}

inline void storeLE32(void* p, u32 v) {
    u8* b = static_cast<u8*>(p);
    b[0] = static_cast<u8>(v);
    b[1] = static_cast<u8>(v >> 8);
    b[2] = static_cast<u8>(v >> 16);
    b[3] = static_cast<u8>(v >> 24);
}

inline void storeLE64(void* p, u64 v) {
    u8* b = static_cast<u8*>(p);
    storeLE32(b, static_cast<u32>(v));
    storeLE32(b + 4, static_cast<u32>(v >> 32));
}

inline void storeLEF32(void* p, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    storeLE32(p, bits);
}

} // namespace ks::util
