#pragma once
#include "common/Types.h"

namespace sonk {

// Bits 0-7 the object kind, bits 16-31 the slot; valid only while it equals, in all 64 bits,
// the handle stored in the live object at that slot.
using Handle = u64;

enum HandleKind : u8 {
    kHandleKindBank = 1,
    kHandleKindSound = 2,
    kHandleKindSecondSound = 7,
    kHandleKindMusic = 8,
    kHandleKindSecondMusic = 9,
    kHandleKindKind10 = 10,
    kHandleKindSecondKind10 = 11,
};

inline constexpr Handle kNullHandle = 0;
inline constexpr Handle kClearedHandle = ~u64{0};

inline u8 GetHandleKind(Handle h) {
    return static_cast<u8>(h & 0xFF);
}
inline u32 GetHandleSlot(Handle h) {
    return static_cast<u32>((h >> 16) & 0xFFFF);
}

// Stores the bus id, sign-extended, as the whole handle.
i32 MakeBusHandle(Handle* out, i32 busId);
void ClearHandle(Handle* out);
// Stands where a handle goes out of use; handles need no release.
inline void HandleNoOp(Handle*) {}

} // namespace sonk
