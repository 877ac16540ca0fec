#include "kivo/framework/MenuInputState.h"

#include "kivo/framework/InputDeviceManager.h"
#include "nn/diag/Log.h"

#include <initializer_list>

namespace Kivo::Framework {

MenuInputState g_menuInputState;
MenuInputHistory g_menuInputHistory;

namespace {

using Kivo::Application::KeyAssignment;

// The menu bit of each keyboard slot (slot 4 maps to nothing).
constexpr u32 SlotButtons[KeyAssignment::SlotCount] = {
    MenuButton::Up,
    MenuButton::Down,
    MenuButton::Left,
    MenuButton::Right,
    0,
    MenuButton::LeftStickUp,
    MenuButton::LeftStickDown,
    MenuButton::LeftStickLeft,
    MenuButton::LeftStickRight,
    MenuButton::RightStickUp,
    MenuButton::RightStickDown,
    MenuButton::RightStickLeft,
    MenuButton::RightStickRight,
    MenuButton::Decide,
    MenuButton::Cancel,
    0x400,
    MenuButton::Modifier,
    0x100,
    0x200,
    0x80,
    0x40,
    0x1000,
    0x2000,
    0x4000,
    0x10000,
};

// Slots 5-12 also deflect a stick fully: {stick byte, value}.
constexpr struct {
    int index;
    i8 value;
} SlotSticks[8] = {{1, -128}, {1, 127}, {0, -128}, {0, 127}, {3, -128}, {3, 127}, {2, -128}, {2, 127}};

u32 PadToMenu(u32 pad, const KeyAssignment& keys) {
    auto has = [&](int i) {
        const u32 m = keys.PadMask(i);
        return m != 0 && (pad & m) != 0;
    };
    u32 hold = 0;
    if (has(0)) hold |= MenuButton::Decide;
    if (has(1)) hold |= MenuButton::Cancel;
    if (has(3)) {
        hold |= MenuButton::Modifier;
        if (has(6)) hold = (hold | 0x1000) & ~MenuButton::Modifier;
        if (has(7)) hold = (hold | 0x2000) & ~MenuButton::Modifier;
        if (has(8)) hold |= 0x1000 | 0x40000000;
        if (has(9)) hold |= 0x2000 | 0x80000000;
    } else {
        if (has(6)) hold |= 0x40;
        if (has(7)) hold |= 0x80;
        if (has(8)) hold |= 0x1000;
        if (has(9)) hold |= 0x2000;
    }
    if (has(4)) hold |= 0x100;
    if (has(5)) hold |= 0x200;
    if (has(2)) hold |= 0x400;
    if (has(10)) hold |= 0x4000;
    if (has(11)) hold |= 0x10000;
    if ((pad & PadButton::Up) != 0) hold |= MenuButton::Up;
    if ((pad & PadButton::Down) != 0) hold |= MenuButton::Down;
    if ((pad & PadButton::Left) != 0) hold |= MenuButton::Left;
    if ((pad & PadButton::Right) != 0) hold |= MenuButton::Right;
    return hold;
}

u32 StickMenuBits(const i8 (&s)[4]) {
    u32 bits = 0;
    if (s[1] <= -64) bits |= MenuButton::LeftStickUp;
    if (s[1] >= 64) bits |= MenuButton::LeftStickDown;
    if (s[0] >= 64) bits |= MenuButton::LeftStickRight;
    if (s[0] <= -64) bits |= MenuButton::LeftStickLeft;
    if (s[3] <= -64) bits |= MenuButton::RightStickUp;
    if (s[3] >= 64) bits |= MenuButton::RightStickDown;
    if (s[2] <= -64) bits |= MenuButton::RightStickLeft;
    if (s[2] >= 64) bits |= MenuButton::RightStickRight;
    return bits;
}

bool KeyHeld(const KeyboardInput& k, u32 code) {
    return code != 0 && code < 256 && k.mappedHeld[code] != 0;
}

void StickPulse(u8& running, i16& counter, i16 delay, u8& pulse, bool deflected, bool held, i16 interval) {
    if (!deflected) {
        running = 0;
        counter = 0;
        return;
    }
    if (running == 0) {
        counter = delay;
        running = 1;
    } else if (held && --counter < 1) {
        counter = interval;
        pulse = 1;
    }
}

void PointerClicks(MenuInputHistory& h, PointerBlock& p, u32 previousButtons, u32 previousLongPress) {
    const u32 b = p.hold;
    if (b == 0 || b != previousButtons) {
        if (h.longPressRunning != 0) {
            p.release &= ~previousLongPress;
            p.longPressEnd = previousLongPress;
        }
        h.longPressRunning = 0;
        h.longPressCounter = 0;
    } else if (h.longPressRunning == 0) {
        h.longPressCounter = 40;
        h.longPressRunning = 1;
    } else if (--h.longPressCounter <= 0) {
        p.longPress = b;
    }

    if (p.trigger != 0) {
        if ((p.trigger & h.lastClickButtons) == 0 || p.x != h.lastClickX || p.y != h.lastClickY) {
            h.lastClickButtons = p.trigger;
            h.lastClickX = p.x;
            h.lastClickY = p.y;
            h.doubleClickWindow = 20;
        } else {
            p.doubleClick = p.trigger & h.lastClickButtons;
            h.doubleClickWindow = 0;
            h.lastClickButtons = 0;
        }
    } else if (h.doubleClickWindow > 0 && --h.doubleClickWindow == 0 && h.lastClickButtons != 0) {
        p.click = h.lastClickButtons;
        h.lastClickButtons = 0;
    }
}

} // namespace

void UpdateMenuInputState(MenuInputHistory& h, MenuInputState& s, const SoftPad& pad, const KeyboardInput& keyboard,
                          const MouseInput& mouse) {
    const KeyAssignment& keys = g_inputDevices.keys;
    const i16 interval = i16(g_inputDevices.repeatInterval);

    u32 hold = PadToMenu(pad.held, keys);
    for (int i = 0; i < 4; ++i)
        s.stick[i] = pad.stick[i];
    hold |= StickMenuBits(s.stick);
    if (h.keyboardMappingOff == 0) {
        for (int slot = 0; slot < KeyAssignment::SlotCount; ++slot) {
            if (!KeyHeld(keyboard, keys.Primary(slot)) && !KeyHeld(keyboard, keys.Secondary(slot))) continue;
            hold |= SlotButtons[slot];
            if (slot >= 5 && slot <= 12) s.stick[SlotSticks[slot - 5].index] = SlotSticks[slot - 5].value;
        }
    }
    const u32 previous = h.previousButtons;
    s.hold = hold;
    s.inputFlags = hold != 0 ? (s.inputFlags | 1u) : (s.inputFlags & ~1u);
    s.trigger = s.repeat = hold & ~previous;
    s.release = previous & ~hold;
    if (hold == 0 || hold != previous) {
        h.repeatRunning = 0;
        h.repeatCounter = 0;
    } else if (h.repeatRunning == 0) {
        h.repeatCounter = h.initialRepeatDelay;
        h.repeatRunning = 1;
    } else if (--h.repeatCounter < 1) {
        h.repeatCounter = interval;
        s.repeat = hold;
    }

    s.leftStickPulse = s.rightStickPulse = 0;
    StickPulse(h.leftPulseRunning, h.leftPulseCounter, h.leftPulseDelay, s.leftStickPulse,
               s.stick[0] != 0 || s.stick[1] != 0, hold != 0, interval);
    StickPulse(h.rightPulseRunning, h.rightPulseCounter, h.rightPulseDelay, s.rightStickPulse,
               s.stick[2] != 0 || s.stick[3] != 0, hold != 0, interval);

    const u32 previousPointer = h.previousPointerButtons;
    const u32 previousLongPress = s.pointer.longPress;
    s.pointer = mouse.block;
    PointerBlock& p = s.pointer;
    PointerClicks(h, p, previousPointer, previousLongPress);

    if (s.sourceChanged != 0 && h.keepButtonsOnSourceChange == 0) {
        // What is held while the source changes gives no edges until it is let go.
        h.suppressed = hold;
        h.suppressedPointer = p.hold;
        s.repeat = 0;
        p.wheel = p.wheelStep = 0;
        p.wheelMovedLastFrame = 0;
        s.decideKind = DecideNone;
    }
    s.trigger &= ~h.suppressed;
    s.release &= ~h.suppressed;
    s.repeat &= ~h.suppressed;
    for (u32* m :
         {&p.trigger, &p.release, &p.dragButton, &p.dragEnd, &p.longPress, &p.longPressEnd, &p.click, &p.doubleClick})
        *m &= ~h.suppressedPointer;
    if (s.sourceChanged == 0) {
        h.suppressed &= ~(hold ^ previous);
        h.suppressedPointer &= ~(p.hold ^ previousPointer);
        const bool decide =
            (s.trigger & MenuButton::Decide) != 0 ||
            (((p.release | p.longPressEnd) & PointerButton::Left) != 0 && (p.dragEnd & PointerButton::Left) == 0);
        const bool cancel = (s.trigger & MenuButton::Cancel) != 0;
        s.decideKind = decide && cancel ? DecideBoth : decide ? DecideDecide : cancel ? DecideCancel : DecideNone;
    } else {
        s.decideKind = DecideNone;
    }
    h.previousButtons = hold;
    h.previousPointerButtons = p.hold;
}

void UpdateMenuInput() {
    InputDevices& d = g_inputDevices;
    MenuInputState& s = g_menuInputState;
    s.source = d.source;
    s.sourceChanged = d.sourceChanged;
    s.keyboardActive = d.keyboardActive;
    s.pointerActive = d.pointerActive;
    s.padActive = d.padActive;
    UpdateMenuInputState(g_menuInputHistory, s, d.softPad, d.keyboard, d.mouse);
    // For inspecting recorded runs: the frames in which the menus see something happen.
    static u32 frame = 0;
    ++frame;
    const PointerBlock& p = s.pointer;
    if (s.trigger != 0 || s.release != 0 || s.sourceChanged != 0 || s.decideKind != 0 || p.trigger != 0 ||
        p.release != 0 || p.moved != 0 || p.click != 0 || p.doubleClick != 0 || p.dragEnd != 0)
        nn::diag::LogVerbose(
            2,
            "kivo: menu input %u: source %u%s hold %#x trigger %#x release %#x decide %d pointer %.0f,%.0f "
            "press %#x release %#x click %#x double %#x drag-end %#x",
            frame, unsigned(s.source), s.sourceChanged != 0 ? " (changed)" : "", s.hold, s.trigger, s.release,
            int(s.decideKind), double(p.x), double(p.y), p.trigger, p.release, p.click, p.doubleClick, p.dragEnd);
}

void ClearInputButtons(u32 bits) {
    MenuInputState& s = g_menuInputState;
    s.hold &= ~bits;
    s.trigger &= ~bits;
    s.release &= ~bits;
    s.repeat &= ~bits;
}

} // namespace Kivo::Framework
