#pragma once
// The world-map cursor: the point on the map the player steers, eased onto base points, faded
// in and out, and handed to the screen as a layout position. One window for the whole run,
// made by the object manager's object creation; it takes no input itself.
#include "common/Types.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class WorldmapCursor : public Framework::MenuWindowWrap {
public:
    using Step = void (WorldmapCursor::*)();
    enum State : i32 { StateNone = 0, StateStick = 1, StatePointer = 2, StateDirectionSnap = 3, StateNearestSnap = 4 };
    enum Mode : i32 { ModePad = 1, ModePointer = 2 };

    u64 Procedure(const Framework::WindowMsg& msg) override;

    void UpdateFrame();
    void FollowStep();
    void SnapStep();
    void IdleStep() {}
    // The second empty step, the one the map menus install.
    void MenuIdleStep() {}
    // Installs a step (guarded by auto-snap): FollowStep with state 1, SnapStep with state 3 or
    // 4 (counter 0, snapping 1), an idle step with its state.
    void InstallStep(Step s, i32 newState);
    void SetHidden(bool hide);
    void StartFade(bool in, int frames);
    void SetSnapTarget(int id) { snapTarget = id; }
    void WarpMousePointer(i16 x, i16 y);
    void PostParamToMenuCursor(const void* param);
    void SetRootAlpha(u8 a);
    void UpdateCursorGuide();
    // Steps 5 and 6 of the frame: projected, placed, the mode from the input device.
    void ScreenUpdate();

    Step step = nullptr;
    u32 stepCounter = 0;
    u8 visible = 0;
    u8 autoSnap = 0;
    // Set when the map's scene is put behind the save windows, cleared by its first draw there.
    u8 drawHold = 0;
    u8 guideLock = 0;
    u8 hidden = 0;
    u8 snapping = 0;
    f32 alpha = 0.0f;
    f32 alphaStep = 0.0f;
    i32 snapTarget = -1;
    i32 mode = ModePad;
    i32 pointerSubState = 0;
    i32 state = StateNone;
    i32 blockedReason = 0;
    i32 guideKind = 8;
    u8 guideShown = 0;
    f32 world[4] = {0, 0, 0, 0};
    u64 trailing = 0;
    // The parameter block the resident menu cursor is told: the position in screen pixels (its
    // layout units).
    Framework::MenuCursorRequest param;
    f32 screen[2] = {0, 135};
};

// The one cursor window; null until the object manager makes it.
extern WorldmapCursor* g_worldmapCursor;
// The factory: a zero-filled window, constructed, its create message run, opened under menu
// layer 0's root; null without menu memory.
WorldmapCursor* CreateWorldmapCursor();
// The program's input device is the pointer (the menu input's pointer mode).
bool WorldmapPointerInput();

} // namespace Kivo::Application
