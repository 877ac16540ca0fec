#include "kivo/application/menu/OrganizeDialogPlates.h"

#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/OrganizeWindows.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

namespace {
constexpr int PlateFrames = 90;
}

void DialogNamePlates::Create(u8 priority) {
    for (MenuNameWindow*& plate : plates)
        if (plate == nullptr) plate = MenuNameWindow::Create(priority - 1, true);
    next = 0;
    row = -1;
}

int DialogNamePlates::Show(const Framework::MenuListTable* table, int shownRow, const char* name, bool clamp, f32* x,
                           f32* y) {
    MenuNameWindow* plate = plates[next & 1];
    MenuNameWindow* other = plates[(next + 1) & 1];
    if (plate == nullptr || table == nullptr || shownRow < 0 || name == nullptr || name[0] == '\0') return -1;
    const bool bothClosed = plate->closed != 0 && (other == nullptr || other->closed != 0);
    plate->SetName(name);
    const f32 px = (table->listWindow != nullptr ? table->listWindow->x : 0.0f) + offsetX;
    const f32 py = (table->listWindow != nullptr ? table->listWindow->y : 0.0f) + offsetY +
                   static_cast<f32>(table->cursorRow * table->itemHeight);
    plate->SetPosition(static_cast<short>(px), static_cast<short>(py), false, clamp);
    if (other != nullptr && other->closed == 0) {
        other->StartMoveClose();
        Framework::MenuWindow::Hide(other, false);
        other->closed = 1;
    }
    if (bothClosed) {
        plate->SetType(0, PlateFrames);
    } else {
        plate->StartMoveOpen(PlateFrames);
    }
    plate->closed = 0;
    const int used = next & 1;
    next ^= 1;
    row = shownRow;
    if (x != nullptr) *x = px;
    if (y != nullptr) *y = py;
    return used;
}

void DialogNamePlates::Close() {
    for (MenuNameWindow* plate : plates) {
        if (plate == nullptr || plate->closed != 0) continue;
        plate->StartMoveClose();
        Framework::MenuWindow::Hide(plate, false);
        plate->closed = 1;
    }
    row = -1;
}

bool SetUpDialogList(Framework::MenuWindowWrap* window, Framework::MenuListTable* table,
                     Framework::MenuDrawObject* cursor, Framework::MenuDrawObject* origin) {
    if (table == nullptr) return false;
    table->owner = window;
    table->flags &= ~(Framework::ListFlag::HandlesInput | Framework::ListFlag::DrivesMenuCursor);
    table->flags |= Framework::ListFlag::Sounds;
    if (origin != nullptr && !origin->IsDummy()) {
        const Framework::MenuVec2 p = origin->GetLocalPosition();
        table->SetItemOffsets(static_cast<i16>(-p.x), static_cast<i16>(-p.y));
    }
    if (cursor != nullptr && !cursor->IsDummy()) table->SetCursorObject(cursor);
    table->keepIndexWhenHidden = 1;
    return true;
}

bool DialogAreaHit(const Framework::MenuDrawObject* area, f32 x, f32 y) {
    if (area == nullptr || area->IsDummy()) return false;
    const Framework::MenuDrawObject::Rect r = area->GetPaneRect(true);
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

void ShowDialogWindow(Framework::MenuWindowWrap* window) {
    ShowOrganizeWindow(window, true);
    Framework::MenuWindow::SetEnable(window, true);
    window->flags |= Framework::MenuWindowFlags::AcceptsInput;
    if (Framework::g_menuInputState.source != Framework::InputSourcePointer)
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), window);
}

void HideDialogWindow(Framework::MenuWindowWrap* window) {
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), window);
    ShowOrganizeWindow(window, false);
    MenuHelp::Release(window);
}

void TakeDialogListInput(Framework::MenuWindowWrap* window, Framework::MenuListTable* table) {
    if (table == nullptr || Framework::CurrentFocusStack().focus != window) return;
    table->TakeInput(Framework::g_menuInputState);
}

} // namespace Kivo::Application
