#pragma once
// Run-time sound banks of the game sound layer as the effect files use them: a bank image
// loaded under a category mask into a bank slot, answered by a loaded-bank id. Until the game
// sound layer is built on the sound engine this keeps only the 64-entry loaded-bank table: it
// checks the image's magic and records the entry, and no bank reaches the engine.
#include "common/Types.h"

namespace Kivo::Framework {

constexpr int LoadedBankCount = 64;

// The loaded-bank id, or -1 when the image is not a bank or no entry is free.
i32 LoadSoundBank(const void* bankImage, u32 categoryMask, i32 bankSlot);
// True once the bank is unloaded (an id that names no loaded bank is already unloaded).
bool UnloadSoundBank(i32 id, bool flag);
bool IsSoundBankUnloaded(i32 index);
// Loaded banks in the table.
int GetLoadedSoundBankCount();

} // namespace Kivo::Framework
