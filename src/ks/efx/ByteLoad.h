#pragma once
// Effect archive bytes, which may sit at any alignment, read by the engine's little-endian loads
// under the short names the effect code uses.
#include "common/Types.h"
#include "ks/util/LittleEndian.h"

namespace ks::efx {

inline u16 load16(const u8* p) {
    return ks::util::loadLE16(p);
}
inline u32 load32(const u8* p) {
    return ks::util::loadLE32(p);
}
inline u64 load64(const u8* p) {
    return ks::util::loadLE64(p);
}

// Record fields by byte offset.
inline f32 f32At(const u8* r, u32 off) {
    return ks::util::loadLEF32(r + off);
}
inline i32 i32At(const u8* r, u32 off) {
    return static_cast<i32>(ks::util::loadLE32(r + off));
}
inline u32 u32At(const u8* r, u32 off) {
    return ks::util::loadLE32(r + off);
}

} // namespace ks::efx
