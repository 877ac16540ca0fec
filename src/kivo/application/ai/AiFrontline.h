#pragma once
// The frontline analysis: for the acting unit, the cells where its side should stand, from an
// influence map of every unit (friends +1, foes -1) and the two sides' shares of hit points.
// It runs on a grid copy on background-task slot 2 at every turn start and inside turn
// preparation; it touches only the battle it is given, its work record and the parameters.
#include "common/Types.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/cell/CellBitMap.h"

namespace Kivo::Application {

class Battle;
class MapGrid;
class UNIT;

constexpr u32 FrontlineCellCount = 1024;

struct FrontlineParams {
    f32 levelEven = 0.0f;
    f32 levelAhead = 0.0f;
    f32 levelBehind = 0.0f;
    f32 weightA = 0.01f; // how close to the level a cell's influence must be to count as the front
    f32 weightB = 1.0f;  // scale of the goal values
    i32 countA = 2;      // how far the held front reaches
    i32 countB = 3;      // how far the moving front reaches
};
inline constexpr FrontlineParams DefaultFrontlineParams{};

struct FrontlineEntry {
    PackedCell cell;
    i32 value;
};
struct FrontlineResult {
    FrontlineEntry entries[FrontlineCellCount];
    i32 count = 0;
};

// The analysis' work: the two influence grids with their spread rate and decay (0.2, 0.2 at
// reset), the goal record (the influence against the level, and the front cells), the second
// record and the goal-distance map. `thirdSideValue` is the third side's tally value the
// relation rule reads; the caller fills it on the main thread.
struct FrontlineWork {
    InfluenceMaps influence;
    f32 weights[2] = {0.2f, 0.2f};
    f32 goal[FrontlineCellCount] = {};
    CellBitMap goalCells{};
    f32 second[FrontlineCellCount] = {};
    i8 distance[FrontlineCellCount] = {};
    i32 thirdSideValue = 0;
    void Reset();
};

// Fills the battle's frontline result and its frontline map for `unit`, on `grid` (the
// battle's grid or a copy of it).
void AnalyseFrontline(Battle& battle, const UNIT& unit, const MapGrid& grid, const FrontlineParams& params,
                      FrontlineWork& work);
// Clears the map, then each entry's value, held to 0..255, at its cell.
void FrontlineResultToMap(const FrontlineResult& result, u8 map[FrontlineCellCount]);
// The first unit of the allegiance on the field with the leader flag; without one the lowest
// slot; null when the allegiance has nobody.
const UNIT* GetSideLeader(const UNIT* units, int allegiance);
// One unit's pull on the influence grids: +1 friend, -1 foe, at cell index y * 32 + x.
struct InfluenceSource {
    u32 index;
    f32 weight;
};
// Seeds the sources into the current grid, then spreads them (held at their weight) over enough
// rounds to cross the map.
void SpreadInfluence(InfluenceMaps& maps, const InfluenceSource* sources, u32 count, f32 rate, f32 decay);
// The goal record of an influence grid: each cell's value against `level` times `scale`, and
// the front: cells within `tolerance` of the level or beside a cell on its other side.
void DeriveInfluenceGoal(const f32* values, i32 width, i32 depth, f32 level, f32 tolerance, f32 scale, f32* goal,
                         CellBitMap& cells);
// 100 x current / maximum hit points of the allegiance's active units (0 without any maximum).
i32 GetSideHpPercent(const UNIT* units, int allegiance);

} // namespace Kivo::Application
