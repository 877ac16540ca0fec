#include "kivo/application/battlemenu/BattleActionMenu.h"

#include <string>

#include "kivo/application/battlemenu/BattleActionSecondMenu.h"
#include "kivo/application/battlemenu/BattleCommandMain.h"
#include "kivo/application/battlemenu/BattleHudWindows.h"
#include "kivo/application/battlemenu/CameraControlMenu.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/result/MenuBtMerits.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::ContextMenuInfo;
using Framework::MenuContextMenu;
namespace Cmd = BattleCommand;

namespace {

constexpr ActionMenuRow Rows[ActionMenuRowCount] = {
    // 0-6
    {2, 0, false},
    {3, 325, false},
    {23, 1, true},
    {5, 2, true},
    {15, 3, false},
    {14, 4, true},
    {4, 5, false},
    // 7-9
    {15, 3, false},
    {14, 4, true},
    {16, 6, false},
    // 10-11
    {15, 3, false},
    {16, 6, false},
    // 12-15
    {15, 3, false},
    {14, 4, true},
    {48, 330, false},
    {16, 6, false},
    // 16-18
    {15, 3, false},
    {48, 330, false},
    {16, 6, false},
    // 19-30
    {31, 565, true},
    {40, 27, false},
    {41, 28, false},
    {42, 29, false},
    {39, 26, false},
    {38, 25, false},
    {18, 328, false},
    {45, 326, false},
    {46, 327, false},
    {32, 569, true},
    {48, 330, false},
    {16, 6, false},
    // 31-36
    {18, 328, false},
    {45, 326, false},
    {46, 327, false},
    {33, 569, true},
    {48, 330, false},
    {16, 6, false},
    // 37
    {15, 3, false},
    // 38-43
    {37, 30, false},
    {39, 26, false},
    {40, 27, false},
    {41, 28, false},
    {18, 328, false},
    {45, 326, false},
};

constexpr i16 CycleLabels[3] = {328, 571, 572};
constexpr i32 ConfirmYes = 0, ConfirmNo = 1;

void Disable(ContextMenuInfo& e, i16 reasonRow, i16 helpId) {
    e.enabled = 0;
    e.stateFlags |= 1;
    e.disabledTextId = reasonRow;
    e.helpTextId = helpId;
}

int FindIn(const std::vector<ContextMenuInfo>& list, i16 command) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].value == static_cast<u16>(command)) return static_cast<int>(i);
    return -1;
}

int ConfirmResult(int message) {
    return BattleMenuConfirmResult(message);
}

void SetBit0(int word, bool on) {
    MenuBlockFlags[word] = on ? MenuBlockFlags[word] | 1u : MenuBlockFlags[word] & ~1u;
}

} // namespace

const ActionMenuRow* ActionMenuRows() {
    return Rows;
}

void SetHudBlockForCamera(bool on) {
    static constexpr int Words[] = {1, 3, 4, 5, 7, 11, 12};
    for (int w : Words)
        SetBit0(w, on);
    if (!on) SetBit0(0, false);
}

BattleActionMenu::BattleActionMenu() {
    decided.Reset();
    preview.Reset();
    holdOnOutside = 1;
}

BattleActionMenu::~BattleActionMenu() = default;

void BattleActionMenu::AddRow(std::vector<ContextMenuInfo>& list, int row) const {
    const ActionMenuRow& r = Rows[row];
    list.push_back(MakeCommandEntry(r.command, r.label, r.sub));
}

i16 BattleActionMenu::CycleLabel() const {
    return CycleLabels[GetCycleSetting() % 3];
}

void BattleActionMenu::ApplyModeRule(std::vector<ContextMenuInfo>& list) const {
    const int at = FindIn(list, Cmd::Mode);
    if (at < 0) return;
    ContextMenuInfo& e = list[static_cast<size_t>(at)];
    MenuCommandRow row;
    if (GetMenuCommandRow(e.textId, row)) e.SetIconName(GetIconPartsName(row.iconRow));
    e.kind = ContextMenuInfo::KindMenuText;
    if (!BattleMenuFlag1171()) {
        list.erase(list.begin() + at);
        return;
    }
    static constexpr int Modes[] = {0, 7, 8, 9, 10};
    static constexpr i16 Texts[] = {7245, 7448, 7449, 7450, 7451};
    const int m = BattleMenuUnitMode(request.unit);
    for (int k = 0; k < 5; ++k)
        if (Modes[k] == m) SetContextMenuInfoText(e, Texts[k]);
    if (request.AnyLock()) Disable(e, BattleCommandMain::ReasonMode, -1);
}

void BattleActionMenu::Show(std::vector<ContextMenuInfo>& list, bool popup) {
    std::string rows;
    for (const ContextMenuInfo& e : list)
        rows += (rows.empty() ? "" : " ") + std::to_string(e.value);
    nn::diag::LogVerbose(1, "battle menu: menu kind %u at (%d, %d) with rows %s", request.kind,
                         static_cast<int>(request.positionX), static_cast<int>(request.positionY), rows.c_str());
    if (popup)
        Popup(list.data(), static_cast<i16>(list.size()), static_cast<i32>(request.positionX),
              static_cast<i32>(request.positionY));
    else
        createMenuList(list.data(), static_cast<i16>(list.size()));
}

void BattleActionMenu::Announce(i16 value, bool flag) {
    if (!onPreview) return;
    preview.ref.value = value;
    preview.flag = flag ? 1 : 0;
    onPreview(preview);
}

void BattleActionMenu::Setup(const BattleCommandRequest& next) {
    closedByte = 0;
    settingSnapshot = GetCycleSetting();
    state = StateIdle;
    const bool oldSwap = request.swapFirstCommand != 0;
    const i16 oldDecision = decided.command;
    const f32 oldX = request.positionX, oldY = request.positionY;
    request = next;
    noFadeIn = 0;
    if (restorePosition != 0) {
        request.positionX = oldX;
        request.positionY = oldY;
        restorePosition = 0;
        noFadeIn = 1;
    }
    const bool pointer = BattleMenuPointerMode();
    if (request.resumeCursor == 0) {
        decided.Reset();
        preview.Reset();
        settleCount = pointer ? 2 : 0;
    } else if (!pointer) {
        settleCount = 0;
    }
    std::vector<ContextMenuInfo> list;
    const bool flag1972 = BattleMenuFlag1972();
    auto dropAttack = [&] {
        if (!flag1972) return;
        if (const int at = FindIn(list, Cmd::Attack); at >= 0) list.erase(list.begin() + at);
    };
    switch (request.kind) {
    case 0: {
        for (int row = 0; row <= 6; ++row) {
            const i16 c = Rows[row].command;
            if (c == Cmd::Move && request.swapFirstCommand != 0) continue;
            if (c == Cmd::Return && request.swapFirstCommand == 0) continue;
            if (c == Cmd::Attack && flag1972) continue;
            if (c == Cmd::Skills && request.lockCommand5 == 0 &&
                BuildSkillList(request.unit, records, CommandListCapacity) == 0)
                continue;
            AddRow(list, row);
            ContextMenuInfo& e = list.back();
            if (c == Cmd::Return && request.lockCommand3 != 0) Disable(e, -1, 5076);
            if (c == Cmd::Skills && request.lockCommand5 != 0) Disable(e, BattleCommandMain::ReasonLock5, -1);
            if (c == Cmd::ActionCategories && request.lockCommand23 != 0)
                Disable(e, BattleCommandMain::ReasonLock23, -1);
        }
        ApplyModeRule(list);
        const int last = static_cast<int>(list.size()) - 1;
        bool hideOnOpen = false;
        auto placeAt = [&](int index, bool mark) {
            if (!pointer || mark) restoreCursor = index;
            if (mark) noFadeIn = 1;
        };
        if (request.resumeCursor != 0) {
            if (oldDecision == 2) {
                if (!pointer) placeAt(0, false);
                Announce(2, pointer ? UpdateItemHover(0) : true);
            } else if (oldDecision == 3) {
                if (!pointer) placeAt(1, false);
                Announce(3, false);
            } else if (oldDecision == 4) {
                if (!pointer) placeAt(last, false);
                Announce(4, false);
            } else if (oldDecision == 5) {
                placeAt(2, true);
                Announce(5, false);
            } else if (oldDecision >= 6 && oldDecision <= 27 && oldDecision != 10 &&
                       !(oldDecision >= 13 && oldDecision <= 18) && oldDecision != 20 && oldDecision != 24 &&
                       oldDecision != 25) {
                placeAt(1, true);
                Announce(23, false);
                hideOnOpen = true;
            }
        } else if (!oldSwap && request.swapFirstCommand != 0) {
            if (!pointer) placeAt(1, false);
        } else if (oldDecision == 4 && !pointer) {
            placeAt(last, false);
        }
        Show(list, true);
        if (hideOnOpen) activateOnOpen = 0;
        break;
    }
    case 1: {
        const bool current = request.unitIsCurrent != 0;
        const int first = current ? 10 : 16, lastRow = current ? 11 : 18;
        for (int row = first; row <= lastRow; ++row)
            if (row != lastRow || request.withLastEntry != 0) AddRow(list, row);
        dropAttack();
        Show(list, true);
        break;
    }
    case 2: {
        const bool current = request.unitIsCurrent != 0;
        const int first = current ? 7 : 12, lastRow = current ? 9 : 15;
        for (int row = first; row <= lastRow; ++row)
            if (row != lastRow || request.withLastEntry != 0) AddRow(list, row);
        dropAttack();
        ApplyModeRule(list);
        Show(list, true);
        break;
    }
    case 3:
        busy = 1;
        BuildActionList(true);
        break;
    case 4:
        AddRow(list, 37);
        Show(list, true);
        break;
    case 5:
        BuildActionList(true);
        break;
    default:
        break;
    }
}

void BattleActionMenu::BuildActionList(bool popup) {
    std::vector<ContextMenuInfo> list;
    auto cycle = [&] {
        if (const int at = FindIn(list, Cmd::CycleSetting); at >= 0) {
            SetContextMenuInfoFromCommand(list[static_cast<size_t>(at)], CycleLabel());
            list[static_cast<size_t>(at)].textId = CycleLabel();
        }
    };
    auto speed = [&] {
        if (const int at = FindIn(list, Cmd::SpeedUp); at >= 0) {
            const i16 label = BattleMenuSpeedFlag() ? 327 : 570;
            SetContextMenuInfoFromCommand(list[static_cast<size_t>(at)], label);
            list[static_cast<size_t>(at)].textId = label;
        }
    };
    if (request.kind == 5) {
        for (int row = 38; row <= 43; ++row)
            AddRow(list, row);
        cycle();
    } else if (BattleMenuFlag1972()) {
        for (int row = 31; row <= 35; ++row)
            AddRow(list, row);
        if (request.withLastEntry != 0) AddRow(list, 36);
        speed();
        cycle();
    } else {
        const int lastRow = request.withLastEntry != 0 ? 30 : 29;
        for (int row = 19; row <= lastRow; ++row) {
            const i16 c = Rows[row].command;
            if (c == Cmd::End && request.withLastEntry == 0) continue;
            if (c == 31 && !BattleMenuFlag1171()) continue;
            if (c == Cmd::Confirm38 && !(g_battleMenuHooks.command38Allowed && g_battleMenuHooks.command38Allowed()))
                continue;
            if (c == Cmd::FortuneRing && !BattleMenuFlag1172()) continue;
            AddRow(list, row);
            ContextMenuInfo& e = list.back();
            if (c == Cmd::FortuneRing) {
                const int pending = BattleMenuPendingRequest();
                if (pending != 1)
                    Disable(e, -1, pending == 2 ? 5069 : 5068);
                else if (request.AnyLock())
                    Disable(e, -1, 5077);
            }
            if (c == 44 && request.AnyLock()) Disable(e, -1, 5076);
        }
        cycle();
        speed();
    }
    if (request.resumeCursor != 0)
        if (const int at = FindIn(list, decided.command); at >= 0) restoreCursor = at;
    Show(list, popup);
}

void BattleActionMenu::Measure(const BattleCommandRequest& r, f32 out[4]) {
    int first = 0, count = 0;
    switch (r.kind) {
    case 0:
        count = 6;
        break;
    case 1:
        first = 7;
        count = r.withLastEntry != 0 ? 2 : 1;
        break;
    case 2:
        first = 7;
        count = r.withLastEntry != 0 ? 3 : 2;
        break;
    case 3:
        first = 19;
        count = r.withLastEntry != 0 ? 12 : 11;
        break;
    default:
        break;
    }
    std::vector<ContextMenuInfo> list;
    for (int row = first; row < first + count; ++row)
        AddRow(list, row);
    if (!list.empty()) createMenuList(list.data(), static_cast<i16>(list.size()));
    out[0] = x;
    out[1] = y;
    out[2] = width;
    out[3] = height;
}

void BattleActionMenu::Rebuild() {
    Setup(request);
    savedRequest = BattleCommandRequest{};
}

void BattleActionMenu::Reset() {
    request = BattleCommandRequest{};
    decided.Reset();
    if (child != nullptr) child->Reset();
}

void BattleActionMenu::Reshow(u8 kind) {
    savedRequest.kind = kind;
    restorePosition = 1;
    savedRequest.resumeCursor = 1;
    request = savedRequest;
    Rebuild();
}

void BattleActionMenu::Finish(bool keepShown) {
    StartClose(keepShown);
    state = StateFinished;
    CallDecided();
}

void BattleActionMenu::OpenChild(i16 command) {
    if (child == nullptr) {
        child = Framework::NewMenuWindow<BattleActionSecondMenu>();
        if (child != nullptr) {
            child->MenuWindowWrap::Open(0, nullptr);
            child->flags |= Framework::MenuWindowFlags::FromFactory;
        }
        if (child == nullptr) {
            NotAvailable(command, "the second action menu");
            return;
        }
    }
    child->onPreview = onPreview;
    child->onPreviewClear = onPreviewClear;
    child->parentMenu = this;
    child->first = this;
    subWindow = child;
    BattleCommandRequest at = request;
    i32 position[2] = {static_cast<i32>(request.positionX), static_cast<i32>(request.positionY)};
    PlaceBesideItem(position, static_cast<u16>(command), true, false);
    at.positionX = static_cast<f32>(position[0]);
    at.positionY = static_cast<f32>(position[1]);
    const CommandRef parent = decided;
    child->Setup(at, parent, false);
    decided.Reset();
    state = StateChild;
}

void BattleActionMenu::NotAvailable(i16 command, const char* what) {
    nn::diag::LogVerbose(1, "battle menu: command %d opens %s, which is not available", command, what);
    decided.command = -1;
    preview.ref.command = -1;
    state = StateIdle;
}

void BattleActionMenu::ShowRowHelp(i16 command, i16 labelRow) {
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        if (items[static_cast<size_t>(i)].value != static_cast<u16>(command)) continue;
        MenuCommandRow row;
        if (UpdateItemHover(i) && GetMenuCommandRow(labelRow, row))
            MenuHelp::SetText(this, 0, GetMenuText(row.nameTextId, 1), 255, true);
        return;
    }
}

bool BattleActionMenu::OnSelect(u16 value) {
    return OnDecide(static_cast<i16>(value));
}

bool BattleActionMenu::OnDecide(i16 command) {
    const int at = FindIn(items, command);
    if (at < 0) {
        savedRequest = request;
        decided.command = preview.ref.command = -1;
        preview.flag = 0;
        return true;
    }
    if (items[static_cast<size_t>(at)].enabled == 0) return false;
    decided.command = preview.ref.command = command;
    preview.flag = 0;
    savedRequest = request;
    bool result = true;
    switch (command) {
    case Cmd::Skills:
    case Cmd::Mode:
    case Cmd::ActionCategories:
    case 31:
    case 32:
    case 33:
        OpenChild(command);
        result = false;
        break;
    case Cmd::CycleSetting:
    case Cmd::SpeedUp: {
        i16 label;
        if (command == Cmd::CycleSetting) {
            const u8 next = static_cast<u8>((GetCycleSetting() + 1) % 3);
            settingSnapshot = next;
            SetCycleSetting(next);
            label = CycleLabels[next];
        } else {
            ToggleBattleMenuSpeed(true);
            label = BattleMenuSpeedFlag() ? 327 : 570;
        }
        decided.command = preview.ref.command = -1;
        preview.flag = 0;
        savedRequest = request;
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        state = StateIdle;
        BuildActionList(false);
        ShowRowHelp(command, label);
        result = false;
        break;
    }
    case Cmd::Confirm37:
    case Cmd::Confirm38:
        Framework::HideMenuCursor();
        OpenConfirmMessage(command == Cmd::Confirm37 ? 2073 : 2021, nullptr, nullptr, nullptr, nullptr);
        (command == Cmd::Confirm37 ? pending37 : pending38) = 1;
        state = command == Cmd::Confirm37 ? StateConfirm37 : StateConfirm38;
        Dismiss();
        result = false;
        break;
    case Cmd::Objective:
        Framework::HideMenuCursor();
        MenuBlockFlags[15] |= 0x40u;
        MenuBlockFlags[1] |= 0x4u;
        MenuBlockFlags[17] |= 0x4u;
        MenuBtMerits::ShowStageObjective(MenuBtMerits::ModeStage, -1, MenuBtMerits::DefaultPriorityOffset);
        Dismiss();
        state = StateObjective;
        result = false;
        break;
    case Cmd::FortuneRing:
        if (!g_battleMenuHooks.startFortuneRing) {
            NotAvailable(command, "the fortune-ring tree");
            result = false;
            break;
        }
        Framework::HideMenuCursor();
        MenuBlockFlags[10] &= ~0x8u;
        MenuBlockFlags[8] &= ~0x8u;
        g_battleMenuHooks.startFortuneRing();
        Framework::PlayMenuSe(Framework::MenuSe::Decide);
        Dismiss();
        state = StateFortuneRing;
        result = false;
        break;
    case Cmd::Camera:
        Framework::HideMenuCursor();
        if (MenuBlockFlags[2] == 0) {
            nn::diag::LogVerbose(1, "battle menu: the camera takes the input (command %d)", command);
            SetHudBlockForCamera(true);
            // The camera window opens for the player, not as the timed hint.
            if (CameraControlMenuMenuWindow* camera = OpenCameraControlMenu()) camera->closeCountdown = -1;
            Dismiss();
            state = StateCameraStart;
        }
        result = false;
        break;
    case Cmd::Move:
    case Cmd::Wait:
        StartClose(false);
        state = StateFinished;
        CallDecided();
        break;
    case Cmd::Return:
        restorePosition = 1;
        state = StateFinished;
        break;
    case Cmd::Attack:
    case Cmd::End:
    case 40:
    case 41:
    case Cmd::Other:
        if (command == Cmd::Attack) Framework::HideMenuCursor();
        Finish(false);
        break;
    default:
        break;
    }
    request.resumeCursor = 0;
    return result;
}

void BattleActionMenu::OnCancel() {
    CloseHudWindows(true);
    if (request.swapFirstCommand == 0 || request.lockCommand3 != 0) {
        decided.command = Cmd::Cancelled;
        StartClose(false);
    } else {
        restorePosition = 1;
        decided.command = Cmd::Return;
        if (const int at = FindIn(items, Cmd::Return); at >= 0) SelectRow(at, false);
    }
    state = StateFinished;
    request.resumeCursor = 0;
    CallDecided();
}

void BattleActionMenu::OnClosed() {
    busy = 0;
    MenuContextMenu::OnClosed();
}

void BattleActionMenu::Dismiss() {
    busy = 0;
    closedByte = 1;
    MenuContextMenu::Dismiss();
}

namespace {

// Closes a menu the battle keeps for reuse: out of the stacks, inactive, soft-closed.
void CloseKept(MenuContextMenu* menu) {
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, menu);
    Framework::RemoveFromFocusStack(Framework::CurrentFocusStack(), menu, false);
    menu->SetActive(false);
    if (menu->state != MenuContextMenu::Closed) Framework::MenuWindow::SoftClose(menu, false);
    menu->state = MenuContextMenu::Closed;
}

} // namespace

bool BattleActionMenu::Close() {
    const bool done = true;
    CloseHudWindows(true);
    CloseKept(this);
    state = StateClosed;
    busy = 0;
    request = BattleCommandRequest{};
    decided.Reset();
    preview.Reset();
    return done;
}

bool BattleActionMenu::AcceptsPadCursor() {
    return state == StateIdle && MenuContextMenu::AcceptsPadCursor();
}

void BattleActionMenu::CancelByButton() {
    decided.value = 1;
    MenuContextMenu::CancelByButton();
}

void BattleActionMenu::CancelChain() {
    decided.value = 1;
    MenuContextMenu::CancelChain();
}

bool BattleActionMenu::GetDecided(CommandRef& out) const {
    if (state != StateFinished || decided.command == 0) return false;
    out = decided;
    return true;
}

i32 BattleActionMenu::PendingCursor() const {
    return list != nullptr ? list->CurrentIndex() : -1;
}

void BattleActionMenu::OnInputHandled(const Framework::MenuInputState& input) {
    const bool pointer = input.source == Framework::InputSourcePointer;
    // Under touch the list cursor does not follow the finger: the pressed row's button says
    // which entry is meant.
    const int index = pointer ? GetPressedEntryIndex() : PendingCursor();
    ContextMenuInfo entry;
    if (CopyEntry(&entry, index)) {
        const CommandListEntry& r = records[index < CommandListCapacity ? index : 0];
        preview.ref.command = static_cast<i16>(entry.value);
        preview.ref.value = static_cast<i16>(r.id);
        preview.ref.param = r.index;
        preview.flag = settleCount < 2 || preview.ref.command == Cmd::Move;
    }
    NotifyCursor(index, pointer ? -1 : index, preview);
    if (!pointer && state != StateRewindCheck && state != StateRewind && request.kind != 3 &&
        request.swapFirstCommand == 0 && g_battleMenuHooks.switchUnit) {
        if (UNIT* other = g_battleMenuHooks.switchUnit(request.unit)) {
            state = StateFinished;
            decided.command = Cmd::UnitSwitch;
            decided.value = static_cast<i16>(g_battleMenuHooks.unitSlot ? g_battleMenuHooks.unitSlot(other) : 0);
            StartClose(false);
            CallDecided();
            return;
        }
    }
    if (state != StateIdle || BattleMenuFlag1972()) return;
    const u8 trigger = BattleMenuTriggerByte();
    if (MenuBlockFlags[11] == 0 && MenuBlockFlags[16] == 0 && (trigger & BattleMenuTrigger::SelectHelp) != 0 &&
        IsSelectHelpEnabled() && request.swapFirstCommand == 0) {
        decided.command = Cmd::HelpShortcut;
        Finish(true);
    } else if (request.kind != 4 && request.kind != 5 && MenuBlockFlags[3] == 0 &&
               (trigger & BattleMenuTrigger::FortuneRing) != 0 && IsSelectHelpEnabled()) {
        if (request.AnyLock())
            ShowBattleMenuHelp(this, 2, 5077);
        else
            state = StateRewindCheck;
    }
}

void BattleActionMenu::OnActiveUpdate() {
    OnUpdate();
}

void BattleActionMenu::OnUpdate() {
    const auto settingChanged = [this] {
        if (request.kind != 5 && request.kind != 3) return;
        const u8 now = GetCycleSetting();
        if (now != settingSnapshot || (BattleMenuTriggerByte() & BattleMenuTrigger::Refresh) != 0) {
            settingSnapshot = now;
            BuildActionList(false);
        }
    };
    const auto ringResult = [] {
        return g_battleMenuHooks.fortuneRingResult ? g_battleMenuHooks.fortuneRingResult() : 0;
    };
    switch (state) {
    case StateIdle:
        settingChanged();
        break;
    case StateChild: {
        settingChanged();
        if (child != nullptr) child->OnUpdate();
        if (child == nullptr || child->state != BattleActionSecondMenu::StateFinished || child->decided.command == 0)
            break;
        decided = child->decided;
        child->state = BattleActionSecondMenu::StateBuilt;
        if (decided.command == Cmd::Cancelled) {
            decided.Reset();
            state = StateIdle;
            SetInputAndActive(true);
            break;
        }
        Finish(false);
        break;
    }
    case StateFortuneRing: {
        const int r = ringResult();
        if (r == 2) {
            decided.command = Cmd::FortuneRing;
            Finish(true);
        } else if (r == 3) {
            decided.command = Cmd::FortuneRing;
            Reshow(3);
        }
        break;
    }
    case StateObjective:
        if (!MenuBtMerits::IsClosed()) break;
        MenuBlockFlags[15] &= ~0x40u;
        MenuBlockFlags[1] &= ~0x4u;
        MenuBlockFlags[17] &= ~0x4u;
        Reshow(request.kind);
        break;
    case StateCameraStart:
        MenuBlockFlags[17] |= 0x4u;
        state = StateCamera;
        break;
    case StateCamera:
        // The camera window's end button comes with the camera menu; the system's cancel ends it.
        if ((Framework::g_menuInputState.trigger & Framework::MenuButton::Cancel) != 0) {
            nn::diag::LogVerbose(1, "battle menu: the camera gives the input back");
            SetHudBlockForCamera(false);
            if (g_cameraControlMenu != nullptr) g_cameraControlMenu->Close();
            MenuBlockFlags[1] &= ~0x40u;
            MenuBlockFlags[12] &= ~0x40u;
            Reshow(request.kind);
            Framework::PlayMenuSe(Framework::MenuSe::Cancel);
            MenuBlockFlags[17] &= ~0x4u;
            ShowRowHelp(Cmd::Camera, 326);
        }
        break;
    case StateConfirm38: {
        const int r = ConfirmResult(2021);
        if (r == ConfirmNo) {
            pending38 = 0;
            Reshow(request.kind);
        } else if (r == ConfirmYes) {
            pending38 = 0;
            decided.command = Cmd::Confirm38;
            state = StateFinished;
        }
        break;
    }
    case StateConfirm37: {
        const int r = ConfirmResult(2073);
        if (r == ConfirmYes) {
            pending37 = 0;
            decided.command = Cmd::Confirm37;
            Finish(false);
        } else if (r == ConfirmNo) {
            pending37 = 0;
            Reshow(request.kind);
        }
        break;
    }
    case StateRewindCheck:
        if (g_battleMenuHooks.canRewind && g_battleMenuHooks.canRewind() && g_battleMenuHooks.startFortuneRing) {
            Dismiss();
            g_battleMenuHooks.startFortuneRing();
            state = StateRewind;
        } else {
            ShowBattleMenuHelp(this, 2, 5068);
            state = StateIdle;
        }
        break;
    case StateRewind: {
        const int r = ringResult();
        if (r == 2 || r == 3) {
            decided.command = Cmd::RewindShortcut;
            Finish(true);
        }
        break;
    }
    default:
        break;
    }
}

// The return menu.

ContextReturnMenu::ContextReturnMenu() {
    // Starts inactive; its rebuild pops it up.
    inputActive = 0;
}

void ContextReturnMenu::Hook1() {
    ContextMenuInfo entry;
    SetContextMenuInfoText(entry, 7360);
    entry.kind = ContextMenuInfo::KindMenuText;
    entry.textId = 7360;
    entry.value = 0;
    entry.enabled = 1;
    Popup(&entry, 1, 0, 0);
    result = -1;
}

bool ContextReturnMenu::Close() {
    CloseKept(this);
    return true;
}

bool ContextReturnMenu::OnSelect(u16) {
    result = 1;
    return true;
}

void ContextReturnMenu::OnCancel() {
    result = 0;
    StartClose(false);
}

void ContextReturnMenu::OnClosed() {
    SetActive(false);
    Framework::RemoveFromFocusStack(Framework::CurrentFocusStack(), this, false);
}

} // namespace Kivo::Application
