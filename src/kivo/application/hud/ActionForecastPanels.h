#pragma once
// What the battle HUD's two unit panels show while the player aims an action: the acting unit's
// forecast against the thing under the cursor in slot 0, and the target with its counter in
// slot 1. The forecast runs on a private copy of the units and draws no random number.
#include "common/Types.h"
#include "kivo/application/data/ITEM_ID.h"

namespace Kivo::Application {

class Battle;
class OBJECT;
class UNIT;
struct PackedCell;

// The record one panel slot receives.
struct HudPanelInfo {
    struct Pair {
        i32 kind = 0;
        i32 amount = 0;
    };
    OBJECT* object = nullptr;
    i32 mode = 0; // 0 unit information, 1 action forecast, 2 object information
    u8 unitFlag = 0;
    u8 objectFlag = 0;
    u8 relation = 255; // element relation of actor and target, 255 none
    i32 value = 0;     // the headline number
    Pair pairs[4];
    const ACTION_REF* action = nullptr; // a persuasion forecast's action
    u8 persuadeCode = 0;
    u8 statusBits[12] = {};
};

namespace HudPanelMode {
constexpr i32 Unit = 0;
constexpr i32 Forecast = 1;
constexpr i32 Object = 2;
} // namespace HudPanelMode

// Every field cleared, the relation "none".
void InitHudPanelInfo(HudPanelInfo& info);
// Bits 0-88 of the unit's statuses into a fresh 12-byte set.
void CopyStatusBits(u8 out[12], const UNIT& unit);

// The panel slots (0 and 1) over the battle HUD's unit status panels.
void ShowHudPanel(const HudPanelInfo& info, int slot);
void HideHudPanel(int slot, int how, int keepWindow);

// One of the action's three effect slots persuades (kind 29).
bool HasPersuadeEffect(const ACTION_REF& action);
// The eligibility code (0 eligible, 1-3 refused) and the chance of persuading `target`, without
// a roll.
u32 CalcPersuadePreview(const UNIT& actor, const UNIT& target, const ACTION_REF& action, i32& chance);

// A unit on the field, or a breakable map object.
bool IsForecastTarget(const OBJECT* object);
// The element relation of the actor against a target unit.
u8 GetPanelRelation(const UNIT& actor, const UNIT& target);

// Both panels for `actor` using `action` on `target`; nothing when one of them is null. The
// battle, its units and its random state are left as they were.
void ShowActionForecast(Battle& battle, UNIT* actor, OBJECT* target, const ACTION_REF* action);
// The two records the forecast hands to slots 0 and 1; false when one of the three is null.
bool BuildActionForecast(Battle& battle, UNIT* actor, OBJECT* target, const ACTION_REF* action, HudPanelInfo out[2]);
// The plain panel of a unit in slot 0 (slot 1 hidden); without a unit slot 0 goes.
void ShowUnitInfoPanel(Battle& battle, UNIT* unit, PackedCell cell, UNIT* other, bool withCells);
// An object in slot 1 (slot 0 hidden).
void ShowObjectInfoPanel(OBJECT* object);

// What the cursor's panels follow this frame: the running control mode's cursor word (its
// second), or its alternative (the third) while the first select byte is set and the second
// clear; a pending row of the control-mode table answers for the record in the same way.
// 0 nothing, 2 aiming an action, 3 an object, 4 the unit under the cursor, 5 the same beside
// the active unit; any other hides the panels.
u32 GetBattleCursorPanelMode(const Battle& battle);
// Once a frame from the battle's frame step: the forecast while aiming, the unit under the
// cursor while the player looks about or chooses a move, else the panels go.
void UpdateBattleCursorPanels(Battle& battle);
// The battle HUD shows no unit: the cursor's unit panels and the cell panels go. While the battle
// log is open they stay away.
void ResetBattleHudView();

// The panel pair while an action is aimed at the cursor's cell: the forecast against a target
// there, else the active unit's plain panel.
void ShowAimPanels(Battle& battle, UNIT* actor, const ACTION_REF& action);
// The records of that pair: without a target slot 1 has no object and slot 0 is the actor's plain
// panel; outside the map neither has one.
void BuildAimPanels(Battle& battle, UNIT* actor, const ACTION_REF& action, HudPanelInfo out[2]);

} // namespace Kivo::Application
