#pragma once
// Little-endian reads from effect archive bytes, which may sit at any alignment.
#include <cstring>

#include "common/Types.h"

namespace ks::efx {

inline u16 load16(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}
inline u32 load32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline u64 load64(const u8* p) {
    u64 v;
    std::memcpy(&v, p, 8);
    return v;
}

// Record fields by byte offset.
inline f32 f32At(const u8* r, u32 off) {
    f32 v;
    std::memcpy(&v, r + off, 4);
    return v;
}
inline i32 i32At(const u8* r, u32 off) {
    i32 v;
    std::memcpy(&v, r + off, 4);
    return v;
}

} // namespace ks::efx
