#include "kivo/application/menu/MenuSystemButton.h"

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SoundEffects.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/math/Color.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

constexpr const char* Source = "Application/Menu/MenuSystemButton";
constexpr u8 ButtonPriority = 65;
constexpr i32 SeHover = 101, SeSpeed = 2;
constexpr const char* SpeedAnim = "speed_on";
// The buttons are a part of the common windows' layout (fixed layout 1).
constexpr int LayoutId = 1, LayoutPart = 9;

bool Hidden(const MenuWindow* w) {
    return (w->stateFlags & Framework::MenuWindowState::Parked) != 0;
}

bool SpeedAllowed(const MenuSystemButton* w) {
    constexpr u32 both = MenuSystemButton::FlagSpeedAllowed | MenuSystemButton::FlagReady;
    return (w->systemFlags & both) == both;
}

// The press state of a button pane (2 while the pointer holds it); 0 for any other pane.
int PressState(const MenuDrawObject* object) {
    const auto* button = dynamic_cast<const ks::lyt::ButtonPane*>(object != nullptr ? object->pane : nullptr);
    return button != nullptr ? button->getButtonState() : 0;
}

MenuWindow* Layer0Root() {
    Framework::MenuLayerRoot* r = Framework::GetMenuRootWindow(0);
    return r != nullptr ? r->root : nullptr;
}

} // namespace

MenuSystemButton::MenuSystemButton() {
    buttonA = buttonB = buttonC = buttonD = &Framework::DummyDrawObject();
}

MenuSystemButton::~MenuSystemButton() {
    for (OwnerNode* n = first; n != nullptr;) {
        OwnerNode* next = n->next;
        Ov::Memory::Free(n);
        n = next;
    }
    first = last = nullptr;
    ownerCount = 0;
    if (g_menuSystemButton == this) g_menuSystemButton = nullptr;
}

MenuSystemButton* MenuSystemButton::Create() {
    if (g_menuSystemButton != nullptr) return g_menuSystemButton;
    MenuSystemButton* w = Framework::NewMenuWindow<MenuSystemButton>();
    if (w == nullptr) return nullptr;
    w->Open(0, nullptr);
    w->flags |= Flags::FromFactory;
    g_menuSystemButton = w;
    Framework::g_popupWindowListChanged = &MenuSystemButton::OnPopupWindowListChanged;
    return w;
}

void MenuSystemButton::OnPopupWindowListChanged(bool empty) {
    MenuSystemButton* w = g_menuSystemButton;
    if (w == nullptr) return;
    // A parked window keeps its state until it is shown again.
    if (!Hidden(w)) w->systemFlags = empty ? (w->systemFlags | FlagReady) : (w->systemFlags & ~FlagReady);
    w->RefreshButtons();
    RefreshSpeedButton();
}

void MenuSystemButton::RefreshSpeedButton() {
    constexpr u32 ActiveColour = 0xFFFFFFFFu, InactiveColour = 0xFF808080u;
    MenuSystemButton* w = g_menuSystemButton;
    if (w == nullptr || Hidden(w) || w->buttonD->IsDummy()) return;
    constexpr i32 LockedIndex = 4;
    MenuDrawObject* b = w->buttonD;
    const bool active = SpeedAllowed(w);
    const bool wasInactive = (b->flags & MenuDrawObject::FlagInactive) != 0;
    // Only a change moves the button: the index kept is the one shown before greying out, and a
    // usable button keeps following the pointer.
    const bool change = active == wasInactive;
    if (change && !active) w->savedScrollIndex = GetScrollIndex(b);
    const i32 position = active ? w->savedScrollIndex : LockedIndex;
    b->flags = active ? (b->flags & ~MenuDrawObject::FlagInactive) : (b->flags | MenuDrawObject::FlagInactive);
    if (b->pane != nullptr && b->pane->getType() == static_cast<u32>(ks::lyt::PaneType::Button)) {
        auto* button = static_cast<ks::lyt::ButtonPane*>(b->pane);
        if (change) button->moveToState(position, true);
    }
    SetDrawColor(b, active ? ActiveColour : InactiveColour);
    if (change)
        nn::diag::LogVerbose(1, "system button: the speed button %s (state %d)",
                             active ? "is usable again" : "greys out", int(position));
}

bool MenuSystemButton::IsBusy(bool) {
    const MenuSystemButton* w = g_menuSystemButton;
    return Framework::AnyQuickMenuOpen() || (w != nullptr && w->pressedButton != -1);
}

int GetScrollIndex(const MenuDrawObject* object) {
    if (object == nullptr || object->pane == nullptr ||
        object->pane->getType() != static_cast<u32>(ks::lyt::PaneType::Button))
        return 0;
    return static_cast<const ks::lyt::ButtonPane*>(object->pane)->getButtonState();
}

void MenuSystemButton::PushPriority(u8 p) {
    MenuSystemButton* w = g_menuSystemButton;
    if (w == nullptr) return;
    if (w->priorityDepth < PriorityStackSize) w->priorityStack[w->priorityDepth++] = w->priority;
    w->SetPriority(p);
}

void MenuSystemButton::ResetPriority() {
    if (g_menuSystemButton == nullptr) return;
    g_menuSystemButton->priorityDepth = 0;
    g_menuSystemButton->SetPriority(ButtonPriority);
}

void MenuSystemButton::RequestMode(int m) {
    if (g_menuSystemButton != nullptr && g_menuSystemButton->mode != m) SetMode(m);
}

void MenuSystemButton::DestroyResident() {
    MenuSystemButton* w = g_menuSystemButton;
    g_menuSystemButton = nullptr;
    if (Framework::g_popupWindowListChanged == &MenuSystemButton::OnPopupWindowListChanged)
        Framework::g_popupWindowListChanged = nullptr;
    if (w != nullptr) MenuWindow::Destroy(w);
}

MenuSystemButton* MenuSystemButton::Get() {
    return g_menuSystemButton;
}

void MenuSystemButton::Append(MenuSystemButtunEventListener* owner) {
    auto* n = static_cast<OwnerNode*>(
        Ov::Memory::Allocate(sizeof(OwnerNode), alignof(OwnerNode), Ov::Memory::MS_MENU, Source, 1));
    if (n == nullptr) return;
    *n = {owner, last, nullptr};
    if (last != nullptr)
        last->next = n;
    else
        first = n;
    last = n;
    ++ownerCount;
}

void MenuSystemButton::Remove(MenuSystemButtunEventListener* owner) {
    for (OwnerNode* n = first; n != nullptr;) {
        OwnerNode* next = n->next;
        if (n->listener == owner) {
            (n->prev != nullptr ? n->prev->next : first) = n->next;
            (n->next != nullptr ? n->next->prev : last) = n->prev;
            Ov::Memory::Free(n);
            --ownerCount;
        }
        n = next;
    }
}

MenuSystemButtunEventListener* MenuSystemButton::OwnerAt(i32 i) const {
    for (OwnerNode* n = first; n != nullptr; n = n->next)
        if (i-- == 0) return n->listener;
    return nullptr;
}

void MenuSystemButton::OpenFor(int m, MenuSystemButtunEventListener* owner) {
    MenuSystemButton* w = g_menuSystemButton;
    if (w == nullptr) return;
    w->BindLayout();
    Framework::RegisterContextWindow(w);
    SetMode(m);
    w->stateFlags &= ~Framework::MenuWindowState::Parked;
    MenuWindow::Open(Layer0Root(), w, nullptr);
    if (m == 1) SetSpeedIndicator(g_battleManager.speedApplied != 0);
    if (owner != nullptr) w->Append(owner);
}

void MenuSystemButton::Close(MenuSystemButtunEventListener* owner, bool immediate) {
    MenuSystemButton* w = g_menuSystemButton;
    if (w == nullptr) return;
    Framework::RemoveWindowFromList(
        Framework::g_menuSystem
            .contextWindows[Framework::g_menuSystem.currentLayer < 3 ? Framework::g_menuSystem.currentLayer : 0],
        static_cast<MenuWindow*>(w));
    if (immediate)
        MenuWindow::Hide(w, false);
    else
        MenuWindow::SoftClose(w, false);
    if (owner != nullptr) w->Remove(owner);
}

void MenuSystemButton::AddOwner(MenuSystemButtunEventListener* owner) {
    if (g_menuSystemButton != nullptr) g_menuSystemButton->Append(owner);
}

void MenuSystemButton::RemoveOwner(MenuSystemButtunEventListener* owner) {
    if (g_menuSystemButton != nullptr) g_menuSystemButton->Remove(owner);
}

void MenuSystemButton::SetMode(int m) {
    MenuSystemButton* w = g_menuSystemButton;
    if (w == nullptr) return;
    for (MenuDrawObject* b : {w->buttonA, w->buttonB, w->buttonC, w->buttonD})
        SetShown(b, false);
    if (m == 0 || m == 3) SetShown(w->buttonA, true);
    if (m == 1) {
        SetShown(w->buttonB, true);
        SetShown(w->buttonD, true);
    }
    if (m == 2) SetShown(w->buttonC, true);
    w->mode = m;
    RefreshSpeedButton();
}

void MenuSystemButton::RefreshButtons() {
    const bool usable = (systemFlags & (FlagUsable | FlagReady)) == (FlagUsable | FlagReady);
    for (MenuDrawObject* b : {buttonA, buttonB, buttonC}) {
        if (b->IsDummy()) continue;
        // The inactive flag stands for the button's lock and enable state; the button pane's
        // state (0 usable, 4 locked) follows it in the layout.
        b->flags = usable ? (b->flags & ~MenuDrawObject::FlagInactive) : (b->flags | MenuDrawObject::FlagInactive);
    }
}

void MenuSystemButton::SetHidden(bool value) {
    MenuSystemButton* w = g_menuSystemButton;
    if (w == nullptr || Hidden(w)) return;
    w->systemFlags = (w->systemFlags & ~FlagUsable) | (value ? FlagUsable : 0);
    w->RefreshButtons();
}

bool MenuSystemButton::SetSpeedIndicator(bool on) {
    MenuSystemButton* w = g_menuSystemButton;
    if (w == nullptr || !SpeedAllowed(w)) return false;
    MenuDrawObject* lamp = FindByPaneHash(w->drawObjects, SpeedIndicatorPane);
    const bool change = lamp->IsVisible() != on;
    SetShown(lamp, on);
    if (on)
        PlayPaneAnim(w->buttonD, SpeedAnim);
    else
        StopPaneAnim(w->buttonD, SpeedAnim);
    if (change && !lamp->IsDummy())
        nn::diag::LogVerbose(1, "system button: speed lamp %s (\"%s\" %s)", on ? "on" : "off", SpeedAnim,
                             on ? "playing" : "stopped");
    return true;
}

bool MenuSystemButton::IsClosed() {
    return g_menuSystemButton != nullptr && Hidden(g_menuSystemButton);
}

void MenuSystemButton::OnSystemDecide() {
    if (ownerCount <= 0) return;
    // A copy, newest first: owners that add or remove entries while told disturb nothing.
    auto* copy = static_cast<MenuSystemButtunEventListener**>(Ov::Memory::Allocate(
        sizeof(void*) * static_cast<u64>(ownerCount), alignof(void*), Ov::Memory::MS_MENU, Source, 2));
    if (copy == nullptr) return;
    i32 n = 0;
    for (OwnerNode* o = last; o != nullptr; o = o->prev)
        copy[n++] = o->listener;
    for (i32 i = 0; i < n; ++i)
        if (copy[i] != nullptr) copy[i]->OnSystemButtonDecide();
    Ov::Memory::Free(copy);
}

void MenuSystemButton::OnHover() {
    Framework::PlaySe(SeHover, 0, false, 1.0f);
}

void MenuSystemButton::OnSpeedDecide() {
    if (!SpeedAllowed(this)) return;
    // The battle's rules may refuse the toggle; only a toggle that happens sounds.
    if (!g_battleManager.ToggleSpeed()) return;
    nn::diag::LogVerbose(1, "system button: the speed button turns the speed-up %s",
                         g_battleManager.speedRequested != 0 ? "on" : "off");
    SetSpeedIndicator(g_battleManager.speedRequested != 0);
    Framework::PlaySe(SeSpeed, 0, false, 1.0f);
}

void MenuSystemButton::BindLayout() {
    if (layoutSlot >= 0) return;
    // The menu resources may come after the window: the layout is taken once they are there.
    if (!LoadLayout(LayoutId, LayoutPart)) return;
    buttonA = FindByPaneHash(drawObjects, PaneA);
    buttonB = FindByPaneHash(drawObjects, PaneB);
    buttonC = FindByPaneHash(drawObjects, PaneC);
    buttonD = FindByPaneHash(drawObjects, PaneD);
    const auto decide = [](unsigned long owner, unsigned long) {
        reinterpret_cast<MenuSystemButton*>(owner)->OnSystemDecide();
    };
    const auto hover = [](unsigned long owner, unsigned long) {
        reinterpret_cast<MenuSystemButton*>(owner)->OnHover();
    };
    for (MenuDrawObject* b : {buttonB, buttonC, buttonA}) {
        b->SetDecideCallback(decide, this, 0);
        b->SetSelectCallback(hover, this, 0);
    }
    buttonD->SetDecideCallback(
        [](unsigned long owner, unsigned long) { reinterpret_cast<MenuSystemButton*>(owner)->OnSpeedDecide(); }, this,
        0);
    buttonD->SetSelectCallback(hover, this, 0);
    int found = 0;
    for (const MenuDrawObject* b : {buttonA, buttonB, buttonC, buttonD})
        found += b->IsDummy() ? 0 : 1;
    nn::diag::LogVerbose(1, "system button: %d of 4 buttons in its layout, speed lamp %s", found,
                         FindByPaneHash(drawObjects, SpeedIndicatorPane)->IsDummy() ? "missing" : "found");
}

u64 MenuSystemButton::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create: {
        BindLayout();
        if (!Hidden(this)) systemFlags |= FlagReady;
        MenuWindow::SetPriority(ButtonPriority);
        MenuWindow::SetInputEnable(this, false);
        MenuWindow::AddChild(Layer0Root(), this);
        // Its input is off, so no focus hands it the pointer: its layout reads it on its own.
        flags |= Flags::LayoutPointer;
        break;
    }
    case Id::Update: {
        Framework::FeedLayoutInput(this);
        MenuDrawObject* buttons[4] = {buttonA, buttonB, buttonC, buttonD};
        for (MenuDrawObject* b : buttons) {
            const int press = PressState(b);
            if (press == 2) pressedButton = static_cast<i32>(b->listIndex);
            if (pressedButton == static_cast<i32>(b->listIndex) && press != 2 &&
                (Framework::g_menuInputState.pointer.dragButton & Framework::PointerButton::Left) == 0)
                pressedButton = -1;
        }
        break;
    }
    case Id::CloseFinished:
        SetSpeedIndicator(false);
        break;
    default:
        break;
    }
    return 0;
}

void SetDrawColor(MenuDrawObject* object, u32 rgba) {
    if (object == nullptr || object->IsDummy()) return;
    object->SetColor(rgba);
    ks::lyt::PaneBase* pane = object->pane;
    if (pane == nullptr || pane->getParam() == nullptr) return;
    const f32* table = ks::math::getByteToFloatTable();
    f32* c = pane->getParam()->getData().color;
    for (u32 i = 0; i < 4; ++i)
        c[i] = table[(rgba >> (8 * i)) & 0xFF];
}

} // namespace Kivo::Application
