#pragma once
// The one record every menu window reads each frame: menu buttons from the pad and the
// keyboard through the player's key assignment, key repeat, stick pulses, the current input
// source and the pointer block, with the history the builder keeps between frames.
#include "common/Types.h"

namespace Kivo::Framework {

// Menu buttons.
namespace MenuButton {
inline constexpr u32 Decide = 0x1;
inline constexpr u32 Cancel = 0x2;
inline constexpr u32 Up = 0x4;
inline constexpr u32 Down = 0x8;
inline constexpr u32 Left = 0x10;
inline constexpr u32 Right = 0x20;
inline constexpr u32 Modifier = 0x800;
inline constexpr u32 LeftStickUp = 0x200000;
inline constexpr u32 LeftStickDown = 0x400000;
inline constexpr u32 LeftStickRight = 0x800000;
inline constexpr u32 LeftStickLeft = 0x1000000;
inline constexpr u32 RightStickUp = 0x2000000;
inline constexpr u32 RightStickDown = 0x4000000;
inline constexpr u32 RightStickLeft = 0x8000000;
inline constexpr u32 RightStickRight = 0x10000000;
} // namespace MenuButton

// Pointer buttons.
namespace PointerButton {
inline constexpr u32 Left = 0x1;
inline constexpr u32 Right = 0x2;
inline constexpr u32 Middle = 0x4;
} // namespace PointerButton

// 0 pad, 1 keyboard (the second device), 2 pointer.
enum InputSource : u16 { InputSourcePad = 0, InputSourceKeyboard = 1, InputSourcePointer = 2 };
enum DecideKind : i32 { DecideNone = 0, DecideDecide = 1, DecideCancel = 2, DecideBoth = 3 };

// The pointer fields, laid out as the mouse device keeps them; the menu state holds a copy.
struct PointerBlock {
    u32 hold = 0;
    u32 trigger = 0;
    u32 release = 0;
    u32 dragButton = 0;
    u32 dragEnd = 0;
    u32 longPress = 0;
    u32 longPressEnd = 0;
    u32 click = 0;
    u32 doubleClick = 0;
    f32 x = 0, y = 0; // 1920 by 1080 pointer space
    f32 moveX = 0, moveY = 0;
    f32 dragStartX = 0, dragStartY = 0;
    i16 wheel = 0;
    i16 wheelStep = 0;
    u8 present[4] = {};
    u8 moved = 0;
    u8 dragCancelled = 0;
    u8 active = 0;
    u8 wheelMovedLastFrame = 0;
};

struct MenuInputState {
    u32 hold = 0;
    u32 trigger = 0;
    u32 release = 0;
    u32 repeat = 0;
    i8 stick[4] = {}; // left x, left y, right x, right y; y positive downward
    i32 decideKind = DecideNone;
    u16 source = InputSourcePad;
    u8 sourceChanged = 0;
    u8 leftStickPulse = 0;
    u8 rightStickPulse = 0;
    u8 keyboardActive = 0;
    u8 pointerActive = 0;
    u8 padActive = 0;
    PointerBlock pointer;
    // Bit 0: a button or a stick direction is held this frame.
    u32 inputFlags = 0;
};

struct MenuInputHistory {
    u32 previousButtons = 0;
    u32 previousPointerButtons = 0;
    u32 suppressed = 0;
    u32 suppressedPointer = 0;
    u8 repeatRunning = 0;
    i16 repeatCounter = 0;
    i16 initialRepeatDelay = 16;
    i16 repeatInterval = 4;
    u8 leftPulseRunning = 0;
    u8 rightPulseRunning = 0;
    i16 leftPulseCounter = 0;
    i16 rightPulseCounter = 0;
    i16 leftPulseDelay = 0;
    i16 rightPulseDelay = 0;
    u8 longPressRunning = 0;
    i16 longPressCounter = 0;
    i16 doubleClickWindow = 0;
    u32 lastClickButtons = 0;
    f32 lastClickX = 0, lastClickY = 0;
    u8 keyboardMappingOff = 0;
    u8 keepButtonsOnSourceChange = 0;
};

class SoftPad;
class KeyboardInput;
class MouseInput;

extern MenuInputState g_menuInputState;
extern MenuInputHistory g_menuInputHistory;

// Builds this frame's state from the devices through the key assignment in effect.
void UpdateMenuInputState(MenuInputHistory& history, MenuInputState& state, const SoftPad& pad,
                          const KeyboardInput& keyboard, const MouseInput& mouse);

// The game frame's per-frame step after the device update: the module's source and activity
// bytes into the state, then the state built from the module's devices.
void UpdateMenuInput();

// Drops the given button bits from this frame's held, pressed, released and repeated buttons,
// so that a press that opened something is not seen again by what lies under it.
void ClearInputButtons(u32 bits);

} // namespace Kivo::Framework
