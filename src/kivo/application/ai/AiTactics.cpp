#include "kivo/application/ai/AiTactics.h"

#include <cstdlib>
#include <cstring>

#include "kivo/application/ai/AiBehaviourRules.h"
#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/ActionEffect.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/ActionFormulas.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitRules.h"

namespace Kivo::Application {

namespace {

constexpr u32 AbilityTableEntry = 13;
constexpr u32 ActionTableEntry = 23;
constexpr u8 TacticAbilityKind = 2;
constexpr u32 AreaCapacity = TargetCellCapacity;

DataRow AbilityRowOf(u16 id) {
    return g_battleDataManager.Entry(AbilityTableEntry).RowOrFirst(id);
}

UNIT* UnitOn(const Battle& battle, PackedCell cell) {
    const BattleGridCell* c = GetGridCell(battle.grid, cell);
    if (c == nullptr || c->occupant == nullptr || !c->occupant->IsUnit()) return nullptr;
    return static_cast<UNIT*>(c->occupant);
}

void SetBoth(Battle& battle, PackedCell cell, OBJECT* object) {
    if (BattleGridCell* c = GetGridCell(battle.grid, cell)) c->occupant = c->shown = object;
}

bool Present(const UNIT& u) {
    return u.inUse != 0 && u.param.withdrawn == 0;
}
bool Able(const UNIT& u) {
    return IsUnitAbleToAct(&u);
}
// 0 ally, 1 enemy, -1 undetermined.
int Relation(const UNIT& actor, const UNIT& u) {
    return GetUnitRelation(actor, u);
}
bool Flagged(const UNIT& u) {
    return (u.param.flags & 0x20) != 0 || g_battleDataManager.UnitRow(GetUnitId(u.param)).U8(6) != 0;
}
u8 UnitKind(const UNIT& u) {
    return GetUnitKindRecord(u).kind;
}
u8 UnitRowByte3(const UNIT& u) {
    return g_battleDataManager.UnitRow(GetUnitId(u.param)).U8(3);
}
bool MarkedBit(const UNIT& u) {
    return (u.param.variantFlags & 0x80) != 0;
}
// The mark effect kind 46 leaves on a unit.
u8 Effect46Mark(const UNIT& u) {
    return u.param.effectFlag;
}
i32 HpPercent(i32 hp, i32 max) {
    return max == 0 ? 0 : hp * 100 / max;
}
i32 AverageHp(const UNIT& u) {
    return u.param.derived[0] == 0 ? 100 : u.param.pool0 * 100 / u.param.derived[0];
}
i32 AverageMp(const UNIT& u) {
    return u.param.derived[1] == 0 ? 100 : u.param.pool1 * 100 / u.param.derived[1];
}
bool HasTrait(const u8* traits, i32 value) {
    if (traits == nullptr) return false;
    for (u32 i = 0; i < 4; ++i)
        if (traits[i] == value) return true;
    return false;
}
i32 Roll(u32* random) {
    u32 local = 0;
    return static_cast<i32>(BattleRandom(random != nullptr ? random : &local) % 100);
}

// The units the tactic would touch aimed at `centre` from the state cell.
struct Area {
    UNIT* units[AreaCapacity];
    PackedCell cells[AreaCapacity];
    u32 cellCount = 0;
    u32 unitCount = 0;
};

void CollectArea(Area& area, const Battle& battle, const ACTION_REF& action, const UNIT& actor, PackedCell from,
                 PackedCell centre) {
    area.cellCount = CollectActionAreaCells(battle, area.cells, AreaCapacity, action, from, actor, centre);
    area.unitCount = 0;
    for (u32 i = 0; i < area.cellCount; ++i)
        if (UNIT* u = UnitOn(battle, area.cells[i])) area.units[area.unitCount++] = u;
}

// Counts of area units passing `test` among the present ones of relation `ally` (true: allies,
// false: enemies).
template <typename Test> i32 CountArea(const Area& area, const UNIT& actor, bool ally, Test test) {
    i32 n = 0;
    for (u32 i = 0; i < area.unitCount; ++i) {
        const UNIT& u = *area.units[i];
        if (!Present(u) || Relation(actor, u) != (ally ? 0 : 1)) continue;
        if (test(u)) ++n;
    }
    return n;
}

// Over the 30 slots: units able to act (tested first) of the relation, passing `test`.
template <typename Test> i32 CountAll(const Battle& battle, const UNIT& actor, int relation, bool notAlly, Test test) {
    i32 n = 0;
    for (const UNIT& u : battle.units) {
        if (!Present(u) || !Able(u)) continue;
        const int r = Relation(actor, u);
        if (notAlly ? r == 0 : r != relation) continue;
        if (test(u)) ++n;
    }
    return n;
}

i32 CountSpecialObjects(const Battle& battle, const UNIT* differentSideOf) {
    i32 n = 0;
    for (const MAP_OBJECT& o : battle.mapObjects) {
        if (o.inUse == 0 || o.kind != MAP_OBJECT::KindSpecial) continue;
        if (differentSideOf != nullptr) {
            if (o.ownerUnit >= BattleUnitCount) continue;
            if (battle.units[o.ownerUnit].param.side == differentSideOf->param.side) continue;
        }
        ++n;
    }
    return n;
}

// A placed special object in the area whose owner is of the relation.
bool AreaHasOwnedObject(const Battle& battle, const Area& area, const UNIT& actor, int relation) {
    for (u32 i = 0; i < area.cellCount; ++i) {
        const BattleGridCell* c = GetGridCell(battle.grid, area.cells[i]);
        if (c == nullptr || c->shown == nullptr || c->shown->IsMapObject() == 0) continue;
        const MAP_OBJECT& o = *static_cast<const MAP_OBJECT*>(c->shown);
        if (o.kind != MAP_OBJECT::KindSpecial || o.ownerUnit >= BattleUnitCount) continue;
        const UNIT& owner = battle.units[o.ownerUnit];
        if (owner.inUse != 0 && Relation(actor, owner) == relation) return true;
    }
    return false;
}

// The forecast of the command's action against the target with the actor on the state cell,
// without a random state.
bool Forecast(ActionResult& r, Battle& battle, UNIT& actor, const ACTION_REF& action, PackedCell from, UNIT& target) {
    InitActionResult(r);
    const u32 cost = CalcActionCost(&actor, action);
    const ForecastContext context{&battle, nullptr, nullptr, nullptr, 0, 0};
    const ActionActorRef a{&actor, from.Packed(), actor.param.facing};
    const ForecastTarget t{&target, static_cast<i16>(target.cell.x), static_cast<i16>(target.cell.y)};
    ActionUse use;
    use.action = &action;
    use.targetCell = target.cell.Packed();
    use.percent = 100;
    use.stepFlag = 1;
    use.mainTarget = 1;
    use.hpCost = static_cast<u16>(cost);
    use.mpCost = static_cast<u16>(cost >> 16);
    return CalcActionForecast(r, context, a, t, use) && r.entryCount > 0;
}

// Whether the tactic action is usable by the unit standing as the state says.
bool UsableInState(const ACTION_REF& action, UNIT& unit, const AiTacticState& state) {
    UNIT_PARAM& p = unit.param;
    const u16 hp = p.pool0, mp = p.pool1;
    u8 traits[4];
    std::memcpy(traits, p.traits, 4);
    p.pool0 = static_cast<u16>(state.hp < 0 ? 0 : state.hp);
    p.pool1 = static_cast<u16>(state.mp < 0 ? 0 : state.mp);
    if (state.traits != nullptr) std::memcpy(p.traits, state.traits, 4);
    const bool usable = CheckActionUsable(action, unit, unit.battle, false, true) == 0;
    p.pool0 = hp;
    p.pool1 = mp;
    std::memcpy(p.traits, traits, 4);
    return usable;
}

bool Scan(AiThinkResult& plan, const AiCandidate& command, UNIT& unit, const AiTacticInput& input, i32 attempt,
          const AiTacticState& state) {
    Battle& battle = *unit.battle;
    SetBoth(battle, state.cell, &unit);
    const bool found = ScanTacticAbilities(plan, command, unit, input, attempt, state);
    SetBoth(battle, state.cell, nullptr);
    return found;
}

} // namespace

AiTacticCondition ReadTacticCondition(const DataRow& row, u32 index) {
    const u32 at = TacticField::conditions + index * TacticField::conditionSize;
    return AiTacticCondition{row.U8(at), row.I16(at + 2), row.I16(at + 4)};
}

bool TestTacticCondition(const AiTacticInput& input, const AiTacticCondition& c, const ACTION_REF& tacticAction,
                         const AiCandidate& command, UNIT& actor, const AiTacticState& state, PackedCell centre) {
    if (c.type == TacticConditionEmpty) return true;
    if (actor.battle == nullptr) return false;
    Battle& battle = *actor.battle;
    Area area;
    CollectArea(area, battle, tacticAction, actor, state.cell, centre);
    // An able ally under status 35 in the area forbids the tactic whatever the condition.
    for (u32 i = 0; i < area.unitCount; ++i) {
        const UNIT& u = *area.units[i];
        if (Present(u) && u.HasStatus(35) && Able(u) && Relation(actor, u) == 0) return false;
    }
    const i32 p = c.p, q = c.q;
    const u8 p8 = static_cast<u8>(c.p);
    UNIT* target = UnitOn(battle, command.targetCell);
    const UNIT_PARAM& a = actor.param;
    auto any = [](const UNIT&) { return true; };
    auto withStatus = [](int s) { return [s](const UNIT& u) { return u.HasStatus(s); }; };
    auto areaAlliesAble = [&]() { return CountArea(area, actor, true, Able); };
    // n area allies able to act and their average of `per`; false without any.
    auto areaAverage = [&](i32 (*per)(const UNIT&), bool atLeast) {
        i32 n = 0, sum = 0;
        for (u32 i = 0; i < area.unitCount; ++i) {
            const UNIT& u = *area.units[i];
            if (!Present(u) || Relation(actor, u) != 0 || !Able(u)) continue;
            ++n;
            sum += per(u);
        }
        if (n == 0 || n < p) return false;
        return atLeast ? sum / n >= q : sum / n <= q;
    };
    auto allyHpAverage = [&](bool atLeast) {
        i32 n = 0, sum = 0;
        for (const UNIT& u : battle.units) {
            if (!Present(u) || !Able(u) || Relation(actor, u) != 0) continue;
            ++n;
            sum += AverageHp(u);
        }
        if (n == 0) return false;
        return atLeast ? sum / n >= p : sum / n <= p;
    };
    auto allyAblePercent = [&]() {
        i32 allies = 0, able = 0;
        for (const UNIT& u : battle.units) {
            if (!Present(u) || Relation(actor, u) != 0) continue;
            ++allies;
            if (Able(u)) ++able;
        }
        return allies == 0 ? 0 : able * 100 / allies;
    };
    auto nearEnemies = [&](auto test) {
        return CountAll(battle, actor, 1, false,
                        [&](const UNIT& u) { return ManhattanDistance(u.cell, state.cell) < p && test(u); });
    };
    auto direction = [&]() {
        return GetRelativeDirection(target->cell.SignedX(), target->cell.SignedY(), state.cell.SignedX(),
                                    state.cell.SignedY(), target->param.facing & 3);
    };
    switch (c.type) {
    case 0:
        return HpPercent(state.hp, a.derived[0]) >= p;
    case 1:
        return HpPercent(state.hp, a.derived[0]) <= p;
    case 2:
        return a.derived[1] != 0 && HpPercent(state.mp, a.derived[1]) >= p;
    case 3:
        return a.derived[1] != 0 && HpPercent(state.mp, a.derived[1]) <= p;
    case 4:
        return true;
    case 6:
        return GetActionMpCost(command.action, a.traits) >= p;
    case 7:
        return CountStatusesWithFlag11(a.status) >= p;
    case 8:
        return !actor.HasStatus(p8);
    case 9:
        return actor.HasStatus(p8);
    case 10:
        return p != 0 && actor.turnsTaken % p == 0;
    case 11:
        return actor.turnsTaken >= p;
    case 12:
        return actor.turnsTaken <= p;
    case 13:
        return actor.attackRating >= p;
    case 14:
        return actor.attackRating <= p;
    case 15:
        return actor.exposureRating >= p;
    case 16:
        return actor.exposureRating <= p;
    case 17:
    case 18: {
        if (input.reachWork == nullptr || actor.cell.x >= 32 || actor.cell.y >= 32) return false;
        const i32 v = input.reachWork[actor.cell.y * 32u + actor.cell.x];
        return c.type == 17 ? v >= p : v <= p;
    }
    case 19:
        return p == 0 || !HasTrait(state.traits, p);
    case 20:
        return p != 0 && HasTrait(state.traits, p);
    case 21:
    case 22: {
        i32 n = 0;
        for (const UNIT& u : battle.units)
            if (Present(u) && Relation(actor, u) == 0 && u.HasStatus(p8)) ++n;
        return c.type == 21 ? n >= q : n <= q;
    }
    case 23:
        return allyHpAverage(true);
    case 24:
        return allyHpAverage(false);
    case 25:
        return CountAll(battle, actor, 0, false, any) >= p;
    case 26:
        return CountAll(battle, actor, 0, false, any) <= p;
    case 27:
        return allyAblePercent() >= p;
    case 28:
        return allyAblePercent() <= p;
    case 29:
        return target != nullptr && direction() == 0;
    case 30:
        return target != nullptr && (direction() == 1 || direction() == 3);
    case 31:
        return target != nullptr && direction() == 2;
    case 32:
        return target != nullptr && direction() != 0;
    case 33:
        return target != nullptr && UnitKind(*target) == p;
    case 34:
        return target != nullptr && target->param.classId == p;
    case 35:
        return target != nullptr && GetEffectiveLevel(target->param) - GetEffectiveLevel(a) >= p;
    case 36:
        return target != nullptr && GetEffectiveLevel(a) - GetEffectiveLevel(target->param) >= p;
    case 37:
    case 38: {
        if (target == nullptr) return false;
        const i32 d = GetStandHeight(actor, state.cell) - GetStandHeight(*target, target->cell);
        return c.type == 37 ? d >= p : d <= -p;
    }
    case 39:
        return target != nullptr && target->attackRating >= p;
    case 40:
        return target != nullptr && target->attackRating <= p;
    case 41:
        return target != nullptr && target->exposureRating >= p;
    case 42:
        return target != nullptr && target->exposureRating <= p;
    case 43:
        return target != nullptr && Relation(actor, *target) == 1 && MarkedBit(*target);
    case 44:
        return target != nullptr && Relation(actor, *target) == 0 && MarkedBit(*target);
    case 45:
        return target != nullptr && !IsUnitSimulated(*target) && p8 != 0 && HasTrait(target->param.traits, p8);
    case 46:
        return areaAlliesAble() >= p;
    case 47:
        return areaAlliesAble() <= p;
    case 48:
    case 49:
        return CountArea(area, actor, c.type == 48,
                         [&](const UNIT& u) { return Able(u) && EquipmentKindTest(u, p8); }) >= q;
    case 50:
        return CountArea(area, actor, true, [&](const UNIT& u) { return Able(u) && UnitKind(u) == p; }) >= q;
    case 51:
        return CountArea(area, actor, false, Able) >= p;
    case 52:
        return CountArea(area, actor, false, Able) <= p;
    case 53:
    case 54:
        return CountArea(area, actor, c.type == 53, Flagged) >= p;
    case 55:
    case 56:
        return CountArea(area, actor, c.type == 55, [](const UNIT& u) { return Flagged(u) && u.HasStatus(2); }) >= p;
    case 57:
    case 58: {
        const u8 value = c.type == 57 ? 0 : 1;
        return CountArea(area, actor, false, [&](const UNIT& u) { return Able(u) && UnitRowByte3(u) == value; }) >= p;
    }
    case 59:
        return areaAverage(AverageHp, true);
    case 60:
        return areaAverage(AverageHp, false);
    case 61:
        return areaAverage(AverageMp, true);
    case 62:
        return areaAverage(AverageMp, false);
    case 63: {
        i32 sum = 0;
        CountArea(area, actor, true, [&](const UNIT& u) {
            sum += CountStatusesWithFlag11(u.param.status);
            return true;
        });
        return sum >= p;
    }
    case 64:
        return CountArea(area, actor, false, [](const UNIT& u) {
                   if (IsUnitSimulated(u)) return false;
                   for (u8 t : u.param.traits)
                       if (t != 0) return true;
                   return false;
               }) >= p;
    case 65:
        return CountArea(area, actor, true, withStatus(14)) >= p;
    case 66: {
        i32 n = 0;
        for (int s : {9, 10, 11})
            n += CountArea(area, actor, true, withStatus(s));
        return n >= p;
    }
    case 67:
        return CountArea(area, actor, true, withStatus(21)) >= p;
    case 70: {
        i32 sum = 0;
        CountArea(area, actor, true, [&](const UNIT& u) {
            if (Flagged(u) && u.HasStatus(2)) sum += Effect46Mark(u);
            return true;
        });
        return sum >= p;
    }
    case 71:
        return CountArea(area, actor, false,
                         [](const UNIT& u) { return Flagged(u) && u.HasStatus(2) && Effect46Mark(u) == 0; }) >= p;
    case 75:
        return AreaHasOwnedObject(battle, area, actor, 1);
    case 76:
        return AreaHasOwnedObject(battle, area, actor, 0);
    case 77:
        return nearEnemies(any) >= q;
    case 78:
        return nearEnemies(any) <= q;
    case 79:
        return nearEnemies(Flagged) >= q;
    case 80:
        return nearEnemies([](const UNIT& u) { return UnitKind(u) == 4; }) >= q;
    case 81:
        return nearEnemies([](const UNIT& u) { return UnitKind(u) == 2; }) >= q;
    case 82:
    case 83:
        return CountAll(battle, actor, 0, c.type == 83, [&](const UNIT& u) { return UnitKind(u) == p; }) >= q;
    case 84:
    case 85:
        return CountAll(battle, actor, 0, c.type == 85, [&](const UNIT& u) { return EquipmentKindTest(u, p8); }) >= q;
    case 86:
    case 87:
        return CountAll(battle, actor, 0, c.type == 87, Flagged) >= p;
    case 88:
        return CountSpecialObjects(battle, &actor) >= p;
    case 90:
        return battle.noRevival != 0;
    case 91:
        return battle.noRevival == 0;
    case 92:
    case 93: {
        if (target == nullptr) return false;
        ActionResult r;
        if (!Forecast(r, battle, actor, command.action, state.cell, *target)) return false;
        if (c.type == 92) return std::abs(r.entries[0].targetOutcome.amount) < target->param.pool0;
        return r.entries[0].hitChance <= p;
    }
    case 94:
        return static_cast<i64>(battle.totalTicks) >= p;
    case 95:
        return static_cast<i64>(battle.totalTicks) <= p;
    case 96: {
        const BattleGridCell* cell = GetGridCell(battle.grid, state.cell);
        return cell != nullptr && cell->attribute == static_cast<u16>(c.p);
    }
    case 97:
        return input.marks != nullptr && TestCellBit(*input.marks, state.cell);
    case 98:
        return Roll(input.random) >= p;
    case 99:
        return Roll(input.random) <= p;
    case 100:
        return CountSpecialObjects(battle, nullptr) < 10;
    case 103:
        return !IsUnitSimulated(actor) && GetUnitAbilityLevel(a, static_cast<u16>(c.p)) != 0;
    case 104:
        return CountArea(area, actor, true, withStatus(p8)) >= q;
    case 105:
        return CountArea(area, actor, true, [](const UNIT& u) { return Flagged(u) && u.HasStatus(2); }) <= p;
    default:
        return false;
    }
}

bool FindTacticTargetCell(const AiTacticInput& input, PackedCell& out, const AiCandidate& command, UNIT& unit,
                          const DataRow& row, const ACTION_REF& tacticAction, i32 attempt, const AiTacticState& state) {
    const u8 placement = row.U8(TacticField::placement);
    if ((attempt == 2 && placement == 0) || (attempt != 2 && placement == 1)) return false;
    if (!ActionCategoryTest(row.U8(TacticField::category), command.action)) return false;
    if (unit.battle == nullptr) return false;
    const Battle& battle = *unit.battle;
    TargetCellList list;
    CollectActionRangeCells(list, battle, tacticAction, state.cell, unit);
    for (i32 i = 0; i < list.count; ++i) {
        const PackedCell cell = list.cells[i];
        if (CheckActionTargetCell(battle, cell, tacticAction, false, unit, state.cell) != 0) continue;
        bool all = true;
        for (u32 k = 0; k < 4 && all; ++k)
            all = TestTacticCondition(input, ReadTacticCondition(row, k), tacticAction, command, unit, state, cell);
        if (all) {
            out = cell;
            return true;
        }
    }
    return false;
}

bool ScanTacticAbilities(AiThinkResult& plan, const AiCandidate& command, UNIT& unit, const AiTacticInput& input,
                         i32 attempt, const AiTacticState& state) {
    if (IsUnitSimulated(unit)) return false;
    const DataTable rows = g_battleDataManager.Entry(AiTable::tactics);
    for (u32 n = 0; n < 4; ++n) {
        // Only an ability the unit can use in its slot.
        const u16 id = unit.param.abilities.slots[n].id;
        if (id == 0 || GetUnitParamAbilityValue(unit.param, id) == 0) continue;
        const DataRow ability = AbilityRowOf(id);
        const u16 first = ability.U16(80);
        if (ability.U8(2) != TacticAbilityKind || first == 0) continue;
        ACTION_REF action{};
        action.Set(4, id, 0);
        if (!UsableInState(action, unit, state)) continue;
        for (u32 i = 0; i < TacticRowLimit; ++i) {
            const DataRow row = rows.RowOrFirst(static_cast<i64>(first) + i);
            PackedCell cell;
            if (FindTacticTargetCell(input, cell, command, unit, row, action, attempt, state)) {
                plan.tacticAbility = id;
                plan.tacticParam = 0;
                plan.tacticCell = cell;
                plan.tacticTry = static_cast<u8>(attempt);
                return true;
            }
            if (row.U8(TacticField::last) != 0) break;
        }
    }
    return false;
}

bool FindTacticForThinkResult(AiThinkResult& plan, const AiCandidate& command, UNIT& unit, const AiTacticInput& input) {
    if (unit.battle == nullptr) return false;
    Battle& battle = *unit.battle;
    // The unit is lifted off its own cell and stood on the cell of each try.
    const i32 own = FindUnitCellBySlot(battle.grid, unit.slot);
    const PackedCell ownCell = PackedCell::FromPacked(static_cast<u32>(own));
    if (own >= 0) SetBoth(battle, ownCell, nullptr);
    AiTacticState state;
    state.cell = plan.startCell;
    state.hp = plan.hp;
    state.mp = plan.mp;
    state.traits = plan.traits;
    if (plan.action.kind == 3 || plan.action.kind == 4) {
        const DataRow row = g_battleDataManager.Entry(ActionTableEntry).RowOrFirst(plan.action.derived);
        if (row.U8(7) == 2) state.mp -= GetActionMpCost(plan.action, plan.traits);
        if (row.U8(7) == 1) state.hp -= row.U16(8);
    }
    bool found = Scan(plan, command, unit, input, 0, state);
    if (!found) {
        state.cell = command.moveCell;
        found = Scan(plan, command, unit, input, 1, state);
    }
    if (!found) {
        state.cell = plan.secondMovePresent ? plan.secondMoveCell : plan.movePresent ? plan.moveCell : plan.startCell;
        state.hp = unit.param.pool0;
        state.mp = unit.param.pool1;
        state.traits = unit.param.traits;
        found = Scan(plan, command, unit, input, 2, state);
    }
    if (own >= 0) SetBoth(battle, ownCell, &unit);
    return found;
}

} // namespace Kivo::Application
