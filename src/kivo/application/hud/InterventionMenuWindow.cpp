#include "kivo/application/hud/InterventionMenuWindow.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleInputLocks.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/hud/HudLayerRoot.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Kivo::Framework::MenuWindow;
namespace Id = Kivo::Framework::WindowMsgId;

namespace {

InterventionMenuWindow* g_interruptWindow = nullptr;

constexpr const char* InAnim = "interrupt_in";
constexpr const char* OutAnim = "interrupt_out";

} // namespace

InterventionMenuWindow* InterventionMenuWindow::Make() {
    InterventionMenuWindow* w = Kivo::Framework::NewMenuWindow<InterventionMenuWindow>();
    if (w == nullptr) return nullptr;
    w->Initialize(0, &Kivo::Framework::MenuWindowWrap::DefaultProcedure, nullptr);
    w->flags |= Kivo::Framework::MenuWindowFlags::FromFactory;
    return w;
}

void InterventionMenuWindow::Create() {
    if (!LoadLayout(LayoutId, LayoutVariant))
        nn::diag::LogVerbose(2, "hud: no layout %d; the interrupt window runs without its panes", LayoutId);
    for (int i = 0; i < PaneCount; ++i) {
        panes[i] = FindDrawObject(PaneHashes[i]);
        if (panes[i] == nullptr) continue;
        places[i].x = panes[i]->GetPositionX();
        places[i].y = panes[i]->GetPositionY();
        const Kivo::Framework::MenuDrawObject::Rect r = panes[i]->GetPaneRect(false);
        places[i].rect[0] = r.x;
        places[i].rect[1] = r.y;
        places[i].rect[2] = r.w;
        places[i].rect[3] = r.h;
    }
    counter = 0;
    displayByte = 0;
    // The layout's own animations are the window's way in and out.
    transition.openName = InAnim;
    transition.closeName = OutAnim;
    if (MenuWindow* root = HudLayerRoot()) MenuWindow::Open(root, this, nullptr);
}

u64 InterventionMenuWindow::Procedure(const Kivo::Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        Create();
        return 0;
    case Id::Destroy:
        if (g_interruptWindow == this) g_interruptWindow = nullptr;
        return 0;
    case Id::Update:
        Update();
        return 0;
    case Id::OpenStarted:
        isOpen = 1;
        Kivo::Framework::PlaySe(OpenSound, 0, false, 1.0f);
        return 0;
    case Id::CloseFinished:
        isOpen = 0;
        return 0;
    default:
        return 0;
    }
}

void InterventionMenuWindow::Update() {
    if (isOpen == 0) return;
    const Battle* battle = GetCurrentBattle();
    const bool held = g_battleInputLocks.intervention != 0 || (battle != nullptr && battle->messageSuppression != 0);
    const bool active = (flags & Kivo::Framework::MenuWindowFlags::Active) != 0;
    if (active == !held) return;
    MenuWindow::SetEnable(this, !held);
    nn::diag::LogVerbose(1, "kivo: the interrupt window is %s", held ? "hidden (a lock holds it)" : "shown again");
}

void OpenBattleInterruptWindow() {
    InterventionMenuWindow* w = g_interruptWindow;
    if (w != nullptr && w->transition.state == Kivo::Framework::MenuWindowAnim::Closing) {
        // Still on its way out: that one goes at once and a new one comes in.
        g_interruptWindow = nullptr;
        MenuWindow::Destroy(w);
        w = nullptr;
    }
    if (w == nullptr) {
        w = InterventionMenuWindow::Make();
        g_interruptWindow = w;
    } else if (w->isOpen == 0) {
        if (MenuWindow* root = HudLayerRoot()) MenuWindow::Open(root, w, nullptr);
    }
    if (w != nullptr) nn::diag::LogVerbose(1, "kivo: the interrupt window opens (%s)", InAnim);
}

InterventionMenuWindow* GetBattleInterruptWindow() {
    return g_interruptWindow;
}

bool IsBattleInterruptWindowShown() {
    return g_interruptWindow != nullptr && g_interruptWindow->isOpen != 0;
}

bool LeaveBattleInterruptWindow() {
    if (!IsBattleInterruptWindowShown()) return false;
    MenuWindow::SoftClose(g_interruptWindow, false);
    nn::diag::LogVerbose(1, "kivo: the interrupt window leaves (%s)", OutAnim);
    return true;
}

void DestroyBattleInterruptWindow() {
    InterventionMenuWindow* w = g_interruptWindow;
    g_interruptWindow = nullptr;
    if (w != nullptr) MenuWindow::Destroy(w);
}

void InstallBattleInterruptWindow() {
    BattleJobs::InterruptServices s = BattleJobs::GetInterruptServices();
    s.openWindow = OpenBattleInterruptWindow;
    s.windowShown = IsBattleInterruptWindowShown;
    s.closeWindow = [] { (void)LeaveBattleInterruptWindow(); };
    BattleJobs::SetInterruptServices(s);
}

} // namespace Kivo::Application
