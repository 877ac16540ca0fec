#include "kivo/application/battle/MapCursorInput.h"

#include "kivo/framework/SoundEffects.h"

namespace Kivo::Application {

namespace {
constexpr i32 ViewTurnSound = 34;
} // namespace

bool CursorAxesSwapped(u8 view, bool reverseCursor) {
    return view == 2 || (view == 0 && reverseCursor);
}

u32 GetCursorStep(const DirectionalInput& input, u8 view, bool reverseCursor, bool menuOwnsInput, i32 cursorX,
                  i32 cursorY, u32 mapWidth, u32 mapDepth) {
    if (input.repeatHold != 0 || menuOwnsInput) return 0;
    i32 dx = 0, dy = 0;
    if (input.up != 0)
        dy = -1;
    else if (input.down != 0)
        dy = 1;
    else if (input.left != 0)
        dx = -1;
    else if (input.right != 0)
        dx = 1;
    if (CursorAxesSwapped(view, reverseCursor)) {
        const i32 oldDx = dx;
        dx = dy;
        dy = -oldDx;
    }
    const i32 nx = cursorX + dx;
    const i32 ny = cursorY + dy;
    if (nx < 0 || nx >= static_cast<i32>(mapWidth)) dx = 0;
    if (ny < 0 || ny >= static_cast<i32>(mapDepth)) dy = 0;
    return PackCursorStep(dx, dy);
}

bool MapViewControl::Set(u8 next) {
    if (next == view) return false;
    if (view != 0) lastSide = view;
    view = next;
    return true;
}

bool MapViewControl::TurnFirst() {
    return Set(view == 0 ? 2 : view == 1 ? 0 : view);
}

bool MapViewControl::TurnSecond() {
    return Set(view == 0 ? 1 : view == 2 ? 0 : view);
}

bool MapViewControl::Toggle() {
    return Set(view != 0 ? 0 : static_cast<u8>(lastSide == 1 ? 2 : 1));
}

bool ApplyViewTurnInput(MapViewControl& control, const ViewTurnInput& input) {
    bool changed = false;
    if (input.turnFirst != 0)
        changed = control.TurnFirst();
    else if (input.turnSecond != 0)
        changed = control.TurnSecond();
    else if (input.toggle != 0)
        changed = control.Toggle();
    if (changed) Kivo::Framework::PlaySe(ViewTurnSound, 0, true, 1.0f);
    return changed;
}

} // namespace Kivo::Application
