#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/BattleInputLocks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleOverlayParts.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/BattleUnitList.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/battlemenu/BattleHudWindows.h"
#include "kivo/application/battlemenu/ContextMenu.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/fortunering/BattleLog.h"
#include "kivo/application/battlewin/BattleSmallWindows.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/application/hud/BattleCellPanel.h"
#include "kivo/application/hud/InterventionMenuWindow.h"
#include "kivo/application/hud/LineStringMenu.h"
#include "kivo/application/hud/UnitSpeechWindow.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStats.h"
#include "kivo/platform/FormatText.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuWindow;
using Framework::MenuWindowFlags::Active;

BattleMenuGlobals g_battleMenuGlobals;
BattleHudWindows g_battleHudWindows;
UnitMarkerList g_unitMarkerList;

namespace {

BattleMenuRoot* g_root = nullptr;

constexpr int ConfirmTextId = 2073, ConfirmValue = 60;
constexpr int MainLayoutPart = 9;
constexpr u32 MainHudPanes[2] = {0xD624BEDEu, 0x04C73542u};
constexpr int FadeSlot = 6;
constexpr int UnitScreenFadeSlot = 7;
constexpr int SortieListSound = 52;

BattleMenuRootServices& Services() {
    return g_battleHudWindows.services;
}

bool FadeDone() {
    return Services().fadeFinished == nullptr || Services().fadeFinished(FadeSlot);
}

MenuWindow* MessageWindow() {
    return Services().messageWindow != nullptr ? Services().messageWindow() : nullptr;
}

void ReleaseFocusOwner() {
    if (Framework::g_menuCursor != nullptr) Framework::g_menuCursor->Release(nullptr);
}

void DestroySlot(BattleResidentWindow& slot) {
    MenuWindow* w = slot.window;
    if (w == nullptr) return;
    if (slot.group != 0) w->flags |= Framework::MenuWindowFlags::Enabled;
    slot.window = nullptr;
    MenuWindow::Destroy(w);
}

void MakeSlot(BattleResidentWindow& slot) {
    if (slot.window == nullptr && slot.create != nullptr) slot.window = slot.create();
}

void ClearPanel(HudUnitPanel& panel) {
    panel.record = HudPanelRecord{};
    panel.open = 0;
    panel.busy = 0;
}

// The transition waits for the windows it closed. Layer 0 also holds windows that stay open
// for the whole battle (the command controller, the HUD's pop-up manager, the result manager),
// so an open window counts while its open or close animation has not finished.
bool LayerZeroHasOpenWindow(const MenuWindow* self) {
    Framework::MenuLayerRoot* layer = Framework::GetMenuRootWindow(0);
    if (layer == nullptr || layer->root == nullptr) return false;
    for (MenuWindow* w = layer->root->firstChild; w != nullptr; w = w->nextSibling)
        if (w != self && (w->flags & (Active | Framework::MenuWindowFlags::Transition)) ==
                             (Active | Framework::MenuWindowFlags::Transition))
            return true;
    return false;
}

bool Busy() {
    return MenuBlockFlags[0] != 0 || MenuBlockFlags[12] != 0 || g_battleFlow.blocking != 0 ||
           g_battleMenuGlobals.eventWord == 1;
}

Battle* CurrentBattle() {
    BattleManager& m = g_battleManager;
    return m.battles != nullptr ? &m.battles[m.current] : nullptr;
}

} // namespace

// ---- Instance ----

BattleMenuRoot* BattleMenuRoot::Get() {
    return g_root;
}

BattleMenuRoot* BattleMenuRoot::CreateInstance() {
    if (g_root != nullptr) return g_root;
    BattleMenuRoot* w = Framework::NewMenuWindow<BattleMenuRoot>();
    if (w == nullptr) return nullptr;
    g_root = w;
    w->Open(0, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    MenuSystemButton::AddOwner(w);
    if (const MenuSystemButton* b = MenuSystemButton::Get(); b != nullptr)
        nn::diag::LogVerbose(1, "battle menus: the root listens to the system button (owners: %d)", b->OwnerCount());
    return w;
}

void BattleMenuRoot::DestroyInstance() {
    BattleMenuRoot* w = g_root;
    if (w == nullptr) return;
    w->CloseAllWindows();
    MenuSystemButton::RemoveOwner(w);
    g_root = nullptr;
    MenuWindow::Destroy(w);
}

void SetupBattleMenus() {
    Framework::MenuLayerRoot* layer = Framework::GetMenuRootWindow(0);
    if (layer == nullptr || layer->root == nullptr) return;
    InstallBattleHudPanels();
    InstallBattleMapOverlays();
    CreateLineBanner();
    // The battle's speed toggle lights the system button's speed lamp.
    BattleRules rules = GetBattleRules();
    rules.showSpeedIndicator = [](bool on) { (void)MenuSystemButton::SetSpeedIndicator(on); };
    SetBattleRules(rules);
    InstallReactionSpeechWindows();
    InstallBattleInterruptWindow();
    g_battleInputLocks.Reset();
    BattleMenuRoot::CreateInstance();
}

// ---- Putting the HUD away ----

namespace {

struct HudPutAwayState {
    HudPutAway reason = HudPutAway::None;
    Framework::MenuWindowPutAway windows;
    u8 turnListShown = 0;
    u8 strongestShown = 0;
    u8 weatherShown = 0;
    char helpText[HelpTextCapacity] = {};
    void* helpOwner = nullptr;
    u32 helpKind = 0;
    u8 helpOption = 0;
    u8 helpShown = 0;
};
HudPutAwayState g_hudPutAway;

// The turn the help line last followed.
struct TurnHelpState {
    const UNIT* actor = nullptr;
    bool computer = false;
};
TurnHelpState g_turnHelp;

// The turn-order list (8), the element windows (9) and the unit and cell panels (10). A scene
// takes only the list's word: what the others close must come back after it as it was.
constexpr int HudBlockWords[] = {8, 9, 10};
constexpr int SceneBlockWords[] = {8};

bool WindowShown(const MenuWindow* w) {
    using namespace Framework::MenuWindowFlags;
    return w != nullptr && (w->flags & (Open | Enabled)) == (Open | Enabled);
}

const MenuWindow* TurnListWindow() {
    const WaitTurnListMenu* w = g_waitTurnListMenu;
    return w != nullptr && w->unitList != nullptr ? w->unitList->list : nullptr;
}

// Everything of the HUD that is on the screen now goes; called again each frame it catches
// the windows that opened since.
void HideHudNow() {
    HudPutAwayState& s = g_hudPutAway;
    ContextMenu::SetMenusHidden(true);
    for (BattleResidentWindow& slot : g_battleHudWindows.slots)
        s.windows.Add(slot.window);
    if (WindowShown(TurnListWindow())) {
        s.turnListShown = 1;
        CloseWaitTurnList();
    }
    if (WindowShown(g_battleHudWindowSet.strongest)) s.strongestShown = 1;
    if (WindowShown(g_battleHudWindowSet.weather)) s.weatherShown = 1;
    s.windows.Add(g_battleHudWindowSet.strongest);
    s.windows.Add(g_battleHudWindowSet.weather);
    // The element list a battle opens with stays over its opening scene.
    if (s.reason != HudPutAway::Scene) s.windows.Add(g_battleHudWindowSet.element);
}

} // namespace

bool BattleScenePlays() {
    return GetEventState() == EventState::Script;
}

HudPutAway GetBattleHudPutAway() {
    return g_hudPutAway.reason;
}

void PutAwayBattleHud(HudPutAway reason) {
    HudPutAwayState& s = g_hudPutAway;
    // Without the battle's menus there is no HUD (a game over outside a battle).
    if (BattleMenuRoot::Get() == nullptr) return;
    if (reason == HudPutAway::None || s.reason == reason) {
        if (s.reason != HudPutAway::None) HideHudNow();
        return;
    }
    // The battle's end outranks a scene: nothing comes back after it.
    if (s.reason != HudPutAway::None && s.reason != HudPutAway::Scene && reason == HudPutAway::Scene) {
        HideHudNow();
        return;
    }
    if (s.reason == HudPutAway::None) {
        MenuHelp* help = MenuHelp::GetCurrent();
        s.helpShown = WindowShown(help) ? 1 : 0;
        s.helpOption = s.helpShown != 0 ? MenuHelp::GetText(s.helpText) : 0;
        s.helpOwner = help != nullptr ? help->shared.owner : nullptr;
        s.helpKind = help != nullptr ? help->kind : 0;
        s.turnListShown = s.strongestShown = s.weatherShown = 0;
    }
    s.reason = reason;
    if (reason == HudPutAway::Scene)
        for (int w : SceneBlockWords)
            SetMenuBlockBit(HudPutAwayBlockBit, w);
    else
        for (int w : HudBlockWords)
            SetMenuBlockBit(HudPutAwayBlockBit, w);
    if (reason == HudPutAway::GameOver) {
        ClearMenuBlockBit(HudPutAwayBlockBit, HelpBlockWord);
        MenuHelp::Close();
    } else {
        SetMenuBlockBit(HudPutAwayBlockBit, HelpBlockWord);
    }
    HideHudNow();
    static constexpr const char* Why[] = {"", "a scene plays", "the result opens", "the game over opens"};
    nn::diag::LogVerbose(1, "battle menus: the HUD is put away (%s)", Why[static_cast<int>(reason)]);
}

void BringBackBattleHud() {
    HudPutAwayState& s = g_hudPutAway;
    if (s.reason != HudPutAway::Scene && s.reason != HudPutAway::GameOver) return;
    s.reason = HudPutAway::None;
    for (int w : HudBlockWords)
        ClearMenuBlockBit(HudPutAwayBlockBit, w);
    ClearMenuBlockBit(HudPutAwayBlockBit, HelpBlockWord);
    s.windows.RestoreAll();
    ContextMenu::SetMenusHidden(false);
    if (s.turnListShown != 0) OpenWaitTurnList(nullptr, 0);
    if (s.strongestShown != 0) OpenSElementMenu();
    if (s.weatherShown != 0) OpenMenuWeather();
    if (s.helpShown != 0) MenuHelp::SetText(s.helpOwner, s.helpKind, s.helpText, s.helpOption, false);
    s.turnListShown = s.strongestShown = s.weatherShown = s.helpShown = 0;
    nn::diag::LogVerbose(1, "battle menus: the HUD is back");
}

void StepBattleHudPutAway() {
    if (BattleMenuRoot::Get() == nullptr) return;
    const HudPutAway now = g_hudPutAway.reason;
    if (now == HudPutAway::Result || now == HudPutAway::GameOver) {
        HideHudNow();
        return;
    }
    // The opening masks the battle display as a scene does: the HUD comes back after it.
    const Battle* battle = CurrentBattle();
    const bool opening = battle != nullptr && (battle->opening.displayMask & OpeningDisplayMaskBit) != 0;
    const bool scene = BattleScenePlays() || opening;
    if (scene)
        PutAwayBattleHud(HudPutAway::Scene);
    else if (now == HudPutAway::Scene)
        BringBackBattleHud();
}

// The put-away ends with the HUD: its windows go with it and the block bits must not outlive it.
void EndBattleHudPutAway() {
    HudPutAwayState& s = g_hudPutAway;
    for (int w : HudBlockWords)
        ClearMenuBlockBit(HudPutAwayBlockBit, w);
    ClearMenuBlockBit(HudPutAwayBlockBit, HelpBlockWord);
    s.windows.Clear();
    ContextMenu::SetMenusHidden(false);
    s = HudPutAwayState{};
    g_turnHelp = TurnHelpState{};
}

void TeardownBattleMenus() {
    u8& flags = g_battleMenuGlobals.creationFlags;
    if ((flags & 0x2u) != 0) {
        flags = static_cast<u8>(flags & ~0x1u);
        return;
    }
    BattleMenuRoot::DestroyInstance();
    EndBattleHudPutAway();
    TearDownBattleLogHud();
    DestroyLineBanner();
    DestroyBattleInterruptWindow();
    DestroyMapStatus();
    g_battleInputLocks.Reset();
}

BattleMenuRoot::BattleMenuRoot() = default;

BattleMenuRoot::~BattleMenuRoot() {
    ClearMenuBlockBit(3, 15);
    if (g_root == this) {
        MenuSystemButton::RemoveOwner(this);
        g_root = nullptr;
    }
}

// ---- Windows ----

void BattleMenuRoot::CloseAllWindows() {
    ReleaseFocusOwner();
    std::memset(windows, 0, sizeof windows);
    BattleHudWindows& hud = g_battleHudWindows;
    for (int i = 0; i < 2; ++i) {
        DestroySlot(hud.slots[i]);
        ClearPanel(hud.panels[i]);
    }
    for (int i = 2; i < BattleResidentWindowCount; ++i)
        DestroySlot(hud.slots[i]);
    if (g_sneakInMenu != nullptr) MenuWindow::Destroy(g_sneakInMenu); // its destructor clears the global
}

void BattleMenuRoot::FillWindowTable() {
    std::memset(windows, 0, sizeof windows);
    for (int i = 0; i < BattleResidentWindowCount; ++i)
        windows[i] = g_battleHudWindows.slots[i].window;
}

void BattleMenuRoot::OpenBattleWindows() {
    for (BattleResidentWindow& slot : g_battleHudWindows.slots)
        MakeSlot(slot);
    if (g_battleMenuGlobals.sneakInMode != 0 && g_sneakInMenu == nullptr) {
        if (SneakInMenu::Create() != nullptr && g_loadSneakInLayout != nullptr) g_loadSneakInLayout(g_sneakInMenu);
    }
    FillWindowTable();
    char made[4 * BattleResidentWindowCount + 1] = "";
    int count = 0;
    for (int i = 0; i < BattleResidentWindowCount; ++i) {
        if (g_battleHudWindows.slots[i].window == nullptr) continue;
        const std::size_t at = std::strlen(made);
        std::snprintf(made + at, sizeof made - at, " %d", i);
        ++count;
    }
    nn::diag::LogVerbose(1, "battle menus: %d of %d resident windows made (slots%s)", count, BattleResidentWindowCount,
                         count != 0 ? made : " none");
}

void BattleMenuRoot::ReopenBattleWindows() {
    for (BattleResidentWindow& slot : g_battleHudWindows.slots) {
        if (slot.remadeOnReopen != 0) DestroySlot(slot);
        MakeSlot(slot);
    }
    if (g_battleMenuGlobals.sneakInMode != 0) ShowMainLayout(false);
    FillWindowTable();
}

void BattleMenuRoot::CloseBattleWindows() {
    MenuSystemButton::RemoveOwner(this);
    ReleaseFocusOwner();
    std::memset(windows, 0, sizeof windows);
    BattleHudWindows& hud = g_battleHudWindows;
    for (int i = 0; i < BattleResidentWindowCount; ++i) {
        if (hud.slots[i].closedForMenus == 0) continue;
        DestroySlot(hud.slots[i]);
        if (i < 2) ClearPanel(hud.panels[i]);
    }
    if (g_battleMenuGlobals.sneakInMode != 0 && g_sneakInMenu != nullptr) MenuWindow::SoftClose(g_sneakInMenu, false);
}

void BattleMenuRoot::HideWindows(u32 mask) {
    windows[19] = nullptr;
    windows[MessageWindowEntry] = MessageWindow();
    hiddenMask = 0;
    for (int i = 0; i < BattleMenuRootEntries; ++i) {
        MenuWindow* w = windows[i];
        if (w == nullptr || (mask & (1u << i)) == 0 || (w->flags & Active) == 0) continue;
        const bool stays =
            i < BattleResidentWindowCount && g_battleHudWindows.slots[i].kind == BattleWindowKindStayHidden;
        if (!stays) hiddenMask |= 1u << i;
        w->flags &= ~Active;
        if (ks::lyt::Instance* inst = w->GetLayoutInstance()) inst->flags |= ks::lyt::Instance::FlagStopped;
    }
    g_battleMenuGlobals.windowsHidden = 1;
}

void BattleMenuRoot::HideHudWindows(u32 keepMask) {
    windows[19] = nullptr;
    windows[MessageWindowEntry] = MessageWindow();
    hiddenMask = 0;
    for (int i = 0; i < BattleMenuRootEntries; ++i) {
        MenuWindow* w = windows[i];
        if (w == nullptr || (keepMask & (1u << i)) != 0 || (w->flags & Active) == 0) continue;
        const bool stays =
            i < BattleResidentWindowCount && g_battleHudWindows.slots[i].kind == BattleWindowKindStayHidden;
        if (!stays) hiddenMask |= 1u << i;
        w->flags &= ~Active;
        ks::lyt::Instance* inst = w->GetLayoutInstance();
        if (inst == nullptr || (inst->flags & ks::lyt::Instance::FlagStopped) != 0) continue;
        inst->flags |= ks::lyt::Instance::FlagStopped;
        if (ks::lyt::RootPane* root = inst->getRootPane())
            root->setFlags(root->getFlags() & ~ks::lyt::PaneBase::FlagVisible);
    }
    g_battleMenuGlobals.windowsHidden = 1;
    nn::diag::LogVerbose(1, "battle menus: HUD windows put away (keep 0x%X, remembered 0x%X)", keepMask, hiddenMask);
}

u32 BattleMenuRoot::RestoreHudWindows(u32 keepHidden) {
    u32 shown = 0;
    for (int i = 0; i < BattleMenuRootEntries; ++i) {
        const u32 bit = 1u << i;
        if ((hiddenMask & bit) == 0 || (keepHidden & bit) != 0) continue;
        hiddenMask &= ~bit;
        MenuWindow* w = windows[i];
        if (w == nullptr) continue;
        w->flags |= Active;
        shown |= bit;
        ks::lyt::Instance* inst = w->GetLayoutInstance();
        if (inst == nullptr) continue;
        inst->flags &= ~ks::lyt::Instance::FlagStopped;
        if (ks::lyt::RootPane* root = inst->getRootPane())
            root->setFlags(root->getFlags() | ks::lyt::PaneBase::FlagVisible);
    }
    if ((hiddenMask & ~keepHidden) == 0) g_battleMenuGlobals.windowsHidden = 0;
    nn::diag::LogVerbose(1, "battle menus: HUD windows back (0x%X)", shown);
    return shown;
}

void ShowMainLayout(bool hide) {
    if (g_sneakInMenu == nullptr) {
        SneakInMenu* w = SneakInMenu::Create();
        if (w == nullptr) return;
        w->LoadLayout(Framework::GetLayoutIdByName("mn_bt_main"), MainLayoutPart);
        w->SetActive(false);
    }
    SneakInMenu* w = g_sneakInMenu;
    if (Framework::MenuLayerRoot* layer = Framework::GetMenuRootWindow(0);
        layer != nullptr && layer->root != nullptr && w->parent == nullptr)
        MenuWindow::AddChild(layer->root, w);
    w->SetActive(true);
    for (u32 hash : MainHudPanes)
        w->FindDrawObject(hash)->SetVisible(!hide, true);
}

void CloseHudUnitPanel(int slot, bool /*b*/, bool /*c*/) {
    if (slot < 0 || slot > 1) return;
    BattleResidentWindow& s = g_battleHudWindows.slots[slot];
    HudUnitPanel& panel = g_battleHudWindows.panels[slot];
    if (s.window == nullptr || panel.busy != 0 || panel.open == 0) return;
    const bool isUnit = panel.record.shown != nullptr && panel.record.shown->IsUnit() != 0;
    if (Services().hideGauges != nullptr) Services().hideGauges(slot, isUnit);
    MenuWindow::SoftClose(s.window, false);
    panel.record = HudPanelRecord{};
    panel.open = 0;
}

// ---- Confirmation ----

void BattleMenuRoot::OnSystemButton() {
    if (hideHud == 0 && (flags & Active) != 0) AskConfirm();
}

void BattleMenuRoot::AskConfirm() {
    if (Services().hudMenuOpen != nullptr && Services().hudMenuOpen()) return;
    if (state != 0) return;
    for (int w : {16, 0, 1})
        SetMenuBlockBit(4, w);
    OpenConfirmWindowDefault(ConfirmTextId, ConfirmValue);
    g_battleMenuGlobals.dialogMark = 1;
    g_battleMenuGlobals.dialogAnswer = -2;
    state = 5;
}

int PollConfirmDialog() {
    BattleMenuGlobals& g = g_battleMenuGlobals;
    if (g.dialogMark != 1) return 3;
    switch (GetConfirmWindowState()) {
    case MenuConfirmWindow::Closed:
        // A no, a cancel or a dialog that closed without an answer.
        if (g.dialogAnswer != 0) return 1;
        if (Services().confirmAccepted != nullptr) Services().confirmAccepted();
        return 0;
    case MenuConfirmWindow::Finished:
        g.dialogAnswer = GetConfirmWindowCursor();
        CloseConfirmWindow();
        return 3;
    default:
        return 3;
    }
}

// ---- The help line over a computer turn ----

namespace {

// A computer turn's help line is the one the battle sets for it, or none: the player's last
// command help must not stay over it.
void StepComputerTurnHelp() {
    Battle* battle = CurrentBattle();
    if (battle == nullptr) return;
    // Followed at each new acting unit: the computer byte is set a moment before the next unit
    // takes the turn.
    const TurnHelpState now{battle->actingUnit, battle->computerControlled != 0};
    if (now.actor == g_turnHelp.actor) return;
    g_turnHelp = now;
    if (!now.computer || now.actor == nullptr) return;
    MenuHelp::SetHelpText("", 255);
    UpdateBattleHelpText(*battle, 0);
    nn::diag::LogVerbose(1, "battle menus: the help line is the computer turn's (unit %u)", now.actor->slot);
}

} // namespace

// ---- Procedure ----

u64 BattleMenuRoot::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create: {
        cursorUnit = nullptr;
        hideHud = 0;
        keepCursor = 0;
        ClearMenuBlockBit(4, 12);
        ClearMenuBlockBit(4, 13);
        OpenBattleWindows();
        flags &= ~Active;
        Framework::MenuLayerRoot* layer = Framework::GetMenuRootWindow(0);
        if (layer != nullptr && layer->root != nullptr && parent == nullptr) MenuWindow::AddChild(layer->root, this);
        return 0;
    }
    case Framework::WindowMsgId::Update: {
        if (Services().hudFrame != nullptr) Services().hudFrame();
        StepComputerTurnHelp();
        if (MenuBlockFlags[10] != 0) {
            CloseHudUnitPanel(0, true, false);
            CloseHudUnitPanel(1, true, false);
        }
        StepState();
        if (showQuickButton != 0) {
            if (Busy() || state != 0)
                ClearMenuBlockBit(3, 15);
            else
                SetMenuBlockBit(3, 15);
        }
        return 0;
    }
    case Framework::WindowMsgId::CloseStarted:
        SetMenuBlockBit(4, 15);
        return 0;
    case Framework::WindowMsgId::OpenFinished:
        if (g_battleMenuGlobals.sneakInMode != 0) ShowMainLayout(false);
        ClearMenuBlockBit(4, 15);
        return 0;
    default:
        return 0;
    }
}

void BattleMenuRoot::StepState() {
    BattleMenuGlobals& g = g_battleMenuGlobals;
    switch (state) {
    case 1:
        SetMenuBlockBit(4, 10);
        CloseHudUnitPanel(0, false, false);
        CloseHudUnitPanel(1, false, false);
        if (FadeDone()) {
            if (hideHud != 0) HideWindows(~0u);
            CloseBattleWindows();
            state = 2;
        }
        return;
    case 2:
        if (LayerZeroHasOpenWindow(this)) return;
        if (g_battleFlow.blocking != 0) ClearMenuBlockBit(1, 15);
        SetMenuBlockBit(3, 6);
        state = 3;
        g.listContext = 3;
        g.listFlags |= 1u << 2;
        g.listMode = listMode;
        RebuildUnitList();
        countdown = 0;
        return;
    case 3: {
        if (countdown > 0) {
            --countdown;
            return;
        }
        if (g.listBusy != 0) return;
        ClearMenuBlockBit(3, 6);
        ClearMenuBlockBit(3, 16);
        if (g_battleFlow.blocking != 0) SetMenuBlockBit(1, 15);
        g.listContext = 2;
        Battle* battle = CurrentBattle();
        UNIT* target = cursorUnit;
        if ((listMode == 2 || listMode == 3) && keepCursor == 0)
            target = g_unitMarkerList.chosen != nullptr ? g_unitMarkerList.chosen->unit : nullptr;
        if (battle != nullptr) SetCursorToUnit(*battle, target);
        ReopenBattleWindows();
        if (hideHud != 0) {
            windows[19] = nullptr;
            windows[MessageWindowEntry] = MessageWindow();
            g.windowsHidden = 0;
            if (battle != nullptr) {
                if (Services().hudMenuReopensSaved != nullptr && Services().hudMenuReopensSaved()) battle->rowByte = 5;
                battle->controlFlags = static_cast<u16>(battle->controlFlags & ~(1u << 9));
            }
            if (Services().reshowHud != nullptr) Services().reshowHud(showQuickButton != 0);
            if (showQuickButton != 0) {
                SetQuickButtonVisible(true);
                PlayQuickButtonIntro(false);
            }
            for (int i = 0; i < BattleMenuRootEntries; ++i) {
                if ((hiddenMask & (1u << i)) == 0) continue;
                hiddenMask &= ~(1u << i);
                MenuWindow* w = windows[i];
                if (w == nullptr) continue;
                w->flags |= Active;
                if (ks::lyt::Instance* inst = w->GetLayoutInstance()) inst->flags &= ~ks::lyt::Instance::FlagStopped;
            }
            if (battle != nullptr) UpdateBattleHelpText(*battle, 0);
        }
        if (Services().resetMenuFade != nullptr) Services().resetMenuFade();
        state = 4;
        countdown = 12;
        reshow = 0;
        showQuickButton = 0;
        return;
    }
    case 4:
        if (countdown > 0) {
            --countdown;
            return;
        }
        if (!FadeDone()) return;
        state = 0;
        for (int w : {10, 12, 13, 2, 15})
            ClearMenuBlockBit(4, w);
        g.listFlags &= ~(1u << 2);
        if (unitScreenBusy != 0) nn::diag::LogVerbose(1, "kivo: the unit screen of mode %d closes", listMode);
        unitScreenBusy = 0;
        return;
    case 5: {
        const int r = PollConfirmDialog();
        if (r == 0) g.dialogMark = 2;
        if (r == 0 || r == 1) {
            for (int w : {16, 1, 0})
                ClearMenuBlockBit(4, w);
        }
        if (r == 1) {
            g.dialogMark = 0;
            state = 0;
        }
        return;
    }
    default:
        return;
    }
}

// ---- Unit screen ----

bool BattleMenuRoot::OpenUnitScreen(int mode, bool flagA, bool flagB, bool playSound, bool hold) {
    holdScreen = hold ? 1 : 0;
    if (mode == 2 && ReadGameFlag1972(GameFlagWorkStore()) != 0) return false;
    listMode = mode;
    unitsFound = CollectUnitMarkers(mode) ? 1 : 0;
    if (unitsFound == 0) {
        nn::diag::LogVerbose(1, "kivo: the unit screen of mode %d finds no unit", mode);
        return false;
    }
    if (mode == 2 && playSound) Framework::PlaySe(SortieListSound, 0, false, 1.0f);
    unitScreenBusy = 1;
    optionA = flagA ? 1 : 0;
    optionB = flagB ? 1 : 0;
    for (int w : {12, 13, 2})
        SetMenuBlockBit(4, w);
    SetMenuBlockBit(3, 16);
    // The transition waits on the menus' fade; this slot is the screen's own cut to black.
    if (Graphics::g_screenFades.channels[UnitScreenFadeSlot].priority <= Graphics::ScreenFadeDefaultPriority)
        Graphics::SetScreenFade(UnitScreenFadeSlot, Graphics::ScreenFadeRequest{0xFF000000u, 12, 128});
    state = 1;
    nn::diag::LogVerbose(1, "kivo: the unit screen of mode %d opens with %d units", mode,
                         static_cast<int>(g_unitMarkerList.count));
    return true;
}

// ---- Quick button ----

void SetQuickButtonVisible(bool visible) {
    QuickButtonWindow& q = g_battleHudWindows.quickButton;
    if (q.window == nullptr) return;
    q.shown = visible ? 1 : 0;
    if (q.setButtonVisible != nullptr) q.setButtonVisible(q.window, visible);
}

void PlayQuickButtonIntro(bool once) {
    QuickButtonWindow& q = g_battleHudWindows.quickButton;
    if (q.window == nullptr) return;
    if (once && (q.state & QuickButtonIntroPlayed) != 0) return;
    if (q.playAppear != nullptr) q.playAppear(q.window);
    q.state |= QuickButtonIntroPlayed;
}

// ---- Cursor and help ----

void SetCursorToUnit(Battle& battle, UNIT* unit) {
    if (unit == nullptr) return;
    battle.cursorCell = unit->cell;
    battle.previousCursorCell = unit->cell;
    battle.glideElapsed = 0;
    const Vec4 p = unit->world;
    LookAtCell(g_battleManager.view,
               PackedCell{static_cast<u16>(static_cast<i16>(p.x)), static_cast<u16>(static_cast<i16>(p.z))}, true);
    if (Services().cursorMoved != nullptr) Services().cursorMoved(battle);
}

void UpdateBattleHelpText(Battle& battle, int kind) {
    if (battle.ActingContextRunning()) return;
    if (kind == 0) kind = battle.helpKind;
    switch (kind) {
    case 2:
        MenuHelp::SetHelpText(GetBattleTextByIndex(3507), 255);
        break;
    case 3:
        MenuHelp::SetHelpText(GetBattleTextByIndex(3510), 255);
        break;
    case 4:
        MenuHelp::SetHelpText(GetBattleTextByIndex(3508), 255);
        break;
    case 5: {
        const PackedCell c = battle.cursorCell;
        OBJECT* shown = battle.grid.At(c.x, c.y).shown;
        if (shown != nullptr && shown->IsUnit() != 0 && IsUnitOnField(static_cast<UNIT*>(shown))) {
            const UNIT& unit = *static_cast<UNIT*>(shown);
            const char* name = unit.GetDisplayName();
            char line[256];
            Platform::FormatText(line, sizeof line, GetBattleTextByIndex(3671), name != nullptr ? name : "",
                                 GetClassNameText(unit.param.classId));
            MenuHelp::SetHelpText(line, 255);
        } else {
            MenuHelp::SetHelpText("", 255);
        }
        break;
    }
    default:
        break;
    }
}

// ---- Unit markers ----

void UnitMarkerList::Clear() {
    for (UnitMarkerEntry& e : entries)
        e = UnitMarkerEntry{};
    count = 0;
    chosen = nullptr;
}

bool UnitMarkerList::Add(const UnitMarkerEntry& entry, bool large) {
    if (count >= (large ? Capacity : 30)) return false;
    entries[count++] = entry;
    return true;
}

void ClearUnitCandidates() {
    g_unitMarkerList.Clear();
}

bool AddUnitCandidate(const UnitMarkerEntry& entry, bool large) {
    return g_unitMarkerList.Add(entry, large);
}

namespace {

// 2 at or below the lower bound, 1 up to the upper bound, 0 above it.
int RateUnit(const UNIT& u) {
    static constexpr int Bounds[4][2] = {{-1, 5}, {3, 0}, {4, 1}, {5, 2}};
    const int selector = (u.param.flags >> 3) & 3;
    const int lower = Bounds[selector][0] < 0 ? 0 : g_battleDataManager.Constant(Bounds[selector][0]);
    const int upper = g_battleDataManager.Constant(Bounds[selector][1]);
    const int v = u.param.stat11;
    if (v <= lower) return 2;
    return v <= upper ? 1 : 0;
}

} // namespace

bool CollectUnitMarkers(int mode) {
    UnitMarkerList& list = g_unitMarkerList;
    list.Clear();
    BattleManager& m = g_battleManager;
    if (m.battles == nullptr) return mode < 5 || mode > 7;
    Battle& b = m.battles[0];
    switch (mode) {
    case 1:
    case 2:
    case 3:
        for (UNIT& u : b.units) {
            if (u.inUse == 0 || !IsUnitOnField(&u)) continue;
            if (!list.Add({&u.param, &u, u.param.rosterIndex}, false)) continue;
            if (u.cell.x == b.cursorCell.x && u.cell.y == b.cursorCell.y) list.chosen = &list.entries[list.count - 1];
        }
        return true;
    case 6:
    case 7: {
        if (mode == 7 && g_battleMenuGlobals.markerLock != 0) return false;
        const int wanted = mode == 6 ? 1 : 2;
        bool added = false;
        for (UNIT& u : b.units) {
            if (u.inUse == 0 || u.param.withdrawn != 0) continue;
            if (u.param.unitId >= 1 && u.param.unitId <= 3) continue;
            if (RateUnit(u) == wanted) added |= list.Add({&u.param, &u, u.param.rosterIndex}, false);
        }
        return added;
    }
    case 5: {
        // The marked units of the player's side are brought to level cap 1: a record above it
        // is made again at the cap from its class with the manager's generator.
        bool added = false;
        for (UNIT& u : b.units) {
            UNIT_PARAM& p = u.param;
            if (u.inUse == 0 || p.side != 1 || p.withdrawn != 0 || p.templateMarker == 0) continue;
            const i32 cap = LevelCaps.first;
            if (cap < p.growthLevel) {
                const i32 low = (cap & 0xFF) == 0 ? 1 : cap;
                const u8 level = static_cast<u8>(std::min(low, GetUnitLevelLimit(p)));
                p.level = level;
                p.growthLevel = level;
                BuildUnitStats(p, level, &m.randomSeed);
            }
            RecalcUnitParam(p);
            added |= list.Add({&p, &u, p.rosterIndex}, false);
        }
        return added;
    }
    default:
        return true;
    }
}

} // namespace Kivo::Application
