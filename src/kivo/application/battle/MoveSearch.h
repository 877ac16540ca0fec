#pragma once
// Movement over the 32 x 32 battle grid in steps: the path a unit takes to a cell, the cells
// it reaches this turn, the cost of reaching a set of cells from anywhere on the map, and
// which regions one step connects. Which steps are allowed where comes in as step masks; the
// searches combine masks, terrain costs and occupants. Nothing here allocates or keeps state
// between calls: work records live in the caller's frame.
#include "common/Types.h"
#include "kivo/application/battle/MapRegion.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/cell/CellBitMap.h"

namespace Kivo::Application {

class MapGrid;
struct BattleGridCell;
class UNIT;

// Twenty step kinds: compass part kind % 4 (+x, +y, -x, -y); 0-3 one cell, 4-7 one cell onto
// a unit, 8-11 a two-cell leap, 12-15 a leap onto a unit, 16-19 a flying step.
constexpr u32 StepKindCount = 20;
constexpr u32 AllStepKinds = (1u << StepKindCount) - 1;
struct StepKind {
    i8 dx, dy;
    u8 ontoUnit;  // ends in layer 1
    u8 extraCost; // 1 for a leap
    u8 special;   // a flying step
    u8 leap;
};
const StepKind& GetStepKind(u32 kind);
// The same group, the opposite compass part.
u32 ReverseStepKind(u32 kind);

// Bit d of a cell's word: step kind d may be taken from the cell in that layer.
struct StepMaskMap {
    u32 layers[2][MapCellCount];
};

// Entry k (0-53): the cost of entering terrain kind k as the unit sees it (negative:
// impassable); entries 54-63 are 0; the second 64 entries cost the terrain kind itself.
struct TerrainCostTable {
    i8 costs[128];
    i32 Cost(u32 kind) const { return kind < 64 ? costs[kind] : 0; }
    i32 OwnCost(u32 kind) const { return kind < 64 ? costs[64 + kind] : 0; }
};
static_assert(sizeof(TerrainCostTable) == 128);

struct MoveStep {
    i16 x, y;
    u8 ontoUnit;
    u8 fly;
};
static_assert(sizeof(MoveStep) == 6);

// The best cost reached at each cell, one byte per layer (255 none).
struct BestCostTable {
    u8 cost[MapCellCount][2];
};

struct MoveSearchSpace {
    const MapGrid* grid = nullptr;
    const StepMaskMap* masks = nullptr;
    const TerrainCostTable* costs = nullptr;
    bool ignoreTerrain = false;
};

constexpr u32 PathSearchDepth = 50;

// Depth-first over every path whose cost stays below `costLimit`; keeps the path that reaches
// `goal` at a cost of at most `goalBound` through the most cells of `marked` (the first found
// in kind order among equals). A path longer than `capacity` steps is never kept. Answers the
// kept path's length, 0 for none.
u32 FindMovePath(const MoveSearchSpace& space, MoveStep* path, u32 capacity, PackedCell start, PackedCell goal,
                 u8 costLimit, i32 goalBound, const CellBitMap* marked);

struct ReachRules {
    const CellBitMap* zone = nullptr; // cells where the unit stops when `zoneStops`
    bool zoneStops = false;
    bool stopHeight = false; // the cell's height must stay within the pair of the start's
    u16 heightPair = 0;      // high byte: rise, low byte: drop
};
// The same search without a goal: every cell it enters that holds nothing or a dropped item
// and that the rules leave reachable.
void BuildReachMap(const MoveSearchSpace& space, PackedCell start, u8 costLimit, const ReachRules& rules,
                   BestCostTable& best, CellBitMap& reach);

struct MoveCostSpace {
    const MapGrid* grid = nullptr;
    const StepMaskMap* masks = nullptr; // layer 0
    const TerrainCostTable* costs = nullptr;
    const CellBitMap* passable = nullptr; // null: every cell whose terrain cost is not negative
    const CellBitMap* hostile = nullptr;  // cells of units hostile to the searcher
    i32 passLimit = 0;                    // steps over others allowed in a row
};
// Costs of reaching the start cells from every cell, following allowed steps backwards: the
// starts 0, unreachable cells -1, costs held to 127. Every relaxation is processed: a cell
// waiting in the queue takes the better values in place.
void BuildMoveCostMap(const MoveCostSpace& space, const PackedCell* starts, u32 startCount, i8 costMap[MapCellCount]);
// Start cells: every cell whose value exceeds 0.3.
u32 CollectValueStartCells(const f32 values[MapCellCount], PackedCell* out, u32 capacity);

// Pool of region ids, {start, count} pairs into it, the pair count and the pool bytes used.
struct RegionLinkTable {
    u8 pool[256];
    u8 pairs[256][2];
    u8 pairCount;
    u8 poolUsed;
};
static_assert(sizeof(RegionLinkTable) == 770);
// For regions 1..N, appends the regions one step from each, behind what the table holds.
// False when the pool or the pair table ran full: what did not fit is left out.
bool ListRegionLinks(const MapGrid& grid, RegionLinkTable& table, const RegionMap& regions, const StepMaskMap& masks,
                     const CellBitMap& passable);
// The first cell of region r in row order; -1 in both halves when it has none.
PackedCell FindFirstRegionCell(const RegionMap& regions, u32 region);

// The cost byte of terrain kind k for movement word w (low byte the movement row, high byte an
// override row) in weather variant v (1 and 2 swap the row through bytes 12 and 13).
i32 GetTerrainMoveCost(u16 moveWord, u32 kind, u32 variant);
// Weather levels 4 and 5 pick variants 1 and 2.
u32 WeatherCostVariant(i32 weatherLevel);
// -128 everywhere, then the height (0-32) of every passable cell of the grid.
void BuildPassableHeightMap(const MapGrid& grid, i8 out[MapCellCount], u16 moveWord, u32 variant);
// Every cell of the grid whose terrain is passable for the word, minus the obstacle cells.
void BuildPassableMap(const MapGrid& grid, CellBitMap& out, u16 moveWord, u32 variant, const PackedCell* obstacles,
                      u32 obstacleCount);
// The work map the searches share, filled with -1 at every call; one per thread, so the main
// thread and the computer side's think tasks never write into each other's searches.
i32* GetSharedCellMap();
// The height a mover stands at on the cell: its height, plus a map object's height, minus one
// on sinking terrain unless the mover floats (movement 6 or crossing kind 9).
i32 GetCellStandHeight(const BattleGridCell& cell, u16 moveWord);

// The unit's cost table for the weather variant (trait 38 sees kind 17 everywhere).
void BuildUnitTerrainCostTable(const UNIT& unit, u32 variant, TerrainCostTable& out);
// The unit's path to `goal` from its cell with its move allowance as the cost limit.
u32 FindUnitMovePath(const MapGrid& grid, MoveStep* path, u32 capacity, const UNIT& unit, PackedCell goal,
                     i32 goalBound, const CellBitMap* marked, u32 variant);
// Every cell the unit can reach from its cell with its move allowance (weather variant 0), or
// with `movePoints` when it is not negative (what a turn has left after an earlier move).
void BuildUnitReachArea(const MapGrid& grid, const UNIT& unit, BestCostTable& best, CellBitMap& reach,
                        i32 movePoints = -1);
// The unit's move costs toward the start cells (BuildMoveCostMap over the unit's steps and
// terrain costs, weather variant 0).
void BuildUnitMoveCostMap(const MapGrid& grid, const UNIT& unit, const PackedCell* starts, u32 startCount,
                          i8 costMap[MapCellCount]);
// The cells the unit's movement kind can stand on.
void BuildUnitStandableMap(const MapGrid& grid, const UNIT& unit, CellBitMap& out);
// The unit's move allowance, 0-255.
u8 GetUnitMoveAllowance(const UNIT& unit);
// The verbose log of a path a unit is about to move along, step by step from its cell: a leap
// over a cell, a step onto the top of what a cell holds and a special step (movement kind 5
// onto special-step ground) are named, the rest are walks.
void LogUnitMovePath(const UNIT& unit, const MoveStep* path, u32 count);

} // namespace Kivo::Application
