#include "kivo/application/battle/ActionTargets.h"

#include <cstdlib>

#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/ActionFormulas.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {

constexpr u32 TerrainLineByte = 28;
constexpr u32 TerrainBlockingByte = 2;
constexpr u32 UnitKindByte = 2;
constexpr u32 UnitNotEligibleByte = 3;
constexpr u32 UnitMarkedByte = 6;
constexpr u32 MaxLineCells = 31;
constexpr u8 MarkedFlag = 0x20;
constexpr u8 FixedReachTrait = 14;
constexpr u8 WideAreaTrait = 42;

DataRow UnitTableRow(const UNIT& u) {
    return g_battleDataManager.UnitRow(GetUnitId(u.param));
}

bool IsMarked(const UNIT& u) {
    return (u.param.flags & MarkedFlag) != 0 || UnitTableRow(u).U8(UnitMarkedByte) != 0;
}

bool Same(const UNIT* a, const UNIT* b) {
    return a != nullptr && b != nullptr && a->slot == b->slot;
}

bool SameSide(const UNIT* a, const UNIT& b) {
    return a != nullptr && a->param.side == b.param.side;
}

// Status 0 and 2 of the target: the state's first status byte, else the live rules.
bool Status0(const ActionTargetRef& t) {
    if (t.state != nullptr) return (t.state->statuses.bytes[0] & 0x01) != 0;
    return IsUnitStatus0(*t.target);
}
bool Status2(const ActionTargetRef& t) {
    if (t.state != nullptr) return (t.state->statuses.bytes[0] & 0x04) != 0;
    return t.target->HasStatus(2);
}

// The element test of types 4 and 9, on the live bits.
bool ElementTest(const UNIT& u) {
    const UNIT_PARAM& p = u.param;
    if (p.HasStatusBit(18) || p.HasStatusBit(30)) return true;
    return !p.HasStatusBit(31) && (GetUnitElement(u) != 6 || p.HasStatusBit(32));
}

PackedCell Step(PackedCell c, u32 direction, i32 n) {
    static constexpr i32 Dx[4] = {1, 0, -1, 0};
    static constexpr i32 Dy[4] = {0, 1, 0, -1};
    return PackedCell{static_cast<u16>(c.SignedX() + Dx[direction & 3] * n),
                      static_cast<u16>(c.SignedY() + Dy[direction & 3] * n)};
}

bool InsideMap(u16 mapSize, PackedCell c) {
    return c.SignedX() >= 0 && c.SignedY() >= 0 && c.SignedX() < (mapSize & 0xFF) && c.SignedY() < (mapSize >> 8) &&
           c.SignedX() < 32 && c.SignedY() < 32;
}

i32 CellHeight(PackedCell c) {
    return GetMapCellHeight(c.SignedX(), c.SignedY());
}

// The terrain row of the cell's attribute in the current battle's grid.
DataRow CellTerrain(PackedCell c) {
    const Battle* b = GetCurrentBattle();
    if (b == nullptr || c.SignedX() < 0 || c.SignedY() < 0 || c.SignedX() >= 32 || c.SignedY() >= 32)
        return GetTerrainRow(0);
    return GetTerrainRow(b->grid.At(c.x, c.y).attribute);
}

} // namespace

UnitKindRecord GetUnitKindRecord(const UNIT& unit) {
    UnitKindRecord r;
    r.kind = UnitTableRow(unit).U8(UnitKindByte);
    if (r.kind < 16) r.kindMask = static_cast<u16>(1u << r.kind);
    if (unit.param.flags & MarkedFlag) r.kindMask |= 1u << 6;
    return r;
}

bool IsFirstMetUnit(const Battle* battle, const UNIT& walker, const UNIT& target) {
    if (battle == nullptr) return false;
    PackedCell c = walker.cell;
    for (i32 i = 0; i < 32; ++i) {
        c = Step(c, walker.facing, 1);
        if (!battle->InsideMap(c.SignedX(), c.SignedY())) return false;
        const UNIT* met = GetActiveUnitAtCell(battle->grid, c);
        if (met != nullptr) return met->slot == target.slot;
    }
    return false;
}

u32 CheckActionTargetCondition(u32 type, const ActionActorRef& actorRef, const ActionTargetRef& t,
                               const Battle* battle) {
    if (type == 26 || t.target == nullptr) return 0;
    const UNIT& target = *t.target;
    const UNIT* actor = actorRef.unit;
    if (type != 11 && type != 22 && type != 24) {
        if (Status0(t)) return TargetText::downed;
        if (Status2(t)) return TargetText::lost;
        if (type == 0) return 0;
    }
    auto refuse = [](bool ok, u32 text) { return ok ? 0u : text; };
    switch (type) {
    case 1:
        return refuse(Same(actor, &target) || !SameSide(actor, target), 3517);
    case 2:
        return refuse(SameSide(actor, target), 3518);
    case 3:
        return refuse(!IsMarked(target), 3519);
    case 4:
        return refuse(ElementTest(target), 3520);
    case 5:
        return refuse(!Same(actor, &target), 3521);
    case 6:
        return refuse(!Same(actor, &target) && !SameSide(actor, target), 3522);
    case 7:
        return refuse(!Same(actor, &target) && SameSide(actor, target), 3523);
    case 8:
        return refuse(!Same(actor, &target) && !IsMarked(target), 3524);
    case 9:
        return refuse(!Same(actor, &target) && ElementTest(target), 3525);
    case 10:
        return refuse(IsMarked(target), 3526);
    case 11:
        return refuse(Status2(t), 3527);
    case 12: {
        const bool facingBack = static_cast<i32>(target.facing) == (static_cast<i32>(actorRef.facing) + 2) % 4;
        return refuse(!Same(actor, &target) && facingBack && actor != nullptr && IsFirstMetUnit(battle, *actor, target),
                      3528);
    }
    case 22:
        return refuse(Status0(t) && target.param.other24 == 0, 3538);
    case 23:
        return refuse(UnitTableRow(target).U8(UnitNotEligibleByte) != 1 && !SameSide(actor, target), 3539);
    case 24:
        return refuse(SameSide(actor, target) && (Status0(t) || Status2(t)), 3540);
    case 27:
        return refuse((target.param.flags & MarkedFlag) != 0, 3543);
    case 28: {
        const u16 id = GetUnitId(target.param);
        return refuse(id >= 183 && id <= 198, 3544);
    }
    default:
        break;
    }
    if (type >= 13 && type <= 21) return refuse(GetUnitKindRecord(target).kind == type - 12, 3516 + type);
    if (type >= 31 && type <= 39) return refuse((GetUnitKindRecord(target).kindMask >> (type - 30)) & 1, 3516 + type);
    return 0;
}

i32 ManhattanDistance(PackedCell a, PackedCell b) {
    return std::abs(a.SignedX() - b.SignedX()) + std::abs(a.SignedY() - b.SignedY());
}

bool ListHasCell(const u32* list, PackedCell cell) {
    if (list == nullptr) return false;
    const i32 count = static_cast<i32>(list[0]);
    for (i32 i = 0; i < count; ++i)
        if (PackedCell::FromPacked(list[1 + i]) == cell) return true;
    return false;
}

bool IsLineCell(u16 mapSize, PackedCell cell) {
    if (!InsideMap(mapSize, cell)) return false;
    return CellTerrain(cell).U8(TerrainLineByte) != 0;
}

u32 ScanActionLine(u16 mapSize, PackedCell* out, const LineRecord& line, PackedCell start, i32 h0, u32 direction,
                   bool stopAtObjects, const MapGrid* objects) {
    i32 highest = -1;
    i32 base = 0;
    bool haveBase = false;
    u32 count = 0;
    for (i32 j = 1; j < line.length; ++j) {
        const PackedCell c = Step(start, direction, j);
        if (!IsLineCell(mapSize, c)) break;
        const i32 diff = CellHeight(c) - h0;
        if (j < line.rise) {
            if (diff > highest) highest = diff;
            if (highest > 3) break;
            continue;
        }
        if (diff > 3 || (j == line.rise && highest > 0 && diff < highest - 3)) break;
        if (diff > -4) {
            const OBJECT* standing = objects != nullptr ? GetOccupantAtCell(*objects, c) : nullptr;
            const i32 h = standing != nullptr ? CellHeight(c) + standing->GetHeight() : CellHeight(c);
            if (!haveBase) {
                base = h;
                haveBase = true;
            } else if (std::abs(h - base) > 1) {
                break;
            }
            if (count < MaxLineCells) out[count++] = c;
            if (stopAtObjects && standing != nullptr && (standing->IsUnit() || standing->IsMapObject())) break;
        }
    }
    return count;
}

bool IsCellInActionRange(u16 mapSize, PackedCell target, const ACTION_REF& action, const UNIT& actor,
                         PackedCell actorCell, const MapGrid* objects, bool withMinimumOnly) {
    if (!InsideMap(mapSize, target)) return false;
    const i32 distance = ManhattanDistance(target, actorCell);
    const u32 word = GetActionReachWord(actor, action);
    u32 type = word & 0xFF;
    const i32 maxRange = static_cast<i32>((word >> 8) & 0xFF);
    const i32 minRange = static_cast<i32>((word >> 16) & 0xFF);
    if (type > 16) type = 9;
    const u32 direction = target.x == actorCell.x ? (actorCell.SignedY() < target.SignedY() ? 1u : 3u)
                                                  : (actorCell.SignedX() < target.SignedX() ? 0u : 2u);
    auto heightAndDistance = [&]() {
        const u16 window = GetVerticalReach(actor, action);
        const i32 up = window >> 8;
        const i32 down = window & 0xFF;
        const i32 h0 = GetStandHeight(actor, actorCell);
        const i32 h1 = CellHeight(target);
        if (h1 > h0 + up || h1 < h0 - down || distance < minRange) return false;
        const bool rangeFlag = action.kind == 2 && GetItemRecord(action.id).U8(9) != 0;
        return (withMinimumOnly && rangeFlag) || distance < maxRange;
    };
    switch (type) {
    case 0:
    case 3:
    case 11:
    case 14:
        return true;
    case 1:
    case 4:
    case 5:
    case 12:
    case 13:
        return heightAndDistance();
    case 2:
    case 15: {
        PackedCell cells[MaxLineCells];
        const LineRecord line{static_cast<u8>(maxRange), static_cast<u8>(minRange)};
        const u32 n = ScanActionLine(mapSize, cells, line, actorCell, GetStandHeight(actor, actorCell), direction,
                                     false, objects);
        for (u32 i = 0; i < n; ++i)
            if (cells[i] == target) return true;
        return false;
    }
    case 6:
    case 7:
    case 8:
        return distance == 0;
    case 10: {
        // Reach round the actor: the action's range (none under the fixed-reach trait, which
        // also gives the action its default reach word), one more under the wide-area trait, as
        // the drawn range shows it.
        const bool traits = !IsUnitSimulated(actor);
        const bool fixed = traits && HasTraitAndAllowed(actor.param.traits, FixedReachTrait, action);
        const bool wide = traits && HasTraitAndAllowed(actor.param.traits, WideAreaTrait, action);
        return distance < (fixed ? 0 : GetActionRange(action, 0)) + (wide ? 1 : 0);
    }
    case 16: {
        const bool blocked = (CellTerrain(target).U8(TerrainBlockingByte) & 0x04) != 0;
        const bool object = objects != nullptr && GetOccupantAtCell(*objects, target) != nullptr;
        return !blocked && !object && heightAndDistance();
    }
    default:
        return false;
    }
}

u32 CheckActionTargetCell(const Battle& battle, PackedCell target, const ACTION_REF& action, bool needTarget,
                          const UNIT& actor, PackedCell actorCell) {
    const UNIT* unit = GetActiveUnitAtCell(battle.grid, target);
    if (!IsCellInActionRange(battle.mapSize, target, action, actor, actorCell, &battle.grid, true))
        return unit != nullptr ? TargetText::outOfRangeUnit : TargetText::outOfRangeEmpty;
    const OBJECT* occupant = GetOccupantAtCell(battle.grid, target);
    if (needTarget) {
        if (unit != nullptr) {
            if (IsUnitStatus0(*unit)) return TargetText::cellDowned;
            if (unit->HasStatus(2)) return TargetText::cellLost;
        } else if (occupant != nullptr && occupant->IsMapObject() &&
                   GetMapObjectFlags(*static_cast<const MAP_OBJECT*>(occupant)) != 0) {
            return TargetText::cellDowned;
        }
    }
    if (occupant == nullptr || action.kind == 2) return 0;
    ActionActorRef a{const_cast<UNIT*>(&actor), actorCell.Packed(), actor.facing};
    ActionTargetRef t{occupant->IsUnit() ? static_cast<const UNIT*>(occupant) : nullptr, nullptr};
    return CheckActionTargetCondition(GetActionRow(action).U8(18), a, t, &battle);
}

} // namespace Kivo::Application
