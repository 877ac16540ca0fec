#pragma once
// The menu block words: one word per menu or button group, and a non-zero word blocks its group.
// Only bits 0-7 are used. Some callers set bits of the table directly.
#include "common/Types.h"

namespace Kivo::Application {

inline constexpr int MenuBlockFlagWords = 18;
inline u32 MenuBlockFlags[MenuBlockFlagWords] = {};

// Bits are clamped to 0..7 and words to 0..17.
void SetMenuBlockBit(int bit, int word);
void ClearMenuBlockBit(int bit, int word);
u32 GetMenuBlockBits(int word);
// The bit in words 0-13 and 15; words 14, 16 and 17 belong to groups that are never blocked
// all together.
void SetMenuBlockBitAll(int bit, bool set);

} // namespace Kivo::Application
