#include "kivo/application/battle/ActionForecast.h"

#include <algorithm>

#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ForecastPasses.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitAbility.h"

namespace Kivo::Application {

namespace {
constexpr u8 CostHp = 1;
constexpr u8 CostMp = 2;
constexpr u8 FreeMagicTrait = 10;
} // namespace

const ForecastOptions DefaultForecastOptions{};

ActionEffectSlot ReadActionEffectSlot(const DataRow& row, u32 index) {
    const u32 at = ActionEffectSlotStart + ActionEffectSlotSize * index;
    ActionEffectSlot s;
    s.kind = row.U8(at + 0);
    s.byte1 = row.U8(at + 1);
    s.param = row.U16(at + 2);
    s.condition = row.U8(at + 4);
    s.hitFormula = row.U8(at + 5);
    s.chance = row.U8(at + 6);
    s.hitKind = row.U8(at + 7);
    s.valueFormula = row.U8(at + 8);
    s.weightRow = row.U8(at + 9);
    for (u32 i = 0; i < 4; ++i)
        s.power[i] = row.U16(at + 10 + 2 * i);
    s.paramA = row.U8(at + 18);
    s.paramB = row.U8(at + 19);
    s.byte20 = row.U8(at + 20);
    s.self = row.U8(at + 21);
    s.delay = row.U8(at + 22);
    s.minimumA = row.U8(at + 23);
    s.minimumB = row.U8(at + 24);
    s.byte25 = row.U8(at + 25);
    return s;
}

void InitActionResult(ActionResult& result) {
    result = ActionResult{};
}

ACTION_REF ConvertItemUseRef(const ACTION_REF& ref) {
    if (!IsProxyActionRef(ref)) return ref;
    ACTION_REF out{};
    out.kind = 5;
    out.spare = 0;
    out.id = ref.parameter;
    out.parameter = 0;
    out.derived = static_cast<u16>(GetItemTypeId(ref.parameter) & 0xFFFF);
    return out;
}

u32 CalcActionCost(const UNIT* unit, const ACTION_REF& action) {
    if (unit == nullptr) return 0;
    if (action.kind != 3 && action.kind != 4) return 0;
    const DataRow row = GetActionRow(action);
    const u16 hpCost = row.U8(7) == CostHp ? row.U16(8) : 0;
    i16 mpCost = 0;
    if (!HasTraitAndAllowed(unit->param.traits, FreeMagicTrait, action) && row.U8(7) == CostMp)
        mpCost = static_cast<i16>(row.U16(8));
    if (mpCost != 0 && !IsUnitSimulated(*unit)) {
        for (u16 k = 0; k < 4; ++k) {
            if (GetUnitAbilityLevel(unit->param, static_cast<u16>(161 + k)) == 0) continue;
            const i32 cut = mpCost * g_battleDataManager.Constant(124 + k) / 100;
            mpCost = static_cast<i16>(mpCost - cut);
        }
    }
    return (static_cast<u32>(static_cast<u16>(mpCost)) << 16) | hpCost;
}

bool CanAffordAction(const UNIT& unit, const ACTION_REF& action) {
    const u32 cost = CalcActionCost(&unit, action);
    return unit.param.pool0 >= (cost & 0xFFFF) && unit.param.pool1 >= (cost >> 16);
}

namespace {

constexpr u32 StatusTableEntry = 27;

UNIT* AsUnit(OBJECT* o) {
    return o != nullptr && o->IsUnit() ? static_cast<UNIT*>(o) : nullptr;
}

MapObjectHitRule g_mapObjectHitRule = nullptr;

bool DropMarked(const Battle& battle, PackedCell cell) {
    for (const DROP_ITEM& item : battle.dropItems)
        if (item.inUse != 0 && item.cell == cell) return true;
    return false;
}

} // namespace

void SetMapObjectHitRule(MapObjectHitRule rule) {
    g_mapObjectHitRule = rule;
}

u8 GetMapObjectFlags(const MAP_OBJECT& object) {
    if (object.kind == MAP_OBJECT::KindSpecial) return 7;
    if (object.kind != MAP_OBJECT::KindOrdinary) return 0;
    const DataRow row = g_battleDataManager.mapObjectSortTable().RowOrFirst(object.tableRow);
    return static_cast<u8>((row.U8(5) != 0 ? 1 : 0) | (row.U8(6) != 0 ? 2 : 0) | (row.U8(7) != 0 ? 4 : 0));
}

bool IsObjectBreakable(const MAP_OBJECT& object) {
    if (GetMapObjectFlags(object) != 0) return true;
    const DataRow row = g_battleDataManager.mapObjectSortTable().RowOrFirst(object.tableRow);
    return row.U8(2) == 0 && (row.U8(5) != 0 || row.U8(6) != 0 || row.U8(7) != 0);
}

i32 PickBuffCardKind(u32* random) {
    i32 total = 0;
    for (i64 k = 0; k < 16; ++k)
        total += std::max(0, g_battleDataManager.Constant(217 + k));
    const i32 v = random != nullptr ? static_cast<i32>(BattleRandom(random) % static_cast<u32>(total + 1)) : 0;
    i32 sum = 0;
    for (i32 k = 0; k < 16; ++k) {
        sum += std::max(0, g_battleDataManager.Constant(217 + k));
        if (sum >= v) return k;
    }
    return 15;
}

bool CalcActionForecast(ActionResult& result, const ForecastContext& context, const ActionActorRef& actor,
                        const ForecastTarget& target, const ActionUse& use, const ForecastOptions& options) {
    const ACTION_REF raw = use.action != nullptr ? *use.action : ACTION_REF{};
    const ACTION_REF action = ConvertItemUseRef(raw);
    UNIT* targetUnit = AsUnit(target.object);
    bool happened = false;

    result.facing = actor.facing;
    result.targetX = target.x;
    result.targetY = target.y;
    result.actorIndex = actor.unit != nullptr ? static_cast<i16>(actor.unit->listIndex) : -1;
    result.targetIndex = target.object != nullptr ? static_cast<i16>(target.object->listIndex) : -1;

    const DataRow row = GetActionRow(action);
    const PackedCell cell{static_cast<u16>(target.x), static_cast<u16>(target.y)};
    if (context.random != nullptr && context.battle != nullptr && row.U8(126) != 0 &&
        context.battle->InsideMap(target.x, target.y)) {
        const OBJECT* occupant = GetOccupantAtCell(context.battle->grid, cell);
        const bool blockingObject = occupant != nullptr && occupant->IsMapObject() &&
                                    GetMapObjectFlags(*static_cast<const MAP_OBJECT*>(occupant)) != 1;
        if (!blockingObject && !DropMarked(*context.battle, cell)) {
            result.flags |= ResultFlag::cellEffect;
            happened = true;
        }
    }

    if (target.object != nullptr && target.object->IsMapObject()) {
        const MAP_OBJECT& object = *static_cast<const MAP_OBJECT*>(target.object);
        result.objectCardKind = NoCard;
        u8 power = 0;
        u8 category = 0;
        if (action.kind == 2) {
            const DataRow item = GetItemRecord(IsAbilityId(action.id) ? 0 : action.id);
            power = item.U8(44);
            category = item.U8(39);
        } else {
            power = row.U8(120);
            category = row.U8(121);
        }
        if (power != 0 && category != 0) {
            const MapObjectHitInfo info =
                g_mapObjectHitRule != nullptr ? g_mapObjectHitRule(object) : MapObjectHitInfo{};
            if (IsObjectBreakable(object) &&
                (info.categoryMask == 7 || (category <= 8 && ((info.categoryMask >> (category - 1)) & 1)))) {
                result.flags |= ResultFlag::objectHit;
                result.objectPower = power;
                result.objectHitChance = 100;
                if (power >= info.resistance && context.random != nullptr &&
                    static_cast<i32>(BattleRandom(context.random) % 100) < g_battleDataManager.Constant(211))
                    result.objectCardKind = PickBuffCardKind(context.random);
                happened = true;
            } else if (action.kind == 2) {
                result.flags |= ResultFlag::objectHit;
                result.objectPower = 0;
                result.objectHitChance = 100;
                happened = true;
            }
        }
    }

    EffectParams params;
    params.action = raw;
    params.preview = context.random == nullptr ? 1 : 0;
    params.frontalHit = options.value;
    params.contextFlag = context.flagB;
    params.term8 = options.passFlag;

    result.hitPending = 1;
    result.resultFlags &= static_cast<u8>(~1u);
    result.optionValue = options.value;
    if (options.flag != 0) result.flags |= ResultFlag::critical;
    for (u32 i = 0; i < 4; ++i) {
        result.slotHit[i] = 0;
        result.chanceSource[i] = static_cast<i32>(i);
    }

    ForecastUnitState* state = nullptr;
    if (targetUnit != nullptr && context.states != nullptr && targetUnit->slot < ForecastUnitCount)
        state = &context.states->units[targetUnit->slot];
    TargetStatusView view;
    BuildTargetView(view, state, targetUnit != nullptr && IsUnitUnsuppressed(*targetUnit));

    const EffectActorInfo actorInfo{actor.cell, actor.facing};
    const EffectTargetInfo targetInfo{cell.Packed()};
    const u32 pass = action.kind == 2
                         ? ForecastItemAction(result, context, actorInfo, targetInfo, view, action, params, use)
                         : ForecastAbilityAction(result, context, actorInfo, targetInfo, view, action, params, use);
    happened |= pass != 0;

    // Knock-backs: a status that blocks them drops the list; a reaction undoes the moves.
    bool blocked = false;
    const DataTable statuses = g_battleDataManager.Entry(StatusTableEntry);
    for (i32 i = 0; i < result.entryCount && i < ActionEntryLimit; ++i) {
        const UnitOutcome& o = result.entries[i].targetOutcome;
        if (o.effectKind == 18 && statuses.RowOrFirst(o.amount).U8(124) != 0) blocked = true;
    }
    if (!blocked && result.responseKind == 0 && result.followKind == 0) {
        for (i32 k = 0; k < result.knockbackCount && k < 4; ++k) {
            const KnockbackResult& kb = result.knockbacks[k];
            if (kb.display == 0 || kb.entryIndex < 0 || kb.entryIndex >= ActionEntryLimit) continue;
            UnitOutcome& o = result.entries[kb.entryIndex].targetOutcome;
            o.display = kb.display;
            o.flags |= OutcomeFlag::knockedBack;
            o.destinationX = static_cast<i16>(kb.x);
            o.destinationY = static_cast<i16>(kb.y);
            o.knockbackValue = static_cast<i16>(kb.value);
        }
    } else if (state != nullptr && targetUnit != nullptr) {
        state->x = static_cast<i16>(targetUnit->cell.x);
        state->y = static_cast<i16>(targetUnit->cell.y);
    }

    result.counterChance = 0;
    if (targetUnit != nullptr && action.kind == 2) {
        const UNIT* a = actor.unit;
        const bool actorBlocks =
            a != nullptr && IsUnitUnsuppressed(*a) &&
            (HasTraitAndAllowed(a->param.traits, 1, action) || HasTraitAndAllowed(a->param.traits, 51, action));
        const bool stance =
            a != nullptr && a->param.side == targetUnit->param.side && (targetUnit->param.flags & 0x18) == 8;
        if (!actorBlocks && !stance) result.counterChance = static_cast<u8>(GetCounterChance(*targetUnit));
    }
    return happened;
}

i32 GetCounterChance(const UNIT& target) {
    const DataTable statuses = g_battleDataManager.Entry(StatusTableEntry);
    for (int s = 0; s < StatusCount; ++s)
        if (target.HasStatus(s) && statuses.RowOrFirst(s).U8(17) != 0) return 0;
    for (u8 t : {11, 39, 23, 32, 45})
        if (std::find(target.param.traits, target.param.traits + 4, t) != target.param.traits + 4) return 0;
    if (!IsUnitUnsuppressed(target)) return 0;
    static constexpr u16 Abilities[4] = {89, 88, 87, 86};
    for (u32 i = 0; i < 4; ++i)
        if (UnitHasAbility(target.param, Abilities[i])) return g_battleDataManager.Constant(156 - i);
    return 0;
}

} // namespace Kivo::Application
