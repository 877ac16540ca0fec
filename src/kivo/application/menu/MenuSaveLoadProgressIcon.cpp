#include "kivo/application/menu/MenuSaveLoadProgressIcon.h"

#include <cstring>

#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SaveLoadManager.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::MenuSaveLoad {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Msg = Framework::WindowMsgId;

namespace {

MenuSaveLoadProgressIcon* g_progressIcon = nullptr;

const Framework::SaveLoadManager* Request() {
    return Framework::g_saveLoadManager;
}

bool HasOperation() {
    return Request() != nullptr && Request()->Current() != nullptr;
}

bool Failed() {
    return Framework::SaveLoadManager::HasError(Request());
}

} // namespace

MenuSaveLoadProgressIcon::MenuSaveLoadProgressIcon() : icon(&Framework::DummyDrawObject()) {
    g_progressIcon = this;
}

MenuSaveLoadProgressIcon::~MenuSaveLoadProgressIcon() {
    if (g_progressIcon == this) g_progressIcon = nullptr;
}

MenuSaveLoadProgressIcon* MenuSaveLoadProgressIcon::Current() {
    return g_progressIcon;
}

void MenuSaveLoadProgressIcon::Show() {
    if (g_progressIcon != nullptr) return;
    Framework::MenuWindowArg message;
    message.head = Msg::Create;
    message.param1 = 1;
    (void)Create(message);
}

MenuSaveLoadProgressIcon* MenuSaveLoadProgressIcon::Create(const Framework::MenuWindowArg& message) {
    auto* w = Framework::NewMenuWindow<MenuSaveLoadProgressIcon>();
    if (w == nullptr) return nullptr;
    w->Open(0, &message);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

void MenuSaveLoadProgressIcon::OnCreate(u64 placement) {
    // Without the window's layout every look-up is the shared empty draw object, on which the
    // animations end at once.
    if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), 0))
        nn::diag::LogVerbose(2, "menu: no layout %s; the progress icon shows nothing", LayoutName);
    icon = FindByPaneHash(drawObjects, IconPane);
    nn::diag::LogVerbose(1, "menu: save/load progress icon %s", icon->IsDummy() ? "without its icon pane" : "shown");
    MenuDrawObject* places[4];
    for (int i = 0; i < 4; ++i)
        places[i] = FindByPaneHash(drawObjects, PlacementPanes[i]);
    // The layout carries the icon's two placements as two pairs of marker panes; the icon moves
    // by the offset between the pair's markers.
    MenuDrawObject* from = places[placement == 1 ? 0 : 2];
    MenuDrawObject* to = places[placement == 1 ? 1 : 3];
    if (!icon->IsDummy() && !from->IsDummy() && !to->IsDummy()) {
        const Framework::MenuVec2 a = from->GetLocalPosition();
        const Framework::MenuVec2 b = to->GetLocalPosition();
        icon->Move(false, b.x - a.x, b.y - a.y);
    }
    icon->SetVisible(false, true);
    transition.level = 0.0f;
    transition.progress = 0.0f;
    SetInputAccept(false);
    flags &= ~Framework::MenuWindowFlags::CursorOwned;
    MenuWindow::Open(Framework::GetMenuRootWindow(0)->root, this, nullptr);
}

void MenuSaveLoadProgressIcon::Play(const char* name) {
    // The running loop gives way to the next animation.
    if (icon->pane != nullptr) icon->pane->animState.clear();
    PlayPaneAnim(icon, name);
}

bool MenuSaveLoadProgressIcon::Playing(const char* name) const {
    return IsPaneAnimPlaying(icon, name);
}

bool MenuSaveLoadProgressIcon::UpdateLoopAtEnd() const {
    if (icon->pane == nullptr) return true;
    ks::lyt::PaneAnimState& s = icon->pane->animState;
    for (u32 i = 0; i < s.getCount(); ++i) {
        const ks::lyt::PaneAnimEntry* e = s.getEntry(i);
        if (e->animation == nullptr || std::strcmp(e->animation->getName(), "SaveIconUpdate") != 0) continue;
        // Within a frame of the loop's end.
        return e->playState != ks::lyt::AnimPlaying || e->progress >= 1.0f || e->remaining <= 1.0f;
    }
    return true;
}

void MenuSaveLoadProgressIcon::Step() {
    switch (state) {
    case StateOpening:
        if (Playing("SaveIconOpen")) return;
        phase = PhaseFirst;
        if (HasOperation()) {
            state = StateRunning;
        } else {
            Play("SaveIconClose");
            state = StateClosing;
        }
        return;
    case StateRunning:
        if (phase == PhaseFirst) {
            if (Failed()) {
                Play("SaveIconClose");
                phase = PhaseFailed;
            } else {
                Play("SaveIconUpdate");
                phase = PhaseUpdating;
            }
        } else if (phase == PhaseUpdating) {
            if (Failed()) {
                if (UpdateLoopAtEnd()) {
                    Play("SaveIconClose");
                    phase = PhaseFailed;
                }
            } else if (!HasOperation()) {
                Play("SaveIconClose");
                state = StateClosing;
            }
        } else if (HasOperation()) {
            // A failed operation keeps the icon closed; a new one opens it again.
            if (!Failed()) {
                Play("SaveIconOpen");
                state = StateOpening;
            }
        } else {
            state = StateClosing;
        }
        return;
    case StateClosing:
        if (Playing("SaveIconClose") || destroying) return;
        destroying = true;
        MenuWindow::Destroy(this);
        return;
    default:
        return;
    }
}

u64 MenuSaveLoadProgressIcon::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Msg::Create:
        OnCreate(msg.param1);
        break;
    case Msg::OpenStarted:
        icon->SetVisible(true, true);
        SetInputAccept(true);
        Play("SaveIconOpen");
        state = StateOpening;
        break;
    case Msg::Update:
        updated = true;
        Step();
        break;
    case Msg::DrawPass:
        // The icon's animations advance one step per game update that reached it.
        if (updated) {
            updated = false;
            if (icon->pane != nullptr) ks::lyt::updatePaneAnimState(icon->pane->animState, 1.0f, 1.0f / 60.0f);
        }
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application::MenuSaveLoad
