#include "kivo/framework/MenuMouseCursor.h"

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/ScrollPane.h"
#include "nn/diag/Log.h"
#include "ov/input/InputManager.h"

namespace Kivo::Framework {

MenuMouseCursor* g_menuMouseCursor = nullptr;

namespace {
constexpr const char* LayoutName = "mn_mouse_cursor";
constexpr u8 CursorPriority = 39;
constexpr int CursorLayer = 3;
constexpr int StyleOptionByte = 27;
constexpr int IndicatorOptionByte = 51;
constexpr i32 ButtonDisabled = 4;

using namespace MouseCursorLayout;
} // namespace

u32 MouseCursorLayout::PaneHash(u32 serial) {
    const ks::lyt::PaneIdPath path{serial, nullptr};
    return ks::lyt::hashPaneIdPath(&path);
}

PointerTarget ReadPointerTarget(const ks::lyt::ResponseManager* responses) {
    PointerTarget t;
    if (responses == nullptr) return t;
    if (ks::lyt::PaneBase* held = responses->pressedTarget) {
        t.captured = true;
        t.capturedType = held->getType();
        // A scroll pane holds the capture while it repeats pages (first flag) or drags (second).
        if (const auto* scroll = dynamic_cast<const ks::lyt::ScrollPane*>(held)) {
            t.scrollHold[0] = scroll->repeating != 0;
            t.scrollHold[1] = scroll->dragState == ks::lyt::ScrollPane::Dragging;
        }
        t.dragging = responses->dragActive != 0 && responses->dragTarget == held;
        if (t.dragging) t.dragInside = held->hitTest(responses->dragCurrent[0], responses->dragCurrent[1]);
        return t;
    }
    ks::lyt::PaneBase* pane = responses->getHoveredPane();
    if (pane == nullptr) return t;
    t.hovered = true;
    const ks::lyt::Responder* responder = pane->getResponder();
    t.responds = (pane->getFlags() & ks::lyt::PaneBase::FlagResponses) != 0 && responder != nullptr;
    t.suppressed =
        responses->inputLocked != 0 || (responder != nullptr && (responder->enabled == 0 || responder->active == 0));
    t.type = pane->getType();
    if (const auto* button = dynamic_cast<const ks::lyt::ButtonPane*>(pane)) t.buttonState = button->getButtonState();
    // Lists report through the scroll panes of their two scroll groups.
    if (const auto* list = dynamic_cast<const ks::lyt::ListPane*>(pane)) {
        for (u32 g = 0; g < 2; ++g) {
            const ks::lyt::ScrollPane* s = list->getScrollPane(g);
            if (s == nullptr) continue;
            t.scrollDragged = t.scrollDragged || s->dragState == ks::lyt::ScrollPane::Dragging;
            t.canScroll = t.canScroll || s->canScroll();
        }
    } else if (const auto* scroll = dynamic_cast<const ks::lyt::ScrollPane*>(pane)) {
        t.scrollDragged = scroll->dragState == ks::lyt::ScrollPane::Dragging;
        t.canScroll = scroll->canScroll();
    }
    t.grabbed = responses->pressedTarget == pane;
    return t;
}

i32 ShapeForPointerTarget(const PointerTarget& t, i32 currentShape) {
    using ks::lyt::PaneType;
    if (t.captured) {
        if (t.capturedType == static_cast<u32>(PaneType::Scroll) && t.scrollHold[0] && !t.scrollHold[1])
            return currentShape;
        if (t.dragging) return t.dragInside ? MouseCursorShape::Grab : MouseCursorShape::GrabOutside;
        return MouseCursorShape::Grab;
    }
    if (!t.hovered || !t.responds || t.suppressed) return MouseCursorShape::Arrow;
    switch (static_cast<PaneType>(t.type)) {
    case PaneType::Image:
    case PaneType::Group:
        return MouseCursorShape::Hand;
    case PaneType::List:
        return t.scrollDragged ? MouseCursorShape::Grab
               : t.canScroll   ? MouseCursorShape::Hand
                               : MouseCursorShape::Arrow;
    case PaneType::Button:
        return t.buttonState == ButtonDisabled ? MouseCursorShape::Arrow : MouseCursorShape::Hand;
    case PaneType::Scroll:
        return t.scrollDragged ? MouseCursorShape::Grab
               : t.canScroll   ? MouseCursorShape::Hand
                               : MouseCursorShape::Arrow;
    case PaneType::Slider:
        return t.grabbed ? MouseCursorShape::Grab : MouseCursorShape::Slider;
    default:
        return MouseCursorShape::Arrow;
    }
}

MenuMouseCursor::MenuMouseCursor(Kivo::Application::SystemSaveDataHandlerList* handlers) {
    for (int s = 0; s < StyleCount; ++s) {
        styleRoots[s] = &DummyDrawObject();
        for (MenuDrawObject*& o : shapes[s])
            o = &DummyDrawObject();
        for (MenuDrawObject*& o : indicators[s])
            o = &DummyDrawObject();
    }
    if (handlers != nullptr && handlers->Add(this)) handlers_ = handlers;
}

MenuMouseCursor::~MenuMouseCursor() {
    if (handlers_ != nullptr) handlers_->Remove(this);
    if (g_menuMouseCursor == this) g_menuMouseCursor = nullptr;
}

void MenuMouseCursor::OnSystemSaveDataChanged(const Kivo::Application::SystemSaveData& data) {
    showIndicator = data.options.bytes[IndicatorOptionByte] != 0 ? 1 : 0;
}

void MenuMouseCursor::BindDrawObjects() {
    for (int s = 0; s < StyleCount; ++s) {
        styleRoots[s] = FindDrawObjectByPaneHash(drawObjects, PaneHash(StyleRootSerial(s)));
        for (int i = 0; i < ShapeCount; ++i)
            shapes[s][i] = FindDrawObjectByPaneHash(drawObjects, PaneHash(ShapeSerial(s, i)));
        for (int i = 0; i < IndicatorCount; ++i)
            indicators[s][i] = FindDrawObjectByPaneHash(drawObjects, PaneHash(IndicatorSerial(s, i)));
    }
}

i32 MenuMouseCursor::GetShapeFromPointerTarget() const {
    return ShapeForPointerTarget(ReadPointerTarget(ks::lyt::ResponseManager::getInstance()), currentShape);
}

void MenuMouseCursor::UpdateIndicator() {
    for (int s = 0; s < StyleCount; ++s) {
        for (MenuDrawObject* o : indicators[s])
            o->SetVisible(false, true);
        if (indicator >= 1 && indicator <= IndicatorCount) indicators[s][indicator - 1]->SetVisible(true, true);
    }
    shownIndicator = indicator;
}

void MenuMouseCursor::StepShapeRequest(i32 s) {
    if (shapeHold < 1)
        requestedShape = defaultShape;
    else
        --shapeHold;
    if (s == MouseCursorShape::NoRequest) return;
    RequestCategory(s);
}

void MenuMouseCursor::RequestCategory(i32 category) {
    if (MouseCursorShape::IsFeatureShape(category)) {
        requestedShape = category;
    } else if (!MouseCursorShape::IsFeatureShape(requestedShape)) {
        if (requestedShape == MouseCursorShape::NoRequest || requestedShape < category || defaultShape != 0)
            requestedShape = category;
    }
}

void MenuMouseCursor::ApplyStyleOption() {
    for (MenuDrawObject* root : styleRoots)
        root->SetVisible(false, false);
    const int old = style;
    if (const auto* save = Kivo::Application::g_systemSaveData) {
        // The option counts the styles in another order than the layout.
        static constexpr i32 FromOption[3] = {2, 0, 1};
        const u8 option = save->options.bytes[StyleOptionByte];
        if (option < 3) style = FromOption[option];
    }
    styleRoots[style]->SetVisible(true, false);
    if (style == old) return;
    for (int i = 0; i < ShapeCount; ++i)
        shapes[style][i]->SetVisible(shapes[old][i]->IsVisible(), true);
    for (int i = 0; i < IndicatorCount; ++i)
        indicators[style][i]->SetVisible(indicators[old][i]->IsVisible(), true);
}

void MenuMouseCursor::ApplyVisibility() {
    const MenuInputState& in = g_menuInputState;
    Ov::Input::InputManager* platform = Ov::Input::g_inputManager;
    Ov::Input::Mouse* mouse = platform != nullptr ? platform->GetMouse() : nullptr;
    const bool present = mouse != nullptr && mouse->IsConnected();
    const bool available = mouse != nullptr && mouse->IsAvailable();
    if (mouse != nullptr) {
        const bool showOwn =
            forceVisible == 0 && (!platform->HasMouse() || (!present && (available || in.source == 2)));
        if (showOwn)
            mouse->ShowCursor();
        else
            mouse->HideCursor();
    }
    const bool enable = (in.source == 2 && present) || forceVisible != 0;
    if (enable != ((flags & MenuWindowFlags::Enabled) != 0)) SetEnable(this, enable);
}

void MenuMouseCursor::Update() {
    using namespace MouseCursorShape;
    if (selfDriven == 0) {
        if (currentShape != requestedShape) {
            if (requestedShape == NoRequest) requestedShape = GetShapeFromPointerTarget();
            if (currentShape >= 0 && currentShape < ShapeCount) shapes[style][currentShape]->SetVisible(false, true);
            if (requestedShape >= 0 && requestedShape < ShapeCount)
                shapes[style][requestedShape]->SetVisible(true, true);
            currentShape = requestedShape;
        }
        if (showIndicator == 0) {
            indicator = 0;
            UpdateIndicator();
        } else if (indicator != shownIndicator) {
            UpdateIndicator();
        }
    }
    ApplyStyleOption();
    if (Ov::Input::InputManager* platform = Ov::Input::g_inputManager) {
        const f32 s = platform->PointerScale();
        if (s != scale && s > 0.0f) {
            for (MenuDrawObject* root : styleRoots)
                root->SetScale(s, s);
            scale = s;
        }
    }
    if (skipPosition == 0) {
        if (selfDriven != 0) {
            if (InputDeviceManager* devices = InputDeviceManager::GetInstance()) devices->Update();
            UpdateMenuInput();
        }
        const PointerBlock& p = g_menuInputState.pointer;
        styleRoots[style]->SetPosition((p.x + offsetX) / scale, (p.y + offsetY) / scale);
    }
    skipPosition = 0;
    ApplyVisibility();
    if (selfDriven != 0) return;
    StepShapeRequest(GetShapeFromPointerTarget());
    if (indicatorHold < 1) {
        indicatorActive = 0;
        indicator = 0;
    } else {
        --indicatorHold;
    }
    if (resetRequest != 0) {
        resetRequest = 0;
        for (auto& style : shapes)
            for (MenuDrawObject* o : style)
                o->SetColor(0xFFFFFFFFu);
    }
}

u64 MenuMouseCursor::Procedure(const WindowMsg& msg) {
    if (msg.id != WindowMsgId::Create) return 0;
    const int layoutId = GetLayoutIdByName(LayoutName);
    if (layoutId < 0 || !LoadLayout(layoutId, 0))
        nn::diag::LogVerbose(1, "menu: no layout %s; the pointer cursor is not drawn", LayoutName);
    BindDrawObjects();
    scale = 1.0f;
    flags &= ~MenuWindowFlags::CursorOwned;
    SetPriority(CursorPriority);
    flags |= MenuWindowFlags::AlwaysUpdated;
    stateFlags &= ~MenuWindowState::Parked;
    if (MenuLayerRoot* root = GetMenuRootWindow(CursorLayer)) MenuWindow::Open(root->root, this, nullptr);
    SetEnable(this, false);
    return 0;
}

MenuMouseCursor* CreateMenuMouseCursor(Kivo::Application::SystemSaveDataHandlerList* handlers) {
    if (g_menuMouseCursor != nullptr) return g_menuMouseCursor;
    MenuMouseCursor* c = NewMenuWindow<MenuMouseCursor>(handlers);
    if (c == nullptr) return nullptr;
    g_menuMouseCursor = c;
    c->Open(0, nullptr);
    c->flags |= MenuWindowFlags::FromFactory;
    return c;
}

void DestroyMenuMouseCursor() {
    if (g_menuMouseCursor == nullptr) return;
    MenuMouseCursor* c = g_menuMouseCursor;
    g_menuMouseCursor = nullptr;
    MenuWindow::Destroy(c);
}

void UpdateMenuMouseCursor() {
    if (g_menuMouseCursor != nullptr) g_menuMouseCursor->Update();
}

} // namespace Kivo::Framework
