#include "kivo/application/hud/ActionForecastPanels.h"

#include <memory>

#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/ActionFormulas.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/ArcPreview.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/ForecastPasses.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/battlemenu/BattleActionHeader.h"
#include "kivo/application/hud/BattleCellPanel.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/item/ItemInfo.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr int StatusBitCount = 89;
constexpr u32 AreaConditionByte = 46;
constexpr u32 TargetKindByte = 13;
constexpr u32 ConditionByte = 18;
constexpr u8 SelfTargetKind = 10;
constexpr i32 PersuadeKind = 29;

bool IsUnitObject(const OBJECT* o) {
    return o != nullptr && o->IsUnit() != 0;
}

// The units standing on the aimed area that the action's area condition accepts.
i32 CountAreaUnits(const Battle& battle, const UNIT& actor, const ACTION_REF& action) {
    const u32 condition = GetActionRow(action).U8(AreaConditionByte);
    const ActionActorRef a{const_cast<UNIT*>(&actor), actor.cell.Packed(), static_cast<u32>(actor.facing & 3)};
    i32 n = 0;
    for (i32 i = 0; i < battle.areaCells.count && i < static_cast<i32>(TargetCellCapacity); ++i) {
        const PackedCell c = battle.areaCells.cells[i];
        for (const UNIT& u : battle.units) {
            if (u.inUse == 0 || (u.flags & UnitFlagWithdrawn) != 0 || !(u.cell == c)) continue;
            if (CheckActionTargetCondition(condition, a, ActionTargetRef{&u, nullptr}, &battle) == 0) ++n;
        }
    }
    return n;
}

void FillSlot0(HudPanelInfo& p, const ActionResult& r, const UNIT& actor, const OBJECT* target,
               const ACTION_REF& action) {
    const bool mapObject = target->IsMapObject() != 0;
    const u8 firstKind = r.entryCount > 0 ? r.entries[0].targetOutcome.effectKind : 0;
    if (!mapObject || firstKind == 35 || firstKind == 67 || firstKind == 71) {
        i32 pairs = 0;
        i32 best = 0;
        for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k) {
            const UnitOutcome& o = r.entries[k].targetOutcome;
            if (o.effectKind == 0 || pairs >= 4) continue;
            p.pairs[pairs++] = {o.effectKind, o.amount};
            if (r.entries[k].hitChance > best) best = r.entries[k].hitChance;
        }
        p.value = action.kind == 2 ? r.entries[0].hitChance : best;
        if (IsUnitObject(target) && static_cast<const UNIT*>(target) == &actor && pairs == 0) {
            for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k) {
                const UnitOutcome& o = r.entries[k].actorOutcome;
                if (o.effectKind == 0 || pairs >= 4) continue;
                if (pairs == 0) p.value = r.entries[k].hitChance;
                p.pairs[pairs++] = {o.effectKind, o.amount};
            }
        }
        if (r.persuadeChance != 255) p.value = r.persuadeChance;
    } else {
        p.value = r.objectHitChance;
        p.pairs[0] = {1, r.objectPower};
    }
}

// An action aimed at its own actor whose row targets the actor itself (target kind 10) and
// whose condition the actor meets shows no forecast: the unit's plain panel instead.
bool SelfTargetShowsNoForecast(Battle& battle, const UNIT& actor, const OBJECT* target, const ACTION_REF& action) {
    if (target != &actor) return false;
    const DataRow row = GetActionRow(action);
    if (!row.valid() || row.U8(TargetKindByte) != SelfTargetKind) return false;
    const ActionActorRef a{const_cast<UNIT*>(&actor), actor.cell.Packed(), static_cast<u32>(actor.facing & 3)};
    return CheckActionTargetCondition(row.U8(ConditionByte), a, ActionTargetRef{&actor, nullptr}, &battle) == 0;
}

// Logged when a slot's content changes, not every frame it stays.
void LogPanel(const char* what, int slot, const HudPanelInfo& p) {
    static HudPanelInfo last[2];
    HudPanelInfo& l = last[slot & 1];
    bool same = l.object == p.object && l.mode == p.mode && l.value == p.value;
    for (int i = 0; i < 4; ++i)
        same = same && l.pairs[i].kind == p.pairs[i].kind && l.pairs[i].amount == p.pairs[i].amount;
    if (same) return;
    l = p;
    nn::diag::LogVerbose(1, "hud: %s in slot %d: mode %d, value %d, pairs %d %d, %d %d, %d %d", what, slot, p.mode,
                         p.value, p.pairs[0].kind, p.pairs[0].amount, p.pairs[1].kind, p.pairs[1].amount,
                         p.pairs[2].kind, p.pairs[2].amount);
}

void ShowForecastPair(const HudPanelInfo p[2]) {
    ShowHudPanel(p[0], 0);
    LogPanel("forecast", 0, p[0]);
    ShowHudPanel(p[1], 1);
    LogPanel(p[1].mode == HudPanelMode::Forecast ? "counter forecast" : "target", 1, p[1]);
    HideCellPanels();
}

} // namespace

bool HasPersuadeEffect(const ACTION_REF& action) {
    if (action.kind == 2) return false;
    const DataRow row = GetActionRow(action);
    for (u32 i = 0; i < 3; ++i)
        if (ReadActionEffectSlot(row, i).kind == PersuadeKind) return true;
    return false;
}

u32 CalcPersuadePreview(const UNIT& actor, const UNIT& target, const ACTION_REF& action, i32& chance) {
    const u32 code = PersuadeEligibility(action, &actor, &target);
    ActionResult scratch;
    InitActionResult(scratch);
    UnitOutcome outcome;
    CalcPersuadeChance(scratch, nullptr, actor, &target, outcome, action);
    chance = scratch.persuadeChance == 255 ? 0 : scratch.persuadeChance;
    return code;
}

void InitHudPanelInfo(HudPanelInfo& info) {
    info = HudPanelInfo{};
}

void CopyStatusBits(u8 out[12], const UNIT& unit) {
    for (int i = 0; i < 12; ++i)
        out[i] = 0;
    for (int s = 0; s < StatusBitCount; ++s)
        if (IsStatusBitSet(unit.param.status, s)) out[s / 8] = static_cast<u8>(out[s / 8] | (1u << (s % 8)));
}

void ShowHudPanel(const HudPanelInfo& info, int slot) {
    if (info.object == nullptr) {
        HideHudPanel(slot, 1, 0);
        return;
    }
    HudPanelRequest request;
    if (IsUnitObject(info.object))
        request.unit = static_cast<UNIT*>(info.object);
    else
        request.object = info.object;
    request.displayMode = info.mode == HudPanelMode::Forecast ? 1 : 0;
    if (info.mode == HudPanelMode::Forecast) {
        request.forecastValue = info.value;
        for (int i = 0; i < 3; ++i)
            request.forecast[i] = {static_cast<u32>(info.pairs[i].kind), info.pairs[i].amount};
    }
    for (int i = 0; i < 12; ++i)
        request.block[i] = info.statusBits[i];
    ShowUnitPanel(request, slot);
}

void HideHudPanel(int slot, int, int) {
    HideUnitPanel(slot);
}

bool IsForecastTarget(const OBJECT* object) {
    if (object == nullptr) return false;
    if (IsUnitObject(object)) return IsUnitOnField(static_cast<const UNIT*>(object));
    return object->IsMapObject() != 0 && IsObjectBreakable(*static_cast<const MAP_OBJECT*>(object));
}

u8 GetPanelRelation(const UNIT& actor, const UNIT& target) {
    return GetElementRelation(GetUnitElement(actor), GetUnitElement(target));
}

bool BuildActionForecast(Battle& battle, UNIT* actor, OBJECT* target, const ACTION_REF* action, HudPanelInfo out[2]) {
    if (actor == nullptr || target == nullptr || action == nullptr) return false;
    if (SelfTargetShowsNoForecast(battle, *actor, target, *action)) return false;
    auto states = std::make_unique<ForecastUnitStates>();
    ClearForecastUnitStates(*states);
    UNIT* targetUnit = IsUnitObject(target) ? static_cast<UNIT*>(target) : nullptr;
    if (targetUnit != nullptr && targetUnit->slot < ForecastUnitCount) {
        FillForecastUnitState(states->units[targetUnit->slot], *targetUnit);
        if (GetActionRow(*action).valid()) states->chainTurns = CountAreaUnits(battle, *actor, *action);
    }
    u8 facing = static_cast<u8>(actor->facing & 3);
    const PackedCell aim = AdjustAimCell(battle.mapSize, *actor, *action, target->cell, facing);
    facing = GetDirectionTo(actor->cell, aim, 0);
    const u32 cost = CalcActionCost(actor, *action);

    const ForecastContext context{&battle, nullptr, states.get(), nullptr};
    ActionResult r;
    InitActionResult(r);
    ActionUse use;
    use.action = action;
    use.targetCell = aim.Packed();
    use.hpCost = static_cast<u16>(cost & 0xFFFF);
    use.mpCost = static_cast<u16>(cost >> 16);
    CalcActionForecast(
        r, context, ActionActorRef{actor, actor->cell.Packed(), facing},
        ForecastTarget{target, static_cast<i16>(target->cell.SignedX()), static_cast<i16>(target->cell.SignedY())},
        use);

    HudPanelInfo& p0 = out[0];
    InitHudPanelInfo(p0);
    p0.object = actor;
    p0.mode = HudPanelMode::Forecast;
    CopyStatusBits(p0.statusBits, *actor);
    if (targetUnit != nullptr) p0.relation = GetPanelRelation(*actor, *targetUnit);
    FillSlot0(p0, r, *actor, target, *action);
    if (HasPersuadeEffect(*action)) {
        p0.pairs[0].kind = PersuadeKind;
        p0.action = action;
        if (targetUnit != nullptr) {
            i32 chance = 0;
            p0.persuadeCode = static_cast<u8>(CalcPersuadePreview(*actor, *targetUnit, *action, chance));
            p0.value = p0.pairs[0].amount = chance;
        } else {
            p0.persuadeCode = 3;
        }
    }

    HudPanelInfo& p1 = out[1];
    InitHudPanelInfo(p1);
    p1.object = target;
    p1.mode = HudPanelMode::Unit;
    if (r.counterChance != 0 && targetUnit != nullptr) {
        const u16 weapon = GetAttackItemId(*targetUnit, IsItemFlagged(action->id));
        if (weapon != 0) {
            ACTION_REF counter{};
            counter.Set(2, weapon, 0);
            ActionResult c;
            InitActionResult(c);
            ActionUse back;
            back.action = &counter;
            back.targetCell = actor->cell.Packed();
            back.percent = r.counterChance;
            ForecastOptions options;
            options.value = 1;
            options.flag = 0;
            options.one = 1;
            CalcActionForecast(
                c, context, ActionActorRef{targetUnit, targetUnit->cell.Packed(), 0},
                ForecastTarget{actor, static_cast<i16>(actor->cell.SignedX()), static_cast<i16>(actor->cell.SignedY())},
                back, options);
            p1.mode = HudPanelMode::Forecast;
            p1.value = c.entries[0].hitChance;
            for (int k = 0; k < 3; ++k)
                p1.pairs[k] = {c.entries[k].targetOutcome.effectKind, c.entries[k].targetOutcome.amount};
        }
    }
    if (targetUnit != nullptr) CopyStatusBits(p1.statusBits, *targetUnit);
    return true;
}

void ShowActionForecast(Battle& battle, UNIT* actor, OBJECT* target, const ACTION_REF* action) {
    HudPanelInfo p[2];
    if (BuildActionForecast(battle, actor, target, action, p))
        ShowForecastPair(p);
    else if (actor != nullptr && action != nullptr && SelfTargetShowsNoForecast(battle, *actor, target, *action))
        ShowUnitInfoPanel(battle, actor, battle.cursorCell, nullptr, false);
}

void ShowUnitInfoPanel(Battle&, UNIT* unit, PackedCell cell, UNIT* other, bool withCells) {
    HideHudPanel(1, 1, 0);
    if (unit == nullptr) {
        HideHudPanel(0, 1, 0);
    } else {
        HudPanelInfo p;
        p.object = unit;
        p.mode = HudPanelMode::Unit;
        p.unitFlag = 1;
        CopyStatusBits(p.statusBits, *unit);
        ShowHudPanel(p, 0);
    }
    if (withCells) ShowCellPanels(cell.SignedX(), cell.SignedY(), false, other);
}

void ShowObjectInfoPanel(OBJECT* object) {
    HideHudPanel(0, 1, 0);
    HideCellPanels();
    HudPanelInfo p;
    p.object = object;
    p.mode = HudPanelMode::Object;
    p.unitFlag = 1;
    p.objectFlag = 1;
    if (IsUnitObject(object)) CopyStatusBits(p.statusBits, *static_cast<UNIT*>(object));
    ShowHudPanel(p, 1);
}

void BuildAimPanels(Battle& battle, UNIT* actor, const ACTION_REF& action, HudPanelInfo out[2]) {
    InitHudPanelInfo(out[0]);
    InitHudPanelInfo(out[1]);
    const PackedCell c = battle.cursorCell;
    if (actor == nullptr || !battle.InsideMap(c.SignedX(), c.SignedY())) return;
    OBJECT* o = battle.grid.At(c.x, c.y).shown;
    if (IsForecastTarget(o) && BuildActionForecast(battle, actor, o, &action, out)) return;
    out[0].object = actor;
    out[0].unitFlag = 1;
    CopyStatusBits(out[0].statusBits, *actor);
}

void ShowAimPanels(Battle& battle, UNIT* actor, const ACTION_REF& action) {
    HudPanelInfo p[2];
    BuildAimPanels(battle, actor, action, p);
    const PackedCell c = battle.cursorCell;
    if (!battle.InsideMap(c.SignedX(), c.SignedY())) return;
    if (p[1].object == nullptr) {
        // No target: the actor's plain panel alone.
        ShowUnitInfoPanel(battle, actor, c, nullptr, true);
        return;
    }
    ShowForecastPair(p);
}

namespace {

constexpr int HudBlockWord = 10;

void HideCursorPanels() {
    HideHudPanel(0, 1, 0);
    HideHudPanel(1, 1, 0);
    HideCellPanels();
}

// The unit on the field standing on the cursor's cell.
UNIT* CursorUnit(Battle& battle) {
    const PackedCell c = battle.cursorCell;
    if (!battle.InsideMap(c.SignedX(), c.SignedY())) return nullptr;
    OBJECT* shown = battle.grid.At(c.x, c.y).shown;
    if (!IsUnitObject(shown) || !IsUnitOnField(static_cast<UNIT*>(shown))) return nullptr;
    return static_cast<UNIT*>(shown);
}

// While aiming: the path of what the action throws from the active unit to the cursor's cell.
void UpdatePathPreview(Battle& battle) {
    ArcPreviewRecord& record = g_battleManager.pathPreview;
    UNIT* actor = battle.actingUnit;
    if (actor != nullptr && (HasLastingStatus5(*actor) || (actor->param.poolC & 0xFF) != 0)) {
        ClearArcPreview(record);
        return;
    }
    const ACTION_REF& action = battle.player.command.action;
    if (!HasArcPreview(action)) return;
    const PackedCell target = battle.cursorCell;
    if (!battle.InsideMap(target.SignedX(), target.SignedY())) return;
    const bool moved = record.built == 0 || record.target.x != target.x || record.target.y != target.y;
    InitArcPreview(record, target);
    if (!BuildArcPreview(record, &battle, actor, action) || !moved) return;
    const Vec4& end = record.points[ArcPreviewPoints - 1];
    nn::diag::LogVerbose(1, "battle: the aimed flight is drawn as an arc of %u points (%u segments)", ArcCurvePoints,
                         ArcCurveSegments);
    nn::diag::LogVerbose(1,
                         "battle: path preview of action %u:%u from (%u, %u) to (%u, %u): %u points, trace %d, "
                         "ends at (%.1f, %.1f, %.1f)",
                         action.kind, action.id, actor->cell.x, actor->cell.y, target.x, target.y, ArcPreviewPoints,
                         record.trace, end.x, end.y, end.z);
}

} // namespace

u32 GetBattleCursorPanelMode(const Battle& battle) {
    const BattleControlMode& m = battle.controlMode;
    const bool alternative = m.b0 != 0 && m.b1 == 0;
    if (battle.rowByte != 255)
        if (const BattleControlMode* row = GetBattleControlMode(battle.rowByte)) return alternative ? row->w2 : row->w1;
    return alternative ? m.w2 : m.w1;
}

void ResetBattleHudView() {
    HideCursorPanels();
}

void UpdateBattleCursorPanels(Battle& battle) {
    if (MenuBlockFlags[HudBlockWord] != 0 || g_battleLogState == 1) {
        HideCursorPanels();
        return;
    }
    const u32 mode = GetBattleCursorPanelMode(battle);
    static u32 lastMode = ~0u;
    if (mode != lastMode) {
        lastMode = mode;
        nn::diag::LogVerbose(1, "hud: cursor panels follow mode %u", mode);
    }
    if (mode == 2) {
        UpdatePathPreview(battle);
    } else {
        ClearArcPreview(g_battleManager.pathPreview);
    }
    switch (mode) {
    case 0:
        return;
    case 2: {
        const PackedCell c = battle.cursorCell;
        if (c.SignedX() < 0 || c.SignedY() < 0) return;
        ShowAimPanels(battle, battle.actingUnit, battle.player.command.action);
        return;
    }
    case 3:
        // The battle keeps no object-information request: the object panel has nothing to show.
        ShowObjectInfoPanel(nullptr);
        return;
    case 4:
    case 5:
        ShowUnitInfoPanel(battle, CursorUnit(battle), battle.cursorCell, mode == 5 ? battle.actingUnit : nullptr, true);
        return;
    default:
        HideCursorPanels();
        return;
    }
}

} // namespace Kivo::Application
