#include "kivo/application/battlemenu/CommandRows.h"

#include <cstdio>
#include <string>

#include "kivo/application/ai/AiPlan.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/unit/ItemUseCheck.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/platform/FormatText.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 ActionCategoryByte = 2;
constexpr u32 ActionSealByte = 37;
constexpr u32 TerrainElementByte = 20;
constexpr u32 SkillCategoryByte = 6;
constexpr u32 AbilityFromItemsByte = 15;
constexpr int SealStatus = 10;
constexpr u8 FreeCostTrait = 10;
constexpr int ReferenceRows[3] = {67, 68, 69};

DataRow ActionRow(u16 id) {
    return g_battleDataManager.Table(GameDataWord::actionTable).RowOrFirst(id);
}

DataRow SkillRow(int id) {
    return g_battleDataManager.Entry(SkillTableEntry).RowOrFirst(id);
}

bool IsItemUseAction(u16 id) {
    return id >= 878 && id <= 881;
}

// The terrain element of the unit's cell against the action's: an action without one fits
// every cell.
bool FitsTerrain(const UNIT& unit, const DataRow& action) {
    const u8 element = action.U8(ActionCostColumn::Terrain);
    if (element == 0) return true;
    return element == GetTerrainRow(GetUnitTerrainAt(unit, unit.cell)).U8(TerrainElementByte);
}

// The cost shown for an action: none for cost type 4, nor for a cost of type 2 that trait 10
// waives.
void SetActionCost(CommandListEntry& row, const UNIT& unit, u16 id, const DataRow& action) {
    const u8 c = action.U8(ActionCostColumn::Kind);
    i16 cost = c == 4 ? i16{0} : action.I16(ActionCostColumn::Cost);
    ACTION_REF ref{};
    ref.Set(3, id, 0);
    if (c == 2 && HasTraitAndAllowed(unit.param.traits, FreeCostTrait, ref)) cost = 0;
    row.count = cost;
    row.countKind = CountKindOf(c);
}

void SetDisabled(CommandListEntry& row, bool on) {
    row.flags = on ? row.flags | CommandListEntry::FlagDisabled : row.flags & ~CommandListEntry::FlagDisabled;
}

// A weapon slot's row; false when the item is of neither wanted category.
bool WeaponRow(CommandListEntry& row, const UNIT& unit, u16 id, bool wantA, bool wantB) {
    i16 icon = 0;
    if (wantA && IsItemCategoryFlagA(id))
        icon = CommandRow::IconWeaponA;
    else if (wantB && IsItemCategoryFlagB(id))
        icon = CommandRow::IconWeaponB;
    else
        return false;
    InitCommandEntry(row, CommandRow::WeaponKind, id, 0, GetItemName(id, false, false));
    row.displayKind = icon;
    row.flags |= CommandRow::FlagHeld;
    SetDisabled(row, !IsCommandUsable(2, id, &unit));
    return true;
}

int FillWeapons(const UNIT* unit, CommandListEntry* out, bool wantA, bool wantB) {
    if (unit == nullptr || out == nullptr) return 0;
    int n = 0;
    if (wantA && HasSpecialAttack(unit)) {
        InitCommandEntry(out[n], CommandRow::SpecialKind, 0, 0, GetMenuText(CommandRow::SpecialLabelText, 0));
        out[n++].displayKind = CommandRow::IconWeaponA;
    }
    for (int slot = 0; slot < 2; ++slot) {
        const u16 id = unit->param.equipment.itemIds[slot];
        if (id != 0 && WeaponRow(out[n], *unit, id, wantA, wantB)) ++n;
    }
    if (wantA) {
        if (const u16 id = GetUnitClassValue50(unit->param); id != 0) {
            InitCommandEntry(out[n], CommandRow::WeaponKind, id, 0, GetItemName(id, false, false));
            out[n++].displayKind = CommandRow::IconWeaponA;
        }
    }
    if (wantB) {
        if (const u16 id = GetUnitClassValue50B(unit->param); id != 0) {
            InitCommandEntry(out[n], CommandRow::WeaponKind, id, 0, GetItemName(id, false, false));
            out[n].displayKind = CommandRow::IconWeaponB;
            out[n++].flags |= CommandRow::FlagHeld;
        }
    }
    return n;
}

} // namespace

void InitCommandEntry(CommandListEntry& entry, int kind, int id, int value, const char* label) {
    entry.kind = kind;
    entry.id = id;
    entry.index = value;
    entry.nameText = label;
    entry.displayKind = 0;
    entry.flags = 0;
    entry.countKind = 0;
    entry.count = 0;
    entry.uses[0] = entry.uses[1] = 0;
}

int FillWeaponCommandEntries(const UNIT* unit, CommandListEntry* out) {
    return FillWeapons(unit, out, true, true);
}

int FillWeaponCommandEntriesA(const UNIT* unit, CommandListEntry* out) {
    return FillWeapons(unit, out, true, false);
}

int FillWeaponCommandEntriesB(const UNIT* unit, CommandListEntry* out) {
    return FillWeapons(unit, out, false, true);
}

void FillActionEntries(const UNIT* unit, CommandListEntry* out, const u16* actionIds, int count) {
    if (unit == nullptr || out == nullptr || actionIds == nullptr || count < 1) return;
    for (int k = 0; k < count; ++k) {
        const u16 id = actionIds[k];
        CommandListEntry& row = out[k];
        InitCommandEntry(row, CommandRow::ActionKind, id, 0, GetActionNameText(id));
        row.displayKind = CommandRow::IconAction;
        const DataRow action = ActionRow(id);
        SetActionCost(row, *unit, id, action);
        const bool refused = !CheckUnitRequirement(unit->param, action) ||
                             !IsClassActionValid(unit->param.classId, id) || IsActionSealed(unit, id) ||
                             !FitsTerrain(*unit, action) ||
                             (IsItemUseAction(id) && !HasUsableItemAbility(unit->param.abilities.slots)) ||
                             !IsCommandUsable(3, id, unit);
        SetDisabled(row, refused);
    }
}

CommandListEntry MakeAbility779Command(const UNIT* unit) {
    CommandListEntry row;
    InitCommandEntry(row, 0, 0, 0, nullptr);
    if (unit == nullptr) return row;
    const u16 a = static_cast<u16>(GetAbility779Value(*unit));
    const u16 b = SkillRow(a).U16(SkillColumn::Action);
    if (!IsItemUseAction(b)) return row;
    // Labelled like a trait row: the skill text of the skill the unit may use in its place.
    const u16 c = static_cast<u16>(CheckUnitCanUseItem(unit->param, a) & 0xFFFF);
    InitCommandEntry(row, CommandRow::ActionKind, b, a,
                     GetBattleTextByIndex(SkillRow(c).U16(SkillColumn::TextRow) + static_cast<i32>(SkillTextRowBase)));
    row.displayKind = CommandRow::IconSkill;
    const DataRow action = ActionRow(b);
    SetActionCost(row, *unit, b, action);
    const bool refused = !CheckUnitRequirement(unit->param, action) || IsActionSealed(unit, b) ||
                         !FitsTerrain(*unit, action) || !HasUsableItemAbility(unit->param.abilities.slots) ||
                         !IsCommandUsable(3, b, unit);
    SetDisabled(row, refused);
    return row;
}

namespace {

u32 CheckResult(int type, u16 id, const UNIT* unit) {
    if (unit == nullptr) return 9;
    ACTION_REF ref{};
    ref.Set(static_cast<u8>(type), id, 0);
    return CheckActionUsable(ref, *unit, GetCurrentBattle(), false, true);
}

} // namespace

bool IsCommandUsable(int type, u16 id, const UNIT* unit) {
    const u32 r = CheckResult(type, id, unit);
    return r != 9 && r != 10 && r != 11 && r != 13;
}

i32 CommandReasonText(u32 result) {
    static constexpr i32 Texts[14] = {-1, 3594, 3590, 3592, 3591, 3579, 3582, 3583, -1, 5078, 3598, 3599, 3570, 5093};
    return result < 14 ? Texts[result] : -1;
}

u64 CheckCommand(int type, u16 id, const UNIT* unit) {
    const u32 r = CheckResult(type, id, unit);
    return static_cast<u64>(r) | static_cast<u64>(static_cast<u32>(CommandReasonText(r))) << 32;
}

bool IsActionSealed(const UNIT* unit, u16 action) {
    return unit != nullptr && unit->HasStatus(SealStatus) && ActionRow(action).U8(ActionSealByte) != 0;
}

bool HasUsableItemAbility(const UNIT_ABILITY_SLOT slots[4]) {
    if (slots == nullptr) return false;
    for (int i = 0; i < 4; ++i) {
        const UNIT_ABILITY_SLOT& s = slots[i];
        if (s.id < 1000 || s.id > 1999 || s.a != 0) continue;
        if (g_battleDataManager.abilityTable().RowOrFirst(s.id % 1000).U8(AbilityFromItemsByte) != 0) return true;
    }
    return false;
}

bool HasAbility779(const UNIT* unit) {
    return unit != nullptr && GetAbility779Value(*unit) != 0;
}

bool HasSpecialAttack(const UNIT* unit) {
    return unit != nullptr && IsDualWielding(*unit);
}

int FilterActionsByRow(u16* out, const u16* in, u16 count, int row) {
    if (out == nullptr || in == nullptr) return 0;
    const u8 category = SkillRow(row).U8(SkillCategoryByte);
    int n = 0;
    for (u16 k = 0; k < count; ++k)
        if (ActionRow(in[k]).U8(ActionCategoryByte) == category) out[n++] = in[k];
    return n;
}

int FilterActionsByCategory(u16* out, const u16* in, u16 count, int mode) {
    if (out == nullptr || in == nullptr) return 0;
    switch (mode) {
    case 0: {
        u8 refs[3];
        for (int i = 0; i < 3; ++i)
            refs[i] = SkillRow(ReferenceRows[i]).U8(SkillCategoryByte);
        int n = 0;
        for (u16 k = 0; k < count; ++k) {
            const u8 c = ActionRow(in[k]).U8(ActionCategoryByte);
            if (c != refs[0] && c != refs[1] && c != refs[2]) out[n++] = in[k];
        }
        return n;
    }
    case 1:
    case 2:
    case 3:
        return FilterActionsByRow(out, in, count, ReferenceRows[mode - 1]);
    case 4:
        for (u16 k = 0; k < count; ++k)
            out[k] = in[k];
        return count;
    default:
        return 0;
    }
}

void ShowCommandHelp(const CommandCheck& check, const BattleMenu::CommandPreviewInfo* info) {
    if (check.textId < 0) return;
    switch (check.result) {
    case 6:
    case 7:
    case 12: {
        // The help line keeps the pointer: the expanded text lives on.
        static char text[256];
        Platform::FormatText(text, sizeof text, GetBattleTextByIndex(check.textId),
                             info != nullptr ? static_cast<int>(info->ref.value) : 0);
        MenuHelp::SetHelp(nullptr, 2, text, 255, true);
        break;
    }
    case 9:
    case 13:
        MenuHelp::SetText(nullptr, 2, GetMenuText(check.textId, 1), 255, true);
        break;
    default:
        MenuHelp::SetText(nullptr, 2, GetBattleTextByIndex(check.textId), 255, true);
        break;
    }
}

void StubCommand2069() {}

void FinishSneakIn() {
    if (g_battleRequestB != nullptr) g_battleRequestB();
    MenuHelp::Release(nullptr);
    if (i32* data = PushDeferredCall(SetGameStateDeferred, -1); data != nullptr) {
        data[0] = 5;
        RunDeferredCall();
    }
}

void LogCommandRows(int category, const CommandListEntry* rows, int count) {
    std::string line;
    for (int k = 0; k < count; ++k) {
        const CommandListEntry& r = rows[k];
        char one[160];
        std::snprintf(one, sizeof one, "%s\"%s\" (kind %d, id %d, icon %d, cost %d/%u, flags 0x%x)", k == 0 ? "" : ", ",
                      r.nameText != nullptr ? r.nameText : "", r.kind, r.id, r.displayKind, r.count, r.countKind,
                      r.flags);
        line += one;
    }
    nn::diag::LogVerbose(1, "battle menu: category %d rows: %s", category, line.c_str());
}

} // namespace Kivo::Application
