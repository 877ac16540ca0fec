#pragma once
// Which abilities a unit's class and level open: the scan that marks newly available ability
// rows in an army unit's record and raises the notice word of their groups.
#include "common/Types.h"

namespace Kivo::Application {

struct ARMY_UNIT_SLOT;

constexpr u32 AbilityRows = 800;
constexpr int AvailableListLimit = 100;
// The ability row's byte that lists a newly available ability as learned.
constexpr u32 AbilityListedColumn = 5;

struct AbilityQuery {
    i16 classId = 0;
    u8 level = 0;
    u16 unitId = 0;
};

// Marks in `bits` (800 bits) every ability row the query now opens that was not marked yet
// and answers how many; the rows with byte +5 set go to `out` (at most 100, the count goes on).
int CollectAvailableEntries(u8* bits, const AbilityQuery& query, u16* out);
// The scan over a roster entry's bits; the notice word of each listed ability's group (1-99)
// becomes 1. True when any ability became available.
// The listed abilities (0xFFFF after the last) go to `listed` when given (room for 100).
bool UpdateLearnableAbilities(ARMY_UNIT_SLOT& entry, const AbilityQuery& query, u16* listed = nullptr);
// The army's service: the entry's own class, level and unit id.
void UpdateEntryLearnableAbilities(ARMY_UNIT_SLOT& entry);

} // namespace Kivo::Application
