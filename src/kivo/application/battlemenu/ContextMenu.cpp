#include "kivo/application/battlemenu/ContextMenu.h"

#include "kivo/application/battlemenu/BattleActionMenu.h"
#include "kivo/application/battlemenu/BattleActionSecondMenu.h"
#include "kivo/application/battlemenu/BattleActionThirdMenu.h"
#include "kivo/application/battlemenu/BattleCommandMain.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace Flags = Framework::MenuWindowFlags;

namespace {

template <class T> T* MakeWindow() {
    T* w = Framework::NewMenuWindow<T>();
    if (w == nullptr) return nullptr;
    w->MenuWindowWrap::Open(0, nullptr);
    w->flags |= Flags::FromFactory;
    return w;
}

// The windows SetMenusHidden put away.
Framework::MenuWindowPutAway g_hiddenMenuWindows;
bool g_menusHidden = false;

template <class Visit> void ForEachChainWindow(Visit visit) {
    for (Framework::MenuCommandPanel* p = g_battleCommandMain; p != nullptr; p = p->subPanel) {
        visit(p);
        visit(p->nameBalloon);
        visit(p->subWindow);
        if (p->subPanel == p) break;
    }
    for (Framework::MenuContextMenu* m = g_battleActionMenu; m != nullptr;) {
        visit(m);
        auto* next = dynamic_cast<Framework::MenuContextMenu*>(m->subWindow);
        if (next == nullptr) visit(m->subWindow);
        m = next != m ? next : nullptr;
    }
    // The deeper action menus the first one keeps, open or not.
    if (BattleActionMenu* first = g_battleActionMenu; first != nullptr && first->child != nullptr) {
        visit(first->child);
        if (BattleActionThirdMenu* third = first->child->child; third != nullptr) {
            visit(third);
            visit(third->child);
        }
    }
}

} // namespace

void ContextMenu::SetMenusHidden(bool hide) {
    if (hide) {
        ForEachChainWindow([](Framework::MenuWindow* w) { g_hiddenMenuWindows.Add(w); });
        if (!g_menusHidden) nn::diag::LogVerbose(1, "battle menu: the command menus are put away");
        g_menusHidden = true;
        return;
    }
    g_hiddenMenuWindows.RestoreAll();
    if (g_menusHidden) nn::diag::LogVerbose(1, "battle menu: the command menus are shown again");
    g_menusHidden = false;
}

bool ContextMenu::MenusHidden() {
    return g_menusHidden;
}

namespace {

void DestroyWindow(Framework::MenuWindow* w) {
    if (w == nullptr) return;
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, w);
    Framework::RemoveFromFocusStack(Framework::CurrentFocusStack(), w, false);
    Framework::MenuWindow::Destroy(w);
}

} // namespace

ContextMenu::ContextMenu() {
    decided.Reset();
    preview.Reset();
}

void ContextMenu::OpenOnLayer() {
    SetActive(true);
    stateFlags &= ~Framework::MenuWindowState::Parked;
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        Framework::MenuWindow::Open(root->root, this, nullptr);
}

u64 ContextMenu::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Update) return 0;
    if (state == StateOpen) {
        // A hidden action menu (confirmations, camera mode, the fortune ring) keeps its walk.
        if (usesMain == 0 && g_battleActionMenu != nullptr && g_battleActionMenu->closedByte != 0)
            g_battleActionMenu->OnUpdate();
        PollDecided();
    } else if (state == StateWaiting) {
        if (request.kind > 4 || request.kind == 3) {
            usesMain = 0;
            if (g_battleActionMenu != nullptr) g_battleActionMenu->Setup(request);
        } else {
            usesMain = 1;
            if (g_battleCommandMain != nullptr) g_battleCommandMain->Setup(request);
        }
        state = StateOpen;
    }
    return 0;
}

void ContextMenu::StorePreview(BattleMenu::CommandPreviewInfo& info) {
    preview = info.ref;
    previewValid = info.flag;
}

void ContextMenu::PollDecided() {
    CommandRef out;
    const bool got = usesMain != 0 ? g_battleCommandMain != nullptr && g_battleCommandMain->GetDecided(out)
                                   : g_battleActionMenu != nullptr && g_battleActionMenu->GetDecided(out);
    if (!got) return;
    decided = out;
    decisionPending = 0;
    state = StateIdle;
    handedBack = 0;
    nn::diag::LogVerbose(1, "battle menu: decided command %d (value %d, param %d)", decided.command, decided.value,
                         decided.param);
}

bool ContextMenu::TakeDecided(CommandRef& out) {
    if (handedBack != 0 || state != StateIdle) return false;
    handedBack = 1;
    out = decided;
    return true;
}

bool ContextMenu::HitTest(const f32* position) const {
    Framework::MenuInputState probe = Framework::g_menuInputState;
    probe.source = Framework::GetInputSource();
    if (probe.source != Framework::InputSourcePointer) return false;
    if (usesMain != 0) return g_battleCommandMain != nullptr && g_battleCommandMain->HitTestChain(probe, position);
    const f32* pos = position;
    for (Framework::MenuContextMenu* m = g_battleActionMenu; m != nullptr;
         m = dynamic_cast<Framework::MenuContextMenu*>(m->subWindow)) {
        if ((m->flags & Flags::AcceptsInput) == 0) break;
        if (m->state != Framework::MenuContextMenu::Closed && m->IsUnderPointer()) {
            if (pos == nullptr) return true;
            if (pos[0] > m->x && pos[0] < m->x + m->width && pos[1] > m->y && pos[1] < m->y + m->height) return true;
        }
        pos = nullptr;
    }
    return false;
}

bool ContextMenu::IsPointerOnMenu(const Framework::MenuInputState& input) {
    HitTest(nullptr);
    const bool pressed = (input.pointer.hold & Framework::PointerButton::Left) != 0;
    if (pressed) {
        if ((input.pointer.trigger & Framework::PointerButton::Left) != 0) {
            pointerX = input.pointer.x;
            pointerY = input.pointer.y;
            const f32 pos[2] = {pointerX, pointerY};
            pointerInside = HitTest(pos) ? 1 : 0;
        }
        return pointerInside != 0;
    }
    if (pointerInside != 0 && pointerX >= 0 && pointerY >= 0) {
        pointerInside = 0;
        pointerX = pointerY = -1;
        return false;
    }
    return pointerInside != 0;
}

void ContextMenu::Create() {
    if (g_contextMenu != nullptr) {
        Reset();
        return;
    }
    g_contextMenu = MakeWindow<ContextMenu>();
    g_battleCommandMain = MakeWindow<BattleCommandMain>();
    g_battleActionMenu = MakeWindow<BattleActionMenu>();
    g_contextReturnMenu = MakeWindow<ContextReturnMenu>();
    ContextMenu* c = g_contextMenu;
    if (c == nullptr) return;
    auto bind = [c](BattleMenu::BattleContextMenuSuper& m) {
        m.onPreview = [c](BattleMenu::CommandPreviewInfo& info) { c->StorePreview(info); };
        m.onPreviewClear = [c] { c->ClearPreview(); };
        m.onDecided = [c] { c->PollDecided(); };
    };
    if (g_battleCommandMain != nullptr) bind(*g_battleCommandMain);
    if (g_battleActionMenu != nullptr) bind(*g_battleActionMenu);
}

void ContextMenu::Reset() {
    if (ContextMenu* c = g_contextMenu) {
        c->request = BattleCommandRequest{};
        c->decided.Reset();
        c->preview.Reset();
        c->previewValid = 1;
        c->request.kind = BattleCommandRequest::KindNone;
    }
    if (g_battleCommandMain != nullptr) g_battleCommandMain->Reset();
    if (g_battleActionMenu != nullptr) g_battleActionMenu->Reset();
}

void ContextMenu::Submit(const BattleCommandRequest& next) {
    ContextMenu* c = g_contextMenu;
    if (c == nullptr || c->state != StateIdle || next.blocked != 0) return;
    if (c->restoreRequested == 0) {
        c->decided.Reset();
        c->preview.Reset();
        c->previewValid = 1;
    }
    c->resumeFlag = c->restoreRequested;
    c->submitted = 1;
    c->handedBack = 1;
    c->OpenOnLayer();
    c->request = next;
    c->state = StateWaiting;
}

bool ContextMenu::Restore() {
    ContextMenu* c = g_contextMenu;
    if (c == nullptr || c->submitted == 0) return false;
    const BattleCommandRequest* saved = nullptr;
    if (c->usesMain != 0 && g_battleCommandMain != nullptr)
        saved = &g_battleCommandMain->savedRequest;
    else if (c->usesMain == 0 && g_battleActionMenu != nullptr)
        saved = &g_battleActionMenu->savedRequest;
    if (saved == nullptr || saved->kind == BattleCommandRequest::KindNone ||
        (saved->kind == 0 && saved->unit == nullptr))
        return false;
    c->request = *saved;
    c->restoreRequested = 1;
    c->handedBack = 1;
    c->OpenOnLayer();
    c->state = StateWaiting;
    return true;
}

void ContextMenu::Destroy() {
    SetMenusHidden(false);
    Reset();
    if (g_battleCommandMain != nullptr) g_battleCommandMain->CloseNow();
    if (g_battleActionMenu != nullptr) g_battleActionMenu->Close();
    if (g_contextReturnMenu != nullptr) g_contextReturnMenu->Close();
    if (g_battleActionMenu != nullptr && g_battleActionMenu->child != nullptr) {
        g_battleActionMenu->child->Close();
        DestroyWindow(g_battleActionMenu->child);
        g_battleActionMenu->child = nullptr;
    }
    DestroyWindow(g_contextReturnMenu);
    DestroyWindow(g_battleActionMenu);
    DestroyWindow(g_battleCommandMain);
    g_contextReturnMenu = nullptr;
    g_battleActionMenu = nullptr;
    g_battleCommandMain = nullptr;
    if (g_contextMenu != nullptr) {
        g_contextMenu->state = StateIdle;
        DestroyWindow(g_contextMenu);
        g_contextMenu = nullptr;
    }
}

void ContextMenu::MeasureMenu(const BattleCommandRequest& r, f32 out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    const bool main = !(r.kind > 4 || r.kind == 3);
    if (main) {
        if (g_battleCommandMain != nullptr) g_battleCommandMain->GetPanelSize(out);
    } else if (g_battleActionMenu != nullptr) {
        g_battleActionMenu->Measure(r, out);
    }
}

} // namespace Kivo::Application
