#pragma once
// What the battle does when a scene moves it to another map: the unit that joins from the entry
// data, the items the new map lays on its cells, the units of the deployment formation on their
// cells, the squads started again and the battle's own refresh.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class Battle;
class ENTRY_MANAGER;
class UNIT;
struct AiSquadRecord;

// The entry records of this group are not fielded at the battle's start: their unit joins when
// a scene changes the map.
constexpr u8 StageChangeEntryGroup = 4;

// The first entry record of the stage-change group; null when the entry data has none.
const u8* FindStageChangeEntry(const ENTRY_MANAGER& entries);
// Makes the unit of `entry` (its level 0 takes `level`, 1 when null), recomputes it and adds it
// at the record's cell and facing with the battle's next unit number (at most 255), with
// `flags` as the placement mode (1: the unit row's effect is attached). The unit counts, and
// its roster bit is set when it has a roster index. Null, with nothing counted, when the record
// makes no unit or the battle has no room for it.
UNIT* AddEntryUnit(const u8* entry, Battle& battle, int flags, const u8* level);

// A drop item on every cell of the current map whose item count is above 0, the count as its
// content and the cell's item id as its value; answers how many were laid.
u32 PlaceMapCellItems(Battle& battle);

// Moves every in-use unit of side 1 whose roster index stands at one of the 12 positions of
// `formation` (position k: FormationCell(origin, facing, k)) to that cell and facing. Answers
// how many positions hold a unit; `moved` how many units moved.
u32 PlaceFormationUnits(Battle& battle, const int formation[12], PackedCell origin, u32 facing, u32* moved);

// The three squad records start again with one default squad each, so the next think groups
// the units that stand on the map now.
void ReapplySquadPlacement(AiSquadRecord records[3]);

} // namespace Kivo::Application
