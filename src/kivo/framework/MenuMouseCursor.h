#pragma once
// The pointer cursor: a resident window in the always-updated layer 3 that draws the arrow (or
// the shape of what lies under the pointer) at the pointer each frame, with an optional
// indicator mark beside it.
#include "common/Types.h"
#include "kivo/application/core/SystemSaveDataEvent.h"
#include "kivo/framework/MenuWindow.h"

namespace ks::lyt {
class ResponseManager;
}

namespace Kivo::Framework {

class MenuDrawObject;

namespace MouseCursorLayout {
inline constexpr int StyleCount = 3;
inline constexpr int ShapeCount = 16;
inline constexpr int IndicatorCount = 7;
inline constexpr int DrawObjectCount = StyleCount * (1 + ShapeCount + IndicatorCount);
// Pane ids of the cursor layout: style s has its root at 100 (s + 1), its shapes at root + 1-16,
// its indicators at root + 41-47.
inline constexpr u32 StyleRootSerial(int style) {
    return 100u * static_cast<u32>(style + 1);
}
inline constexpr u32 ShapeSerial(int style, int shape) {
    return StyleRootSerial(style) + 1u + static_cast<u32>(shape);
}
inline constexpr u32 IndicatorSerial(int style, int i) {
    return StyleRootSerial(style) + 41u + static_cast<u32>(i);
}
// The pane-name hash of a pane id at the top of the layout.
u32 PaneHash(u32 serial);
} // namespace MouseCursorLayout

namespace MouseCursorShape {
enum : i32 { Arrow = 0, Hand = 2, Slider = 6, Grab = 7, GrabOutside = 14, NoRequest = 17 };
// Shapes a feature asks for that the pointer target never overrides.
inline bool IsFeatureShape(i32 s) {
    return s == 9 || s == 10 || s == 11;
}
} // namespace MouseCursorShape

// What lies under the pointer, as the shape choice reads it from the layouts' response state.
struct PointerTarget {
    // A pane holds the pointer capture (the press).
    bool captured = false;
    u32 capturedType = 0;
    bool scrollHold[2] = {}; // a captured scroll pane's two hold flags
    bool dragging = false;   // the capture drags the pane
    bool dragInside = false; // the drag point lies in the pane's rectangle
    // Otherwise the pane under the pointer.
    bool hovered = false;
    bool responds = false;
    bool suppressed = false;
    u32 type = 0;
    bool scrollDragged = false; // a list's scroll bar, or a scroll pane, is dragged
    bool canScroll = false;
    i32 buttonState = 0;
    bool grabbed = false; // a slider held by the pointer
};

PointerTarget ReadPointerTarget(const ks::lyt::ResponseManager* responses);
// The shape for a target; `currentShape` stays while a held scroll pane keeps the capture.
i32 ShapeForPointerTarget(const PointerTarget& target, i32 currentShape);

class MenuMouseCursor : public MenuWindowWrap, public Kivo::Application::SystemSaveDataEventHandler {
public:
    explicit MenuMouseCursor(Kivo::Application::SystemSaveDataHandlerList* handlers = nullptr);
    ~MenuMouseCursor() override;
    u64 Procedure(const WindowMsg& msg) override;
    void OnSystemSaveDataChanged(const Kivo::Application::SystemSaveData& data) override;

    // Once a game frame, after the menu input state is built.
    void Update();
    i32 GetShapeFromPointerTarget() const;
    // Shows the indicator part of `indicator` in every style.
    void UpdateIndicator();
    // The shape request's per-frame step against `targetShape`, the shape under the pointer.
    void StepShapeRequest(i32 targetShape);
    // A menu's request for a shape: a feature's shape (9-11) always wins and is not replaced by
    // another; otherwise the higher shape wins unless none was asked or the default forces it.
    void RequestCategory(i32 category);
    void BindDrawObjects();

    i32 currentShape = 0;
    i32 requestedShape = 0;
    i32 defaultShape = 0;
    i32 shapeHold = 0;
    i32 indicatorHold = 0;
    i32 shownIndicator = 0;
    i32 indicator = 0; // 0 none, 1-7 one of the indicator parts
    f32 scale = 1.0f;
    MenuDrawObject* styleRoots[MouseCursorLayout::StyleCount] = {};
    MenuDrawObject* shapes[MouseCursorLayout::StyleCount][MouseCursorLayout::ShapeCount] = {};
    MenuDrawObject* indicators[MouseCursorLayout::StyleCount][MouseCursorLayout::IndicatorCount] = {};
    u8 resetRequest = 0;
    i32 style = 2;
    u8 indicatorActive = 0;
    u8 showIndicator = 1;
    u8 selfDriven = 0;
    f32 offsetX = 0, offsetY = 0;
    u8 skipPosition = 0;
    u8 forceVisible = 0;

private:
    void ApplyStyleOption();
    void ApplyVisibility();
    Kivo::Application::SystemSaveDataHandlerList* handlers_ = nullptr;
};

extern MenuMouseCursor* g_menuMouseCursor;

// Makes the resident pointer cursor (null without menu memory) and ends it.
MenuMouseCursor* CreateMenuMouseCursor(Kivo::Application::SystemSaveDataHandlerList* handlers);
void DestroyMenuMouseCursor();
// The game frame's step: the resident pointer cursor's update when it exists.
void UpdateMenuMouseCursor();

} // namespace Kivo::Framework
