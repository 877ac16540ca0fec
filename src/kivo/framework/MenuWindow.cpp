#include "kivo/framework/MenuWindow.h"

#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/Pane.h"
#include "ks/memory/Allocation.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>

namespace Kivo::Framework {

namespace {

constexpr const char* WindowSource = "Framework/Menu/MenuWindow";
using namespace MenuWindowFlags;

u32 CurrentFrame() {
    return g_menuSystem.currentFrame;
}

u32 FramesOf(u32 durationMs) {
    return durationMs * 60u / 1000u;
}

void ClearAnims(MenuWindow* w) {
    MenuWindowAnim& t = w->transition;
    t.kind = 0;
    t.durationMs = 0;
    t.slideX = t.slideY = 0;
    t.custom = nullptr;
    t.state = 0;
    t.direction = 0;
    t.level = 0.0f;
    MenuWindowAnim& m = w->move;
    m.x0 = m.y0 = m.dx = m.dy = 0;
    m.state = 0;
    m.direction = 0;
    m.reverse = 0;
}

void SendTransition(MenuWindow* w, u32 id, const MenuWindowArg* param) {
    w->lastTransitionMsg = static_cast<u8>(id);
    w->Send(id, param != nullptr ? param->param1 : 0, param != nullptr ? param->param2 : 0);
}

// Closing bookkeeping that ends every way a close finishes without destroying the window.
void SettleClosed(MenuWindow* w) {
    w->flags = (w->flags & ~UpdateEachFrame) | ((w->flags & StopWhenClosed) != 0 ? 0 : UpdateEachFrame);
}

} // namespace

void* AllocateMenuWindow(u64 size, u64 alignment) {
    return Ov::Memory::Allocate(size, alignment, Ov::Memory::MS_MENU, WindowSource, 1386);
}

namespace {
// The live windows by address, with their serials.
std::unordered_map<const MenuWindow*, u64>& LiveWindows() {
    static std::unordered_map<const MenuWindow*, u64> live;
    return live;
}
u64 g_nextWindowSerial = 0;
} // namespace

MenuWindow::MenuWindow() : serial(++g_nextWindowSerial) {
    LiveWindows()[this] = serial;
}

u64 MenuWindow::LiveCount() {
    return LiveWindows().size();
}

bool MenuWindow::IsLive(const MenuWindow* w) {
    return w != nullptr && LiveWindows().count(w) != 0;
}

u64 MenuWindow::LiveSerial(const MenuWindow* w) {
    if (w == nullptr) return 0;
    const auto it = LiveWindows().find(w);
    return it != LiveWindows().end() ? it->second : 0;
}

bool MenuWindowPutAway::Add(MenuWindow* w) {
    if (w == nullptr || (w->flags & (MenuWindowFlags::Open | Enabled)) != (MenuWindowFlags::Open | Enabled))
        return false;
    // A held window that opened again goes away again, keeping what it had at first.
    if (!Holds(w)) entries.push_back({w, (w->flags & AcceptsInput) != 0});
    w->flags &= ~Enabled;
    w->SetInputAccept(false);
    return true;
}

bool MenuWindowPutAway::Holds(const MenuWindow* w) const {
    for (const Entry& e : entries)
        if (e.ref.Get() == w) return true;
    return false;
}

void MenuWindowPutAway::RestoreAll() {
    for (const Entry& e : entries) {
        MenuWindow* w = e.ref.Get();
        // A window closed meanwhile stays as its close left it.
        if (w == nullptr || (w->flags & MenuWindowFlags::Open) == 0) continue;
        if (w->transition.state == MenuWindowAnim::Closed || w->transition.state == MenuWindowAnim::Closing) continue;
        w->flags |= Enabled;
        if (e.hadInput) w->SetInputAccept(true);
    }
    entries.clear();
}

MenuWindow::~MenuWindow() {
    LiveWindows().erase(this);
    ForgetMenuWindow(this);
    extension.reset();
    registeredDrawObjects.clear();
    ReleaseLayout();
    if (workBuffer != nullptr) Ov::Memory::Free(workBuffer);
    workBuffer = nullptr;
    if (drawObjects != nullptr) {
        drawObjects->~MenuDrawObjectList();
        Ov::Memory::Free(drawObjects);
        drawObjects = nullptr;
    }
}

void MenuWindow::OnInputDeviceChanged(const WindowMsg&) {
    if (g_menuInputState.source != InputSourcePointer) ResetLayoutPointerInput();
    RelayoutRegisteredTexts();
    ApplyDeviceVisibility();
}

void MenuWindow::RegisterDrawObject(MenuDrawObject* drawObject, const int* kind) {
    if (drawObject == nullptr || kind == nullptr) return;
    const auto [at, added] = registeredDrawObjects.emplace(drawObject, *kind);
    if (!added && at->second == 1) at->second = *kind;
}

void MenuWindow::RelayoutRegisteredTexts() {
    int laidOut = 0;
    for (const auto& [object, kind] : registeredDrawObjects) {
        auto* text = kind == 0 ? dynamic_cast<MenuTextDrawObject*>(object) : nullptr;
        if (text == nullptr || text->deviceGlyphs == 0) continue;
        text->RefreshPaneText();
        ++laidOut;
    }
    if (laidOut != 0)
        nn::diag::LogVerbose(1, "menu: a window of layout %d lays out %d device text%s again",
                             drawObjects != nullptr ? drawObjects->layoutId : -1, laidOut, laidOut == 1 ? "" : "s");
}

u64 MenuWindow::Send(const WindowMsg& msg) {
    return procedure != nullptr ? procedure(this, msg) : 0;
}

void MenuWindow::Initialize(int workBufferSize, MenuWindowProc proc, const MenuWindowArg* arg) {
    flags = 0;
    stateFlags = 0;
    parent = nullptr;
    nextSibling = prevSibling = firstChild = lastChild = nullptr;
    childCount = 0;
    if (workBuffer != nullptr) Ov::Memory::Free(workBuffer);
    workBuffer = nullptr;
    if (workBufferSize > 0) {
        workBuffer = Ov::Memory::Allocate(u64(workBufferSize), 16, Ov::Memory::MS_MENU, WindowSource, 439);
        if (workBuffer != nullptr) std::memset(workBuffer, 0, size_t(workBufferSize));
    }
    x = y = 0;
    width = 480;
    height = 270;
    procedure = proc;
    alpha = 255;
    colorLevel = 255;
    stateFlags |= MenuWindowState::Parked;
    flags |= Enabled;
    SetLayoutInput(true);
    flags |= 0x10480u;
    // SetPriority would re-insert under a parent; there is none yet.
    priority = 90;
    flags |= UpdateEachFrame;
    // A window made during a layer update is still visited by that update.
    visitParity = g_menuSystem.updating != 0 ? u8(g_menuSystem.visitParity ^ 1) : g_menuSystem.visitParity;
    ClearAnims(this);
    move.startFrame = 0;
    transition.openName = "MenuWindowOpen";
    transition.closeName = "MenuWindowClose";
    Send(WindowMsgId::Create, arg != nullptr ? arg->param1 : 0, arg != nullptr ? arg->param2 : 0, 0);
}

void MenuWindow::SetInputAccept(bool accept) {
    if (accept)
        flags |= AcceptsInput;
    else
        flags &= ~AcceptsInput;
    if (!accept) ResetLayoutPointerInput();
}

void MenuWindow::insertByPriority(MenuWindow* child) {
    MenuWindow* at = firstChild;
    while (at != nullptr && at->priority >= child->priority)
        at = at->nextSibling;
    child->nextSibling = at;
    child->prevSibling = at != nullptr ? at->prevSibling : lastChild;
    if (child->prevSibling != nullptr)
        child->prevSibling->nextSibling = child;
    else
        firstChild = child;
    if (at != nullptr)
        at->prevSibling = child;
    else
        lastChild = child;
}

void MenuWindow::unlink(MenuWindow* child) {
    if (child->prevSibling != nullptr)
        child->prevSibling->nextSibling = child->nextSibling;
    else
        firstChild = child->nextSibling;
    if (child->nextSibling != nullptr)
        child->nextSibling->prevSibling = child->prevSibling;
    else
        lastChild = child->prevSibling;
    child->nextSibling = child->prevSibling = nullptr;
}

void MenuWindow::SetPriority(u8 p) {
    if (p == priority) return;
    priority = p;
    if (parent == nullptr) return;
    parent->unlink(this);
    parent->insertByPriority(this);
    if ((parent->flags & MenuWindowFlags::Open) != 0) SetOpenTree(this);
}

void MenuWindow::AddChild(MenuWindow* parent, MenuWindow* child) {
    if (parent == nullptr || child == nullptr || child->parent != nullptr) return;
    SettleClosed(child);
    child->parent = parent;
    parent->insertByPriority(child);
    ++parent->childCount;
    if ((parent->flags & MenuWindowFlags::Open) == 0) return;
    SetOpenTree(child);
    if ((parent->flags & Active) != 0 && (child->flags & Enabled) != 0)
        ActivateTree(child, WindowMsg{WindowMsgId::Activated, 1, 0, 0});
}

void MenuWindow::RemoveChild(MenuWindow* parent, MenuWindow* child) {
    if (parent == nullptr || child == nullptr) return;
    for (MenuWindow* c = parent->firstChild; c != nullptr; c = c->nextSibling) {
        if (c != child) continue;
        parent->unlink(child);
        --parent->childCount;
        child->parent = nullptr;
        return;
    }
}

void MenuWindow::SetOpenTree(MenuWindow* window) {
    window->flags |= MenuWindowFlags::Open;
    for (MenuWindow* c = window->firstChild; c != nullptr; c = c->nextSibling)
        SetOpenTree(c);
}

bool MenuWindow::Open(MenuWindow* root, MenuWindow* window, const MenuWindowArg* param) {
    if (window == nullptr) return false;
    window->SetLayoutShown(true);
    window->flags |= Enabled;
    window->SetLayoutInput(true);
    if (window->parent != nullptr) {
        if ((window->flags & MenuWindowFlags::Open) != 0)
            ActivateTree(window, WindowMsg{WindowMsgId::Activated, 1, 0, 0});
    } else {
        AddChild(root, window);
    }
    window->flags |= UpdateEachFrame;
    window->startAutoAnim();
    return StartTransition(window, param, true);
}

void MenuWindow::OpenWithParam(MenuWindow* root, MenuWindow* window, const MenuWindowArg* param) {
    if (window == nullptr) return;
    window->SetLayoutShown(true);
    window->flags |= Enabled;
    window->SetLayoutInput(true);
    if (window->parent != nullptr) {
        if ((window->flags & MenuWindowFlags::Open) != 0)
            ActivateTree(window, WindowMsg{WindowMsgId::Activated, 1, 0, 0});
    } else {
        AddChild(root, window);
    }
    window->flags |= UpdateEachFrame;
    window->startAutoAnim();
    MenuWindowAnim& t = window->transition;
    // Opened at once: the layout shows the open animation's last frame.
    const f32 length = window->GetLayoutAnimLength(t.openName.c_str());
    if (length >= 0.0f) {
        StopAnimInWindowTree(window, t.closeName.c_str());
        StartAnimInWindowTree(window, t.openName.c_str());
        SetAnimFrameInWindowTree(window, t.openName.c_str(), length);
    }
    SendTransition(window, WindowMsgId::OpenStarted, param);
    window->RelayoutRegisteredTexts();
    window->ApplyDeviceVisibility();
    t.level = 1.0f;
    t.state = MenuWindowAnim::Opened;
    t.direction = 0;
    SendTransition(window, WindowMsgId::OpenFinished, nullptr);
}

bool MenuWindow::StartTransition(MenuWindow* window, const MenuWindowArg* param, bool open) {
    MenuWindowAnim& t = window->transition;
    u32 id = 0;
    if (open) {
        switch (t.state) {
        case MenuWindowAnim::None:
        case MenuWindowAnim::Closed: {
            t.duration = FramesOf(t.durationMs);
            t.startFrame = CurrentFrame();
            t.level = 0.0f;
            // A layout with the open animation opens by it, taking its length unless timed.
            const f32 length = window->GetLayoutAnimLength(t.openName.c_str());
            if (length >= 0.0f) {
                // The last close left its animation on its last frame, which would hide this open.
                StopAnimInWindowTree(window, t.closeName.c_str());
                StartAnimInWindowTree(window, t.openName.c_str());
                t.kind = 0;
                if (t.duration == 0) t.duration = static_cast<u32>(length);
            }
            break;
        }
        case MenuWindowAnim::Closing: {
            // Continue from the present level the other way.
            t.startFrame = 2 * CurrentFrame() - t.duration - t.startFrame;
            const f32 length = window->GetLayoutAnimLength(t.openName.c_str());
            if (length >= 0.0f) {
                StopAnimInWindowTree(window, t.closeName.c_str());
                StartAnimInWindowTree(window, t.openName.c_str());
                SetAnimFrameInWindowTree(window, t.openName.c_str(), length);
            }
            break;
        }
        default:
            return false;
        }
        t.state = MenuWindowAnim::Opening;
        t.direction = 1;
        id = WindowMsgId::OpenStarted;
    } else {
        if (!StartWindowAnim(t, window)) return false;
        id = WindowMsgId::CloseStarted;
    }
    window->flags |= Transition;
    // A window opened between layer updates draws this frame at the level it starts from, not
    // at the full alpha of a state never computed.
    ComputeDrawState(window->drawState, window);
    SendTransition(window, id, param);
    if (open) {
        window->RelayoutRegisteredTexts();
        window->ApplyDeviceVisibility();
    }
    return true;
}

bool MenuWindow::StartWindowAnim(MenuWindowAnim& t, MenuWindow* window) {
    if ((window->flags & Active) == 0) {
        t.state = MenuWindowAnim::Closed;
        t.direction = 2;
        t.duration = 0;
        t.startFrame = CurrentFrame();
        return true;
    }
    switch (t.state) {
    case MenuWindowAnim::Opening:
        t.startFrame = 2 * CurrentFrame() - t.duration - t.startFrame;
        break;
    case MenuWindowAnim::Closed:
    case MenuWindowAnim::Closing:
        return false;
    default: {
        t.duration = FramesOf(t.durationMs);
        t.startFrame = CurrentFrame();
        t.level = 1.0f;
        const f32 length = window->GetLayoutAnimLength(t.closeName.c_str());
        if (length >= 0.0f) {
            StartAnimInWindowTree(window, t.closeName.c_str());
            t.kind = 0;
            if (t.duration == 0) t.duration = static_cast<u32>(length);
        }
        break;
    }
    }
    t.state = MenuWindowAnim::Closing;
    t.direction = 2;
    return true;
}

void MenuWindow::StartClose(MenuWindow* window) {
    if (window == nullptr || (window->flags & ClosedForGood) != 0) return;
    if ((window->flags & MenuWindowFlags::Open) == 0) {
        if (DestroyTree(window) || DestroyTree(window)) Delete(window);
        return;
    }
    window->flags |= DestroyOnClose;
    window->stateFlags |= MenuWindowState::Parked;
    if (StartWindowAnim(window->transition, window)) {
        window->flags |= Transition;
        SendTransition(window, WindowMsgId::CloseStarted, nullptr);
    }
    window->SetLayoutShown(false);
}

int MenuWindow::SoftClose(MenuWindow* window, bool destroy) {
    if (window == nullptr || (window->flags & ClosedForGood) != 0) return 0;
    if ((window->flags & MenuWindowFlags::Open) == 0 && destroy) {
        if (!DestroyTree(window)) return 1;
        Delete(window);
        return 0;
    }
    window->flags = (window->flags & ~DestroyOnClose) | (destroy ? DestroyOnClose : 0);
    window->stateFlags |= MenuWindowState::Parked;
    if (StartWindowAnim(window->transition, window)) {
        window->flags |= Transition;
        SendTransition(window, WindowMsgId::CloseStarted, nullptr);
    }
    window->SetLayoutShown(false);
    return 0;
}

int MenuWindow::Hide(MenuWindow* window, bool immediate) {
    if (window == nullptr || (window->flags & ClosedForGood) != 0) return 0;
    const bool open = (window->flags & MenuWindowFlags::Open) != 0;
    if (immediate) {
        if (open) return Close(window) ? 1 : 0;
        if (!DestroyTree(window)) return 1;
        Delete(window);
        return 0;
    }
    SendTransition(window, WindowMsgId::CloseStarted, nullptr);
    MenuWindowAnim& t = window->transition;
    t.level = 1.0f;
    t.state = MenuWindowAnim::Closed;
    t.direction = 0;
    SendTransition(window, WindowMsgId::CloseFinished, nullptr);
    if (open) ActivateTree(window, WindowMsg{WindowMsgId::Deactivated, 0, 0, 0});
    window->flags &= ~Enabled;
    window->SetLayoutInput(false);
    SettleClosed(window);
    window->stateFlags |= MenuWindowState::Parked;
    window->SetLayoutShown(false);
    return 0;
}

bool MenuWindow::Close(MenuWindow* window) {
    if (window == nullptr) return true;
    RemoveModalWindow(g_menuSystem.modal, window);
    RemoveFromWindowStack(g_menuSystem.modal, window, false);
    const bool open = (window->flags & MenuWindowFlags::Open) != 0;
    if (open) ActivateTree(window, WindowMsg{WindowMsgId::Deactivated, 0, 0, 0});
    window->flags &= ~Enabled;
    window->SetLayoutInput(false);
    window->flags |= ClosedForGood;
    return open ? false : RemoveClosedChildren(window);
}

void MenuWindow::Destroy(MenuWindow* window) {
    if (window == nullptr || (window->flags & ClosedForGood) != 0) return;
    if ((window->flags & MenuWindowFlags::Open) != 0) {
        Close(window);
        return;
    }
    if (DestroyTree(window) || DestroyTree(window)) Delete(window);
}

void MenuWindow::DestroyAtTeardown(MenuWindow* window) {
    if (window == nullptr) return;
    Close(window);
    if (window->parent == nullptr && DestroyTree(window)) Delete(window);
}

bool MenuWindow::RemoveClosedChildren(MenuWindow* window) {
    if ((window->flags & ClosedForGood) != 0) return true;
    for (MenuWindow* c = window->firstChild; c != nullptr;) {
        MenuWindow* next = c->nextSibling;
        if (RemoveClosedChildren(c) && DestroyTree(c)) {
            RemoveChild(window, c);
            Delete(c);
        }
        c = next;
    }
    return false;
}

bool MenuWindow::DestroyTree(MenuWindow* window) {
    // A child's destroy may take a sibling with it (a window that owns another one beside it):
    // each child is looked up again before its turn.
    std::vector<MenuWindowRef> children;
    children.reserve(static_cast<size_t>(window->childCount > 0 ? window->childCount : 0));
    for (MenuWindow* c = window->firstChild; c != nullptr; c = c->nextSibling)
        children.emplace_back(c);
    for (const MenuWindowRef& ref : children) {
        MenuWindow* c = ref.Get();
        if (c == nullptr || c->parent != window) continue;
        if (DestroyTree(c)) {
            // DestroyTree has already unlinked the child from this window.
            Delete(c);
        }
    }
    // Children that did not finish are detached; they no longer belong to this tree.
    for (MenuWindow* c = window->firstChild; c != nullptr;) {
        MenuWindow* next = c->nextSibling;
        c->parent = nullptr;
        c->nextSibling = c->prevSibling = nullptr;
        c = next;
    }
    window->firstChild = window->lastChild = nullptr;
    window->childCount = 0;
    ClearAnims(window);
    if (window->parent != nullptr) RemoveChild(window->parent, window);
    MenuWindowProc proc = window->procedure;
    window->procedure = nullptr;
    if (proc == nullptr) return true;
    window->lastTransitionMsg = WindowMsgId::Destroy;
    return proc(window, WindowMsg{WindowMsgId::Destroy, 0, 0, 0}) == 0;
}

void MenuWindow::Delete(MenuWindow* window) {
    if (window == nullptr) return;
    PopMenuFocus(CurrentFocusStack(), window);
    RemoveModalWindow(g_menuSystem.modal, window);
    // Every layer's records let go of it, not only the current layer's, so that no later pop
    // reaches it.
    ForgetMenuWindow(window);
    delete window;
}

void MenuWindow::operator delete(void* p) {
    ks::memory::free(p);
}

bool MenuWindow::ReopenOnLayer0(MenuWindow* window, const MenuWindowArg* param) {
    Hide(window, false);
    if (window->parent != nullptr) RemoveChild(window->parent, window);
    window->stateFlags &= ~MenuWindowState::Parked;
    OpenWithParam(GetMenuRootWindow(0)->root, window, param);
    const bool opened = window->transition.state == MenuWindowAnim::Opened;
    RefreshActiveState();
    // A layout that runs takes its current state again (what its panes show for it).
    if (ks::lyt::Instance* instance = window->GetLayoutInstance())
        if ((instance->flags & (ks::lyt::Instance::FlagUpdateSuspended | ks::lyt::Instance::FlagStopped)) == 0)
            if (ks::lyt::RootPane* root = instance->getRootPane()) root->setState(root->getState());
    return opened;
}

void MenuWindow::ReopenOnLayer1(MenuWindow* window) {
    Hide(window, false);
    if (window->parent != nullptr) RemoveChild(window->parent, window);
    window->stateFlags &= ~MenuWindowState::Parked;
    OpenWithParam(GetMenuRootWindow(1)->root, window, nullptr);
}

void MenuWindow::ReopenOnLayer2(MenuWindow* window, const MenuWindowArg* param) {
    Hide(window, false);
    if (window->parent != nullptr) RemoveChild(window->parent, window);
    OpenOnLayer2(window, param);
}

void MenuWindow::OpenOnLayer2(MenuWindow* window, const MenuWindowArg* param) {
    window->stateFlags &= ~MenuWindowState::Parked;
    OpenWithParam(GetMenuRootWindow(2)->root, window, param);
}

void MenuWindow::SetEnable(MenuWindow* window, bool enable) {
    if ((window->flags & MenuWindowFlags::Open) == 0) {
        window->flags = (window->flags & ~Enabled) | (enable ? Enabled : 0);
        window->SetLayoutInput(enable);
        return;
    }
    if (enable) {
        window->flags |= Enabled;
        window->SetLayoutInput(true);
        ActivateTree(window, WindowMsg{WindowMsgId::Activated, 1, 0, 0});
    } else {
        ActivateTree(window, WindowMsg{WindowMsgId::Deactivated, 0, 0, 0});
        window->flags &= ~Enabled;
        window->SetLayoutInput(false);
    }
}

void MenuWindow::SetInputEnable(MenuWindow* window, bool enable) {
    window->flags = (window->flags & ~Enabled) | (enable ? Enabled : 0);
    window->SetLayoutInput(enable);
}

void MenuWindow::ActivateTree(MenuWindow* window, const WindowMsg& msg) {
    if ((window->flags & Enabled) == 0) return;
    if (msg.param1 == 0 && (window->flags & Active) == 0) return;
    window->flags = (window->flags & ~Active) | (msg.param1 != 0 ? Active : 0);
    window->SetLayoutInput(msg.param1 != 0);
    window->Send(msg);
    for (MenuWindow* c = window->firstChild; c != nullptr;) {
        MenuWindow* next = c->nextSibling;
        ActivateTree(c, msg);
        c = next;
    }
}

bool MenuWindow::UpdateTransition(MenuWindow* window) {
    if ((window->flags & ClosedForGood) != 0) return true;
    const u32 now = CurrentFrame();

    MenuWindowAnim& m = window->move;
    if (m.direction != 0) {
        const f32 before = m.progress;
        const u32 d = m.duration;
        const u32 e = now - m.startFrame;
        bool arrived = true;
        if (d != 0 && e < d) {
            const f32 t = f32(e) / f32(d);
            f32 p = 1.0f;
            switch (m.state) {
            case 0:
                p = t;
                break;
            case 1:
                p = std::sin(t * std::numbers::pi_v<f32> / 2);
                break;
            case 2:
                p = 1.0f - std::sin((t / 2 + 0.5f) * std::numbers::pi_v<f32>);
                break;
            default:
                p = 1.0f;
                break;
            }
            m.progress = p;
            if (p != 1.0f) {
                arrived = false;
                window->x = f32(i32(p * f32(m.dx) + f32(m.x0)));
                window->y = f32(i32(p * f32(m.dy) + f32(m.y0)));
                window->PlaceLayoutRoot(window->x, window->y);
                window->Send(WindowMsgId::MoveProgress, 2);
            }
        }
        if (arrived) {
            m.progress = 1.0f;
            window->x = f32(m.x0 + m.dx);
            window->y = f32(m.y0 + m.dy);
            window->PlaceLayoutRoot(window->x, window->y);
            m.direction = 0;
            window->Send(WindowMsgId::MoveProgress, 4);
        }
        if (before < 0.5f && m.progress >= 0.5f) window->Send(WindowMsgId::MoveProgress, 3);
    }

    MenuWindowAnim& t = window->transition;
    if (t.direction != 0) {
        const bool opening = t.direction == 1;
        const u32 d = t.duration;
        // Mirrored starts may lie before frame 0; the difference is taken modulo 2^32.
        const i64 e = i32(now - t.startFrame);
        i64 xf = opening ? e : i64(d) - e;
        // Past its end (a reversed start lies a whole length back) an opening is fully open.
        if (e > i64(d)) xf = opening ? i64(d) : 0;
        if (xf < 0) xf = 0;
        t.level = d != 0 && xf < i64(d) ? std::sin(f32(xf) / f32(d) * std::numbers::pi_v<f32> / 2) : 1.0f;
        if (e >= i64(d)) {
            t.state = opening ? MenuWindowAnim::Opened : MenuWindowAnim::Closed;
            const u32 id = opening ? WindowMsgId::OpenFinished : WindowMsgId::CloseFinished;
            window->lastTransitionMsg = u8(id);
            window->Send(id);
            t.direction = 0;
            window->flags &= ~Transition;
            if (opening) return true;
            if ((window->flags & DestroyOnClose) != 0) return false;
            SettleClosed(window);
            if ((window->flags & MenuWindowFlags::Open) != 0) {
                ActivateTree(window, WindowMsg{WindowMsgId::Deactivated, 0, 0, 0});
                window->flags &= ~Enabled;
            } else {
                window->flags &= ~(Enabled | Transition);
            }
            window->SetLayoutInput(false);
            return true;
        }
    }

    for (MenuWindow* c = window->firstChild; c != nullptr;) {
        MenuWindow* next = c->nextSibling;
        if (!UpdateTransition(c) && DestroyTree(c)) Delete(c);
        c = next;
    }
    return true;
}

bool MenuWindow::ComputeDrawState(MenuDrawState& s, MenuWindow* w) {
    s = MenuDrawState{};
    s.x = w->x;
    s.y = w->y;
    s.width = s.width2 = w->width;
    s.height = s.height2 = w->height;
    s.alpha = w->alpha;
    s.brightness = w->colorLevel;
    s.window = w;
    const MenuWindowAnim& t = w->transition;
    if ((t.kind & MenuWindowAnim::KindSlide) != 0) {
        s.x += f32(i32((1.0f - t.level) * f32(t.slideX)));
        s.y += f32(i32((1.0f - t.level) * f32(t.slideY)));
    }
    if ((t.kind & MenuWindowAnim::KindFade) != 0) s.alpha = u32(t.level * f32(s.alpha));
    // A slide carries the layout with it.
    if ((t.kind & MenuWindowAnim::KindSlide) != 0) w->PlaceLayoutRoot(std::trunc(s.x), std::trunc(s.y));
    if ((t.kind & MenuWindowAnim::KindCustom) != 0 && t.custom != nullptr) {
        t.custom(s, w, t.level);
        if (s.shiftX != 0 || s.shiftY != 0) s.flags |= 1;
    }
    if (s.scaleX != 1.0f || s.scaleY != 1.0f) s.flags |= 2;
    for (int i = 0; i < 3; ++i)
        if (s.extra[i] != 0) s.flags |= 4u << i;
    return s.flags != 0;
}

void MenuWindow::StartMove(MenuWindowAnim& m, MenuWindow* w, int x, int y, int durationMs, int ease) {
    if (durationMs != 0 && (f32(x) != w->x || f32(y) != w->y)) {
        m.state = u8(ease);
        m.x0 = i32(w->x);
        m.y0 = i32(w->y);
        m.dx = x - m.x0;
        m.dy = y - m.y0;
        if (m.reverse != 0 && m.direction != 0) {
            m.startFrame = 2 * CurrentFrame() - m.duration - m.startFrame;
        } else {
            m.duration = FramesOf(u32(durationMs));
            m.startFrame = CurrentFrame();
        }
        m.progress = 0.0f;
        m.direction = 1;
        w->Send(WindowMsgId::MoveProgress, 1);
        return;
    }
    m.direction = 0;
    SetScreenPosition(w, x, y);
    w->Send(WindowMsgId::MoveProgress, 1, 1);
    w->Send(WindowMsgId::MoveProgress, 4, 1);
}

void MenuWindow::SetScreenPosition(MenuWindow* w, int x, int y) {
    w->x = f32(x);
    w->y = f32(y);
    w->PlaceLayoutRoot(w->x, w->y);
}

void MenuWindowWrap::Open(u64 ownerValue, const MenuWindowArg* arg) {
    owner = ownerValue;
    pendingFadeNotice = 0;
    Initialize(0, &MenuWindowWrap::DefaultProcedure, arg);
}

u64 MenuWindowWrap::DefaultProcedure(MenuWindow* window, const WindowMsg& msg) {
    auto* w = static_cast<MenuWindowWrap*>(window);
    if (msg.id == WindowMsgId::InputDeviceChanged) w->OnInputDeviceChanged(msg);
    if (msg.id == WindowMsgId::Destroy) w->registeredDrawObjects.clear();
    if (w->pendingFadeNotice != 0 && Kivo::Graphics::GetScreenFadeState(6) == 1) {
        const u32 id = w->pendingFadeNotice == 1 ? WindowMsgId::FadeFinished1 : WindowMsgId::FadeFinished2;
        w->pendingFadeNotice = 0;
        w->Procedure(WindowMsg{id, 0, 0, 0});
    }
    return w->Procedure(msg);
}

} // namespace Kivo::Framework
