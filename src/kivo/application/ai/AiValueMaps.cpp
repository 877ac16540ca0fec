#include "kivo/application/ai/AiValueMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kivo/application/ai/AiBehaviourRules.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MapRegion.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/MoveZones.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitParam.h"

namespace Kivo::Application {

namespace {

struct Direction {
    i32 dx, dy;
};

const Direction* RingDirections() {
    static const Direction dirs[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    return dirs;
}

bool InsideMap(i32 x, i32 y, u16 mapSize) {
    return x >= 0 && y >= 0 && x < static_cast<i32>(mapSize & 0xFF) && y < static_cast<i32>(mapSize >> 8);
}

PackedCell Cell(i32 x, i32 y) {
    return PackedCell{static_cast<u16>(x), static_cast<u16>(y)};
}

bool HostileOrUndetermined(const UNIT& a, const UNIT& b) {
    return AreUnitsHostile(a, b) || GetUnitRelation(a, b) == -1;
}

// The battle's own move area, so that the think plans only the moves its turn can make.
void MoveAreaReach(const Battle& battle, const UNIT& unit, i32 movePoints, CellBitMap& reach) {
    BestCostTable best;
    BuildUnitReachArea(battle.grid, unit, best, reach, movePoints);
    if (unit.cell.x < 32 && unit.cell.y < 32) SetCellBit(reach, unit.cell, true);
}

// Drops the cells of zones the unit's own zone does not reach in the battle's zone analysis,
// for the profile that fits the unit's height limits and movement. Cells outside every zone
// stay (the profile's terrain is not the unit's), and so does everything when the unit itself
// stands outside one.
void KeepZoneCells(const UNIT& unit, CellBitMap& reach) {
    const MoveZoneAnalysis* zones = GetBattleMoveZones();
    if (zones == nullptr || unit.cell.x >= 32 || unit.cell.y >= 32) return;
    const RegionMap map = zones->GetZoneData(GetUnitTypedParamPair(unit.param, -1), GetUnitMoveKind(unit));
    if (map.regionCount == 0 || map.regions[CellIndex(unit.cell.x, unit.cell.y)] == 0) return;
    CellMask mask;
    for (u32 i = 0; i < AiMapCells; ++i)
        if (TestCellBit(reach, CellIndexToPos(i))) mask.Set(i);
    PruneCellMask(map, mask, &unit.cell, 1);
    for (u32 i = 0; i < AiMapCells; ++i)
        if (!mask.Test(i)) SetCellBit(reach, CellIndexToPos(i), false);
}

AiReachRule g_reachRule = MoveAreaReach;

i32 DefaultMovePoints(const UNIT& unit) {
    return GetUnitMoveAllowance(unit);
}
AiMovePointsRule g_movePointsRule = DefaultMovePoints;

void MarkDiamond(u32* map, PackedCell centre, i32 size, u16 mapSize, u32 bit) {
    for (AreaCellIterator it(centre, size, mapSize & 0xFF, mapSize >> 8); !it.Done(); it.Next()) {
        const PackedCell c = it.Cell();
        map[c.y * 32u + c.x] |= bit;
    }
}

} // namespace

void WriteCell(i8* map, PackedCell cell, i32 v, i32 mode) {
    if (cell.x >= 32 || cell.y >= 32) return;
    i8& c = map[cell.y * 32u + cell.x];
    switch (mode) {
    case WriteAdd:
        c = static_cast<i8>(std::clamp<i32>(c + v, 0, 127));
        break;
    case WriteAddNonZero:
        if (c != 0) c = static_cast<i8>(std::clamp<i32>(c + v, 0, 127));
        break;
    case WriteMax:
        if (c < v) c = static_cast<i8>(std::clamp<i32>(v, -128, 127));
        break;
    default:
        break;
    }
}

u32 ListRingCells(PackedCell centre, i32 i, PackedCell* out) {
    if (i <= 0) return 0;
    const Direction* dirs = RingDirections();
    u32 n = 0;
    for (u32 k = 0; k < 4; ++k) {
        const Direction a = dirs[k], b = dirs[(k + 1) % 4];
        for (i32 j = 0; j < i; ++j)
            out[n++] = Cell(centre.SignedX() + (i - j) * a.dx + j * b.dx, centre.SignedY() + (i - j) * a.dy + j * b.dy);
    }
    return n;
}

void PaintRings(i8* map, PackedCell centre, i32 size, i32 value, i32 falloff, i32 mode, u16 mapSize) {
    if (InsideMap(centre.SignedX(), centre.SignedY(), mapSize)) WriteCell(map, centre, value, mode);
    PackedCell ring[4 * 128];
    for (i32 i = 1; i < size && i < 128; ++i) {
        i32 v = value;
        if (falloff == 1) v = value < 1 ? value + i : value - i;
        v = std::min(v, 127);
        const u32 n = ListRingCells(centre, i, ring);
        for (u32 c = 0; c < n; ++c)
            if (InsideMap(ring[c].SignedX(), ring[c].SignedY(), mapSize)) WriteCell(map, ring[c], v, mode);
    }
}

u16 MapValueRange(const i8* map, u16 mapSize) {
    i32 low = 127, high = -128;
    for (u32 y = 0; y < (mapSize >> 8) && y < 32; ++y)
        for (u32 x = 0; x < (mapSize & 0xFFu) && x < 32; ++x) {
            low = std::min<i32>(low, map[y * 32 + x]);
            high = std::max<i32>(high, map[y * 32 + x]);
        }
    return static_cast<u16>((static_cast<u8>(low) << 8) | static_cast<u8>(high));
}

u64 GetCellProfile(const i8 (*maps)[AiMapCells], PackedCell cell) {
    if (cell.x >= 32 || cell.y >= 32) return 0;
    u64 v = 0;
    for (u32 k = 0; k < 6; ++k)
        v |= static_cast<u64>(static_cast<u8>(maps[k][cell.y * 32u + cell.x])) << (8 * k);
    return v;
}

namespace {

void ChangeDistanceMasks(AiDistanceMasks& map, u32 slot, PackedCell cell, bool on) {
    if (slot >= 32) return;
    const u32 bit = 1u << slot;
    const i32 cx = cell.SignedX(), cy = cell.SignedY();
    for (i32 y = std::max(0, cy - 7); y <= std::min(31, cy + 7); ++y)
        for (i32 x = std::max(0, cx - 7); x <= std::min(31, cx + 7); ++x) {
            const i32 d = std::abs(x - cx) + std::abs(y - cy);
            if (d > 7) continue;
            u32* m = map.masks[y * 32 + x];
            for (i32 k = d; k < 8; ++k)
                m[k] = on ? (m[k] | bit) : (m[k] & ~bit);
        }
}

} // namespace

void AddDistanceMasks(AiDistanceMasks& map, u32 slot, PackedCell cell) {
    ChangeDistanceMasks(map, slot, cell, true);
}

void RemoveDistanceMasks(AiDistanceMasks& map, u32 slot, PackedCell cell) {
    ChangeDistanceMasks(map, slot, cell, false);
}

void BuildDistanceMasks(AiDistanceMasks& map, const Battle& battle, u32 exclude) {
    std::memset(&map, 0, sizeof map);
    for (const UNIT& u : battle.units)
        if (IsUnitActive(&u) && u.slot != exclude) AddDistanceMasks(map, u.slot, u.cell);
}

void ZonedMoveAreaReach(const Battle& battle, const UNIT& unit, i32 movePoints, CellBitMap& reach) {
    MoveAreaReach(battle, unit, movePoints, reach);
    KeepZoneCells(unit, reach);
}

void SetAiReachRule(AiReachRule rule) {
    g_reachRule = rule != nullptr ? rule : MoveAreaReach;
}

void ComputeAiReach(const Battle& battle, const UNIT& unit, i32 movePoints, CellBitMap& reach) {
    g_reachRule(battle, unit, movePoints, reach);
}

void ComputeAiReachPair(const Battle& battle, const UNIT& unit, i32 movePoints, CellBitMap& one, CellBitMap& two) {
    if (g_reachRule != MoveAreaReach && g_reachRule != ZonedMoveAreaReach) {
        ComputeAiReach(battle, unit, movePoints, one);
        ComputeAiReach(battle, unit, movePoints * 2, two);
        return;
    }
    // The move area's costs are the cheapest under any limit, so one search of twice the points
    // gives both.
    BestCostTable best;
    BuildUnitReachArea(battle.grid, unit, best, two, movePoints * 2);
    one = CellBitMap{};
    for (u32 i = 0; i < AiMapCells; ++i) {
        const PackedCell c = CellIndexToPos(i);
        if (TestCellBit(two, c) && std::min(best.cost[i][0], best.cost[i][1]) < movePoints) SetCellBit(one, c, true);
    }
    if (g_reachRule == ZonedMoveAreaReach) {
        KeepZoneCells(unit, one);
        KeepZoneCells(unit, two);
    }
    if (unit.cell.x < 32 && unit.cell.y < 32) {
        SetCellBit(one, unit.cell, true);
        SetCellBit(two, unit.cell, true);
    }
}

void SetAiMovePointsRule(AiMovePointsRule rule) {
    g_movePointsRule = rule != nullptr ? rule : DefaultMovePoints;
}

i32 GetAiMovePoints(const UNIT& unit) {
    return g_movePointsRule(unit);
}

void GetGroupReaches(const UNIT& unit, i32 out[3]) {
    out[0] = GetBestWeaponReach(unit);
    out[1] = GetBestWeaponReachB(unit);
    out[2] = GetAbilityReach(unit);
}

void PaintThreatMasks(AiThreatMaps& maps, const Battle& battle) {
    std::memset(&maps, 0, sizeof maps);
    const u16 mapSize = battle.mapSize;
    for (const UNIT& u : battle.units) {
        if (!IsUnitActive(&u) || u.slot >= 32) continue;
        const u32 bit = 1u << u.slot;
        i32 r[3];
        GetGroupReaches(u, r);
        if (r[0] <= 0 && r[1] <= 0 && r[2] <= 0) continue;
        const i32 move = GetAiMovePoints(u);
        CellBitMap one, two;
        ComputeAiReachPair(battle, u, move, one, two);
        for (u32 g = 0; g < 3; ++g) {
            if (r[g] <= 0) continue;
            MarkDiamond(maps.maps[g * 3], u.cell, r[g], mapSize, bit);
            for (u32 i = 0; i < AiMapCells; ++i) {
                const PackedCell c = CellIndexToPos(i);
                if (TestCellBit(one, c)) MarkDiamond(maps.maps[g * 3 + 1], c, r[g], mapSize, bit);
                if (TestCellBit(two, c)) MarkDiamond(maps.maps[g * 3 + 2], c, r[g], mapSize, bit);
            }
        }
    }
}

void EvaluateUnitEntry(AiUnitEval& e, const Battle& battle, const UNIT& u, const AiThreatMaps& maps, bool outgoing) {
    std::memset(&e, 0, sizeof e);
    if (!IsUnitActive(&u) || u.slot >= 32 || u.cell.x >= 32 || u.cell.y >= 32) return;
    const u32 s = 1u << u.slot;
    const u32 own = u.cell.y * 32u + u.cell.x;
    for (const UNIT& v : battle.units) {
        if (&v == &u || !IsUnitActive(&v) || v.slot >= 32 || v.cell.x >= 32 || v.cell.y >= 32) continue;
        if (!HostileOrUndetermined(u, v)) continue;
        const u32 at = v.cell.y * 32u + v.cell.x;
        const u32 t = 1u << v.slot;
        const UnitKindRecord kinds = GetUnitKindRecord(v);
        for (u32 h = 0; h < 3; ++h) {
            if (outgoing && (maps.maps[h][at] & s)) {
                e.outgoingKinds[h] |= kinds.kindMask;
                e.outgoingKinds2[h] |= static_cast<u16>(1u << (kinds.kind & 15));
            }
            if (maps.maps[h][own] & t) e.incomingKinds[h] |= kinds.kindMask;
            for (u32 g = 0; g < 3; ++g) {
                if (maps.maps[g * 3 + h][at] & s) e.threatens[g][h] |= t;
                if (maps.maps[g * 3 + h][own] & t) e.threatenedBy[g][h] |= t;
            }
        }
    }
}

void PaintRoute(i8* map, i32 routeId, u16 mapSize) {
    const DataTable routes = g_battleDataManager.Entry(AiTable::routes);
    const i64 rows = static_cast<u32>(routes.Count());
    if (routeId < 0 || routeId >= rows) return;
    i32 px = routes.Row(routeId).I8(0), py = routes.Row(routeId).I8(1);
    if (px == -1 || py == -1) return;
    i32 step = 1;
    for (i64 r = routeId + 1; r < rows; ++r) {
        const i32 x = routes.Row(r).I8(0), y = routes.Row(r).I8(1);
        if (x == -1 || y == -1) break;
        const i32 dx = x - px, dy = y - py;
        const i32 length = std::max(std::abs(dx), std::abs(dy));
        for (i32 k = 1; k <= length; ++k) {
            const f32 f = static_cast<f32>(k) / static_cast<f32>(length);
            const i32 cx = px + static_cast<i32>(f * static_cast<f32>(dx));
            const i32 cy = py + static_cast<i32>(f * static_cast<f32>(dy));
            if (InsideMap(cx, cy, mapSize)) map[cy * 32 + cx] = static_cast<i8>(std::min(step, 127));
            ++step;
        }
        px = x;
        py = y;
    }
}

u16 GetAiHeightPair(const UNIT& unit) {
    const u8 type = unit.param.movementKind == 0 ? 1 : unit.param.movementKind;
    if (type == 5) return GetUnitTypedParamPair(unit.param, 1);
    if (type == 4) return 0x2020;
    return GetUnitTypedParamPair(unit.param, static_cast<i8>(-1));
}

void PaintDangerCells(CellBitMap& marked, const Battle& battle, const UNIT& v, const i8 heights[AiMapCells]) {
    if (v.cell.x >= 32 || v.cell.y >= 32) return;
    const u16 mapSize = battle.mapSize;
    const i32 size = GetAiMovePoints(v);
    const u16 pair = GetAiHeightPair(v);
    const i32 rise = pair >> 8, drop = pair & 0xFF;
    ACTION_REF weapon{};
    weapon.Set(2, GetEquipmentId(v.param, 0), 0);
    const u16 window = GetVerticalReach(v, weapon);
    const i32 up = window >> 8, down = window & 0xFF;
    // The unit's steps: inside its move area, onto known heights within its jump limits.
    u16 queue[AiMapCells];
    CellBitMap flooded;
    u32 head = 0, tail = 0;
    queue[tail++] = static_cast<u16>(v.cell.y * 32u + v.cell.x);
    SetCellBit(flooded, v.cell, true);
    const Direction* dirs = RingDirections();
    while (head < tail) {
        const u32 i = queue[head++];
        const i32 x = static_cast<i32>(i % 32), y = static_cast<i32>(i / 32);
        const i32 h = heights[i];
        for (u32 d = 0; d < 4; ++d) {
            const i32 nx = x + dirs[d].dx, ny = y + dirs[d].dy;
            if (!InsideMap(nx, ny, mapSize) || std::abs(nx - v.cell.SignedX()) + std::abs(ny - v.cell.SignedY()) >= size)
                continue;
            const PackedCell n = Cell(nx, ny);
            if (TestCellBit(flooded, n)) continue;
            const i32 nh = heights[ny * 32 + nx];
            if (nh < 0 || nh - h > rise || h - nh > drop) continue;
            SetCellBit(flooded, n, true);
            queue[tail++] = static_cast<u16>(ny * 32 + nx);
        }
    }
    // Where its weapon strikes from there: the neighbours within the weapon's height window.
    for (u32 k = 0; k < tail; ++k) {
        const u32 i = queue[k];
        const i32 x = static_cast<i32>(i % 32), y = static_cast<i32>(i / 32);
        const i32 h = heights[i];
        for (u32 d = 0; d < 4; ++d) {
            const i32 nx = x + dirs[d].dx, ny = y + dirs[d].dy;
            if (!InsideMap(nx, ny, mapSize)) continue;
            const i32 nh = heights[ny * 32 + nx];
            if (nh >= h - down && nh <= h + up) SetCellBit(marked, Cell(nx, ny), true);
        }
    }
}

void PaintCellMaps(i8 (*maps)[AiMapCells], const AiCellMapInput& in) {
    std::memset(maps, 0, 6 * AiMapCells);
    if (in.battle == nullptr || in.unit == nullptr) return;
    const Battle& battle = *in.battle;
    const UNIT& self = *in.unit;
    const u16 mapSize = battle.mapSize;
    if (in.routeId != 0) {
        PaintRoute(maps[3], in.routeId, mapSize);
        return;
    }
    auto isAlly = [&](const UNIT& v) {
        return &v != &self && IsUnitActive(&v) && IsUnitAbleToAct(&v) && GetUnitRelation(self, v) == 0;
    };
    // Maps 2 and 3: allies to protect, guarded leaders, or the lane of the lane-keeping type.
    for (const UNIT& v : battle.units) {
        if (!isAlly(v)) continue;
        const u8* entry = GetUnitEntry(v);
        if (entry != nullptr && entry[31] != 0) PaintRings(maps[2], v.cell, 5, 5, 1, WriteMax, mapSize);
        if (GetUnitId(v.param) == 1 && v.HasStatus(3)) PaintRings(maps[3], v.cell, 5, 5, 1, WriteMax, mapSize);
    }
    if (in.aiType == 77)
        for (i32 y = 0; y < static_cast<i32>(mapSize >> 8) && y < 32; ++y)
            for (i32 x = 3; x <= 5; ++x)
                maps[3][y * 32 + x] = static_cast<i8>(std::min(y + 1, 127));
    // Map 1: among allies, away from others.
    for (const UNIT& v : battle.units)
        if (isAlly(v)) PaintRings(maps[1], v.cell, in.aiB, in.aiB, 1, WriteAdd, mapSize);
    for (const UNIT& v : battle.units)
        if (&v != &self && IsUnitActive(&v) && IsUnitAbleToAct(&v) && GetUnitRelation(self, v) != 0)
            PaintRings(maps[1], v.cell, 5, in.aiA, 0, WriteAddNonZero, mapSize);
    const i32 k = (in.aiA - in.aiB + 10) / 2;
    for (const UNIT& v : battle.units)
        if (isAlly(v)) PaintRings(maps[1], v.cell, k, -k, 1, WriteAddNonZero, mapSize);
    // Map 4: where hostile units strike after a move, each adding its AI weight.
    i8 heights[AiMapCells];
    BuildPassableHeightMap(battle.grid, heights, 0, 0);
    for (const UNIT& v : battle.units) {
        if (!IsUnitActive(&v) || !IsUnitAbleToAct(&v) || !AreUnitsHostile(self, v)) continue;
        CellBitMap marked{};
        PaintDangerCells(marked, battle, v, heights);
        for (u32 i = 0; i < AiMapCells; ++i)
            if (TestCellBit(marked, CellIndexToPos(i))) WriteCell(maps[4], CellIndexToPos(i), v.aiBlock[8], WriteAdd);
    }
    // Map 5: exposure to groups 1 and 2.
    if (in.threats != nullptr) {
        u32 h = 0;
        for (const UNIT& v : battle.units)
            if (IsUnitActive(&v) && v.slot < 32 && GetUnitRelation(v, self) == 1) h |= 1u << v.slot;
        for (i32 y = 0; y < static_cast<i32>(mapSize >> 8) && y < 32; ++y)
            for (i32 x = 0; x < static_cast<i32>(mapSize & 0xFF) && x < 32; ++x) {
                const u32 i = static_cast<u32>(y * 32 + x);
                const u32(*m)[AiMapCells] = in.threats->maps;
                if (h & m[4][i]) maps[5][i] = (h & m[3][i]) ? 100 : 50;
                if (h & m[7][i]) maps[5][i] = (h & m[6][i]) ? 100 : 50;
            }
    }
    // Map 0: nearness to the goal cells.
    if (in.goalCells != nullptr)
        for (u32 i = 0; i < AiMapCells; ++i)
            if (TestCellBit(*in.goalCells, CellIndexToPos(i)))
                PaintRings(maps[0], CellIndexToPos(i), 6, 6, 1, WriteMax, mapSize);
}

} // namespace Kivo::Application
