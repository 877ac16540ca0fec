#include "kivo/application/battlemenu/BattleCommandSub.h"

#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battlemenu/BattleCommandMain.h"
#include "kivo/application/battlemenu/CommandRows.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/battlemenu/BattleConfirm.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/title/MenuTreeCheck.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"

namespace Kivo::Application {

using Framework::ContextMenuInfo;
using Framework::PanelCursor;

namespace {

struct CategoryRow {
    i16 command;
    i16 label;
};

// The categories of command 23, in the order they are offered.
constexpr CategoryRow Categories[BattleCommandSub::CategoryCount] = {
    {23, 594}, {6, 595}, {7, 596}, {8, 597}, {9, 598}, {26, 599}, {19, 602}, {27, 600}, {12, 601}, {20, 608}};
constexpr i16 HeaderSkills = 607, HeaderModes = 606;
constexpr i16 HeldLabels[3] = {603, 604, 605};
constexpr u8 RefAction = 3, RefSkill = 4;
constexpr u32 HelpLineWarning = 2;

bool CarriesCannotActReason(int command) {
    switch (command) {
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
    case 23:
    case 26:
    case 27:
        return true;
    default:
        return false;
    }
}

int BuildCategoryList(int command, const UNIT* unit, CommandListEntry* block) {
    constexpr int n = BattleCommandSub::BlockSize;
    switch (command) {
    case 6:
    case 7:
    case 8:
    case 9:
        return BuildSpellList(unit, block, n, command - 6);
    case 11:
    case 23:
        return BuildActionList(unit, block, n);
    case 12:
        return BuildItemList(unit, block, n, 0);
    case 20:
        return BuildItemList(unit, block, n, 1);
    case 26:
        return BuildTraitList(unit, block, n);
    case 27:
        return BuildSpecialList(unit, block, n);
    default:
        return 0;
    }
}

// The index of the entry with `command` in a group; -1 when there is none.
int IndexOf(const std::vector<ContextMenuInfo>& group, u16 command) {
    for (size_t i = 0; i < group.size(); ++i)
        if (group[i].value == command) return static_cast<int>(i);
    return -1;
}

} // namespace

BattleCommandSub::BattleCommandSub() {
    decided.Reset();
    preview.Reset();
}

BattleCommandSub::~BattleCommandSub() {
    DropRows(entryRows);
    DropRows(headerRows);
}

void BattleCommandSub::DropRows(MenuCommand*& rows) {
    MenuCommand* old = rows;
    rows = nullptr;
    if (buttonWindow == old) buttonWindow = nullptr;
    // A tree teardown may have deleted the rows window already.
    if (old == nullptr || !Title::HeldByMenuTree(old)) return;
    old->ForgetRows();
    if (old->live != 0) CloseCommand(old, old->cursorRow, false, true);
    old->ownerWindow = nullptr;
    old->info.owner = nullptr;
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, old);
    Framework::MenuWindow::Destroy(old);
}

const CommandListEntry* BattleCommandSub::Record(int category, int index) const {
    if (category < 0 || category >= categoryCount || index < 0 || index >= BlockSize) return nullptr;
    return &records[category * BlockSize + index];
}

void BattleCommandSub::BuildCategories(std::vector<ContextMenuInfo>* out) {
    for (CommandListEntry& r : records)
        r.Reset();
    for (i32& c : groupCommands)
        c = 0;
    categoryCount = 0;
    heldValue = 0;
    const UNIT* unit = request.unit;
    std::vector<ContextMenuInfo>& headers = out[0];
    switch (mainDecided.command) {
    case BattleCommand::Skills: {
        const int n = BuildSkillList(unit, records, BlockSize);
        headers.push_back(MakeCommandEntry(BattleCommand::Skills, HeaderSkills, false));
        ConvertRecords(out[1], records, BattleCommand::Skills, n, this);
        groupCommands[0] = BattleCommand::Skills;
        categoryCount = 1;
        break;
    }
    case BattleCommand::Mode:
        headers.push_back(MakeCommandEntry(BattleCommand::Mode, HeaderModes, false));
        ConvertRecords(out[1], records, BattleCommand::Mode, ModeCount, this, request.unitIsCurrent != 0);
        groupCommands[0] = BattleCommand::Mode;
        categoryCount = 1;
        break;
    case BattleCommand::ActionCategories:
        for (const CategoryRow& row : Categories) {
            if (categoryCount == CategoryCapacity) break;
            CommandListEntry* block = records + categoryCount * BlockSize;
            ContextMenuInfo header = MakeCommandEntry(row.command, row.label, false);
            int n = 0;
            if (row.command == 19) {
                // The held value stands for the category: offered only while it is usable.
                HeldValue held;
                if (!GetHeldValue(unit, held) || !held.usable) continue;
                n = BuildAbilitySlotList(unit, block, BlockSize);
                if (n == 0) continue;
                heldValue = held.value;
                if (held.kind >= 780 && held.kind <= 782) {
                    const i16 label = HeldLabels[held.kind - 780];
                    Framework::SetContextMenuInfoFromCommand(header, label);
                    header.textId = label;
                }
            } else {
                if (request.lockCommand23 != 0) continue;
                n = BuildCategoryList(row.command, unit, block);
                if (n == 0) continue;
            }
            LogCommandRows(row.command, block, n);
            if (CarriesCannotActReason(row.command) && !IsUnitAbleToMove(unit)) header.disabledTextId = ReasonCannotAct;
            headers.push_back(header);
            ConvertRecords(out[1 + categoryCount], block, row.command, n, this);
            groupCommands[categoryCount++] = row.command;
        }
        break;
    default:
        break;
    }
}

void BattleCommandSub::Setup(const BattleCommandRequest& subRequest, const CommandRef& parentDecided,
                             bool pointerMode) {
    closedByte = 0;
    if (!pointerMode) settleCount = 0;
    skipFadeIn = 0;
    request = subRequest;
    if (request.resumeCursor == 0) cursorMemory = PanelCursor{0, -1};
    state = StateInput;
    decided.Reset();
    mainDecided = parentDecided;
    std::vector<ContextMenuInfo> groups[1 + CategoryCapacity];
    BuildCategories(groups);
    if (request.resumeCursor != 0) {
        // The headers' cursor on the category of the last decision; its entries open again.
        SetCursorMemory(PanelCursor{0, cursorMemory.group}, true);
        skipFadeIn = 1;
    } else {
        cursor = PanelCursor{0, 0};
    }
    BuildPanel(groups, 1 + categoryCount, request.positionX, request.positionY);
    // The rows take the input above the panel.
    if (headerRows != nullptr && openState != Closed) {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, headerRows);
        Framework::PushModalWindow(Framework::g_menuSystem.modal, headerRows);
    }
    if (request.resumeCursor != 0 && openState != Closed && cursorMemory.index >= 0) OpenCategory(cursorMemory.group);
    if (request.resumeCursor != 0) return;
    preview.ref = mainDecided;
    if (!onPreview || cursorMemory.index == -1) return;
    const int g = cursorMemory.group;
    const CommandListEntry* r = Record(g, cursorMemory.index);
    if (r == nullptr) return;
    const i32 c = groupCommands[g];
    preview.ref.command = static_cast<i16>(c);
    preview.ref.value = static_cast<i16>(c == 19 ? heldValue : r->id);
    preview.ref.param = c == 19 ? r->id : r->index;
    preview.flag = 1;
    onPreview(preview);
}

bool BattleCommandSub::GetDecided(CommandRef& out, bool final) const {
    if (decided.command == 0 || (final && state != StateDecided)) return false;
    out = decided;
    return true;
}

u64 BattleCommandSub::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == CommandEventMsg && msg.param2 != 0) {
        const auto* from = reinterpret_cast<const MenuCommand*>(msg.param2);
        if (from == headerRows) {
            switch (msg.param1) {
            case CommandCode::CursorMoving:
                cursor = PanelCursor{0, from->table != nullptr ? from->table->CurrentIndex() : from->cursorRow};
                return 0;
            case CommandCode::HoverMoved:
                cursor = PanelCursor{0, from->cursorRow};
                return 0;
            case CommandCode::Decide:
                if (CanAcceptInput()) OpenCategory(from->cursorRow);
                return DecideKeep;
            case CommandCode::Cancel:
                if (CanAcceptInput()) CancelInput();
                return 1;
            default:
                return 0;
            }
        }
        if (from == entryRows) {
            const int group = 1 + shownCategory;
            switch (msg.param1) {
            case CommandCode::CursorMoving:
                cursor = PanelCursor{group, from->table != nullptr ? from->table->CurrentIndex() : from->cursorRow};
                return 0;
            case CommandCode::HoverMoved:
                cursor = PanelCursor{group, from->cursorRow};
                return 0;
            case CommandCode::Decide:
                if (CanAcceptInput()) DecideEntry(PanelCursor{group, from->cursorRow});
                return DecideKeep;
            case CommandCode::DisabledDecide:
                if (const ContextMenuInfo* e = GetEntry(group, from->cursorRow)) ExplainEntry(*e, shownCategory);
                return 0;
            case CommandCode::Cancel:
                if (CanAcceptInput()) CloseCategory();
                return 1;
            default:
                return 0;
            }
        }
    }
    return MenuCommandPanel::Procedure(msg);
}

void BattleCommandSub::CreateButtons() {
    DropRows(entryRows);
    DropRows(headerRows);
    shownCategory = -1;
    MenuCommandOpenInfo info;
    info.owner = this;
    info.rows = groups[0].data();
    info.rowCount = static_cast<u16>(groups[0].size());
    info.displayedRows = info.rowCount;
    headerRows = CreateMenuCommand(&info);
    buttonWindow = headerRows;
    if (headerRows == nullptr) return;
    f32 px = posX, py = posY;
    GetPanelPosition(px, py);
    MenuWindow::SetScreenPosition(headerRows, static_cast<int>(px), static_cast<int>(py));
    headerRows->Open(false, false);
    const int row = cursor.group == 0 ? cursor.index : cursorMemory.group;
    if (row >= 0 && row < info.rowCount) {
        if (headerRows->table != nullptr) headerRows->table->SetCursorImmediate(row, false);
        headerRows->MoveCursorTo(row);
    }
    Framework::PushModalWindow(Framework::g_menuSystem.modal, headerRows);
}

void BattleCommandSub::OpenCategory(int category) {
    if (category < 0 || category >= categoryCount || headerRows == nullptr) return;
    std::vector<ContextMenuInfo>& entries = groups[1 + category];
    if (entries.empty()) return;
    DropRows(entryRows);
    MenuCommandOpenInfo info;
    info.owner = this;
    info.rows = entries.data();
    info.rowCount = static_cast<u16>(entries.size());
    info.displayedRows = info.rowCount;
    entryRows = CreateMenuCommand(&info);
    if (entryRows == nullptr) return;
    shownCategory = category;
    // Beside the header row that opened it: on its right, or on its left where the right
    // would leave the bounds. The rows' window position moves them from where their layout
    // puts them; the list pane gives where that is on the screen.
    const Bounds b = GetPanelBounds();
    const f32 right = b.right < 1920.0f ? b.right : 1920.0f;
    const Framework::MenuDrawObject::Rect shown =
        headerRows->list != nullptr ? headerRows->list->GetPaneRect(false) : Framework::MenuDrawObject::Rect{};
    const f32 headerWidth = shown.w > 0 ? shown.w : headerRows->rowWidth;
    const f32 width = entryRows->rowWidth > 0 ? entryRows->rowWidth : headerWidth;
    const f32 origin = shown.x - headerRows->x;
    f32 sx = shown.x + headerWidth;
    if (sx + width > right) sx = shown.x - width;
    if (sx < b.left) sx = b.left;
    MenuWindow::SetScreenPosition(entryRows, static_cast<int>(sx - origin),
                                  static_cast<int>(headerRows->y + headerRows->rowHeight * static_cast<f32>(category)));
    entryRows->Open(false, true);
    int row = 0;
    if (cursorMemory.group == category && cursorMemory.index >= 0 && cursorMemory.index < info.rowCount)
        row = cursorMemory.index;
    if (entryRows->table != nullptr) entryRows->table->SetCursorImmediate(row, false);
    entryRows->MoveCursorTo(row);
    cursor = PanelCursor{1 + category, row};
    buttonWindow = entryRows;
    Framework::PushModalWindow(Framework::g_menuSystem.modal, entryRows);
}

void BattleCommandSub::CloseCategory() {
    const int category = shownCategory;
    DropRows(entryRows);
    shownCategory = -1;
    buttonWindow = headerRows;
    if (headerRows == nullptr) return;
    // The headers take the input back with their cursor on the category left.
    headerRows->live = 0;
    headerRows->Open(false, false);
    if (category >= 0) headerRows->MoveCursorTo(category);
    cursor = PanelCursor{0, category};
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, headerRows);
    Framework::PushModalWindow(Framework::g_menuSystem.modal, headerRows);
}

void BattleCommandSub::CloseButtons(bool immediate) {
    for (MenuCommand* rows : {entryRows, headerRows}) {
        if (rows == nullptr) continue;
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, rows);
        if (rows->live != 0) CloseCommand(rows, rows->cursorRow, false, immediate);
        HideRowsTitle(rows);
    }
}

PanelCursor BattleCommandSub::PointerEntry() const {
    if (!BattleMenuPointerMode()) return PanelCursor{};
    if (entryRows != nullptr && entryRows->live != 0 && entryRows->hover != 0)
        return PanelCursor{1 + shownCategory, entryRows->cursorRow};
    if (headerRows != nullptr && headerRows->live != 0 && headerRows->hover != 0)
        return PanelCursor{0, headerRows->cursorRow};
    return PanelCursor{};
}

void BattleCommandSub::Rebuild() {
    // The parent's own record is cleared while this panel is open: the one stored at Setup
    // names the command that opened it.
    Setup(request, mainDecided, BattleMenuPointerMode());
    cursorMemory.group = -1;
}

bool BattleCommandSub::CloseNow() {
    const bool done = MenuCommandPanel::CloseNow();
    state = StateClosed;
    request = BattleCommandRequest{};
    decided.Reset();
    preview.Reset();
    return done;
}

void BattleCommandSub::Reset() {
    request = BattleCommandRequest{};
    decided.Reset();
    preview.Reset();
    cursorMemory = PanelCursor{0, -1};
    if (subPanel != nullptr) subPanel->Reset();
}

void BattleCommandSub::ReenableParent(bool show) {
    if (parentPanel != nullptr) parentPanel->SetInputEnabled(true, show);
}

void BattleCommandSub::ShowHeader(const CommandListEntry& r, const char* icon, u16 itemIcon) {
    ShowMenuActionHeader(r.nameText, icon, itemIcon);
}

bool BattleCommandSub::OnDecide(const ContextMenuInfo& entry) {
    // A header shows its category; an entry is decided.
    if (cursor.group == 0) {
        OpenCategory(cursor.index);
        return false;
    }
    return DecideEntryOf(entry, cursor.group - 1);
}

bool BattleCommandSub::DecideEntryOf(const ContextMenuInfo& entry, int category) {
    if (entry.enabled == 0 || category < 0 || category >= categoryCount) return false;
    const i32 c = groupCommands[category];
    const int at = IndexOf(groups[1 + category], entry.value);
    const CommandListEntry* r = Record(category, c == BattleCommand::Mode ? 0 : entry.value);
    if (r == nullptr) return false;
    preview.flag = 0;
    decided.command = static_cast<i16>(c);
    cursorMemory = PanelCursor{category, at};
    switch (c) {
    case 5:
        ShowHeader(*r, GetSkillIconName(static_cast<u32>(r->id)));
        decided.value = static_cast<i16>(r->id);
        decided.param = r->index;
        break;
    case 6:
    case 7:
    case 8:
    case 9:
    case 12:
    case 21:
    case 23:
    case 27:
        decided.value = static_cast<i16>(r->id);
        decided.param = r->index;
        if (r->kind == CommandListEntry::KindAction) {
            decided.command = 11;
            ShowHeader(*r, GetSkillIconName(192));
        } else {
            ShowHeader(*r, GetCategoryIconName(c, r->id),
                       r->kind == CommandListEntry::KindItem || r->kind == CommandListEntry::KindWeapon
                           ? static_cast<u16>(r->id)
                           : u16{0xFFFF});
        }
        break;
    case BattleCommand::Mode:
        decided.value = static_cast<i16>(entry.value);
        if (request.unitIsCurrent != 0) {
            OpenBattleConfirmB(ModeConfirmText, ModeConfirmPriority);
            state = StateConfirm;
        } else {
            state = StateDecided;
            if (parentPanel != nullptr) parentPanel->keepOpen = 0;
            ReenableParent(false);
            Close(false);
        }
        return false;
    case 19:
        if (r->Disabled()) return false;
        ShowHeader(*r, GetItemIconNameForId(static_cast<u32>(r->id)), static_cast<u16>(r->id));
        decided.value = static_cast<i16>(heldValue);
        decided.param = (r->id & 0xFFFF) | (static_cast<i32>(entry.value) << 16);
        break;
    case 20: {
        decided.value = static_cast<i16>(r->id);
        decided.param = r->index;
        // The item's own action first, when it has one, then the item itself.
        const u16 action = GetItemRecord(static_cast<ITEM_ID>(r->id)).U16(ItemColumn::BattleAction);
        if (action != 0) ShowMenuActionHeader(GetActionNameText(action), GetSkillIconName(action), 0xFFFF);
        ShowHeader(*r, GetCategoryIconName(20, r->id), static_cast<u16>(r->id));
        break;
    }
    case 26:
        decided.value = static_cast<i16>(r->id);
        decided.param = r->index;
        ShowHeader(*r, GetCategoryIconName(26, r->index));
        break;
    default:
        request.resumeCursor = 0;
        return true;
    }
    state = StateDecided;
    if (parentPanel != nullptr) parentPanel->keepOpen = 0;
    ReenableParent(false);
    request.resumeCursor = 0;
    Close(false);
    return true;
}

bool BattleCommandSub::OnCancel() {
    request.resumeCursor = 0;
    decided.command = BattleCommand::Cancelled;
    state = StateDecided;
    Close(false);
    if (skipReselect == 0) ReenableParent(true);
    skipReselect = 0;
    cursorMemory = PanelCursor{0, -1};
    return true;
}

void BattleCommandSub::PlayCloseEffect() {
    MenuCommandPanel::PlayCloseEffect();
}

void BattleCommandSub::OnDisabledDecide() {
    if (cursor.group > 0)
        if (const ContextMenuInfo* e = GetEntry(cursor.group, cursor.index)) ExplainEntry(*e, cursor.group - 1);
}

void BattleCommandSub::ExplainEntry(const ContextMenuInfo& entry, int category) {
    if (category < 0 || category >= categoryCount || request.unit == nullptr) return;
    const i32 c = groupCommands[category];
    const CommandListEntry* r = Record(category, entry.value);
    if (r == nullptr) return;
    const UNIT& unit = *request.unit;
    auto explain = [&](u64 result) {
        const CommandCheck split = SplitCommandCheck(result);
        if (split.result != 0) ShowCommandHelp(split, &preview);
    };
    auto check = [&](const ACTION_REF& ref) {
        const u32 code = CheckActionUsable(ref, unit, GetCurrentBattle(), false, true);
        explain(static_cast<u64>(code) | static_cast<u64>(static_cast<u32>(CommandReasonText(code))) << 32);
    };
    ACTION_REF ref{};
    switch (c) {
    case 6:
    case 7:
    case 8:
    case 9:
    case 26:
    case 27:
        explain(CheckCommand(RefAction, static_cast<u16>(r->id), &unit));
        break;
    case 12:
    case 19:
    case 20:
        if (r->id != 0) {
            const u16 action =
                c == 20 ? GetItemRecord(static_cast<ITEM_ID>(r->id)).U16(ItemColumn::BattleAction) : u16{0};
            if (action != 0)
                ref.Set(RefAction, action, 0);
            else
                ref = MakeItemUseRef(static_cast<u16>(r->id));
            check(ref);
        } else {
            MenuHelp::SetText(this, HelpLineWarning, GetBattleTextByIndex(NoCheckHelpRow), 255, true);
            if (entry.helpText != nullptr) MenuHelp::SetText(this, 0, entry.helpText, 255, false);
        }
        break;
    case 5:
        explain(CheckCommand(RefSkill, static_cast<u16>(r->id), &unit));
        break;
    default:
        break;
    }
}

void BattleCommandSub::OnInput(const Framework::MenuInputState& input) {
    if (state == StateOwnSub && subPanel != nullptr) {
        decided.Reset();
        state = StateDecided;
        Close(false);
        ReenableParent(true);
        SetVisible(false);
        return;
    }
    if (state != StateInput) return;
    const PanelCursor pos = GetPointedEntry(input);
    const ContextMenuInfo* entry = pos.group > 0 ? GetEntry(pos.group, pos.index) : nullptr;
    const CommandListEntry* r = nullptr;
    if (entry != nullptr) {
        const i32 c = groupCommands[pos.group - 1];
        r = Record(pos.group - 1, c == BattleCommand::Mode ? 0 : entry->value);
    }
    if (entry == nullptr || r == nullptr) {
        // Nothing, or a header, under the cursor: no action to preview.
        preview.ref.value = 0;
        preview.ref.param &= ~0xFFFF;
        preview.flag = 0;
        CallPreview(preview);
        return;
    }
    const i32 c = groupCommands[pos.group - 1];
    preview.ref.command = static_cast<i16>(c);
    if (c == 19) {
        preview.ref.value = static_cast<i16>(heldValue);
        preview.ref.param = (r->id & 0xFFFF) | (pos.index << 16);
    } else if (c == BattleCommand::Mode) {
        preview.ref.value = static_cast<i16>(entry->value);
        preview.ref.param = pos.index;
    } else {
        preview.ref.value = static_cast<i16>(r->id);
        preview.ref.param = r->index;
    }
    preview.flag = 1;
    const bool pointer = input.source == Framework::InputSourcePointer;
    NotifyCursor(pos.index, pointer ? -1 : cursor.index, preview);
}

void BattleCommandSub::OnUpdate() {
    if (state == StateConfirm) {
        const int answer =
            g_battleMenuHooks.confirmResult ? BattleMenuConfirmResult(ModeConfirmText) : PollBattleConfirmB();
        switch (answer) {
        case 1:
            state = StateInput;
            break;
        case 0:
            Close(false);
            ReenableParent(false);
            state = StateDecided;
            break;
        default:
            break;
        }
    } else if (state == StateOwnSub && subPanel != nullptr) {
        decided.Reset();
        state = StateDecided;
        Close(false);
        ReenableParent(true);
        SetVisible(false);
    }
}

bool BattleCommandSub::CanAcceptInput() {
    return state == StateInput && MenuCommandPanel::CanAcceptInput();
}

void BattleCommandSub::CancelBySystem() {
    decided.value = 1;
    MenuCommandPanel::CancelBySystem();
}

void BattleCommandSub::CancelChain() {
    decided.value = 1;
    MenuCommandPanel::CancelChain();
}

void BattleCommandSub::GetPanelPosition(f32& outX, f32& outY) {
    f32 px = posX, py = posY;
    const Framework::MenuDrawObject::Rect backdrop = PanelRect();
    const Bounds b = GetPanelBounds();
    if (py + backdrop.h > b.bottom) {
        const f32 listHeight =
            headerRows != nullptr ? headerRows->rowHeight * static_cast<f32>(groups[0].size()) : 0.0f;
        py = py - backdrop.h + listHeight;
    }
    if (px < b.left)
        px = b.left;
    else if (px + backdrop.w > b.right)
        px = b.right - backdrop.w;
    outX = px;
    outY = py;
}

} // namespace Kivo::Application
