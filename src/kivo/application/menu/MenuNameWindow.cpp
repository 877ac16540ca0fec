#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/MenuDataManager.h"

#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

// Row 30 of the menu constants holds the plate's margin.
constexpr i32 MarginRow = 30;

bool g_marginRead = false;
u16 g_margin = 0;

u16 ReadMargin() {
    return static_cast<u16>(MenuDataManager::Constant(MarginRow));
}

} // namespace

u16 MenuNameWindow::Margin() {
    return g_margin;
}

MenuNameWindow* MenuNameWindow::Create(int priority, bool second) {
    if (!g_marginRead) {
        g_margin = ReadMargin();
        g_marginRead = true;
    }
    auto* w = Framework::NewMenuWindow<MenuNameWindow>();
    if (w == nullptr) return nullptr;
    Framework::MenuWindowArg message;
    message.head = Id::Create;
    message.param1 = static_cast<u64>(priority);
    w->Open(0, &message);
    w->flags |= Flags::FromFactory;
    w->secondFlag = second ? 1 : 0;
    return w;
}

MenuNameWindow::MenuNameWindow() {
    for (MenuDrawObject*& o : objects)
        o = &Framework::DummyDrawObject();
}

MenuNameWindow::~MenuNameWindow() = default;

MenuDrawObject* MenuNameWindow::Plate() const {
    return objects[variant == 1 ? 2 : 1];
}

MenuDrawObject* MenuNameWindow::NameText() const {
    // The text follows the current plate; only variant 0 carries one.
    return variant == 1 ? &Framework::DummyDrawObject() : objects[2];
}

void MenuNameWindow::OnCreate(u64 priority) {
    const int layout = Framework::GetLayoutIdByName(LayoutName);
    if (layout < 0 || (GetLayoutInstance() == nullptr && !LoadLayout(layout, 0)))
        nn::diag::LogVerbose(2, "menu: no layout %s; the name plate runs without its panes", LayoutName);
    objects[0] = FindByPaneHash(drawObjects, FramePane);
    objects[1] = FindByPaneHash(drawObjects, PlatePanes[0]);
    objects[2] = FindByPaneHash(drawObjects, PlatePanes[1]);
    SetPriority(static_cast<u8>(priority));
    flags &= ~Flags::CursorOwned;
}

void MenuNameWindow::SetType(int v, int frames) {
    variant = v;
    closeCountdown = frames;
    objects[1]->SetVisible(false, true);
    objects[1 + (v == 1 ? 1 : 0)]->SetVisible(true, true);
    closed = 0;
    MenuWindow::OpenWithParam(Framework::GetMenuRootWindow(0)->root, this, nullptr);
}

void MenuNameWindow::SetName(const char* text) {
    MenuDrawObject* label = NameText();
    Framework::SetDrawObjectText(label, text);
    if (label->IsDummy()) return;
    const f32 measured = Framework::GetDrawObjectTextWidth(label);
    if (measured == 0.0f) return; // an empty name keeps the plate as it was
    const f32 w = measured + static_cast<f32>(g_margin);
    objects[0]->SetWidth(w);
    Plate()->SetWidth(w);
    SetRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(height));
}

void MenuNameWindow::SetPosition(short px, short py, bool slow, bool clamp) {
    MenuDrawObject* plate = Plate();
    // The plate's offset inside the window; positions name the plate, not the window.
    const int a = plate->IsDummy() ? 0 : static_cast<int>(plate->x);
    const int w = static_cast<int>(plate->w);
    const int h = static_cast<int>(plate->h);
    int tx = px + a;
    int ty = py;
    if (clamp) {
        if (tx < SafeLeft)
            tx = SafeLeft;
        else if (tx + w > SafeRight)
            tx = SafeRight - w;
        if (ty < SafeTop)
            ty = SafeTop;
        else if (ty + h > SafeBottom)
            ty = SafeBottom - h;
    }
    MenuWindow::StartMove(move, this, tx - a, ty, slow ? SlowMoveMs : 0, 1);
}

void MenuNameWindow::StartMoveOpen(int countdown) {
    closeCountdown = countdown;
    const bool open = (flags & Flags::Open) != 0 && closed == 0;
    if (open) {
        if (!IsPaneAnimPlaying(Plate(), "MoveClose")) return;
        StopPaneAnim(Plate(), "MoveClose");
        PlayLayoutAnim("MoveOpen", true);
        return;
    }
    // Variant 0: its plate, and the name it carries (hiding the name left an empty plate).
    variant = 0;
    objects[1]->SetVisible(true, true);
    objects[2]->SetVisible(true, true);
    closed = 0;
    MenuWindow::OpenWithParam(Framework::GetMenuRootWindow(0)->root, this, nullptr);
    PlayLayoutAnim("MoveOpen", true);
}

void MenuNameWindow::StartMoveClose() {
    if (IsPaneAnimPlaying(Plate(), "MoveClose")) return;
    StopLayoutAnim("MoveOpen", true);
    PlayLayoutAnim("MoveClose", true);
}

void MenuNameWindow::PutAway(MenuNameWindow* plate) {
    if (plate == nullptr || plate->closed != 0 || (plate->flags & Flags::ClosedForGood) != 0) return;
    plate->StartMoveClose();
    Framework::MenuWindow::Hide(plate, false);
    plate->closed = 1;
}

void MenuNameWindow::CloseSequence() {
    closed = 1;
    if ((flags & Flags::ClosedForGood) != 0) return;
    flags &= ~(Flags::DestroyOnClose | Flags::Active);
    if (MenuWindow::StartWindowAnim(transition, this)) {
        flags |= Flags::Transition;
        Send(Id::CloseStarted);
    }
    SetInputAccept(false);
}

// While the select help is open the plate's layout is stopped (neither drawn nor updated) and
// takes no pointer input; a plate made to stay (second flag bit 1) is left alone.
void MenuNameWindow::OnSelectHelpOpened() {
    if (selectHelpSwitch == 0 || (secondFlag & 0x2) != 0) return;
    activeAtSelectHelp = (flags & Flags::Active) != 0 ? 1 : 0;
    flags &= ~Flags::Active;
    ks::lyt::Instance* instance = GetLayoutInstance();
    if (instance == nullptr || (instance->flags & ks::lyt::Instance::FlagStopped) != 0) return;
    instance->flags |= ks::lyt::Instance::FlagStopped;
    if (ks::lyt::RootPane* root = instance->getRootPane(); root != nullptr && root->getResponder() != nullptr)
        root->setResponseEnable(false);
}

void MenuNameWindow::OnSelectHelpClosed() {
    if (selectHelpSwitch == 0) return;
    if (activeAtSelectHelp != 0) {
        flags |= Flags::Active;
        ks::lyt::Instance* instance = GetLayoutInstance();
        if (instance != nullptr && (instance->flags & ks::lyt::Instance::FlagStopped) != 0) {
            instance->flags &= ~ks::lyt::Instance::FlagStopped;
            if (ks::lyt::RootPane* root = instance->getRootPane(); root != nullptr && root->getResponder() != nullptr)
                root->setResponseEnable(true);
        }
    }
    activeAtSelectHelp = 0;
}

u64 MenuNameWindow::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate(msg.param1);
        break;
    case Id::Update:
        // A countdown of 0 or less leaves the plate to its owner.
        if ((flags & Flags::Active) != 0 && closed == 0 && closeCountdown > 0 && --closeCountdown == 0) CloseSequence();
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
