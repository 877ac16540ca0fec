#pragma once
// Puts the per-game state into its start form before a new or loaded game.
#include "common/Types.h"

namespace Kivo::Application {

// Ends with the switch to chapter 1 and answers its result.
int ResetGameState();

// The 256-colour palette slots the reset reserves for owner 2 (-1 where none was free). A
// later reset gives the previous ones back first, so resets never run the table dry.
inline constexpr int GameStateClutSlotCount = 32;
extern i16 g_gameStateClutSlots[GameStateClutSlotCount];

// The records that follow the event data object; each may own a buffer, which the program's
// end releases.
struct EventDataRecord {
    void* buffer = nullptr;
    i32 index = -1;
    u32 counters[2] = {};
    u32 words[24] = {};
};
inline constexpr int EventDataRecordCount = 78;
extern EventDataRecord g_eventDataRecords[EventDataRecordCount];
// Frees every record's buffer and sets its index to -1; registered to run at program exit.
void ReleaseEventDataRecords();

} // namespace Kivo::Application
