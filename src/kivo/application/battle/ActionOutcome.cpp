#include "kivo/application/battle/ActionOutcome.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleChallenges.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/menu/MenuInformation.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/ReactionPerformances.h"
#include "kivo/application/battle/UnitChanges.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/army/ClassListEntry.h"
#include "kivo/application/data/UnitReference.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/platform/FormatText.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/diag/Log.h"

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

constexpr i32 EvadeSound = 2128;
constexpr i32 GuardSound = 2129;
constexpr u32 PopupDamage = 1;
constexpr u32 PopupStat10 = 4;
constexpr u32 PopupStatus = 7;
constexpr u32 PopupEvade = 8;
constexpr u32 PopupParry = 9;
constexpr u32 PopupGuard = 10;
constexpr u32 PopupBlocked = 11;
constexpr u32 PopupStatusEnded = 30;
constexpr u8 EquipmentTakenBit = 1; // the bit the battle's end takes the item away by
constexpr u8 DefeatStatePit = 6;
constexpr u8 NoSlot = 255;
constexpr u8 LookAtFrames = 15;
// Info window rows of the battle message table and how long they show.
constexpr i32 RowStatChanged = 22;
constexpr i32 RowNoRevival = 12;
constexpr i32 RowRevival = 13;
constexpr i32 RowEquipmentTaken = 18;
constexpr i32 RowTurned = 14;
constexpr i32 RowRecruited = 19;
constexpr i32 LongInfo = 180;
constexpr i32 ShortInfo = 120;

u8 SlotOf(const UNIT* unit) {
    return unit != nullptr ? unit->slot : NoSlot;
}

u16 OriginOf(const OutcomeCommand* command) {
    return command != nullptr ? static_cast<u16>(command->origin) : 0;
}

// A text row of the battle's message table, shown in an information panel slot; a row that
// names a unit takes `name` for its %s.
void ShowMessageRow(i32 row, i32 slot, i32 frames, const char* name = nullptr) {
    nn::diag::LogVerbose(1, "kivo: information window slot %d: battle message row %d for %d frames", slot, row,
                         frames);
    const char* text = BattleMessageText(row);
    if (text == nullptr || text[0] == '\0') return;
    char formatted[MenuInformation::TextCapacity];
    if (name != nullptr) {
        Platform::FormatText(formatted, sizeof formatted, text, name);
        text = formatted;
    }
    InfoWindowParam p;
    p.text = text;
    p.frames = frames;
    p.playSound = 1;
    p.truncate = 1;
    ShowInfoWindow(p, slot);
}

// A persuaded unit goes over: the message naming it, the new side and faction, its items into
// the new side's stock unless its roster bit is there already, the loot it had queued, its looks,
// and on the player's side its class noted in the progress record.
void ChangeUnitSide(const OutcomeApplyContext& context, UNIT& unit, u8 side, u8 faction, bool show) {
    UNIT_PARAM& p = unit.param;
    if (show) ShowMessageRow(RowTurned, 0, LongInfo, GetBattleUnitName(p));
    SetUnitSide(p, side, faction);
    unit.unitKind = side;
    Battle* battle = context.battle;
    if (battle != nullptr) {
        const i8 r = p.rosterIndex;
        const bool marked = side < BattleForceCount && r >= 0 && r < static_cast<i8>(ArmyRosterSlots) &&
                            ((battle->sides[side].rosterBits[r >> 3] >> (r & 7)) & 1) != 0;
        if (!marked) StockUnitItems(*battle, side, p);
        CollectLoot(*battle, side, unit.lootOwner, battle->summonedUnits, g_lootGrant);
    }
    RefreshUnitLooks(unit);
    if (side == 1 && (p.flags & 0x40) == 0 && p.classId < ClassRecords)
        ApplySlotDefinition(GetProgressRecord().entries[p.classId], p.classId, p.unitId,
                            GetUnitTableRow(p.unitId).U8(3) != 0);
    nn::diag::LogVerbose(0, "kivo: unit %u turns to side %u (faction %u)", unit.slot, side, faction);
}

// The reaction a struck unit plays: the display is the reaction kind.
void StartHitReaction(UNIT& unit, const UnitOutcome& o, const UNIT* actor) {
    const i32 d = o.display;
    if (d == 0 || d == 7 || d == 9 || d == 10) return;
    if (unit.motionFlags & 1u) return; // the reaction lock
    // The acting unit keeps its action's performance, which is still stepping its hits.
    if (&unit == actor || (unit.perform != nullptr && unit.perform->kind == PerformAction)) return;
    ReactionParams params;
    params.kind = static_cast<u32>(d);
    params.amount = o.effectKind == 1 ? std::abs(o.amount) : 0;
    params.pushDir = o.facing;
    params.source = actor;
    params.fallDamage = o.knockbackValue;
    params.destination = PackedCell{static_cast<u16>(o.destinationX), static_cast<u16>(o.destinationY)};
    unit.SetPerform(PerformReaction, &params);
}

// Outcomes shown in play are logged; the computer's look-ahead and instant replays stay quiet.
void NoteDefeat(UNIT& unit, u32 state, const UNIT* actor, bool show) {
    SetDefeatRecord(unit, state, actor);
    if (show)
        nn::diag::LogVerbose(1, "kivo: unit %u's defeat record: state %u by unit %d", unit.slot, state,
                             actor != nullptr ? actor->slot : -1);
}

void ShowReaction(const OutcomeApplyContext& context, u8 variant, u8 actorSlot, UNIT& unit, i16 unitSlot,
                  i32 origin) {
    if (unitSlot < 0) return;
    const bool evade = variant == LogReaction::Evade;
    PostHudPopupMessage(&unit, evade ? PopupEvade : PopupGuard, 0);
    if (context.log != nullptr)
        PushLogReactionLine(context.log, variant, actorSlot, static_cast<u8>(unitSlot), static_cast<u16>(origin));
    PlayOutcomeSound(evade ? EvadeSound : GuardSound);
}

void StepWeather(Battle* battle, i32 amount) {
    if (battle == nullptr || amount == 0) return;
    BattleEndState& s = battle->endState;
    const i32 level = std::clamp<i32>(s.weatherLevel + amount, 1, 5);
    if (level == s.weatherLevel) return;
    s.weatherLevel = static_cast<i8>(level);
    s.weatherType = static_cast<u8>(level);
}

} // namespace

const char* BattleMessageText(i32 row) {
    const char* label = g_battleDataManager.Table(GameDataWord::battleMessageTable).RowOrFirst(row).Label(0);
    return label != nullptr && g_textManager != nullptr ? g_textManager->GetText(label) : label;
}

void SetOutcomeLootGrant(LootGrant grant) {
    g_lootGrant = grant;
}

LootGrant GetOutcomeLootGrant() {
    return g_lootGrant;
}

void PlayOutcomeSound(i32 id) {
    nn::diag::LogVerbose(1, "kivo: outcome sound %d", id);
    Kivo::Framework::PlaySe(id, 0, true, 1.0f);
}

void SetDefeatRecord(UNIT& unit, u32 state, const UNIT* actor) {
    unit.defeatRecord.state = state;
    unit.defeatRecord.actor = SlotOf(actor);
    unit.defeatRecord.unit = unit.slot;
}

u32 AddUnitParamPoints(UNIT_PARAM& param, i32 value) {
    if (value <= 0) return 0;
    const u32 added = std::min<u32>(static_cast<u32>(value), 0xFFFFu - param.points);
    param.points = static_cast<u16>(param.points + added);
    return added;
}

void PostHudPopupAt(const Vec4& position, u32 kind, u32 value) {
    const f32 at[4] = {position.x, position.y, position.z, 1.0f};
    PostHudPopupAtPosition(at, kind, value);
}

void ShowMissReaction(const OutcomeApplyContext& context, i32 display, UNIT& unit, u8 actorSlot, u8 unitSlot,
                      const OutcomeCommand* command) {
    u32 popup = 0;
    u8 variant = 0;
    i32 sound = 0;
    switch (display) {
    case 7:
    case 8:
        popup = PopupParry, variant = LogReaction::Parry, sound = GuardSound;
        break;
    case 10:
    case 11:
        popup = PopupEvade, variant = LogReaction::Evade, sound = EvadeSound;
        break;
    case 9:
        popup = PopupBlocked, variant = LogReaction::Guard, sound = GuardSound;
        break;
    default:
        return;
    }
    PostHudPopupAt(unit.GetDisplayPosition(), popup, 0);
    if (context.log != nullptr) PushLogReactionLine(context.log, variant, actorSlot, unitSlot, OriginOf(command));
    PlayOutcomeSound(sound);
}

void ShowEvadeReaction(const OutcomeApplyContext& context, u8 actorSlot, UNIT& unit, i16 unitSlot, i32 origin) {
    ShowReaction(context, LogReaction::Evade, actorSlot, unit, unitSlot, origin);
}

void ShowGuardReaction(const OutcomeApplyContext& context, u8 actorSlot, UNIT& unit, i16 unitSlot, i32 origin) {
    ShowReaction(context, LogReaction::Guard, actorSlot, unit, unitSlot, origin);
}

u16 GetTransformGraphic(const UnitOutcome& o, const Battle* battle) {
    if (o.effectKind < 55 || o.effectKind > 58) return 0;
    const OBJECT* object = ObjectAt(battle, o.unitIndex);
    if (object == nullptr || !object->IsUnit()) return 0;
    return GetCharacterGraphic(*static_cast<const UNIT*>(object), static_cast<u16>(o.amount), static_cast<u8>(o.extra));
}

void NotifyActionApplied(const OutcomeApplyContext& context, const ActionEvaluation& action, const UNIT* actor) {
    if (context.battle != nullptr) NoteBattleAction(*context.battle, action, actor);
}

void ApplyUnitOutcome(const UnitOutcome& o, const OutcomeApplyContext& context, UNIT* actor,
                      const OutcomeCommand* command, const OutcomePresentation& presentation) {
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
    const bool show = presentation.bytes[0] != 0;
    // Shown now: the pop-up goes up at once rather than through the unit's pending ring.
    const bool showNow = show && presentation.bytes[1] != 0;
    const u8 actorSlot = SlotOf(actor);

    if (show) {
        ShowMissReaction(context, o.display, unit, actorSlot, unit.slot, command);
        StartHitReaction(unit, o, actor);
    }
    if (o.bonusPoints != 0) p.stat11 = static_cast<u8>(std::clamp<i32>(p.stat11 + o.bonusPoints, 0, 100));
    if (o.flags & OutcomeFlag::removeCategory5Traits) RemoveCategory5Traits(p.traits, p.traitValues);
    if (o.traitUsed != 0) ConsumeTraitTurn(p.traits, p.traitValues, o.traitUsed);
    if (o.flags & OutcomeFlag::clearGroupA) ClearStatusesMarked(unit, 122);
    if (o.flags & OutcomeFlag::clearGroupB) ClearStatusesMarked(unit, 123);
    u32 points = AddUnitParamPoints(p, o.extraPoints);
    if (o.effectKind == 0) {
        if (points != 0 && show)
            nn::diag::LogVerbose(1, "kivo: unit %u gains %u points (counter %u)", unit.slot, points, p.points);
        return;
    }

    // A change of hit points shows on the unit's gauge, sliding from the old value.
    const u16 hitPointsBefore = p.pool0;
    i32 changed = o.amount;
    switch (o.effectKind) {
    case 1: {
        changed = static_cast<i32>(ApplyDamage(unit, std::abs(o.amount), actor) & 0xFFFFFFFFu);
        if (showNow)
            PostHudPopupMessage(&unit, PopupDamage, static_cast<u32>(changed), 1);
        else if (show)
            PushUnitNotice(unit.notices, unit.slot, static_cast<u32>(changed));
        break;
    }
    case 2:
        changed = HealUnit(unit, o.amount, show, actor);
        break;
    case 4:
        changed = SubUnitMp(unit, std::abs(o.amount));
        break;
    case 5:
        changed = AddUnitMp(unit, o.amount);
        break;
    default:
        break;
    }
    if (p.pool0 != hitPointsBefore) {
        StartGaugeAnimation(unit.gauges, static_cast<i16>(hitPointsBefore), p.derived[0], 0);
        if (show)
            nn::diag::LogVerbose(1, "kivo: unit %d %s unit %u by %d: hit points %u -> %u", actor != nullptr ? actor->slot : -1,
                             o.effectKind == 2 ? "heals" : "strikes", unit.slot, changed, hitPointsBefore, p.pool0);
    }
    // A blow that fells the unit notes how it left the field.
    if (o.effectKind == 1 && hitPointsBefore != 0 && p.pool0 == 0) NoteDefeat(unit, GetDefeatState(unit), actor, show);
    points += AddUnitParamPoints(p, o.bonusTP);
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
    case 17: {
        // The stage keeps some units from falling at a blow.
        if (context.battle != nullptr && IsProtectedUnit(p, context.battle->stageId)) break;
        const u32 state = p.side == 1 ? 4 : 2;
        NoteDefeat(unit, state, actor, show);
        ChangeState(unit, state, 1, 0, 0, 0);
        break;
    }
    case 18:
        if (show && (o.flags & OutcomeFlag::statusPopup)) PostHudPopupMessage(&unit, PopupStatus, static_cast<u32>(o.amount));
        SetUnitStatus(p.status, o.amount, o.extra, &unit);
        if (o.amount == 0 || o.amount == 2) {
            p.pool0 = 0;
            p.pool1 = 0;
            ClearTraits(unit);
        }
        break;
    case 19:
        if (show) PostHudPopupMessage(&unit, PopupStatusEnded, static_cast<u32>(o.amount));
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
    case 46:
        p.effectFlag = 1;
        break;
    case 47:
    case 50:
        if (show) ShowMessageRow(o.effectKind == 47 ? RowNoRevival : RowRevival, 0, LongInfo);
        if (context.battle != nullptr) context.battle->noRevival = o.effectKind == 47 ? 1 : 0;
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
        if (show) ShowMessageRow(RowEquipmentTaken, 0, LongInfo);
        TakeAsCustomItem(id);
        p.equipment.second[o.amount] |= EquipmentTakenBit;
        if (context.battle != nullptr && context.battle->capturedCount < 255) ++context.battle->capturedCount;
        p.withdrawn = 3;
        break;
    }
    case 65:
        // The stat index comes from the game data: only the twelve stats are changed.
        if (o.extra >= 0 && static_cast<u32>(o.extra) < StatCount) {
            AddStat(p, o.extra, o.amount);
            ShowMessageRow(RowStatChanged, 1, ShortInfo);
        }
        break;
    case 73: {
        const i32 added = std::min<i32>(100 - p.stat10, std::max(0, o.amount));
        p.stat10 = static_cast<u8>(p.stat10 + added);
        PostHudPopupMessage(&unit, PopupStat10, static_cast<u32>(added));
        break;
    }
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
    case 55:
        p.flags &= static_cast<u8>(~MarkedFlag);
        [[fallthrough]];
    case 56:
    case 57:
    case 58:
        ChangeUnitCharacter(unit, static_cast<u16>(o.amount), static_cast<u8>(o.extra));
        break;
    case 59:
        if (show) ShowMessageRow(RowRecruited, 0, LongInfo);
        if (actor != nullptr) RecruitUnit(*actor, unit);
        if (context.battle != nullptr) context.battle->eventFlags |= BattleEventRecruited;
        break;
    default:
        break;
    }
    UNIT* cover = nullptr;
    i32 coverDamage = 0;
    if ((o.flags & OutcomeFlag::covered) && context.battle != nullptr && o.coverUnit >= 0 &&
        o.coverUnit < BattleUnitCount) {
        cover = &context.battle->units[o.coverUnit];
        if (cover->inUse != 0) {
            coverDamage = static_cast<i32>(ApplyDamage(*cover, std::abs(o.coverShare), actor) & 0xFFFFFFFFu);
            if (show) {
                ReactionParams hit;
                hit.kind = ReactionKind::Hit;
                hit.amount = coverDamage;
                hit.source = actor;
                cover->SetPerform(PerformReaction, &hit);
            }
        } else {
            cover = nullptr;
        }
    }
    switch (o.effectKind) {
    case 21:
    case 22:
        StepWeather(context.battle, o.amount);
        break;
    case 29:
        ChangeUnitSide(context, unit, static_cast<u8>(o.amount), static_cast<u8>(o.extra), show);
        break;
    default:
        break;
    }
    if (o.display == 4) NoteDefeat(unit, DefeatStatePit, actor, show);
    if (o.display == 6 && unit.knockbackCount < 4)
        unit.knockbacks[unit.knockbackCount++] = UNIT::KnockbackHit{actorSlot, o.knockbackValue};
    if (context.log != nullptr && show) {
        const u16 origin = OriginOf(command);
        if (o.effectKind != 16)
            PushLogLine(context.log, o.effectKind, actorSlot, unit.slot, static_cast<i16>(changed), o.noteFlag, origin);
        if (cover != nullptr)
            PushLogLine(context.log, DamageLineKind, actorSlot, cover->slot, static_cast<i16>(coverDamage), 0, origin);
        if (o.knockbackValue > 0)
            PushLogLine(context.log, DamageLineKind, actorSlot, unit.slot, o.knockbackValue, 0, origin);
    }
    if (command != nullptr && command->attackerRing != 0 && show && presentation.bytes[3] != 0 && actor != nullptr &&
        unit.attackerCount < 4)
        unit.attackers[unit.attackerCount++] = actor->slot;
    if (presentation.bytes[2] != 0 && actor != &unit) unit.lookAtTimer[0] = unit.lookAtTimer[1] = LookAtFrames;
    if (points != 0 && show)
        nn::diag::LogVerbose(1, "kivo: unit %u gains %u points (counter %u)", unit.slot, points, p.points);
}

} // namespace Kivo::Application
