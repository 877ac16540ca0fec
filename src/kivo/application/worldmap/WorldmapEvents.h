#pragma once
// The world map's look-ups in the event system's story records: the event a base point's script
// names, and the record chain it sets off.
#include "common/Types.h"

namespace Kivo::Application {

struct EVENT_PROGRESS_DATA;

// The event of a script's result id: the story's current table goes back to its base (the
// chapter's table, flag-script pair 0); the record keyed `id` (its branch case) sets the
// current stage, runs its script and its pre-action. The answer is its kind byte, 0 without a
// record.
u8 LookupWorldmapEvent(i32 id);

// Starts the event a flag script named (the guide's event command): LookupWorldmapEvent with a
// log line. False without a record.
bool RunEventById(i32 id);

struct WorldmapEventChoice {
    u8 kind = 0;
    i32 group = 0; // the final record's step, when the map-ready output was asked for
};

// The event selection: the record keyed `id` and the chain it starts (see the .cpp). `event`
// and `mapReady` may be null.
WorldmapEventChoice SelectWorldmapEvent(i32 id, u8* event, u8* mapReady);

} // namespace Kivo::Application
