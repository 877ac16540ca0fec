#include "kivo/application/battlemenu/CameraControlMenu.h"

#include "kivo/application/battle/BattleInputLocks.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/ListPane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::CameraRecord;
using Framework::MenuDrawObject;
using Framework::MenuWindow;
namespace Id = Framework::WindowMsgId;
namespace Button = Framework::MenuButton;

namespace {

constexpr int CloseBlockWord = 2;
// Views by column.
constexpr u32 ColumnView[3] = {2, 0, 1};

BattleView& View() {
    return g_battleManager.view;
}

CameraRecord& Camera() {
    return BattleCameraRecord();
}

bool CameraMoving(const CameraRecord& c) {
    return c.motionMode != 0 || c.zoomMode != 0;
}

void Log(const char* what) {
    const CameraRecord& c = Camera();
    nn::diag::LogVerbose(1, "camera menu: %s: view %u, zoom %.2f -> %.2f (cell %d)", what, View().currentView,
                         static_cast<double>(c.zoom), static_cast<double>(c.zoomTo), CameraCellOf(View(), c));
}

// The layout's pane, null when this layout lacks it: the shared dummy is never moved.
MenuDrawObject* Pane(const MenuWindow& w, u32 hash) {
    MenuDrawObject* o = w.FindDrawObject(hash);
    return o == nullptr || o->IsDummy() ? nullptr : o;
}

void PositionOf(const MenuWindow& w, u32 hash, f32 out[2]) {
    if (const MenuDrawObject* o = Pane(w, hash)) {
        const Framework::MenuVec2 p = o->GetLocalPosition();
        out[0] = p.x;
        out[1] = p.y;
    }
}

} // namespace

CameraGridIcons CameraGridIconsAt(int column, int row, f32 cellWidth, f32 cellHeight, const f32 markerOrigin[2],
                                  const f32 arrowOrigin[2]) {
    CameraGridIcons g;
    g.markerX = markerOrigin[0] + static_cast<f32>(column) * cellWidth;
    g.markerY = markerOrigin[1] + static_cast<f32>(row) * cellHeight;
    const int toColumn[4] = {column, column, column - 1, column + 1};
    const int toRow[4] = {row - 1, row + 1, row, row};
    for (int i = 0; i < 4; ++i) {
        g.arrowShown[i] = toColumn[i] >= 0 && toColumn[i] <= 2 && toRow[i] >= 0 && toRow[i] <= 2;
        g.arrowX[i] = arrowOrigin[0] + static_cast<f32>(toColumn[i]) * cellWidth;
        g.arrowY[i] = arrowOrigin[1] + static_cast<f32>(toRow[i]) * cellHeight;
    }
    return g;
}

int CameraColumnOfView(u32 view) {
    return view == 0 ? 1 : view == 1 ? 2 : 0;
}

int CameraRowOfZoom(const BattleView& view, f32 zoom) {
    const f32 range = view.zoomFar - view.zoomNear;
    const f32 r = range != 0 ? (zoom - view.zoomNear) / range : 0.5f;
    return r == 1.0f ? 0 : r == 0.0f ? 2 : 1;
}

int CameraCellOf(const BattleView& view, const CameraRecord& camera) {
    return CameraRowOfZoom(view, camera.zoom) * 3 + CameraColumnOfView(view.currentView);
}

f32 CameraMiddleZoom(const BattleView& view) {
    return view.zoomNear + (view.zoomFar - view.zoomNear) * view.zoomFactor;
}

CameraControlMenuMenuWindow::~CameraControlMenuMenuWindow() {
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    if (g_cameraControlMenu == this) g_cameraControlMenu = nullptr;
}

u64 CameraControlMenuMenuWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        if (!LoadLayout(LayoutId, LayoutPart))
            nn::diag::LogVerbose(2, "camera menu: no part %d of layout %d; the grid runs without its panes", LayoutPart,
                                 LayoutId);
        flags &= ~Framework::MenuWindowFlags::Enabled;
        // The grid's cell buttons answer the pointer only through the layout's own input.
        flags |= Framework::MenuWindowFlags::StopWhenClosed | Framework::MenuWindowFlags::InputCapable |
                 Framework::MenuWindowFlags::LayoutPointer;
        if (MenuDrawObject* hover = Pane(*this, PaneHover)) hover->SetVisible(false, true);
        PositionOf(*this, PaneHover, gridOrigin);
        PositionOf(*this, PaneMarker, markerOrigin);
        PositionOf(*this, PaneArrows[0], arrowOrigin);
        if (const MenuDrawObject* cell = Pane(*this, PaneCell)) {
            const MenuDrawObject::Rect r = cell->GetPaneRect(false);
            cellWidth = r.w;
            cellHeight = r.h;
        }
        if (const int bound = BindGridCells(); bound > 0)
            nn::diag::LogVerbose(1, "camera menu: %d grid cells take the pointer", bound);
        if (MenuWindow* root = Framework::GetMenuRootWindow(0)->root; root != nullptr && parent == nullptr)
            MenuWindow::AddChild(root, this);
        open = 0;
        break;
    case Id::OpenStarted:
        keepFocus = closeCountdown != -1 ? 1 : 0;
        if (keepFocus == 0) {
            if (BattleMenuRoot* root = BattleMenuRoot::Get()) root->HideHudWindows(HudKeepMask);
            g_battleMenuGlobals.hudHideWord = HudHiddenWord;
        }
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        viewAtOpen = viewNow = static_cast<i32>(View().currentView);
        pulse = 0;
        cursorCell = CameraCellOf(View(), Camera());
        zoomSettle = 0;
        open = 1;
        Log("open");
        MoveIcons(-1, -1);
        break;
    case Id::CloseStarted:
        if (open != 0 && keepFocus == 0) {
            Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
            g_battleMenuGlobals.hudHideWord = 0;
            BattleMenuRoot* root = BattleMenuRoot::Get();
            if (root != nullptr && g_battleInputLocks.input[0] == 0) root->RestoreHudWindows(HudRestoreKeep);
        }
        // Closed mid-zoom: no later update would let the menus go.
        if (lockHeld != 0) HoldLock(false);
        open = 0;
        closeCountdown = -1;
        keepFocus = 0;
        break;
    case Id::Input:
        TakePad(Framework::g_menuInputState.trigger);
        break;
    case Id::Update: {
        if (open != 0) StepActive();
        bool close = MenuBlockFlags[CloseBlockWord] != 0;
        if ((g_battleInputLocks.flags & BattleInputLocks::CloseHints) != 0 && keepFocus != 0) CloseHint();
        if (closeCountdown > -1) {
            closeCountdown -= 1;
            if (closeCountdown <= -1) CloseHint();
        }
        if (close && open != 0) {
            Log(MenuBlockFlags[CloseBlockWord] != 0 ? "closed: the battle's menus are blocked" : "closed");
            Close();
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void CameraControlMenuMenuWindow::HoldLock(bool hold) {
    for (const int word : LockWords) {
        if (hold) {
            SetMenuBlockBit(LockBit, word);
        } else {
            ClearMenuBlockBit(LockBit, word);
        }
    }
    if (hold != (lockHeld != 0))
        nn::diag::LogVerbose(1, "camera menu: menu block words 1 and 12 %s",
                             hold ? "held while the camera moves" : "let go");
    lockHeld = hold ? 1 : 0;
}

void CameraControlMenuMenuWindow::StepActive() {
    const CameraRecord& c = Camera();
    HoldLock(CameraMoving(c));
    viewNow = static_cast<i32>(View().currentView);
    const f32 range = View().zoomFar - View().zoomNear;
    const f32 r = range != 0 ? (c.zoom - View().zoomNear) / range : 0.5f;
    if ((r == 0.0f && zoomSettle == 3) || (r == 1.0f && zoomSettle == 1)) zoomSettle = 0;
    if (!CameraMoving(c) && !g_viewSwitchRecord.switchActive) {
        const int shown = CameraCellOf(View(), c);
        if (shown != cursorCell) {
            cursorCell = shown;
            Log("in step with the camera");
            MoveIcons(-1, -1);
        }
    }
    pulse += 1.0f / 30.0f;
    if (pulse > 2.0f) pulse = 0;
}

void CameraControlMenuMenuWindow::TakePad(u32 trigger) {
    CameraRecord& c = Camera();
    if (CameraMoving(c) || g_viewSwitchRecord.switchActive) return;
    BattleView& v = View();
    int row = cursorCell / 3, column = cursorCell % 3;
    const int oldRow = row, oldColumn = column;
    if ((trigger & Button::Up) != 0) {
        if (row == 2) {
            if (c.zoom != CameraMiddleZoom(v)) StartCameraZoom(c, ZoomFrames, CameraMiddleZoom(v));
            row = 1;
        } else if (row == 1) {
            v.atFarZoom = 1;
            StartCameraZoomIfChanged(c, FarSound, true, v.zoomFar);
            zoomSettle = 1;
            row = 0;
        }
    } else if ((trigger & Button::Down) != 0) {
        if (row == 0) {
            if (c.zoom != CameraMiddleZoom(v)) StartCameraZoom(c, ZoomFrames, CameraMiddleZoom(v));
            row = 1;
        } else if (row == 1) {
            v.atFarZoom = 0;
            StartCameraZoomIfChanged(c, NearSound, true, v.zoomNear);
            zoomSettle = 3;
            row = 2;
        }
    } else if ((trigger & Button::Left) != 0) {
        if (column > 0) {
            SetCameraViewAtDefault(v, ColumnView[column - 1]);
            --column;
        }
    } else if ((trigger & Button::Right) != 0) {
        if (column < 2) {
            SetCameraViewAtDefault(v, ColumnView[column + 1]);
            ++column;
        }
    }
    if (row == oldRow && column == oldColumn) return;
    MoveHighlight(row * 3 + column);
}

void CameraControlMenuMenuWindow::ChooseCell(int cell) {
    if (cell < 0 || cell > 8) return;
    nn::diag::LogVerbose(1, "camera menu: the pointer chooses cell %d", cell);
    CameraRecord& c = Camera();
    BattleView& v = View();
    const int row = cell / 3, column = cell % 3;
    if (row == 0) {
        v.atFarZoom = 1;
        StartCameraZoomIfChanged(c, FarSound, true, v.zoomFar);
    } else if (row == 2) {
        v.atFarZoom = 0;
        StartCameraZoomIfChanged(c, NearSound, true, v.zoomNear);
    } else {
        StartCameraZoom(c, ZoomFrames, CameraMiddleZoom(v));
    }
    if (v.currentView != ColumnView[column]) SetCameraViewAtDefault(v, ColumnView[column]);
    if (cell != cursorCell) MoveHighlight(cell);
}

void CameraControlMenuMenuWindow::MoveHighlight(int cell) {
    const int oldRow = cursorCell / 3, oldColumn = cursorCell % 3;
    cursorCell = cell;
    if (cell % 3 != oldColumn) Framework::PlayMenuSe(ViewSound);
    if (cell / 3 > oldRow) Framework::PlayMenuSe(NearSound);
    if (cell / 3 < oldRow) Framework::PlayMenuSe(FarSound);
    Log("moved");
    MoveIcons(cell % 3, cell / 3);
}

int CameraControlMenuMenuWindow::BindGridCells() {
    auto* grid = dynamic_cast<Framework::MenuListDrawObject*>(Pane(*this, PaneGrid));
    if (grid == nullptr) return 0;
    if (const auto* list = dynamic_cast<const ks::lyt::ListPane*>(grid->pane); list != nullptr && cellWidth == 0) {
        cellWidth = list->getCellWidth();
        cellHeight = list->getCellHeight();
    }
    const auto owner = reinterpret_cast<unsigned long>(this);
    int bound = 0;
    for (int i = 0; i < grid->GetItemCount() && i < 9; ++i) {
        ks::lyt::PaneBase* button = grid->FindItemChild(static_cast<u32>(i), PaneCell);
        if (button == nullptr) continue;
        const auto cell = static_cast<unsigned long>(i);
        button->onDecideCallback = {[](unsigned long w, unsigned long c) {
                                        reinterpret_cast<CameraControlMenuMenuWindow*>(w)->ChooseCell(
                                            static_cast<int>(c));
                                    },
                                    {owner, cell}};
        button->onSelectCallback = {[](unsigned long w, unsigned long c) {
                                        reinterpret_cast<CameraControlMenuMenuWindow*>(w)->HoverCell(
                                            static_cast<int>(c));
                                    },
                                    {owner, cell}};
        (void)button->setResponseEnable(true);
        ++bound;
    }
    return bound;
}

void CameraControlMenuMenuWindow::HoverCell(int cell) {
    if (cell < 0 || cell > 8) return;
    nn::diag::LogVerbose(1, "camera menu: the pointer is over cell %d", cell);
    Framework::PlayMenuSe(HoverSound);
    if (MenuDrawObject* hover = Pane(*this, PaneHover)) {
        hover->SetVisible(true, true);
        hover->SetPosition(gridOrigin[0] + static_cast<f32>(cell % 3) * cellWidth,
                           gridOrigin[1] + static_cast<f32>(cell / 3) * cellHeight);
    }
}

void CameraControlMenuMenuWindow::MoveIcons(int column, int row) {
    const int cameraCell = CameraCellOf(View(), Camera());
    if (column < 0) column = cameraCell % 3;
    if (row < 0) row = cameraCell / 3;
    const CameraGridIcons g = CameraGridIconsAt(column, row, cellWidth, cellHeight, markerOrigin, arrowOrigin);
    if (MenuDrawObject* marker = Pane(*this, PaneMarker)) marker->SetPosition(g.markerX, g.markerY);
    for (int i = 0; i < 4; ++i) {
        MenuDrawObject* arrow = Pane(*this, PaneArrows[i]);
        if (arrow == nullptr) continue;
        arrow->SetVisible(g.arrowShown[i], true);
        if (g.arrowShown[i]) arrow->SetPosition(g.arrowX[i], g.arrowY[i]);
    }
    nn::diag::LogVerbose(1, "camera menu: marker on cell %d at (%.0f, %.0f), arrows up %d down %d left %d right %d",
                         row * 3 + column, static_cast<double>(g.markerX), static_cast<double>(g.markerY),
                         g.arrowShown[0], g.arrowShown[1], g.arrowShown[2], g.arrowShown[3]);
}

void CameraControlMenuMenuWindow::CloseHint() {
    const bool hint = keepFocus != 0 || closeCountdown > -1;
    keepFocus = 0;
    closeCountdown = -1;
    if (hint && open != 0) {
        Log("the timed hint is over");
        // Opened as the hint: its close gives back nothing it did not take.
        keepFocus = 1;
        MenuWindow::StartClose(this);
    }
}

void CameraControlMenuMenuWindow::Close() {
    if (open == 0) return;
    MenuWindow::StartClose(this);
}

CameraControlMenuMenuWindow* OpenCameraControlMenu() {
    if (g_battleManager.GetBattles() == nullptr || Framework::GetMenuRootWindow(0) == nullptr) return nullptr;
    CameraControlMenuMenuWindow*& w = g_cameraControlMenu;
    if (w == nullptr) {
        w = Framework::NewMenuWindow<CameraControlMenuMenuWindow>();
        if (w == nullptr) return nullptr;
        const Framework::MenuWindowArg create{Id::Create, 0, 0};
        w->Open(0, &create);
        w->flags |= Framework::MenuWindowFlags::FromFactory;
    }
    w->stateFlags &= u8(~Framework::MenuWindowState::Parked);
    MenuWindow::Open(Framework::GetMenuRootWindow(0)->root, w, nullptr);
    return w;
}

} // namespace Kivo::Application
