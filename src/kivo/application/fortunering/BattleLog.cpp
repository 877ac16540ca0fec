#include "kivo/application/fortunering/BattleLog.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleCamera.h"
#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/battlemenu/BattleActionHeader.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/fortunering/FortuneRingTreeMenu.h"
#include "kivo/application/fortunering/FortuneRingWindows.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/application/hud/LineStringMenu.h"
#include "kivo/application/hud/PopUpBar.h"
#include "kivo/application/hud/UnitNumPopup.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/framework/MenuSe.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr int BattleLogFlagRow = 1172;
constexpr int NoEntryText = 5068;
constexpr int CloseSound = 3;
// The tree menu's panes the pointer may rest on: its plate, its buttons' row and its counters.
constexpr u32 TreePointerPanes[3] = {0x83DCEFB7, 0x0CF14FC8, 0x382ADFF2};

bool Inside(const Framework::MenuWindow& w, u32 hash, f32 x, f32 y) {
    const Framework::MenuDrawObject* o = w.FindDrawObject(hash);
    if (o == nullptr || o->IsDummy()) {
        return false;
    }
    const Framework::MenuDrawObject::Rect r = o->GetPaneRect(false);
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

} // namespace

bool IsFlag1172Set() {
    return GetVariable(GameFlagWorkStore(), BattleLogFlagRow) != 0;
}

bool HasBattleLogEntries() {
    const FortuneRingRoot* ring = g_fortuneRingState != nullptr ? g_fortuneRingState->root : nullptr;
    return ring != nullptr && ring->CanRewind();
}

void SetBattleLogViewMode(bool viewing) {
    BattleLogView& v = g_battleLogView;
    Battle* battle = GetCurrentBattle();
    if (battle != nullptr) {
        if (viewing)
            battle->cursorFlags = static_cast<u8>(battle->cursorFlags & ~0x7u);
        else
            battle->cursorFlags = static_cast<u8>(battle->cursorFlags | 0x5u);
    }
    BattleCamera& camera = GetBattleCamera();
    if (viewing && v.cameraTaken == 0) {
        v.previousView = camera.EffectiveView();
        camera.SetSelectionLayer(BattleLogCameraView);
        v.cameraTaken = 1;
    } else if (!viewing && v.cameraTaken != 0) {
        // Back to the view the camera had before the log took it.
        camera.ClearSelectionLayer();
        if (v.previousView != BattleCamera::NoView && camera.EffectiveView() != v.previousView)
            camera.SetSelectionLayer(v.previousView);
        v.cameraTaken = 0;
    }
    v.viewKind = viewing ? BattleLogView::Viewing : BattleLogView::NotViewing;
    v.battle = battle;
}

void TearDownBattleLogHud() {
    BattleLogView& v = g_battleLogView;
    v.battle = nullptr;
    HidePopUpBars();
    HideUnitNumPopups();
    HideLineBanner();
    FortuneRingWindows& w = g_fortuneRingWindows;
    if (Framework::MenuWindow* panel = w.panel.Get()) Framework::MenuWindow::Destroy(panel);
    w.panel.Reset();
    SetLogPanelWindow(nullptr);
    if (w.log != nullptr) Framework::MenuWindow::Destroy(w.log);
    v = BattleLogView{};
    g_battleLogState = 0;
    nn::diag::LogVerbose(1, "fortune ring: the battle log's HUD is torn down");
}

bool OpenBattleLog(bool viewMode) {
    g_battleLogState = 3;
    if (MenuBlockFlags[3] != 0 || !IsFlag1172Set()) {
        nn::diag::LogVerbose(1, "fortune ring: the tree is refused");
        g_battleLogState = 0;
        return false;
    }
    if (!HasBattleLogEntries()) {
        ShowBattleMenuHelp(nullptr, 2, NoEntryText);
        nn::diag::LogVerbose(1, "fortune ring: no moment to go back to (text %d)", NoEntryText);
        g_battleLogState = 0;
        return false;
    }
    FortuneRingTreeMenu* tree = BuildFortuneRingGrid();
    if (tree == nullptr) {
        g_battleLogState = 0;
        return false;
    }
    SetBattleLogViewMode(false);
    g_battleLogState = 1;
    if (!OpenFortuneRingWindows(*tree, static_cast<u32>(GetFortuneRingCapacity()), viewMode)) {
        // Without the windows the pad still steers the tree.
        nn::diag::LogVerbose(1, "fortune ring: the battle log opens without its windows");
    }
    return true;
}

bool OpenBattleLogFromMenu() {
    ClearMenuBlockBit(3, 10);
    ClearMenuBlockBit(3, 8);
    return OpenBattleLog(false);
}

void CloseBattleLog() {
    FortuneRingWindows& w = g_fortuneRingWindows;
    if (w.log != nullptr && w.log->active != 0) {
        w.log->active = 0;
        SoftCloseWindow(w.log);
    }
    SoftCloseWindow(w.tree);
    SoftCloseWindow(w.command);
    SoftCloseWindow(w.detail);
}

void FinishBattleLog() {
    FortuneRingWindows& w = g_fortuneRingWindows;
    SoftCloseWindow(w.icons);
    SoftCloseWindow(w.scroll);
    HideUnitPanel(2);
    SetHudPanelDisabled(1, false);
    g_battleLogState = 0;
}

void OpenLogCommandWindows() {
    FortuneRingWindows& w = g_fortuneRingWindows;
    OpenOnMenuLayer0(w.command);
    OpenOnMenuLayer0(w.detail);
}

void CloseLogCommandWindows() {
    FortuneRingWindows& w = g_fortuneRingWindows;
    SoftCloseWindow(w.command);
    HideUnitPanel(2);
    SetHudPanelDisabled(1, false);
    SoftCloseWindow(w.detail);
}

void CloseDetailButton(Framework::MenuWindow* window, bool sound, bool reopen) {
    if (sound) {
        Framework::PlayMenuSe(CloseSound);
    }
    if (reopen) {
        OpenLogCommandWindows();
    }
    SoftCloseWindow(window);
}

bool IsPointerOverBattleLog(const Framework::PointerBlock& p) {
    const FortuneRingWindows& w = g_fortuneRingWindows;
    if (w.tree == nullptr || w.log == nullptr) {
        return false;
    }
    if (w.tree->open != 0) {
        for (const u32 hash : TreePointerPanes) {
            if (Inside(*w.tree, hash, p.x, p.y)) {
                return true;
            }
        }
    }
    return w.log->active != 0 && Inside(*w.log, LogWindow::PaneArea, p.x, p.y);
}

bool IsLogListScrolling(const LogWindow& window) {
    const Framework::MenuDrawObject* bar = window.FindDrawObject(LogWindow::PaneBar);
    const auto* scroll = dynamic_cast<const Framework::MenuScrollDrawObject*>(bar);
    return scroll != nullptr && (scroll->IsScrolling() || scroll->IsDragged());
}

} // namespace Kivo::Application
