#pragma once
// Run-time sound banks of the game sound layer: a bank image loaded under a category mask into
// a bank controller slot of the sound driver, answered by a loaded-bank id (0x40000000 | entry).
#include "common/Types.h"

namespace Kivo::Framework {

constexpr int LoadedBankCount = 64;
constexpr i32 LoadedBankIdBit = 0x40000000;

// The loaded-bank id, or -1 when no loaded-bank entry is free or the controller cannot be made
// (slot taken, no free slot). The image stays the caller's and must outlive the bank.
i32 LoadSoundBank(const void* bankImage, u32 categoryMask, i32 bankSlot);
// id is a loaded-bank id or a plain bank slot. False while the slot is being searched (callers
// retry); true for a loaded-bank id whose entry is already free.
bool UnloadSoundBank(i32 id, bool flag);
// index is a bank slot, or a loaded-bank id (a free entry answers true).
bool IsSoundBankUnloaded(i32 index);
// Loaded banks in the table.
int GetLoadedSoundBankCount();
// The bank slot of loaded-bank entry e (0-63), -1 when it is free or out of range.
i32 GetLoadedBankSlot(int entry);
u32 GetLoadedBankMask(int entry);
// The bank slot an id names: a loaded-bank id through its entry (-1 when free or out of range),
// a plain slot as it stands.
i32 SoundBankSlotOf(i32 id);
// Frees every entry; the banks themselves belong to the driver.
void ResetLoadedSoundBanks();

} // namespace Kivo::Framework
