#include "kivo/application/battlemenu/BattleCommandSub.h"

#include <algorithm>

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
    // Kept by the main panel and opened again: a close leaves it hidden in the tree.
    keptInTree = 1;
}

BattleCommandSub::~BattleCommandSub() = default;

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
    std::vector<ContextMenuInfo> built[1 + CategoryCapacity];
    BuildCategories(built);
    restoreCategory = 0;
    restoreCursor = -1;
    if (request.resumeCursor != 0) {
        // The row of the last decision, its cell under the cursor again.
        SetCursorMemory(PanelCursor{0, cursorMemory.group}, true);
        skipFadeIn = 1;
        noFadeIn = 1;
        if (cursorMemory.group >= 0 && cursorMemory.index >= 0) {
            restoreCategory = cursorMemory.group;
            restoreCursor = cursorMemory.index;
        }
    } else {
        cursor = PanelCursor{0, 0};
        noFadeIn = 0;
    }
    const std::vector<std::vector<ContextMenuInfo>> lists(built, built + 1 + categoryCount);
    Show(lists, static_cast<int>(request.positionX), static_cast<int>(request.positionY));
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
    // A header is no choice: its row beside it holds the entries.
    if (cursor.group == 0) return false;
    return DecideEntryOf(entry, cursor.group - 1);
}

bool BattleCommandSub::OnSelect(const ContextMenuInfo& item, int category) {
    // The decision may build the panel again: the entry is taken out of the groups first.
    const ContextMenuInfo entry = item;
    DecideEntryOf(entry, category);
    return openState == Closing;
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
        const f32 shown = static_cast<f32>(std::min<size_t>(groups[0].size(), 6));
        const f32 listHeight = mainTable != nullptr ? static_cast<f32>(mainTable->itemHeight) * shown : 0.0f;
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
