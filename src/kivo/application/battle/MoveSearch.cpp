#include "kivo/application/battle/MoveSearch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kivo/application/battle/GridWalk.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitEdges.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr StepKind MakeKind(u32 d) {
    const i8 dirX[4] = {1, 0, -1, 0};
    const i8 dirY[4] = {0, 1, 0, -1};
    const u32 group = d / 4;
    const bool leap = group == 2 || group == 3;
    const i8 len = leap ? 2 : 1;
    return StepKind{static_cast<i8>(dirX[d % 4] * len),
                    static_cast<i8>(dirY[d % 4] * len),
                    static_cast<u8>(group == 1 || group == 3),
                    static_cast<u8>(leap ? 1 : 0),
                    static_cast<u8>(group == 4),
                    static_cast<u8>(leap)};
}

constexpr StepKind StepKinds[StepKindCount] = {MakeKind(0),  MakeKind(1),  MakeKind(2),  MakeKind(3),  MakeKind(4),
                                               MakeKind(5),  MakeKind(6),  MakeKind(7),  MakeKind(8),  MakeKind(9),
                                               MakeKind(10), MakeKind(11), MakeKind(12), MakeKind(13), MakeKind(14),
                                               MakeKind(15), MakeKind(16), MakeKind(17), MakeKind(18), MakeKind(19)};

constexpr u32 NoCost = 255;
constexpr i32 MaxMapCost = 127;
constexpr u8 StartNextAfterSpecial = 16;
constexpr u32 TerrainRowVariant1 = 12;
constexpr u32 TerrainRowVariant2 = 13;
constexpr u32 TerrainSinking = 15;
constexpr u32 Trait38 = 38;
constexpr u32 Trait38Terrain = 17;
constexpr u32 TerrainKinds = 54;

using GridWalk::GridBounds;
using GridWalk::Index;
using GridWalk::TestBit;

void SetIndexBit(CellBitMap& map, u32 index, bool on) {
    SetBit(map.bytes, index, on);
}

struct PathEntry {
    i16 x, y;
    u8 next;
    u8 marked;
    u8 cost;
    u8 layer;
    u8 special;
    u8 leap;
};

// The most marked cells of an arrival at the cell's best cost, per layer.
struct BestMarkedTable {
    u8 marked[MapCellCount][2];
};

// The depth-first walk behind the path and the reach search; `accept` sees every accepted
// child with the stack it stands on. An arrival is taken only when it is cheaper than the
// cell's best, or (with `bestMarked`) as cheap through more marked cells: re-entering a cell
// at its own cost never ends over zero-cost ground, and each cell improves a bounded number
// of times. A cell already on the path in the same layer is not entered again: over zero-cost
// ground a loop would otherwise count its marked cells twice.
template <typename Accept>
void WalkPaths(const MoveSearchSpace& s, PackedCell start, u8 costLimit, const CellBitMap* marked, BestCostTable& best,
               BestMarkedTable* bestMarked, Accept&& accept) {
    const GridBounds bounds(*s.grid);
    if (start.SignedX() < 0 || start.SignedY() < 0 || start.x >= MapGridSize || start.y >= MapGridSize) return;
    PathEntry stack[PathSearchDepth];
    stack[0] = PathEntry{static_cast<i16>(start.SignedX()), static_cast<i16>(start.SignedY()), 0, 0, 0, 0, 0, 0};
    bool onPath[MapCellCount][2] = {};
    onPath[Index(stack[0].x, stack[0].y)][0] = true;
    i32 top = 0;
    while (top >= 0) {
        PathEntry& e = stack[top];
        if (top < static_cast<i32>(PathSearchDepth) - 1 && e.next < StepKindCount &&
            ((s.masks->layers[e.layer][Index(e.x, e.y)] >> e.next) & 1)) {
            const StepKind& k = StepKinds[e.next];
            const i32 nx = e.x + k.dx;
            const i32 ny = e.y + k.dy;
            if (bounds.Inside(nx, ny)) {
                const u32 n = Index(nx, ny);
                i32 step = 1;
                if (!k.ontoUnit && !k.special && !s.ignoreTerrain) step = s.costs->Cost(s.grid->cells[n].attribute);
                const i32 cost = e.cost + step + k.extraCost;
                const u8 layer = k.ontoUnit;
                const u8 childMarked = static_cast<u8>(e.marked + (TestBit(marked, n) ? 1 : 0));
                const bool better =
                    cost < best.cost[n][layer] || (bestMarked != nullptr && cost == best.cost[n][layer] &&
                                                   childMarked > bestMarked->marked[n][layer]);
                if (step >= 0 && better && cost < costLimit && !onPath[n][layer]) {
                    PathEntry& child = stack[top + 1];
                    child = PathEntry{static_cast<i16>(nx),
                                      static_cast<i16>(ny),
                                      static_cast<u8>(k.special ? StartNextAfterSpecial : 0),
                                      childMarked,
                                      static_cast<u8>(cost),
                                      layer,
                                      k.special,
                                      k.leap};
                    accept(stack, top + 1, n);
                    best.cost[n][layer] = static_cast<u8>(cost);
                    if (bestMarked != nullptr) bestMarked->marked[n][layer] = childMarked;
                    onPath[n][layer] = true;
                    ++top;
                    continue;
                }
            }
        }
        // Backtrack: the next kind of this entry, dropping the entries whose kinds ran out.
        e.next = static_cast<u8>(top >= static_cast<i32>(PathSearchDepth) - 1 ? StepKindCount : e.next + 1);
        while (top >= 0 && stack[top].next >= StepKindCount) {
            onPath[Index(stack[top].x, stack[top].y)][stack[top].layer] = false;
            --top;
            if (top >= 0) ++stack[top].next;
        }
    }
}

void ResetBest(BestCostTable& best, PackedCell start) {
    std::memset(&best, NoCost, sizeof(best));
    if (start.SignedX() >= 0 && start.SignedY() >= 0 && start.x < MapGridSize && start.y < MapGridSize) {
        best.cost[CellIndex(start.x, start.y)][0] = 0;
        best.cost[CellIndex(start.x, start.y)][1] = 0;
    }
}

} // namespace

const StepKind& GetStepKind(u32 kind) {
    return StepKinds[kind < StepKindCount ? kind : 0];
}

u32 ReverseStepKind(u32 kind) {
    return (kind & ~3u) | ((kind + 2) & 3);
}

u32 FindMovePath(const MoveSearchSpace& space, MoveStep* path, u32 capacity, PackedCell start, PackedCell goal,
                 u8 costLimit, i32 goalBound, const CellBitMap* marked) {
    BestCostTable best;
    ResetBest(best, start);
    BestMarkedTable cellMarked;
    std::memset(&cellMarked, 0, sizeof(cellMarked));
    i32 bestMarked = -1;
    u32 length = 0;
    WalkPaths(space, start, costLimit, marked, best, &cellMarked, [&](const PathEntry* stack, i32 child, u32) {
        const PathEntry& c = stack[child];
        if (c.x != goal.SignedX() || c.y != goal.SignedY() || c.cost > goalBound || c.marked <= bestMarked) return;
        // The caller's array bounds the path: a longer one is not kept.
        if (static_cast<u32>(child) > capacity) return;
        for (i32 i = 1; i <= child; ++i)
            path[i - 1] = MoveStep{stack[i].x, stack[i].y, stack[i].layer, stack[i].special};
        bestMarked = c.marked;
        length = static_cast<u32>(child);
    });
    return length;
}

void BuildReachMap(const MoveSearchSpace& space, PackedCell start, u8 costLimit, const ReachRules& rules,
                   BestCostTable& best, CellBitMap& reach) {
    ResetBest(best, start);
    const i32 startHeight =
        start.x < MapGridSize && start.y < MapGridSize ? space.grid->cells[CellIndex(start.x, start.y)].height : 0;
    const i32 rise = rules.heightPair >> 8;
    const i32 drop = rules.heightPair & 0xFF;
    WalkPaths(space, start, costLimit, nullptr, best, nullptr, [&](const PathEntry*, i32, u32 n) {
        const BattleGridCell& cell = space.grid->cells[n];
        if (cell.shown == nullptr || cell.shown->IsDropItem()) SetIndexBit(reach, n, true);
        const i32 h = cell.height;
        const bool stops = (rules.zoneStops && TestBit(rules.zone, n)) || space.costs->OwnCost(cell.attribute) == -1 ||
                           (rules.stopHeight && (h - startHeight > rise || startHeight - h > drop));
        if (stops) SetIndexBit(reach, n, false);
    });
}

void BuildMoveCostMap(const MoveCostSpace& s, const PackedCell* starts, u32 startCount, i8 costMap[MapCellCount]) {
    std::memset(costMap, 0xFF, MapCellCount);
    const GridBounds bounds(*s.grid);
    struct Entry {
        i16 x, y;
        u8 cost, pass;
    };
    // A cell waits in the queue at most once (a better relaxation updates it in place), so the
    // 1024 entries never run out and no relaxation is lost.
    Entry queue[MapCellCount];
    i16 waiting[MapCellCount];
    std::memset(waiting, 0xFF, sizeof(waiting));
    u32 head = 0, count = 0;
    auto push = [&](i32 x, i32 y, i32 cost, i32 pass) {
        const u32 n = Index(x, y);
        const Entry e{static_cast<i16>(x), static_cast<i16>(y), static_cast<u8>(cost), static_cast<u8>(pass)};
        if (waiting[n] >= 0) {
            queue[waiting[n]] = e;
            return;
        }
        const u32 at = (head + count) % MapCellCount;
        queue[at] = e;
        waiting[n] = static_cast<i16>(at);
        ++count;
    };
    for (u32 i = 0; i < startCount; ++i) {
        const i32 x = starts[i].SignedX(), y = starts[i].SignedY();
        if (!bounds.Inside(x, y)) continue;
        costMap[Index(x, y)] = 0;
        push(x, y, 0, 0);
    }
    while (count > 0) {
        const Entry e = queue[head];
        waiting[Index(e.x, e.y)] = -1;
        head = (head + 1) % MapCellCount;
        --count;
        for (u32 i = 0; i < StepKindCount; ++i) {
            const StepKind& k = StepKinds[i];
            const i32 nx = e.x + k.dx, ny = e.y + k.dy;
            if (!bounds.Inside(nx, ny)) continue;
            const u32 n = Index(nx, ny);
            if (((s.masks->layers[0][n] >> ReverseStepKind(i)) & 1) == 0) continue;
            const BattleGridCell& cell = s.grid->cells[n];
            const i32 terrain = s.costs->Cost(cell.attribute);
            i32 cost;
            i32 pass = e.pass;
            if (!k.ontoUnit && !k.special) {
                if (terrain < 0) continue;
                cost = e.cost + terrain + k.extraCost;
            } else {
                cost = e.cost + 1 + k.extraCost;
                ++pass;
                const bool passable = s.passable != nullptr ? TestBit(s.passable, n) : terrain >= 0;
                if (passable && !TestBit(s.hostile, n) && (cell.shown == nullptr || !cell.shown->IsMapObject()))
                    pass = 0;
                else if (pass >= s.passLimit)
                    continue;
            }
            if (cost > MaxMapCost) cost = MaxMapCost;
            if (costMap[n] < 0 || costMap[n] > cost) {
                costMap[n] = static_cast<i8>(cost);
                push(nx, ny, cost, pass > 255 ? 255 : pass);
            }
        }
    }
}

u32 CollectValueStartCells(const f32 values[MapCellCount], PackedCell* out, u32 capacity) {
    u32 n = 0;
    for (u32 i = 0; i < MapCellCount && n < capacity; ++i)
        if (values[i] > 0.3f) out[n++] = CellIndexToPos(i);
    return n;
}

PackedCell FindFirstRegionCell(const RegionMap& regions, u32 region) {
    for (u32 i = 0; i < MapCellCount; ++i)
        if (regions.regions[i] == region) return CellIndexToPos(i);
    return PackedCell{0xFFFF, 0xFFFF};
}

bool ListRegionLinks(const MapGrid& grid, RegionLinkTable& table, const RegionMap& regions, const StepMaskMap& masks,
                     const CellBitMap& passable) {
    // The counts are bytes: 255 pairs and 255 pool ids are all the table can number.
    constexpr u32 Full = 255;
    const GridBounds bounds(grid);
    for (u32 r = 1; r <= regions.regionCount; ++r) {
        const PackedCell first = FindFirstRegionCell(regions, r);
        if (first.SignedX() < 0 || first.SignedY() < 0) continue;
        if (table.pairCount >= Full) return false;
        u8* pair = table.pairs[table.pairCount++];
        pair[0] = table.poolUsed;
        pair[1] = 0;
        // Breadth-first over the region's own cells; every step into another region lists it.
        CellBitMap visited;
        u16 queue[MapCellCount];
        u32 head = 0, tail = 0;
        queue[tail++] = static_cast<u16>(CellIndex(first.x, first.y));
        SetIndexBit(visited, queue[0], true);
        while (head < tail) {
            const u32 p = queue[head++];
            const i32 px = static_cast<i32>(p % MapGridSize), py = static_cast<i32>(p / MapGridSize);
            for (u32 i = 0; i < StepKindCount; ++i) {
                if (((masks.layers[0][p] >> i) & 1) == 0) continue;
                const i32 nx = px + StepKinds[i].dx, ny = py + StepKinds[i].dy;
                if (!bounds.Inside(nx, ny)) continue;
                const u32 n = Index(nx, ny);
                if (!TestBit(&passable, n)) continue;
                const u8 id = regions.regions[n];
                if (id == r) {
                    if (!TestBit(&visited, n)) {
                        SetIndexBit(visited, n, true);
                        queue[tail++] = static_cast<u16>(n);
                    }
                } else if (id != 0) {
                    if (table.poolUsed >= Full) return false;
                    table.pool[table.poolUsed++] = id;
                    ++pair[1];
                }
            }
        }
    }
    return true;
}

i32 GetTerrainMoveCost(u16 moveWord, u32 kind, u32 variant) {
    if ((moveWord & 0xFF) == 0) return 1;
    DataRow row = GetTerrainRow(static_cast<i32>(kind));
    const u32 link = variant == 2 ? row.U8(TerrainRowVariant2) : variant == 1 ? row.U8(TerrainRowVariant1) : 0;
    if (link != 0) row = GetTerrainRow(static_cast<i32>(link));
    const u32 high = moveWord >> 8;
    if (high != 0 && row.U8(high) != 0) return row.I8(high);
    return row.I8(moveWord & 0xFF);
}

u32 WeatherCostVariant(i32 weatherLevel) {
    return weatherLevel == 4 ? 1 : weatherLevel == 5 ? 2 : 0;
}

void BuildPassableHeightMap(const MapGrid& grid, i8 out[MapCellCount], u16 moveWord, u32 variant) {
    std::memset(out, -128, MapCellCount);
    const GridBounds bounds(grid);
    for (i32 y = 0; y < bounds.depth; ++y)
        for (i32 x = 0; x < bounds.width; ++x) {
            const BattleGridCell& c = grid.cells[Index(x, y)];
            if (GetTerrainMoveCost(moveWord, c.attribute, variant) < 0) continue;
            out[Index(x, y)] = static_cast<i8>(c.height > 32 ? 32 : c.height);
        }
}

void BuildPassableMap(const MapGrid& grid, CellBitMap& out, u16 moveWord, u32 variant, const PackedCell* obstacles,
                      u32 obstacleCount) {
    out = CellBitMap{};
    const GridBounds bounds(grid);
    for (i32 y = 0; y < bounds.depth; ++y)
        for (i32 x = 0; x < bounds.width; ++x)
            if (GetTerrainMoveCost(moveWord, grid.cells[Index(x, y)].attribute, variant) >= 0)
                SetIndexBit(out, Index(x, y), true);
    for (u32 i = 0; i < obstacleCount; ++i)
        if (bounds.Inside(obstacles[i].SignedX(), obstacles[i].SignedY()))
            SetIndexBit(out, Index(obstacles[i].SignedX(), obstacles[i].SignedY()), false);
}

i32* GetSharedCellMap() {
    thread_local i32 map[MapCellCount];
    std::memset(map, 0xFF, sizeof(map));
    return map;
}

i32 GetCellStandHeight(const BattleGridCell& cell, u16 moveWord) {
    i32 h = cell.height;
    if (cell.shown != nullptr && cell.shown->IsMapObject()) h += cell.shown->GetHeight();
    const bool floats = (moveWord & 0xFF) == 6 || (moveWord >> 8) == 9;
    if (GetTerrainRow(cell.attribute).U8(TerrainSinking) != 0 && !floats) h -= 1;
    return h;
}

void BuildUnitTerrainCostTable(const UNIT& unit, u32 variant, TerrainCostTable& out) {
    std::memset(&out, 0, sizeof(out));
    const u16 word = GetUnitMoveKind(unit);
    bool trait38 = false;
    if (!IsUnitSimulated(unit))
        for (u8 t : unit.param.traits)
            trait38 = trait38 || t == Trait38;
    for (u32 k = 0; k < TerrainKinds; ++k) {
        out.costs[k] = static_cast<i8>(GetTerrainMoveCost(word, trait38 ? Trait38Terrain : k, variant));
        out.costs[64 + k] = static_cast<i8>(GetTerrainMoveCost(word, k, variant));
    }
}

namespace {

// Both layers of every cell from the unit's own edges: the cells hostile units hold are
// occupied (a mover passes through its allies, who step aside), the cells its terrain lets it
// stand on are the candidates.
void FillUnitStepMasks(const MapGrid& grid, const UNIT& unit, u16 limitPair, const CellBitMap& passable,
                       const TerrainCostTable& costs, PackedCell target, StepMaskMap& masks) {
    std::memset(&masks, 0, sizeof(masks));
    const GridBounds bounds(grid);
    CellBitMap occupied;
    for (i32 y = 0; y < bounds.depth; ++y)
        for (i32 x = 0; x < bounds.width; ++x) {
            const OBJECT* o = grid.cells[Index(x, y)].occupant;
            if (o != nullptr && o != &unit && o->IsUnit() != 0 && AreUnitsHostile(unit, *static_cast<const UNIT*>(o)))
                SetIndexBit(occupied, Index(x, y), true);
        }
    UnitEdgeContext c;
    c.grid = &grid;
    c.occupied = &occupied;
    c.candidates = &passable;
    c.unit = &unit;
    c.ownCell = unit.cell;
    c.up = static_cast<u8>(limitPair >> 8);
    c.down = static_cast<u8>(limitPair & 0xFF);
    c.movePair = GetUnitMoveKind(unit);
    c.costs = &costs;
    for (i32 y = 0; y < bounds.depth; ++y)
        for (i32 x = 0; x < bounds.width; ++x) {
            const PackedCell cell{static_cast<u16>(x), static_cast<u16>(y)};
            masks.layers[0][Index(x, y)] = ComputeUnitEdges(c, cell, 0, target);
            masks.layers[1][Index(x, y)] = ComputeUnitEdges(c, cell, 1, target);
        }
}

// The search space of the unit's own moves: its step masks, terrain costs and move allowance.
struct UnitMoveSearch {
    StepMaskMap masks;
    TerrainCostTable costs;
    MoveSearchSpace space;
    u8 limit = 0;
};

void PrepareUnitMoveSearch(UnitMoveSearch& s, const MapGrid& grid, const UNIT& unit, u32 variant, PackedCell target) {
    const u8 type = unit.param.movementKind == 0 ? 1 : unit.param.movementKind;
    u16 pair;
    bool ignoreTerrain = false;
    if (type == 6) {
        pair = GetUnitTypedParamPair(unit.param, static_cast<i8>(-1));
        ignoreTerrain = true;
    } else if (type == 5) {
        pair = GetUnitTypedParamPair(unit.param, 1);
    } else if (type == 4) {
        pair = 0x2020;
        ignoreTerrain = true;
    } else {
        pair = GetUnitTypedParamPair(unit.param, static_cast<i8>(-1));
    }
    CellBitMap passable;
    BuildPassableMap(grid, passable, GetUnitMoveKind(unit), variant, nullptr, 0);
    BuildUnitTerrainCostTable(unit, variant, s.costs);
    FillUnitStepMasks(grid, unit, pair, passable, s.costs, target, s.masks);
    s.limit = GetUnitMoveAllowance(unit);
    s.space = MoveSearchSpace{&grid, &s.masks, &s.costs, ignoreTerrain};
}

} // namespace

u32 FindUnitMovePath(const MapGrid& grid, MoveStep* path, u32 capacity, const UNIT& unit, PackedCell goal,
                     i32 goalBound, const CellBitMap* marked, u32 variant) {
    UnitMoveSearch s;
    PrepareUnitMoveSearch(s, grid, unit, variant, goal);
    return FindMovePath(s.space, path, capacity, unit.cell, goal, s.limit, goalBound, marked);
}

void BuildUnitReachArea(const MapGrid& grid, const UNIT& unit, BestCostTable& best, CellBitMap& reach, i32 movePoints) {
    UnitMoveSearch s;
    PrepareUnitMoveSearch(s, grid, unit, 0, unit.cell);
    reach = CellBitMap{};
    const u8 limit = movePoints < 0 ? s.limit : static_cast<u8>(movePoints > 255 ? 255 : movePoints);
    BuildReachMap(s.space, unit.cell, limit, ReachRules{}, best, reach);
}

void BuildUnitMoveCostMap(const MapGrid& grid, const UNIT& unit, const PackedCell* starts, u32 startCount,
                          i8 costMap[MapCellCount]) {
    UnitMoveSearch s;
    PrepareUnitMoveSearch(s, grid, unit, 0, unit.cell);
    MoveCostSpace space;
    space.grid = &grid;
    space.masks = &s.masks;
    space.costs = &s.costs;
    BuildMoveCostMap(space, starts, startCount, costMap);
}

void BuildUnitStandableMap(const MapGrid& grid, const UNIT& unit, CellBitMap& out) {
    out = CellBitMap{};
    BuildPassableMap(grid, out, GetUnitMoveKind(unit), 0, nullptr, 0);
}

void LogUnitMovePath(const UNIT& unit, const MoveStep* path, u32 count) {
    if (path == nullptr || count == 0) return;
    char text[1100]; // 32 steps of the longest wording
    i32 at = std::snprintf(text, sizeof text, "(%d, %d)", unit.cell.SignedX(), unit.cell.SignedY());
    i32 px = unit.cell.SignedX(), py = unit.cell.SignedY();
    for (u32 i = 0; i < count && at > 0 && static_cast<u64>(at) < sizeof text; ++i) {
        const MoveStep& s = path[i];
        const bool leap = std::abs(s.x - px) == 2 || std::abs(s.y - py) == 2;
        const char* how = s.fly != 0 ? "takes a special step to"
                          : leap     ? (s.ontoUnit != 0 ? "leaps onto the top at" : "leaps to")
                                     : (s.ontoUnit != 0 ? "climbs onto the top at" : "walks to");
        at += std::snprintf(text + at, sizeof text - static_cast<u64>(at), ", %s (%d, %d)", how, s.x, s.y);
        px = s.x;
        py = s.y;
    }
    nn::diag::LogVerbose(1, "kivo: the move path of unit %u: %s", unit.slot, text);
}

u8 GetUnitMoveAllowance(const UNIT& unit) {
    const i32 allowance = CalcUnitClassBonusValue(unit.param, false);
    return static_cast<u8>(allowance < 0 ? 0 : allowance > 255 ? 255 : allowance);
}

} // namespace Kivo::Application
