#include "kivo/framework/LayoutPointerInput.h"

#include "kivo/framework/MenuInputState.h"

namespace Kivo::Framework {

ks::lyt::PointerInput LayoutPointerInput::next() {
    ks::lyt::PointerInput in;
    const MenuInputState& s = g_menuInputState;
    const PointerBlock& p = s.pointer;
    const u8 wasHeld = held;
    if (s.source != InputSourcePointer || p.present[0] == 0) {
        in.x = in.y = -1000.0f;
        held = 0;
        return in;
    }
    // The pointer space is the layout space: 1920 by 1080.
    in.x = p.x;
    in.y = p.y;
    in.scroll = p.wheelStep;
    in.deviceKind = 4;
    in.active = 1;
    held = (p.hold & PointerButton::Left) != 0 ? 1 : 0;
    in.held = held;
    in.pressedNow = held != 0 && wasHeld == 0 ? 1 : 0;
    in.released = held == 0 && wasHeld != 0 ? 1 : 0;
    return in;
}

} // namespace Kivo::Framework
