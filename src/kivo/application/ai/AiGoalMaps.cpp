#include "kivo/application/ai/AiGoalMaps.h"
#include "kivo/application/battle/MoveZones.h"

#include <cstring>

#include "kivo/application/ai/AiFrontline.h"
#include "kivo/application/ai/AiScoring.h"
#include "kivo/application/ai/AiSquads.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/ai/AiValueMaps.h"
#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/CellZones.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitParam.h"

namespace Kivo::Application {

namespace {

constexpr u32 ActionTableEntry = 23;
constexpr u16 ReviveAction = 147;
constexpr u32 ReviveRangeByte = 14;
constexpr u32 PickupFlagsWord = 44;
constexpr f32 GoalTolerance = 0.1f;
constexpr f32 GoalScale = 1.0f;

bool Inside(PackedCell c) {
    return c.x < 32 && c.y < 32;
}

// A unit a goal map may aim at: on the field, able to move and not left alone by the AI.
bool IsGoalUnit(const UNIT& v) {
    return IsUnitActive(&v) && IsUnitAbleToMove(&v) && v.aiIgnored == 0;
}

u32 AddStart(PackedCell* starts, u32 n, CellBitMap& seen, PackedCell c) {
    if (!Inside(c) || TestCellBit(seen, c)) return n;
    SetCellBit(seen, c, true);
    starts[n] = c;
    return n + 1;
}

} // namespace

void PaintUnitGoalDistance(const Battle& battle, const UNIT& unit, const PackedCell* goals, u32 count, i8 map[1024]) {
    std::memset(map, -1, 1024);
    if (count == 0) return;
    PackedCell obstacles[MapObjectCount];
    u32 obstacleCount = 0;
    CellBitMap blocked;
    for (const MAP_OBJECT& o : battle.mapObjects)
        if (o.inUse != 0 && Inside(o.cell)) {
            obstacles[obstacleCount++] = o.cell;
            SetCellBit(blocked, o.cell, true);
        }
    const u16 moveWord = GetUnitMoveKind(unit);
    CellBitMap passable;
    BuildPassableMap(battle.grid, passable, moveWord, 0, obstacles, obstacleCount);
    CellBitMap hostile;
    for (const UNIT& v : battle.units)
        if (IsUnitActive(&v) && Inside(v.cell) && AreUnitsHostile(unit, v)) SetCellBit(hostile, v.cell, true);
    // Both searches of a think share the thread; the masks are too large for its stack twice.
    thread_local StepMaskMap masks;
    // The unit's walks and leaps within its climb, landing only on passable cells free of map
    // objects; a leap is taken only where no walk goes.
    CellBitMap candidates = passable;
    for (u32 i = 0; i < sizeof candidates.bytes; ++i)
        candidates.bytes[i] = static_cast<u8>(candidates.bytes[i] & ~blocked.bytes[i]);
    const u16 pair = GetAiHeightPair(unit);
    const ProfileEdgeContext edges{&battle.grid, &candidates, nullptr, static_cast<u8>(pair >> 8),
                                   static_cast<u8>(pair & 0xFF), moveWord, static_cast<u16>(WalkSteps | LeapSteps), 0};
    std::memset(&masks, 0, sizeof masks);
    for (u32 i = 0; i < 1024; ++i)
        masks.layers[0][i] = ComputeProfileEdges(edges, CellIndexToPos(i)) & 0xF0F;
    TerrainCostTable costs;
    BuildUnitTerrainCostTable(unit, 0, costs);
    MoveCostSpace space;
    space.grid = &battle.grid;
    space.masks = &masks;
    space.costs = &costs;
    space.passable = &passable;
    space.hostile = &hostile;
    space.passLimit = static_cast<i32>(GetUnitMoveAllowance(unit)) - 1;
    BuildMoveCostMap(space, goals, count, map);
}

void PaintUnitBandDistance(const Battle& battle, const UNIT& unit, const PackedCell* centres, u32 count,
                           i32 distance, i8 map[1024]) {
    PackedCell starts[1024];
    PackedCell rim[1024];
    CellBitMap seen;
    u32 n = 0;
    for (u32 i = 0; i < count; ++i) {
        const u32 k = ListAreaOutlineCells(centres[i], distance + 1, battle.mapSize, rim);
        for (u32 j = 0; j < k; ++j)
            n = AddStart(starts, n, seen, rim[j]);
    }
    PaintUnitGoalDistance(battle, unit, starts, n, map);
}

void SpreadSquadInfluence(AiThinkContext& c, const Battle& battle, const UNIT& unit) {
    const AiSquadEntry* own = GetLeadSquad(c.squads, unit.param.side);
    const AiSquadEntry* other = GetOpposingLeadSquad(c.squads, unit.param.side);
    if (own == nullptr || other == nullptr) return;
    InfluenceSource sources[BattleUnitCount];
    u32 n = 0;
    for (const UNIT& v : battle.units) {
        if (v.slot >= 30 || !Inside(v.cell) || !IsUnitAbleToMove(&v) || (v.aiMemory[0] & 1) != 0) continue;
        const u32 bit = 1u << v.slot;
        if ((own->members & bit) != 0)
            sources[n++] = InfluenceSource{v.cell.y * 32u + v.cell.x, 1.0f};
        else if ((other->members & bit) != 0)
            sources[n++] = InfluenceSource{v.cell.y * 32u + v.cell.x, -1.0f};
    }
    InfluenceMaps maps;
    SpreadInfluence(maps, sources, n, c.floatMaps.weights[0], c.floatMaps.weights[1]);
    std::memcpy(c.floatMaps.maps, maps.grids, sizeof c.floatMaps.maps);
    c.floatMaps.current = static_cast<i32>(maps.current & 1);
    DeriveInfluenceGoal(maps.grids[maps.current & 1], static_cast<i32>(battle.MapWidth()),
                        static_cast<i32>(battle.MapHeight()), 0.0f, GoalTolerance, GoalScale, c.goalWork.values,
                        c.goalWork.cells);
}

void PaintThinkGoalMaps(AiThinkContext& c, const Battle& battle, const UNIT& unit) {
    PackedCell goals[1024];
    u32 n = 0;
    SpreadSquadInfluence(c, battle, unit);

    // Allies (none under status 5: the last thinker's map must not stay).
    if (unit.HasStatus(5)) {
        std::memset(c.byteMaps[AiMapAlly], -1, AiCellCount);
    } else {
        for (const UNIT& v : battle.units)
            if (&v != &unit && v.param.side == unit.param.side && IsGoalUnit(v) && Inside(v.cell)) goals[n++] = v.cell;
        PaintUnitGoalDistance(battle, unit, goals, n, c.byteMaps[AiMapAlly]);
    }

    // Enemies, at the middle of the unit's weapon range; a unit without an enemy side keeps
    // the map it had.
    const int third = c.sides[3].sumMaxHp;
    int enemy = GetEnemySide(battle.relation, &unit, &third);
    if (unit.HasStatus(5)) enemy = unit.param.side;
    if (enemy != 0) {
        n = 0;
        for (const UNIT& v : battle.units)
            if (v.param.side == enemy && IsGoalUnit(v) && Inside(v.cell)) goals[n++] = v.cell;
        ACTION_REF weapon{};
        weapon.Set(2, GetEquipmentId(unit.param, 0), 0);
        // The range word's reach counts the user's cell: a reach of 2 strikes one cell away.
        const u32 word = GetActionReachWord(unit, weapon);
        const i32 maxRange = static_cast<i32>(static_cast<u8>(word >> 8)) - 1;
        const i32 minRange = static_cast<u8>(word >> 16);
        if (minRange > maxRange)
            PaintUnitGoalDistance(battle, unit, goals, n, c.byteMaps[AiMapEnemy]);
        else
            PaintUnitBandDistance(battle, unit, goals, n, (minRange + maxRange + 1) / 2, c.byteMaps[AiMapEnemy]);
    }

    // Pick-ups: items first, then treasure, kept by the side of the influence the parameters ask for.
    n = 0;
    const u16 keep = static_cast<u16>(AiParamWord(c.params, PickupFlagsWord)) & 3;
    const f32* influence = c.floatMaps.maps[c.floatMaps.current & 1];
    for (u8 kind : {u8{0}, u8{1}})
        for (const DROP_ITEM& d : battle.dropItems) {
            if (d.inUse == 0 || d.displayKind != kind) continue;
            if (Inside(d.cell)) {
                const f32 v = influence[d.cell.y * 32u + d.cell.x];
                const bool kept = keep == 3 || (keep == 1 && v >= 0.0f) || (keep == 2 && v < 0.0f);
                if (!kept) continue;
            }
            if (n < 1024) goals[n++] = d.cell;
        }
    PaintUnitGoalDistance(battle, unit, goals, n, c.byteMaps[AiMapPickup]);

    // Fallen allies: every cell from which the revival reaches one.
    n = 0;
    CellBitMap seen;
    const i32 reach = g_battleDataManager.Entry(ActionTableEntry).RowOrFirst(ReviveAction).U8(ReviveRangeByte);
    PackedCell area[TargetCellCapacity];
    for (const UNIT& v : battle.units) {
        if (v.param.side != unit.param.side || !IsDownedUnit(v) || !Inside(v.cell)) continue;
        const u32 k = CollectDiamondCells(battle.mapSize, area, TargetCellCapacity, v.cell, reach + 1, 0);
        for (u32 j = 0; j < k; ++j)
            n = AddStart(goals, n, seen, area[j]);
    }
    PaintUnitGoalDistance(battle, unit, goals, n, c.byteMaps[AiMapRevive]);

    // The flank: a flank squad's member aims at the front of the influence.
    n = 0;
    if (static_cast<u32>(GetSquadKindOfUnit(c.squads, unit.slot)) == AiSquadFlank)
        for (u32 i = 0; i < AiCellCount; ++i)
            if (TestCellBit(c.goalWork.cells, CellIndexToPos(i))) goals[n++] = CellIndexToPos(i);
    PaintUnitGoalDistance(battle, unit, goals, n, c.byteMaps[AiMapFlank]);
}

void PaintGoalValueMap(AiThinkContext& c, const Battle& battle, const UNIT& unit) {
    PackedCell goals[1024];
    const u32 n = CollectValueStartCells(c.goalWork.values, goals, 1024);
    PaintUnitGoalDistance(battle, unit, goals, n, c.byteMaps[AiMapGoalValue]);
}

} // namespace Kivo::Application
