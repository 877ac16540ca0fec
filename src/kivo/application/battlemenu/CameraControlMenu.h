#pragma once
// The battle camera's control window: a 3 x 3 grid whose columns are the three views and whose
// rows are the far, middle and near zoom. The cursor shows the camera as it is; moving it (or
// choosing a cell) changes the camera. It closes itself when the battle's menus block word 2
// or its close countdown runs out.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct CameraRecord;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application {

struct BattleView;

class CameraControlMenuMenuWindow : public Framework::MenuWindowWrap {
public:
    static constexpr int LayoutId = 4, LayoutPart = 5;
    static constexpr i32 ZoomFrames = 16;
    static constexpr i32 FarSound = 6, NearSound = 7, ViewSound = 34, HoverSound = 101;
    static constexpr u32 PaneHover = 0x18B522D5, PaneMarker = 0xF1313FCD, PaneCell = 0x06C3D78D,
                         PaneGrid = 0x71C4E71B;
    static constexpr u32 PaneArrows[4] = {0xCCDF3734, 0xBBD807A2, 0x2B671A33, 0x5C602AA5};
    // The HUD windows put away while the grid is up (all but window 17), and those the close
    // leaves hidden (window 12).
    static constexpr u32 HudKeepMask = 0x20000, HudRestoreKeep = 0x1000;
    static constexpr u16 HudHiddenWord = 0x0101;

    ~CameraControlMenuMenuWindow() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // A pad move (up, down, left, right: the first pressed in that order) while the camera is
    // at rest.
    void TakePad(u32 trigger);
    // The pointer chose cell `cell`.
    void ChooseCell(int cell);
    void Close();
    // The timed hint is over (or the battle asks the hints away): the hint flag forgotten, the
    // countdown stopped and a window opened as the hint closed.
    void CloseHint();
    // The pointer is over cell `cell`: the hover frame goes there.
    void HoverCell(int cell);
    // The grid list's cell buttons choose and hover their cell; their number.
    int BindGridCells();
    // The marker and the arrows go to (column, row); -1 takes that one from the camera.
    void MoveIcons(int column, int row);

    i32 cursorCell = 4;
    i32 viewAtOpen = 0, viewNow = 0;
    f32 pulse = 0;
    u8 open = 0;
    f32 closeCountdown = -1;
    u8 keepFocus = 0;
    u8 zoomSettle = 0;
    // Bit 6 of menu block words 1 and 12 is held while the camera moves under the window.
    static constexpr int LockBit = 6, LockWords[2] = {1, 12};
    u8 lockHeld = 0;
    // Kept from the layout at create: where cell 0's hover frame, marker and up arrow sit, and
    // the size of one cell.
    f32 gridOrigin[2] = {}, markerOrigin[2] = {}, arrowOrigin[2] = {};
    f32 cellWidth = 0, cellHeight = 0;

private:
    void MoveHighlight(int cell);
    void StepActive();
    void HoldLock(bool hold);
};

// The grid column of a view (view 2 and anything but 0 and 1: column 0; 0: 1; 1: 2), the row of
// the zoom (far end 0, near end 2, between 1) and the cell of both.
int CameraColumnOfView(u32 view);
int CameraRowOfZoom(const BattleView& view, f32 zoom);
int CameraCellOf(const BattleView& view, const Framework::CameraRecord& camera);
// The zoom of the middle row: near + (far - near) x the view's zoom factor.
f32 CameraMiddleZoom(const BattleView& view);

// Where the marker and the four arrows (up, down, left, right) stand for a cell: the marker on
// it, each arrow on the neighbouring cell its way, hidden at the grid's edge.
struct CameraGridIcons {
    f32 markerX = 0, markerY = 0;
    bool arrowShown[4] = {};
    f32 arrowX[4] = {}, arrowY[4] = {};
};
CameraGridIcons CameraGridIconsAt(int column, int row, f32 cellWidth, f32 cellHeight, const f32 markerOrigin[2],
                                  const f32 arrowOrigin[2]);

// Opens the window over the battle (made once); nothing without a battle.
CameraControlMenuMenuWindow* OpenCameraControlMenu();
inline CameraControlMenuMenuWindow* g_cameraControlMenu = nullptr;

} // namespace Kivo::Application
