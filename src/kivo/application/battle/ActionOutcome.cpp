#include "kivo/application/battle/ActionOutcome.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/unit/UnitStatRules.h"

namespace Kivo::Application {

namespace {

constexpr u32 StatusTableEntry = 27;
constexpr u8 MarkedFlag = 0x20;
constexpr u32 StatCount = 12;

DataRow StatusRow(int s) {
    return g_battleDataManager.Entry(StatusTableEntry).RowOrFirst(s);
}

void ClearStatusesMarked(UNIT& unit, u32 column) {
    for (int s = 0; s < StatusCount; ++s)
        if (IsStatusBitSet(unit.param.status, s) && StatusRow(s).U8(column) != 0)
            ClearUnitStatus(unit.param.status, s, &unit);
}

void ClearTraits(UNIT& unit) {
    std::memset(unit.param.traits, 0, sizeof unit.param.traits);
    std::memset(unit.param.traitValues, 0, sizeof unit.param.traitValues);
}

OBJECT* ObjectAt(const Battle* battle, i16 index) {
    if (battle == nullptr || index < 0 || static_cast<u32>(index) >= battle->objects.count) return nullptr;
    return battle->objects.entries[index];
}

// The item in equipment slot `slot` becomes the battle's custom item of slot (id mod 1000):
// only ids that name one of the 85 slots have one.
void TakeAsCustomItem(u16 id) {
    const u32 slot = id % 1000;
    if (slot >= CustomItemSlots) return;
    ItemRecords* records = GetItemRecords();
    if (records == nullptr) return;
    GetItemRecord(id).CopyTo(records->customRecords[slot].bytes, ItemRecordSize);
    records->customSlots[slot].inUse = 1;
}

LootGrant g_lootGrant = nullptr;

void StepWeather(Battle* battle, i32 amount) {
    if (battle == nullptr || amount == 0) return;
    BattleEndState& s = battle->endState;
    const i32 level = std::clamp<i32>(s.weatherLevel + amount, 1, 5);
    if (level == s.weatherLevel) return;
    s.weatherLevel = static_cast<i8>(level);
    s.weatherType = static_cast<u8>(level);
}

} // namespace

void SetOutcomeLootGrant(LootGrant grant) {
    g_lootGrant = grant;
}

LootGrant GetOutcomeLootGrant() {
    return g_lootGrant;
}

void ApplyUnitOutcome(const UnitOutcome& o, const OutcomeApplyContext& context, UNIT* actor, const ACTION_REF*,
                      const OutcomePresentation&) {
    OBJECT* object = ObjectAt(context.battle, o.unitIndex);
    if (object == nullptr) return;
    if (!object->IsUnit()) {
        if ((o.effectKind == 67 || o.effectKind == 71) && object->IsMapObject()) {
            MAP_OBJECT& m = *static_cast<MAP_OBJECT*>(object);
            m.kind = 0;
            m.inUse = 0;
        }
        return;
    }
    UNIT& unit = *static_cast<UNIT*>(object);
    if (unit.inUse == 0) return;
    UNIT_PARAM& p = unit.param;

    if (o.bonusPoints != 0) p.stat11 = static_cast<u8>(std::clamp<i32>(p.stat11 + o.bonusPoints, 0, 100));
    if (o.flags & OutcomeFlag::removeCategory5Traits) RemoveCategory5Traits(p.traits, p.traitValues);
    if (o.traitUsed != 0) ConsumeTraitTurn(p.traits, p.traitValues, o.traitUsed);
    if (o.flags & OutcomeFlag::clearGroupA) ClearStatusesMarked(unit, 122);
    if (o.flags & OutcomeFlag::clearGroupB) ClearStatusesMarked(unit, 123);
    if (o.effectKind == 0) return;

    // A change of hit points shows on the unit's gauge, sliding from the old value.
    const u16 hitPointsBefore = p.pool0;
    switch (o.effectKind) {
    case 1:
        ApplyDamage(unit, std::abs(o.amount), actor);
        break;
    case 2:
        HealUnit(unit, o.amount, true, actor);
        break;
    case 4:
        SubUnitMp(unit, std::abs(o.amount));
        break;
    case 5:
        AddUnitMp(unit, o.amount);
        break;
    default:
        break;
    }
    if (p.pool0 != hitPointsBefore)
        StartGaugeAnimation(unit.gauges, static_cast<i16>(hitPointsBefore), p.derived[0], 0);
    switch (o.effectKind) {
    case 12:
    case 13:
    case 14:
        p.equipSum = static_cast<u16>(std::clamp(o.amount, 0, 0xFFFF));
        break;
    case 16:
    case 26:
    case 42:
        unit.SetDirection(static_cast<u8>(o.amount & 3));
        break;
    case 17:
        ChangeState(unit, p.side == 1 ? 4 : 2, 1, 0, 0, 0);
        break;
    case 18:
        SetUnitStatus(p.status, o.amount, o.extra, &unit);
        if (o.amount == 0 || o.amount == 2) {
            p.pool0 = 0;
            p.pool1 = 0;
            ClearTraits(unit);
        }
        break;
    case 19:
        ClearUnitStatus(p.status, o.amount, &unit);
        break;
    case 20:
        AddTrait(p.traits, p.traitValues, static_cast<u8>(o.amount), o.extra);
        break;
    case 25:
        for (int s = 0; s < StatusCount; ++s)
            if (unit.HasStatus(s) && StatusRow(s).U8(11) != 0) ClearUnitStatus(p.status, s, &unit);
        break;
    case 36:
        if (p.side == 1)
            p.withdrawn = 2;
        else
            unit.inUse = 0;
        break;
    case 37:
        unit.SetGridPosition(PackedCell{static_cast<u16>(o.cellX), static_cast<u16>(o.cellY)});
        break;
    case 41:
        if (o.amount != 0)
            RemoveTraitById(p.traits, p.traitValues, static_cast<u8>(o.amount));
        else
            ClearTraits(unit);
        break;
    case 47:
        if (context.battle != nullptr) context.battle->noRevival = 1;
        break;
    case 50:
        if (context.battle != nullptr) context.battle->noRevival = 0;
        break;
    case 51:
        p.flags &= static_cast<u8>(~MarkedFlag);
        break;
    case 53:
        ClearUnitStatus(p.status, 0, &unit);
        p.flags |= MarkedFlag;
        break;
    case 60: {
        if (o.amount < 0 || o.amount > 6) break;
        const u16 id = p.equipment.itemIds[o.amount];
        if (id == 0) break;
        TakeAsCustomItem(id);
        if (context.battle != nullptr && context.battle->capturedCount < 255) ++context.battle->capturedCount;
        p.withdrawn = 3;
        break;
    }
    case 65:
        // The stat index comes from the game data: only the twelve stats are changed.
        if (o.extra >= 0 && static_cast<u32>(o.extra) < StatCount) AddStat(p, o.extra, o.amount);
        break;
    case 73:
        p.stat10 = static_cast<u8>(p.stat10 + std::min<i32>(100 - p.stat10, std::max(0, o.amount)));
        break;
    case 72:
        if (actor == &unit)
            p.equipSum2 = static_cast<u16>(std::clamp(o.amount, 0, 0xFFFF));
        else
            p.equipSum = static_cast<u16>(std::clamp(o.amount, 0, 0xFFFF));
        break;
    case 74:
        if (context.battle != nullptr) context.battle->flags &= ~1u;
        break;
    case 75:
        p.other24 = static_cast<u16>(o.amount);
        p.equipSum = 0;
        break;
    case 76:
        if (context.battle != nullptr) ScatterItem(*context.battle, unit.cell, o.amount, context.random, nullptr);
        break;
    default:
        break;
    }
    if ((o.flags & OutcomeFlag::covered) && context.battle != nullptr && o.coverUnit >= 0 &&
        o.coverUnit < BattleUnitCount) {
        UNIT& cover = context.battle->units[o.coverUnit];
        if (cover.inUse != 0) ApplyDamage(cover, std::abs(o.coverShare), actor);
    }
    switch (o.effectKind) {
    case 21:
    case 22:
        StepWeather(context.battle, o.amount);
        break;
    case 29:
        SetUnitSide(p, static_cast<u8>(o.amount), static_cast<u8>(o.extra));
        if (context.battle != nullptr)
            CollectLoot(*context.battle, static_cast<u32>(o.amount), unit.lootOwner, nullptr, g_lootGrant);
        break;
    default:
        break;
    }
}

} // namespace Kivo::Application
