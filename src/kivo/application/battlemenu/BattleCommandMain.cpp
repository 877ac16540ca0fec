#include "kivo/application/battlemenu/BattleCommandMain.h"

#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battlemenu/BattleCommandSub.h"
#include "kivo/application/battlemenu/BattleConfirm.h"
#include "kivo/application/battlemenu/BattleHudWindows.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::ContextMenuInfo;
using Framework::PanelCursor;
namespace Cmd = BattleCommand;

namespace {

struct TableRow {
    i16 command;
    i16 label;
    bool sub;
};

constexpr TableRow Kind0[] = {{2, 581, false},  {3, 591, false}, {23, 582, true}, {5, 584, true},
                              {15, 583, false}, {14, 585, true}, {4, 590, false}};
constexpr TableRow Kind1Current[] = {{15, 583, false}, {16, 593, false}};
constexpr TableRow Kind1Other[] = {{15, 583, false}, {48, 592, false}, {16, 593, false}};
constexpr TableRow Kind2Current[] = {{15, 583, false}, {14, 585, true}, {16, 593, false}};
constexpr TableRow Kind2Other[] = {{15, 583, false}, {14, 585, true}, {48, 592, false}, {16, 593, false}};
constexpr TableRow Kind4[] = {{15, 583, false}};

void Disable(ContextMenuInfo& e, i16 reasonRow) {
    e.enabled = 0;
    e.stateFlags |= 1;
    e.disabledTextId = reasonRow;
}

int FindIn(const std::vector<ContextMenuInfo>& list, i16 command) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].value == static_cast<u16>(command)) return static_cast<int>(i);
    return -1;
}

} // namespace

ContextMenuInfo MakeCommandEntry(i16 command, i16 labelRow, bool subMark) {
    ContextMenuInfo e;
    SetContextMenuInfoFromCommand(e, labelRow);
    e.kind = ContextMenuInfo::KindCommand;
    e.textId = labelRow;
    e.value = static_cast<u16>(command);
    e.enabled = 1;
    e.decideSound = 1;
    e.hasSubMenu = subMark ? 1 : 0;
    return e;
}

BattleCommandMain::BattleCommandMain() {
    decided.Reset();
    preview.Reset();
}

BattleCommandMain::~BattleCommandMain() {
    // A sub panel a tree teardown deleted first has unlinked itself from subPanel.
    if (BattleCommandSub* s = subPanel != nullptr ? sub : nullptr; s != nullptr) {
        sub = nullptr;
        if (subRef.Get() == s) {
            Framework::RemoveModalWindow(Framework::g_menuSystem.modal, s);
            Framework::MenuWindow::Destroy(s);
        }
    }
}

bool BattleCommandMain::ResolveModeEntry(ContextMenuInfo& entry) const {
    bool result = false;
    if (BattleMenuFlag1171()) {
        static constexpr int Modes[] = {0, 7, 8, 9, 10};
        const int mode = BattleMenuUnitMode(request.unit);
        for (int k = 0; k < 5; ++k) {
            if (Modes[k] != mode) continue;
            SetContextMenuInfoFromCommand(entry, 585 + k);
            entry.textId = static_cast<i16>(585 + k);
        }
        entry.kind = ContextMenuInfo::KindCommand;
        if (request.unitIsCurrent != 0 && request.AnyLock()) Disable(entry, ReasonMode);
        result = true;
    }
    MenuCommandRow row;
    if (GetMenuCommandRow(entry.textId, row)) entry.SetIconName(GetIconPartsName(row.iconRow));
    return result;
}

void BattleCommandMain::Announce(i16 value, bool flag) {
    if (!onPreview) return;
    preview.ref.value = value;
    preview.flag = flag ? 1 : 0;
    onPreview(preview);
}

void BattleCommandMain::BuildList(std::vector<ContextMenuInfo>& list) {
    const bool flag1972 = BattleMenuFlag1972();
    auto take = [&](const TableRow* table, int count) {
        for (int k = 0; k < count; ++k) {
            const TableRow& t = table[k];
            ContextMenuInfo e = MakeCommandEntry(t.command, t.label, t.sub);
            if (t.command == Cmd::Attack && flag1972) continue;
            if (t.command == Cmd::Mode && !ResolveModeEntry(e)) continue;
            list.push_back(e);
        }
    };
    switch (request.kind) {
    case 0:
        for (const TableRow& t : Kind0) {
            ContextMenuInfo e = MakeCommandEntry(t.command, t.label, t.sub);
            switch (t.command) {
            case Cmd::Move:
                if (request.swapFirstCommand != 0) continue;
                break;
            case Cmd::Return:
                if (request.swapFirstCommand == 0) continue;
                if (request.lockCommand3 != 0) Disable(e, ReasonLock3);
                break;
            case Cmd::ActionCategories:
                if (request.lockCommand23 != 0) Disable(e, ReasonLock23);
                break;
            case Cmd::Skills: {
                const int n = BuildSkillList(request.unit, records, CommandListCapacity);
                if (request.lockCommand5 != 0)
                    Disable(e, ReasonLock5);
                else if (n == 0)
                    continue;
                break;
            }
            case Cmd::Attack:
                if (flag1972) continue;
                break;
            case Cmd::Mode:
                if (!ResolveModeEntry(e)) continue;
                break;
            default:
                break;
            }
            list.push_back(e);
        }
        break;
    case 1:
    case 2: {
        const bool current = request.unitIsCurrent != 0;
        const TableRow* table =
            request.kind == 1 ? (current ? Kind1Current : Kind1Other) : (current ? Kind2Current : Kind2Other);
        const int size = request.kind == 1 ? (current ? 2 : 3) : (current ? 3 : 4);
        take(table, size - (request.withLastEntry != 0 ? 0 : 1));
        break;
    }
    case 4:
        list.push_back(MakeCommandEntry(Kind4[0].command, Kind4[0].label, Kind4[0].sub));
        break;
    default:
        break;
    }
}

void BattleCommandMain::PlaceCursor(const std::vector<ContextMenuInfo>& list, i16 oldDecision, bool oldSwap) {
    const bool pointer = BattleMenuPointerMode();
    bool mark = false;
    auto place = [&](i16 command) {
        cursor = PanelCursor{0, FindIn(list, command)};
        cursorPlaced = 0;
    };
    if (request.resumeCursor != 0) {
        switch (oldDecision) {
        case 2:
            place(2);
            Announce(2, pointer ? IsPointerOverEntry() : true);
            break;
        case 3:
            place(23);
            Announce(3, false);
            break;
        case 4:
            place(4);
            Announce(4, false);
            break;
        case 5:
            place(5);
            mark = true;
            break;
        case 6:
        case 7:
        case 8:
        case 9:
        case 11:
        case 12:
        case 19:
        case 20:
        case 21:
        case 22:
        case 23:
        case 26:
        case 27:
            place(23);
            mark = true;
            break;
        default:
            break;
        }
    } else if (!oldSwap && request.swapFirstCommand != 0) {
        place(23);
        Announce(0, false);
    } else if (oldDecision >= 1 && oldDecision <= 3) {
        Announce(2, request.swapFirstCommand == 0 && request.unitIsCurrent != 0);
    } else if (oldDecision == 4) {
        place(4);
    }
    if (request.cursorOnCommand2 != 0) {
        place(2);
        Announce(2, pointer ? IsPointerOverEntry() : true);
    }
    if (mark) {
        cursorPlaced = 1;
        skipFadeIn = 1;
    }
    visibleOnOpen = mark ? 0 : 1;
    // A panel reopened hidden chooses its cell again once active, so its sub panel comes back
    // over it (an aim cancelled returns to the weapons): hidden and without it, it took no input.
    autoDecide = mark ? 1 : 0;
}

void BattleCommandMain::Setup(const BattleCommandRequest& next) {
    state = StateInput;
    const bool oldSwap = request.swapFirstCommand != 0;
    const i16 oldDecision = decided.command;
    const f32 oldX = request.positionX, oldY = request.positionY;
    request = next;
    skipFadeIn = 0;
    if (restoreCursorOnce != 0) {
        request.positionX = oldX;
        request.positionY = oldY;
        restoreCursorOnce = 0;
        skipFadeIn = 1;
    }
    const bool pointer = BattleMenuPointerMode();
    if (request.resumeCursor != 0) {
        settleCount = 0;
        if (oldDecision == Cmd::Attack) {
            cursor = closedCursor;
            cursorPlaced = 0;
        }
    } else {
        decided.Reset();
        preview.Reset();
        if (onPreview && pointer) {
            preview.flag = 0;
            onPreview(preview);
        }
        settleCount = pointer ? 2 : 0;
    }
    if (request.kind == 3 || request.kind > 4) return;
    std::vector<ContextMenuInfo> list;
    BuildList(list);
    visibleOnOpen = 1;
    if (request.kind == 0) PlaceCursor(list, oldDecision, oldSwap);
    const f32 px = pointer ? Framework::g_menuInputState.pointer.x : 0.0f;
    const f32 py = pointer ? Framework::g_menuInputState.pointer.y : 0.0f;
    const BattleConfirmReset reset{};
    ResetBattleConfirm(&reset);
    keepOpen = 1;
    // The panel's current cursor is where it opens again; without one (or beyond this list) it
    // opens on its first cell with the staged opening.
    restoreCategory = 0;
    restoreCursor = cursor.index >= 0 && static_cast<size_t>(cursor.index) < list.size() ? cursor.index : -1;
    Show(std::vector<std::vector<ContextMenuInfo>>{list}, static_cast<int>(px), static_cast<int>(py));
    if (openState == Closed) return;
    // A panel reopened behind its sub panel opens hidden and without its fade-in.
    noFadeIn = skipFadeIn;
    activateOnOpen = visibleOnOpen;
    // The strongest element and the weather stand beside the commands over the map.
    OpenSElementMenu();
    OpenMenuWeather();
}

bool BattleCommandMain::GetDecided(CommandRef& out) const {
    if (state != StateDecided || decided.command == 0) return false;
    out = decided;
    return true;
}

void BattleCommandMain::GetPanelSize(f32 out[4]) {
    LoadPanelLayout();
    const Framework::MenuDrawObject::Rect r = PanelRect();
    out[0] = x;
    out[1] = y;
    out[2] = r.w;
    out[3] = r.h;
}

void BattleCommandMain::Rebuild() {
    Setup(request);
    savedRequest = BattleCommandRequest{};
}

void BattleCommandMain::Close(bool immediate) {
    if (openState != Closed) closedCursor = cursor;
    MenuCommandPanel::Close(immediate);
}

void BattleCommandMain::FadeOutClose() {
    MenuCommandPanel::FadeOutClose();
}

bool BattleCommandMain::CloseNow() {
    if (sub != nullptr && sub->openState != Closed) sub->CloseNow();
    const bool done = MenuCommandPanel::CloseNow();
    closedCursor = cursor;
    state = StateClosed;
    request = BattleCommandRequest{};
    decided.Reset();
    preview.Reset();
    return done;
}

void BattleCommandMain::Reset() {
    request = BattleCommandRequest{};
    decided.Reset();
    if (subPanel != nullptr) subPanel->Reset();
}

bool BattleCommandMain::OnDecide(const ContextMenuInfo& entry) {
    if (entry.enabled == 0) return false;
    const i16 command = static_cast<i16>(entry.value);
    if (request.resumeCursor == 0) {
        preview.ref.command = command;
        preview.flag = 0;
    }
    decided.command = command;
    savedRequest = request;
    switch (command) {
    case Cmd::Move:
    case Cmd::Wait:
        Close(false);
        state = StateDecided;
        keepOpen = 0;
        CallDecided();
        break;
    case Cmd::Return:
        restoreCursorOnce = 1;
        refreshCountdown = 2;
        keepOpen = 0;
        state = StateDecided;
        cursor = FindEntryByCommand(Cmd::Return);
        break;
    case Cmd::ActionCategories:
    case Cmd::Skills:
    case Cmd::Mode:
        OpenSubPanel();
        break;
    case Cmd::Attack:
    case Cmd::CycleSetting:
    case Cmd::End:
    case 40:
    case 41:
    case Cmd::Other:
        Close(false);
        state = StateDecided;
        CallDecided();
        break;
    case Cmd::SpeedUp:
        ToggleBattleMenuSpeed(false);
        preview.flag = 0;
        decided.command = -1;
        preview.ref.command = -1;
        savedRequest = request;
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        state = StateInput;
        keepOpen = 0;
        return false;
    default:
        break;
    }
    request.resumeCursor = 0;
    return true;
}

void BattleCommandMain::OpenSubPanel() {
    if (sub == nullptr) {
        sub = Framework::NewMenuWindow<BattleCommandSub>();
        subRef = sub;
        if (sub == nullptr) {
            decided.command = 0;
            decided.value = -1;
            return;
        }
        sub->MenuWindowWrap::Open(0, nullptr);
        sub->flags |= Framework::MenuWindowFlags::FromFactory;
        subPanel = sub;
    }
    sub->onPreview = onPreview;
    sub->onPreviewClear = onPreviewClear;
    // Where the decided command's button is.
    BattleCommandRequest subRequest = request;
    subRequest.positionX = 0;
    subRequest.positionY = 0;
    if (const ContextMenuInfo* e = GetEntry(cursor.group, cursor.index)) {
        f32 at[2];
        if (GetValueCellPosition(e->value, at)) {
            subRequest.positionX = at[0];
            subRequest.positionY = at[1];
        }
    }
    sub->parentPanel = this;
    const CommandRef opened = decided;
    decided.command = 0;
    decided.value = -1;
    SetInputEnabled(false, false);
    state = StateSub;
    sub->Setup(subRequest, opened, BattleMenuPointerMode());
}

void BattleCommandMain::ReopenPanel() {
    SetInputEnabled(true, true);
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
    // The cell that opened the sub panel is named again; under the pointer, the cell it is on.
    if (BattleMenuPointerMode())
        pointerCell = PanelCursor{-1, -1};
    else
        SelectCell(cursor.index, false);
}

bool BattleCommandMain::OnCancel() {
    if (request.swapFirstCommand == 0 || request.lockCommand3 != 0) {
        decided.command = Cmd::Cancelled;
        Close(false);
        LeaveCommandToHud();
    } else {
        restoreCursorOnce = 1;
        refreshCountdown = 2;
        decided.command = Cmd::Return;
        if (const PanelCursor c = FindEntryByCommand(Cmd::Return); c.index >= 0) cursor = c;
    }
    state = StateDecided;
    request.resumeCursor = 0;
    CallDecided();
    return true;
}

void BattleCommandMain::OnInput(const Framework::MenuInputState& input) {
    const PanelCursor pos = GetPointedEntry(input);
    if (const ContextMenuInfo* entry = GetEntry(pos.group, pos.index)) {
        preview.ref.command = static_cast<i16>(entry->value);
        const CommandListEntry& r = records[pos.index < CommandListCapacity ? pos.index : 0];
        preview.ref.value = static_cast<i16>(r.id);
        preview.ref.param = (preview.ref.param & ~0xFFFF) | (r.index & 0xFFFF);
        preview.flag = entry->value == Cmd::Move || settleCount < 2;
    }
    const bool pointer = input.source == Framework::InputSourcePointer;
    NotifyCursor(pos.index, pointer ? -1 : cursor.index, preview);
    if (request.kind != 3 && !pointer && state != StateConfirmWait && state != StateConfirm &&
        request.swapFirstCommand == 0 && g_battleMenuHooks.switchUnit) {
        if (UNIT* other = g_battleMenuHooks.switchUnit(request.unit)) {
            state = StateDecided;
            decided.command = Cmd::UnitSwitch;
            decided.value = static_cast<i16>(g_battleMenuHooks.unitSlot ? g_battleMenuHooks.unitSlot(other) : 0);
            if (subPanel != nullptr) subPanel->Close(false);
            Close(false);
            CallDecided();
            return;
        }
    }
    if (state != StateInput || request.kind == 3 || request.kind == 5 || !IsSelectHelpEnabled() || BattleMenuFlag1972())
        return;
    const u8 trigger = BattleMenuTriggerByte();
    if (!BattleMenuInputLock(0) && !BattleMenuInputLock(1) && (trigger & BattleMenuTrigger::SelectHelp) != 0 &&
        request.swapFirstCommand == 0) {
        decided.command = Cmd::HelpShortcut;
        Close(true);
        state = StateDecided;
        CallDecided();
    } else if (request.kind != 4 && !BattleMenuInputLock(2) && (trigger & BattleMenuTrigger::FortuneRing) != 0) {
        if (request.AnyLock())
            ShowBattleMenuHelp(this, 2, 5077);
        else
            state = StateConfirmWait;
    }
}

void BattleCommandMain::OnUpdate() {
    // The wait-turn list refresh comes with the wait-turn list window.
    if (refreshCountdown >= 0) --refreshCountdown;
    switch (state) {
    case StateSub: {
        CommandRef got;
        if (sub == nullptr || !sub->GetDecided(got, true)) break;
        decided = got;
        if (got.command == Cmd::Cancelled) {
            state = StateInput;
            ReopenPanel();
        } else {
            state = StateDecided;
            Close(false);
            CallDecided();
        }
        break;
    }
    case StateConfirmWait:
        if (BattleMenuPendingRequest() == 1) {
            FadeOutClose();
            if (g_battleMenuHooks.startSystemConfirm) g_battleMenuHooks.startSystemConfirm();
            state = StateConfirm;
        } else {
            ShowBattleMenuHelp(this, 2, 5068);
            state = StateInput;
        }
        break;
    case StateConfirm: {
        const int result = g_battleMenuHooks.systemConfirmResult ? g_battleMenuHooks.systemConfirmResult() : 0;
        if (result == 2 || result == 3) {
            decided.command = Cmd::RewindShortcut;
            Close(true);
            state = StateDecided;
            CallDecided();
        }
        break;
    }
    default:
        break;
    }
}

bool BattleCommandMain::CanAcceptInput() {
    return state == StateInput && MenuCommandPanel::CanAcceptInput();
}

void BattleCommandMain::CancelBySystem() {
    decided.value = 1;
    MenuCommandPanel::CancelBySystem();
}

void BattleCommandMain::CancelChain() {
    decided.value = 1;
    MenuCommandPanel::CancelChain();
}

void BattleCommandMain::GetPanelPosition(f32& outX, f32& outY) {
    f32 p[2] = {0, 0};
    auto project = [&](int kind) {
        p[0] = p[1] = 0;
        if (g_battleMenuHooks.projectUnit)
            g_battleMenuHooks.projectUnit(request.unit, kind, p);
        else if (request.unit != nullptr)
            ProjectToHud(p, GetObjectRenderPosition(*request.unit, kind));
        p[0] *= 4;
        p[1] *= 4;
    };
    const Framework::MenuDrawObject::Rect size = PanelRect();
    const Bounds b = GetPanelBounds();
    project(1);
    if (p[1] + size.h > b.bottom) {
        project(4);
        p[1] -= size.h;
    }
    p[0] -= size.w / 2;
    if (p[0] < b.left)
        p[0] = b.left;
    else if (p[0] + size.w > b.right)
        p[0] = b.right - size.w;
    outX = p[0];
    outY = p[1];
}

bool BattleCommandMain::OnSelect(const ContextMenuInfo& item, int category) {
    if (category != 0 || state != StateInput) return false;
    // Deciding may build the panel again: the entry is taken out of the list first.
    const ContextMenuInfo entry = item;
    cursor = PanelCursor{0, FindIn(groups[0], static_cast<i16>(entry.value))};
    OnDecide(entry);
    return openState == Closing;
}

void BattleCommandMain::OnDisabledDecide() {
    // The reason rows are battle texts (a menu text of that id first).
    const ContextMenuInfo* e = GetEntry(cursor.group, cursor.index);
    if (e == nullptr || e->disabledTextId == -1) return;
    const i16 id = e->disabledTextId;
    ShowBattleMenuHelp(this, 2, id);
    nn::diag::LogVerbose(1, "battle menu: command %d is locked: \"%s\"", e->value,
                         MenuTextExists(id) ? GetMenuText(id, 1) : GetBattleTextByIndex(id));
}

} // namespace Kivo::Application
