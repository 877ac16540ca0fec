#pragma once
// The screen effect holder: a few effect handles kept by slot for effects that play over the
// whole screen (the game over's banner among them) and the operations on one slot.
#include "common/Types.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Application {

struct ScreenEffectSlots {
    static constexpr int Count = 16;
    QsEffHandle handles[Count] = {};
    // While set, start and play with their check flag do nothing.
    u8 hold[Count] = {};
};
inline ScreenEffectSlots g_screenEffectSlots;

// The slot's effect released and the slot cleared; nothing for a slot out of range.
void ReleaseScreenEffect(int slot);
// Effect `id` made in the slot (a previous one released first), with `onEnd` as its callback;
// false when none could be made.
bool CreateScreenEffect(int slot, u32 id, QsEffCallback onEnd);
void StartScreenEffect(int slot, bool check);
// Entry 1-15 of the slot's effect.
void PlayScreenEffectEntry(int slot, i32 entry, bool check);
// The effect's state 1-5, 0 without one.
int ScreenEffectState(int slot);

} // namespace Kivo::Application
