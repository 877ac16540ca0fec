#include "kivo/application/battlemenu/BattleActionSecondMenu.h"

#include <string>

#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battlemenu/BattleActionThirdMenu.h"
#include "kivo/application/battlemenu/BattleCommandMain.h"
#include "kivo/application/menu/DropItemMenu.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuSaveLoadWindows.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::ContextMenuInfo;

namespace {

constexpr i32 ConfirmYes = 0, ConfirmNo = 1;

struct Template {
    i16 command;
    i16 label;
};
// Parent 14 names menu texts; the others name menu-command rows.
constexpr Template ModeTemplates[] = {{0, 6087}, {7, 6281}, {8, 6282}, {9, 6283}, {10, 6284}};
constexpr Template CategoryTemplates[] = {{21, 7}, {22, 8},  {6, 324}, {7, 19}, {8, 20},
                                          {9, 21}, {26, 22}, {27, 23}, {12, 24}};
constexpr Template SettingTemplates[] = {{35, 567}, {34, 566}};
constexpr Template SystemTemplates[] = {{43, 33}, {44, 34}};

// What a category of parent 23 would list for the unit. Categories whose builders the battle
// has not got yet count nothing and stay off the list.
int CategoryCount(const UNIT* unit, i16 command) {
    static CommandListEntry scratch[CommandListCapacity];
    switch (command) {
    case 6:
    case 7:
    case 8:
    case 9:
        return BuildSpellList(unit, scratch, CommandListCapacity, command - 6);
    case 12:
        return BuildItemList(unit, scratch, CommandListCapacity, 2);
    case 21:
        return BuildActionList(unit, scratch, CommandListCapacity);
    case 26:
        return BuildAbilityEntries(unit, scratch, CommandListCapacity);
    case 27:
        return BuildSpecialList(unit, scratch, CommandListCapacity);
    default:
        // Command 22's item builder has no rules of its own: it lists nothing.
        return 0;
    }
}

bool ListsActions(i16 command) {
    return (command >= 6 && command <= 9) || command == 21 || command == 22 || command == 26 || command == 27;
}

} // namespace

BattleActionSecondMenu::BattleActionSecondMenu() {
    maxRows = VisibleRows;
    holdOnOutside = 1;
    cancelClosesParents = 1;
    decided.Reset();
    preview.Reset();
}

std::vector<ContextMenuInfo> BattleActionSecondMenu::CategoryEntries() const {
    std::vector<ContextMenuInfo> list;
    if (request.lockCommand23 != 0) return list;
    const bool cannotMove = !IsUnitAbleToMove(request.unit);
    for (const Template& t : CategoryTemplates) {
        if (CategoryCount(request.unit, t.command) == 0) continue;
        ContextMenuInfo e = MakeCommandEntry(t.command, t.label, true);
        // The reason replaces the help line; the entry stays enabled.
        if (cannotMove && ListsActions(t.command)) e.disabledTextId = 3575;
        list.push_back(e);
    }
    return list;
}

void BattleActionSecondMenu::Setup(const BattleCommandRequest& next, const CommandRef& parentDecided, bool) {
    if (!BattleMenuPointerMode()) settleCount = 0;
    state = StateIdle;
    request = next;
    decidedPosition = -1;
    parentCommand = parentDecided.command;
    std::vector<ContextMenuInfo> list;
    int placed = -1;
    switch (parentCommand) {
    case BattleCommand::Skills: {
        const int n = BuildSkillList(request.unit, entries, CommandListCapacity);
        ConvertRecords(list, entries, BattleCommand::Skills, n, this, request.unitIsCurrent != 0);
        if (request.resumeCursor != 0)
            for (int i = 0; i < n; ++i)
                if (entries[i].id == decided.value && entries[i].index == decided.param) placed = i;
        break;
    }
    case BattleCommand::Mode:
        for (const Template& t : ModeTemplates) {
            ContextMenuInfo e;
            SetContextMenuInfoText(e, t.label);
            e.kind = ContextMenuInfo::KindMenuText;
            e.textId = t.label;
            e.value = static_cast<u16>(t.command);
            e.enabled = 1;
            list.push_back(e);
        }
        break;
    case BattleCommand::ActionCategories:
        list = CategoryEntries();
        if (request.resumeCursor != 0) {
            const i16 want = decided.command == 11 ? 21 : decided.command == 19 ? 26 : decided.command;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].value == static_cast<u16>(want)) placed = static_cast<int>(i);
        }
        break;
    case 31:
        for (const Template& t : SettingTemplates)
            list.push_back(MakeCommandEntry(t.command, t.label, false));
        break;
    case 32:
    case 33:
        for (const Template& t : SystemTemplates) {
            if (parentCommand == 33 && t.command == 44) break;
            ContextMenuInfo e = MakeCommandEntry(t.command, t.label, false);
            if (t.command == 44 && request.AnyLock()) {
                e.enabled = 0;
                e.stateFlags |= 1;
                e.disabledTextId = -1;
                e.helpTextId = 5076;
            }
            list.push_back(e);
        }
        break;
    default:
        return;
    }
    std::string rows;
    for (const ContextMenuInfo& e : list)
        rows += (rows.empty() ? "" : " ") + std::to_string(e.value);
    nn::diag::LogVerbose(1, "battle menu: the second menu for command %d at (%d, %d) with rows %s", parentCommand,
                         static_cast<int>(request.positionX), static_cast<int>(request.positionY),
                         rows.empty() ? "(none)" : rows.c_str());
    decided = parentDecided;
    preview.ref = parentDecided;
    if (placed >= 0) SetOpenCursor(placed, false);
    Popup(list.data(), static_cast<i16>(list.size()), static_cast<i32>(request.positionX),
          static_cast<i32>(request.positionY));
    if (list.empty()) return;
    if (onPreview) {
        const int at = placed >= 0 ? placed : 0;
        if (parentCommand == BattleCommand::Skills) {
            preview.ref.value = static_cast<i16>(entries[at].id);
            preview.ref.param = entries[at].index;
        }
        preview.flag = 1;
        onPreview(preview);
    }
}

void BattleActionSecondMenu::Rebuild() {
    Setup(request, decided, false);
    state = StateBuilt;
}

void BattleActionSecondMenu::Reset() {
    request = BattleCommandRequest{};
    decided.Reset();
    preview.Reset();
}

bool BattleActionSecondMenu::Close() {
    if (child != nullptr && child->MenuContextMenu::state != MenuContextMenu::Closed) child->Close();
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    SetActive(false);
    if (MenuContextMenu::state != MenuContextMenu::Closed) Framework::MenuWindow::SoftClose(this, false);
    MenuContextMenu::state = MenuContextMenu::Closed;
    state = StateBuilt;
    Reset();
    return true;
}

void BattleActionSecondMenu::Finish(bool keepShown) {
    StartClose(keepShown);
    state = StateFinished;
    nn::diag::LogVerbose(1, "battle menu: the second menu decided command %d (value %d, param %d, position %d)",
                         decided.command, decided.value, decided.param, decidedPosition);
}

void BattleActionSecondMenu::BothActive(bool on) {
    // A window opened from here takes the input only with both menus off the modal stack.
    if (!on) {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        if (first != nullptr) Framework::RemoveModalWindow(Framework::g_menuSystem.modal, first);
    } else if (first != nullptr) {
        Framework::PushModalWindow(Framework::g_menuSystem.modal, first);
    }
    SetInputAndActive(on);
    if (first != nullptr) first->SetActive(on);
}

void BattleActionSecondMenu::BackToIdle() {
    state = StateIdle;
    BothActive(true);
    Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
}

bool BattleActionSecondMenu::OnDecide(i16 command) {
    int at = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].value == static_cast<u16>(command)) at = static_cast<int>(i);
    if (at < 0 || items[static_cast<size_t>(at)].enabled == 0) return false;
    preview.flag = 0;
    bool result = true;
    switch (parentCommand) {
    case BattleCommand::Skills: {
        const CommandListEntry& r = entries[at < CommandListCapacity ? at : 0];
        decided.value = static_cast<i16>(r.id);
        decided.param = r.index;
        Finish(false);
        break;
    }
    case BattleCommand::Mode:
        decided.value = command;
        if (request.unitIsCurrent != 0) {
            Framework::HideMenuCursor();
            OpenConfirmMessage(2077, nullptr, nullptr, nullptr, nullptr);
            state = StateConfirmMode;
        } else {
            Finish(false);
        }
        result = false;
        break;
    case BattleCommand::ActionCategories:
        OpenThird(command);
        break;
    case 31:
    case 32:
    case 33:
        Framework::HideMenuCursor();
        state = command == 34   ? StateConfirm34Start
                : command == 35 ? StateConfirm35Start
                : command == 43 ? StateDropItemStart
                                : StateOptionStart;
        result = false;
        break;
    default:
        break;
    }
    request.resumeCursor = 0;
    return result;
}

void BattleActionSecondMenu::OpenThird(i16 command) {
    if (child == nullptr) {
        child = Framework::NewMenuWindow<BattleActionThirdMenu>();
        if (child == nullptr) return;
        child->MenuWindowWrap::Open(0, nullptr);
        child->flags |= Framework::MenuWindowFlags::FromFactory;
    }
    child->onPreview = onPreview;
    child->onPreviewClear = onPreviewClear;
    child->parentMenu = this;
    child->second = this;
    subWindow = child;
    BattleCommandRequest next = request;
    i32 position[2] = {static_cast<i32>(request.positionX), static_cast<i32>(request.positionY)};
    PlaceBesideItem(position, static_cast<u16>(command), true, false);
    next.positionX = static_cast<f32>(position[0]);
    next.positionY = static_cast<f32>(position[1]);
    decided.command = command;
    child->Setup(next, decided, false);
    // The first menu keeps its procedure (it runs this menu's state walk) but leaves the input.
    if (first != nullptr) {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, first);
        first->SetActive(false);
    }
    SetInputAndActive(false);
    state = StateChild;
}

void BattleActionSecondMenu::OnCancel() {
    state = StateFinished;
    decided = CommandRef{BattleCommand::Cancelled, 0, 0};
    MenuContextMenu::OnCancel();
    if (first != nullptr) {
        first->ReselectCursorEntry();
        if (!first->IsTop()) Framework::PushModalWindow(Framework::g_menuSystem.modal, first);
    }
    request.resumeCursor = 0;
    nn::diag::LogVerbose(1, "battle menu: the second menu for command %d is cancelled", parentCommand);
}

void BattleActionSecondMenu::OnClosed() {
    SetActive(false);
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    if (onPreviewClear) onPreviewClear();
    MenuContextMenu::OnClosed();
}

void BattleActionSecondMenu::OnDisabledItem(int index) {
    // The reason builder for skills is not built; the entry's own disabled text is shown.
    (void)index;
}

void BattleActionSecondMenu::OnInputHandled(const Framework::MenuInputState&) {
    if (state != StateIdle) return;
    const int index = BattleMenuPointerMode() ? GetPressedEntryIndex() : (list != nullptr ? list->CurrentIndex() : -1);
    if (index >= 0 && index < CommandListCapacity && parentCommand == BattleCommand::Skills) {
        preview.ref.value = static_cast<i16>(entries[index].id);
        preview.ref.param = entries[index].index;
    }
    NotifyCursor(index, BattleMenuPointerMode() ? -1 : index, preview);
}

bool BattleActionSecondMenu::AcceptsPadCursor() {
    return state == StateIdle && MenuContextMenu::AcceptsPadCursor();
}

void BattleActionSecondMenu::CancelByButton() {
    decided.value = 1;
    MenuContextMenu::CancelByButton();
}

void BattleActionSecondMenu::CancelChain() {
    decided.value = 1;
    MenuContextMenu::CancelChain();
}

void BattleActionSecondMenu::OnUpdate() {
    const auto openConfirm = [this](int message, i32 next) {
        OpenConfirmMessage(message, nullptr, nullptr, nullptr, nullptr);
        state = next;
        BothActive(false);
    };
    switch (state) {
    case StateChild: {
        if (child == nullptr) break;
        child->Poll();
        CommandRef got;
        if (!child->GetDecided(got, true)) break;
        child->state = BattleActionThirdMenu::StateBuilt;
        if (got.command == BattleCommand::Cancelled) {
            state = StateIdle;
            if (first != nullptr) first->SetActive(true);
            SetInputAndActive(true);
            Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
            break;
        }
        decided = got;
        decidedPosition = child->decidedPosition;
        Finish(false);
        SetActive(false);
        break;
    }
    case StateConfirmMode: {
        const int r = BattleMenuConfirmResult(2077);
        if (r == ConfirmNo) {
            BackToIdle();
        } else if (r == ConfirmYes) {
            Finish(false);
        }
        break;
    }
    case StateDropItemStart: {
        MenuBlockFlags[15] |= 0x40u;
        MenuBlockFlags[1] |= 0x4u;
        MenuBlockFlags[17] |= 0x4u;
        // The battle keeps no list of items dropped so far: the window opens on an empty list.
        static const DropItemMenuData none{};
        DropItemMenu::ShowList(none);
        nn::diag::LogVerbose(1, "battle menu: the drop item window opens (command 43)");
        state = StateDropItem;
        BothActive(false);
        break;
    }
    case StateDropItem:
        if (DropItemMenu::IsDone() == 0) break;
        MenuBlockFlags[15] &= ~0x40u;
        MenuBlockFlags[1] &= ~0x4u;
        MenuBlockFlags[17] &= ~0x4u;
        nn::diag::LogVerbose(1, "battle menu: the drop item window is closed");
        BackToIdle();
        if (!BattleMenuPointerMode()) ReselectCursorEntry();
        break;
    case StateOptionStart:
        // The battle's option window is its suspend save: the battle form of the suspend window.
        OpenSuspendSaveWindow();
        nn::diag::LogVerbose(1, "battle menu: command 44 opens the battle's suspend-save window");
        state = StateOption;
        BothActive(false);
        break;
    case StateOption: {
        const int r = PollSuspendSaveWindow();
        if (r == 2) break;
        nn::diag::LogVerbose(1, "battle menu: the suspend-save window closes (%s)", r == 1 ? "saved" : "not saved");
        if (r == 1) {
            // The game goes to the title: the menus finish as they are.
            decided.command = 44;
            Finish(true);
        } else {
            BackToIdle();
        }
        break;
    }
    case StateConfirm34Start:
        openConfirm(2100, StateConfirm34);
        break;
    case StateConfirm34: {
        const int r = BattleMenuConfirmResult(2100);
        if (r == ConfirmNo) {
            BackToIdle();
        } else if (r == ConfirmYes) {
            decided.command = 34;
            Finish(true);
        }
        break;
    }
    case StateConfirm35Start:
        openConfirm(request.AnyLock() ? 2105 : 2101, StateConfirm35);
        break;
    case StateConfirm35: {
        const int r = BattleMenuConfirmResult(request.AnyLock() ? 2105 : 2101);
        if (r == ConfirmNo) {
            BackToIdle();
        } else if (r == ConfirmYes) {
            decided.command = request.AnyLock() ? 36 : 35;
            Finish(true);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace Kivo::Application
