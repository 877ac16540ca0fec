#pragma once
// The pending entry message: the message a screen shows when it opens after something happened
// while it was away (a unit joined the army, an event left a message), held in the game's one
// pending-message record until the screen has shown it.
#include "common/Types.h"
#include "kivo/application/data/UnitReference.h"

namespace Kivo::Application {

struct EntryMessageRecord {
    UnitRef unit;              // the unit the joined-unit message names
    i16 pending[2] = {-1, -1}; // -1 none, below -1 the joined-unit message, else a message id
    u8 question = 0;           // ask the first pending message as a yes/no question instead
};
inline EntryMessageRecord g_entryMessage;

inline constexpr i32 JoinedUnitMessageText = 1076;
inline constexpr i32 EntryMessageChoiceText = 6003;

// Shows pending message `which` (0 or 1) in the confirm window; false when there is none.
bool ShowEntryMessage(EntryMessageRecord& record, int which);
// True once the message ShowEntryMessage showed is over; the pending id is then spent.
bool PollEntryMessage(EntryMessageRecord& record, int which);

} // namespace Kivo::Application
