#include "kivo/application/battlemenu/BattleActionThirdMenu.h"

#include <string>
#include <vector>

#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battlemenu/BattleCommandMain.h"
#include "kivo/application/battlemenu/CommandRows.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/unit/ItemUseCheck.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::ContextMenuInfo;

namespace {

constexpr u32 TerrainElementByte = 20;
constexpr u8 FreeCostTrait = 10;
constexpr u8 RefAction = 3;
// The help line shown for a disabled item entry.
constexpr i32 ItemRefusedText = 3585;
// The decided command of an ability used with an item of the fourth menu.
constexpr i16 AbilityItemCommand = 19;

DataRow SkillRow(int id) {
    return g_battleDataManager.Entry(SkillTableEntry).Row(id);
}

DataRow ActionRow(int id) {
    return g_battleDataManager.Table(GameDataWord::actionTable).Row(id);
}

bool ListsActions(i16 command) {
    return (command >= 6 && command <= 9) || command == 26 || command == 27;
}

// A row outside its table is logged once for each kind.
void LogMissingRow(const char* table, int id) {
    static std::vector<std::string> logged;
    std::string key = std::string(table) + std::to_string(id);
    for (const std::string& k : logged)
        if (k == key) return;
    logged.push_back(key);
    nn::diag::LogVerbose(0, "battle menu: %s row %d is missing; its entry is disabled", table, id);
}

int FillCategory(i16 command, const UNIT* unit, CommandListEntry* out) {
    switch (command) {
    case 6:
    case 7:
    case 8:
    case 9:
        return BuildSpellList(unit, out, CommandListCapacity, command - 6);
    case 11:
    case 21:
        return BuildActionList(unit, out, CommandListCapacity);
    case 12:
        return BuildItemList(unit, out, CommandListCapacity, 2);
    case 26:
        return BuildAbilityEntries(unit, out, CommandListCapacity);
    case 27:
        return BuildSpecialList(unit, out, CommandListCapacity);
    default:
        // Command 22's item builder has no rules of its own: it lists nothing.
        return 0;
    }
}

// The second text of an item's count, as the lists show remaining uses.
void ApplyItemCount(ContextMenuInfo& e, const CommandListEntry& r) {
    if (r.countKind == 0) return;
    e.helpText = r.descriptionText;
    e.number = r.count;
    e.marker = 2;
}

} // namespace

const char* GetCommandIconName(int command, int id) {
    switch (command) {
    case 6:
    case 7:
    case 8:
    case 9:
        return GetSpellIconName(static_cast<u32>(id));
    case 12:
    case 21:
    case 22:
        return GetItemIconNameForId(static_cast<u32>(id));
    case 26:
        return GetSkillIconName(static_cast<u32>(id));
    case 27:
        return GetFinishBlowIconName(static_cast<u32>(id));
    default:
        return "";
    }
}

int BuildAbilityEntries(const UNIT* unit, CommandListEntry out[], int capacity) {
    if (unit == nullptr || out == nullptr || capacity <= 0) return 0;
    u16 ids[SkillIdLimit];
    int listed = 0;
    for (u8 t : unit->param.traits)
        if (t != 0 && listed < SkillIdLimit) ids[listed++] = t;
    int n = 0;
    for (int k = 0; k < listed && n < capacity; ++k) {
        const u16 d = ids[k];
        CommandListEntry& e = out[n++];
        const DataRow skill = SkillRow(d);
        if (!skill.valid()) {
            LogMissingRow("skill", d);
            e.Set(CommandListEntry::KindSpell, 0, d, "");
            e.displayKind = 26;
            e.SetDisabled(true);
            continue;
        }
        const u16 action = skill.U16(SkillColumn::Action);
        const u32 variant = CheckUnitCanUseItem(unit->param, d) & 0xFFFFu;
        const DataRow named = SkillRow(static_cast<int>(variant));
        const DataRow nameRow = named.valid() ? named : skill;
        e.Set(CommandListEntry::KindSpell, action, d,
              GetBattleTextByIndex(nameRow.U16(SkillColumn::TextRow) + static_cast<i32>(SkillTextRowBase)));
        e.displayKind = 26;
        const DataRow row = ActionRow(action);
        if (!row.valid()) {
            LogMissingRow("action", action);
            e.SetDisabled(true);
            continue;
        }
        const u8 g = row.U8(ActionCostColumn::Kind);
        ACTION_REF ref{};
        ref.Set(RefAction, action, 0);
        const bool free = g == 4 || (g == 2 && HasTraitAndAllowed(unit->param.traits, FreeCostTrait, ref));
        e.count = free ? 0 : row.I16(ActionCostColumn::Cost);
        e.countKind = g == 2 ? 1 : (g == 3 || g == 4) ? 2 : 0;
        e.uses[0] = e.uses[1] = 0;
        const u8 r = row.U8(ActionCostColumn::Terrain);
        const bool terrain = r == 0 || r == GetTerrainRow(GetUnitTerrainAt(*unit, unit->cell)).U8(TerrainElementByte);
        bool unitCheck;
        if (IsItemUseAbilityAction(action)) {
            e.nameText = g_battleDataManager.GetActionName(action);
            unitCheck = HasUsableItemAbility(unit->param.abilities.slots);
        } else {
            unitCheck = CheckUnitRequirement(unit->param, row);
        }
        e.SetDisabled(!(terrain && !IsActionSealed(unit, action) && unitCheck));
        const u32 code = CheckActionUsable(ref, *unit, nullptr, false, false);
        if (code != 0 && code != 12) e.SetDisabled(true);
    }
    return n;
}

// ---------------------------------------------------------------------------------------------

BattleActionThirdMenu::BattleActionThirdMenu() {
    maxRows = VisibleRows;
    holdOnOutside = 1;
    cancelClosesParents = 0;
    decided.Reset();
    preview.Reset();
}

BattleActionThirdMenu::~BattleActionThirdMenu() = default;

void BattleActionThirdMenu::Setup(const BattleCommandRequest& next, const CommandRef& parentDecided, bool) {
    fourthPending = 0;
    if (!BattleMenuPointerMode()) settleCount = 0;
    state = StateIdle;
    request = next;
    decided = parentDecided;
    if (decided.command == 11) decided.command = 21;
    preview.ref = decided;
    decidedPosition = -1;
    command = decided.command;
    count = FillCategory(command, request.unit, entries);
    std::vector<ContextMenuInfo> list;
    int placed = -1;
    for (int i = 0; i < count; ++i) {
        const CommandListEntry& r = entries[i];
        ContextMenuInfo e;
        if (ListsActions(command)) {
            ConvertRecords(list, entries + i, command, 1, nullptr);
            e = list.back();
            list.pop_back();
            e.value = static_cast<u16>(i);
            if (command == 26) e.SetIconName(GetSkillIconName(static_cast<u32>(r.index)));
            if (command == 26 && IsItemUseAbilityAction(r.id)) {
                e.number = -1;
                e.marker = 0;
                e.hasSubMenu = 1;
            }
        } else if (command == 21 && r.kind == CommandListEntry::KindAction) {
            InitEntry(e, i, r.nameText, false, GetSkillIconName(192), 0, !r.Disabled());
            e.helpText = GetMenuText(CommandRow::SpecialLabelText, 1);
        } else {
            InitEntry(e, i, r.nameText, false, "", 0, !r.Disabled());
            e.itemIconId = static_cast<u16>(r.id);
            e.helpText = GetItemText(GetItemRecords(), static_cast<ITEM_ID>(r.id));
            if (command == 12) ApplyItemCount(e, r);
        }
        if (request.resumeCursor != 0) {
            if (e.hasSubMenu != 0 && r.id == decided.value)
                placed = i;
            else if (r.id == decided.value && r.index == decided.param)
                placed = i;
        }
        list.push_back(e);
    }
    std::string rows;
    for (int i = 0; i < count; ++i)
        rows += (rows.empty() ? "" : " ") + std::to_string(entries[i].id) +
                (list[static_cast<size_t>(i)].hasSubMenu ? ">" : "") +
                (list[static_cast<size_t>(i)].enabled ? "" : "(off)");
    nn::diag::LogVerbose(1, "battle menu: the third menu for command %d at (%d, %d) with entries %s", command,
                         static_cast<int>(request.positionX), static_cast<int>(request.positionY),
                         rows.empty() ? "(none)" : rows.c_str());
    if (placed >= 0) SetOpenCursor(placed, false);
    Popup(list.data(), static_cast<i16>(list.size()), static_cast<i32>(request.positionX),
          static_cast<i32>(request.positionY));
    if (onPreview && count > 0) {
        const int at = placed >= 0 ? placed : 0;
        if (!BattleMenuPointerMode() || IsPointerOnItem(static_cast<i16>(at))) {
            preview.ref.value = static_cast<i16>(entries[at].id);
            preview.ref.param = entries[at].index;
            preview.ref.command = entries[at].kind == CommandListEntry::KindAction ? 11 : command;
            preview.flag = 1;
            onPreview(preview);
        }
    }
}

bool BattleActionThirdMenu::GetDecided(CommandRef& out, bool needFinished) const {
    if (decided.command == 0) return false;
    if (needFinished && state != StateFinished) return false;
    out = decided;
    return true;
}

void BattleActionThirdMenu::Rebuild() {
    Setup(request, decided, false);
    state = StateBuilt;
}

void BattleActionThirdMenu::Reset() {
    request = BattleCommandRequest{};
    decided.Reset();
    preview.Reset();
    decidedPosition = -1;
    if (child != nullptr) child->Reset();
}

bool BattleActionThirdMenu::Close() {
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    SetActive(false);
    if (child != nullptr && child->MenuContextMenu::state != MenuContextMenu::Closed) child->Close();
    if (MenuContextMenu::state != MenuContextMenu::Closed) Framework::MenuWindow::SoftClose(this, false);
    MenuContextMenu::state = MenuContextMenu::Closed;
    state = StateBuilt;
    Reset();
    return true;
}

void BattleActionThirdMenu::Finish() {
    state = StateFinished;
    StartClose(false);
    if (second != nullptr) {
        second->inputEnabled = 1;
        second->SetActive(false);
    }
    nn::diag::LogVerbose(1, "battle menu: the third menu decided command %d (value %d, param %d, position %d)",
                         decided.command, decided.value, decided.param, decidedPosition);
}

bool BattleActionThirdMenu::OnDecide(i16 index) {
    if (index < 0 || index >= count || static_cast<size_t>(index) >= items.size()) return false;
    if (items[static_cast<size_t>(index)].enabled == 0) return false;
    preview.flag = 0;
    const CommandListEntry& r = entries[index];
    if (command == 26 && IsItemUseAbilityAction(r.id)) {
        OpenFourth(index);
    } else if (command >= 6 && command <= 27) {
        decided.value = static_cast<i16>(r.id);
        decided.param = r.index;
        if (r.kind == CommandListEntry::KindAction) {
            ShowMenuActionHeader(r.nameText, GetSkillIconName(192), 0xFFFF);
            decided.command = 11;
        } else {
            ShowMenuActionHeader(r.nameText, GetCommandIconName(command, r.id), 0xFFFF);
        }
        Finish();
    }
    request.resumeCursor = 0;
    return false;
}

void BattleActionThirdMenu::OpenFourth(int index) {
    decided.command = command;
    if (child == nullptr) {
        child = Framework::NewMenuWindow<BattleActionFourthMenu>();
        if (child != nullptr) {
            child->MenuWindowWrap::Open(0, nullptr);
            child->flags |= Framework::MenuWindowFlags::FromFactory;
            child->parentMenu = this;
        }
    }
    if (child == nullptr) return;
    subWindow = child;
    BattleCommandRequest at = request;
    i32 position[2] = {static_cast<i32>(request.positionX), static_cast<i32>(request.positionY)};
    PlaceBesideItem(position, static_cast<u16>(index), true, false);
    at.positionX = static_cast<f32>(position[0]);
    at.positionY = static_cast<f32>(position[1]);
    const i32 ability = entries[index].id;
    child->onDecide = [this, ability](i16 value, i16 position) {
        decided.command = AbilityItemCommand;
        decided.value = static_cast<i16>(ability);
        decided.param = value;
        decidedPosition = position;
        Finish();
    };
    child->onCancel = [this] { BackFromFourth(); };
    child->Setup(at, decided);
    state = StateFourth;
    SetInputAndActive(false);
}

void BattleActionThirdMenu::BackFromFourth() {
    state = StateIdle;
    decided.command = 26;
    SetInputAndActive(true);
    Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
    ReselectCursorEntry();
    ResetEntryPanes();
    nn::diag::LogVerbose(1, "battle menu: the fourth menu is cancelled; the third menu lists again");
}

void BattleActionThirdMenu::OnCancel() {
    request.resumeCursor = 0;
    decided = CommandRef{BattleCommand::Cancelled, 0, 0};
    preview.flag = 0;
    state = StateFinished;
    MenuContextMenu::OnCancel();
    MarkChain(true);
    if (second != nullptr) {
        second->SetInputAndActive(true);
        second->ReselectCursorEntry();
    }
    if (onPreviewClear) onPreviewClear();
    fourthPending = 0;
    nn::diag::LogVerbose(1, "battle menu: the third menu for command %d is cancelled", command);
}

void BattleActionThirdMenu::OnClosed() {
    SetActive(false);
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    MenuContextMenu::OnClosed();
}

void BattleActionThirdMenu::OnDisabledItem(int index) {
    if (index < 0 || index >= count || request.unit == nullptr) return;
    const CommandListEntry& r = entries[index];
    if (!r.Disabled()) return;
    if (command == 12) {
        ShowCommandHelp(CommandCheck{0, ItemRefusedText}, &preview);
        return;
    }
    if (!ListsActions(command)) return;
    ACTION_REF ref{};
    ref.Set(RefAction, static_cast<u16>(r.id), 0);
    const u32 code = CheckActionUsable(ref, *request.unit, GetCurrentBattle(), false, true);
    ShowCommandHelp(CommandCheck{static_cast<i32>(code), CommandReasonText(code)}, &preview);
}

void BattleActionThirdMenu::Poll() {
    // The fourth menu went away without reporting (closed from outside).
    if (state == StateFourth && child != nullptr && child->MenuContextMenu::state == MenuContextMenu::Closed &&
        decided.command != AbilityItemCommand)
        BackFromFourth();
}

void BattleActionThirdMenu::OnInputHandled(const Framework::MenuInputState&) {
    Poll();
    if (state != StateIdle) return;
    const int index = BattleMenuPointerMode() ? GetPressedEntryIndex() : (list != nullptr ? list->CurrentIndex() : -1);
    if (index >= 0 && index < count) {
        preview.ref.value = static_cast<i16>(entries[index].id);
        preview.ref.param = entries[index].index;
        preview.ref.command = entries[index].kind == CommandListEntry::KindAction ? 11 : command;
        preview.flag = 1;
    }
    NotifyCursor(index, BattleMenuPointerMode() ? -1 : index, preview);
}

bool BattleActionThirdMenu::AcceptsPadCursor() {
    return state == StateIdle && MenuContextMenu::AcceptsPadCursor();
}

void BattleActionThirdMenu::CancelByButton() {
    decided.value = 1;
    MenuContextMenu::CancelByButton();
}

void BattleActionThirdMenu::CancelChain() {
    decided.value = 1;
    fourthPending = 1;
    MenuContextMenu::CancelChain();
}

// ---------------------------------------------------------------------------------------------

BattleActionFourthMenu::BattleActionFourthMenu() {
    maxRows = VisibleRows;
    holdOnOutside = 1;
    cancelClosesParents = 0;
    decided.Reset();
}

void BattleActionFourthMenu::Setup(const BattleCommandRequest& next, const CommandRef& at) {
    request = next;
    decided = at;
    restoreCursor = -1;
    count = BuildAbilitySlotList(request.unit, entries, CommandListCapacity);
    std::vector<ContextMenuInfo> list;
    int placed = -1;
    for (int i = 0; i < count; ++i) {
        const CommandListEntry& r = entries[i];
        ContextMenuInfo e;
        InitEntry(e, i, r.nameText, false, "", 0, !r.Disabled());
        e.itemIconId = static_cast<u16>(r.id);
        e.helpText = GetItemText(GetItemRecords(), static_cast<ITEM_ID>(r.id));
        ApplyItemCount(e, r);
        if (request.resumeCursor != 0 && r.id == decided.value && r.index == decided.param) placed = i;
        list.push_back(e);
    }
    std::string rows;
    for (int i = 0; i < count; ++i)
        rows += (rows.empty() ? "" : " ") + std::to_string(entries[i].id);
    nn::diag::LogVerbose(1, "battle menu: the fourth menu at (%d, %d) with items %s",
                         static_cast<int>(request.positionX), static_cast<int>(request.positionY),
                         rows.empty() ? "(none)" : rows.c_str());
    if (placed >= 0) SetOpenCursor(placed, false);
    Popup(list.data(), static_cast<i16>(list.size()), static_cast<i32>(request.positionX),
          static_cast<i32>(request.positionY));
    SetInputAndActive(true);
    request.resumeCursor = 0;
}

void BattleActionFourthMenu::Rebuild() {
    Setup(request, decided);
}

void BattleActionFourthMenu::Reset() {
    request = BattleCommandRequest{};
    decided.Reset();
}

bool BattleActionFourthMenu::Close() {
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    SetActive(false);
    if (MenuContextMenu::state != MenuContextMenu::Closed) Framework::MenuWindow::SoftClose(this, false);
    MenuContextMenu::state = MenuContextMenu::Closed;
    Reset();
    return true;
}

void BattleActionFourthMenu::Finish() {
    finishing = 1;
    MenuContextMenu::StartClose(false);
    finishing = 0;
}

void BattleActionFourthMenu::StartClose(bool) {
    if (finishing != 0) return;
    OnCancel();
}

bool BattleActionFourthMenu::OnDecide(i16 index) {
    if (index < 0 || index >= count || static_cast<size_t>(index) >= items.size()) return false;
    if (items[static_cast<size_t>(index)].enabled == 0) return false;
    const CommandListEntry& r = entries[index];
    ShowMenuActionHeader(r.nameText, GetItemIconNameForId(static_cast<u32>(r.id)), static_cast<u16>(r.id));
    if (onDecide) onDecide(static_cast<i16>(r.id), index);
    Finish();
    return true;
}

void BattleActionFourthMenu::OnCancel() {
    if (MenuContextMenu::state == MenuContextMenu::Closed || MenuContextMenu::state == MenuContextMenu::Closing) return;
    if (onCancel) onCancel();
    decided.command = BattleCommand::Cancelled;
    Finish();
}

void BattleActionFourthMenu::OnClosed() {
    SetActive(false);
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    MenuContextMenu::OnClosed();
}

void BattleActionFourthMenu::OnDisabledItem(int index) {
    if (index < 0 || index >= count || !entries[index].Disabled()) return;
    ShowCommandHelp(CommandCheck{0, ItemRefusedText}, nullptr);
}

void BattleActionFourthMenu::CancelByButton() {
    decided.value = 1;
    MenuContextMenu::CancelByButton();
}

void BattleActionFourthMenu::CancelChain() {
    decided.value = 1;
    OnCancel();
}

} // namespace Kivo::Application
