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

// The battle frame sets bit 2 of words 0 and 2 while a unit takes its turn (its acting context is
// never marked finished before the turn ends) and while the battle is ending, so it locks menu 2
// of those groups, not every pop-up menu of the battle.
inline constexpr u32 BattleFrameLockBit = 1u << 2;
// The battle's pop-up menus wait while words 0 and 1 hold a block other than the frame's lock.
bool BattlePopupsHeld();

} // namespace Kivo::Application
