#pragma once
// The menu framework's input devices over the framework input service: the hard pad read from
// platform pad 0, the soft pad derived from it, the keyboard and the mouse, and the manager
// that resets them at start-up, polls them each frame and follows the pointer-speed option.
#include "common/Types.h"
#include "kivo/application/core/KeyAssignment.h"
#include "kivo/application/core/SystemSaveDataEvent.h"
#include "kivo/framework/MenuInputState.h"

namespace Kivo::Framework {

// Pad buttons of the menu pads (platform pad bits mapped one by one).
namespace PadButton {
inline constexpr u32 Up = 0x4;
inline constexpr u32 Right = 0x8;
inline constexpr u32 Down = 0x10;
inline constexpr u32 Left = 0x20;
inline constexpr u32 LeftStickRight = 0x2000000;
inline constexpr u32 LeftStickDown = 0x4000000;
inline constexpr u32 LeftStickLeft = 0x8000000;
inline constexpr u32 LeftStickUp = 0x1000000;
inline constexpr u32 RightStickRight = 0x20000000;
inline constexpr u32 RightStickDown = 0x40000000;
inline constexpr u32 RightStickLeft = 0x80000000;
inline constexpr u32 RightStickUp = 0x10000000;
// Never auto-repeated in the pad records.
inline constexpr u32 NoRepeat = 0x1 | 0x2 | 0x2000;
} // namespace PadButton

class Pad {
public:
    virtual ~Pad() = default;

    u32 oldHeld = 0;
    u32 held = 0;
    u32 trigger = 0;
    u32 repeat = 0;
    u32 release = 0;
    i8 stick[4] = {};
    u16 repeatCounter = 0;
    u16 repeatFlags = 0;

protected:
    // Opposite directions, edges and repeat for this frame's mask.
    void Advance(u32 next);
};

class HardPad : public Pad {
public:
    // Index 0 reads platform pad 0; any other index reads as no pad.
    void Update(int index);
};

class SoftPad : public Pad {
public:
    void Update();
    const HardPad* source = nullptr;
};

class KeyboardInput {
public:
    virtual ~KeyboardInput() = default;
    // Copies the platform keyboard's key table; false when there is no keyboard.
    bool Update();
    // Whether a key of the assignment is held (a code of 0 never counts).
    bool AnyAssignedKeyHeld(const Kivo::Application::KeyAssignment& keys) const;

    u8 held[256] = {};
    u8 mappedHeld[256] = {};
    u8 pressed[256] = {};
    u8 released[256] = {};
    u8 activityFromAssignedKeysOnly = 1;
    u8 anyHeld = 0;
};

class MouseInput {
public:
    virtual ~MouseInput() = default;
    // One frame of the platform mouse; answers whether the pointer was active.
    bool Update();
    // A drag ends at once when the pad or the keys are used.
    void CancelDrag();

    PointerBlock block; // buttons up to wheel moved last frame, as the menu state copies them
    f32 pressX = 0, pressY = 0;
    u8 dragging = 0;
    u8 pressPending = 0;
    f32 dragThreshold = 10.0f;
    u8 skipScaling = 0;
    f32 speedFactor = 1.0f;
    i8 wheelStepCounter = 0;
    u32 previousButtons = 0;
};

namespace DeviceFlag {
inline constexpr u8 InputEnabled = 0x1;
inline constexpr u8 PadsSuspended = 0x2;
} // namespace DeviceFlag

// The input module's static objects and settings.
struct InputDevices {
    HardPad hardPad;
    SoftPad softPad;
    KeyboardInput keyboard;
    MouseInput mouse;
    Kivo::Application::KeyAssignment keys = Kivo::Application::KeyAssignment::Defaults();
    i32 stickMode = 1; // 0 off, 1 direction bits, 2 raw offset bytes
    u16 initialRepeatDelay = 16;
    u16 repeatInterval = 4;
    u8 deviceFlags = DeviceFlag::InputEnabled;
    u16 source = InputSourcePad;
    u8 sourceChanged = 0;
    u8 keyboardActive = 0;
    u8 pointerActive = 0;
    u8 padActive = 0;
    u8 pointerPresent = 0;
    u8 pointerPresenceChanged = 0;
};
extern InputDevices g_inputDevices;

class InputDeviceManager : public Kivo::Application::SystemSaveDataEventHandler {
public:
    // Registers with `handlers` (the system save data's list; null when there is none) and
    // resets the devices.
    explicit InputDeviceManager(Kivo::Application::SystemSaveDataHandlerList* handlers = nullptr);
    virtual ~InputDeviceManager();
    InputDeviceManager(const InputDeviceManager&) = delete;
    InputDeviceManager& operator=(const InputDeviceManager&) = delete;

    // Pointer speed and key assignment from the applied options.
    void OnSystemSaveDataChanged(const Kivo::Application::SystemSaveData& data) override;
    // The per-frame device poll and the choice of the input source.
    void Update();
    void Release() {}
    static void SetPadsSuspended(bool suspended);
    // Both pad records cleared, the source back to the pad and the stick mode and input flag
    // at 1; always 1.
    static int ResetPadState();

    static InputDeviceManager* GetInstance() { return s_instance; }
    // The mouse speed from the options' pointer-speed byte (0-100, 50 = unchanged).
    static f32 PointerSpeedFactor(u8 optionValue) { return f32(optionValue - 50) * 0.014f + 1.0f; }

private:
    static InputDeviceManager* s_instance;
    Kivo::Application::SystemSaveDataHandlerList* m_handlers = nullptr;
};

// The sound of a cursor move: the pointer has its own.
int GetCursorSeId();
// The current input source (0 pad, 1 keyboard, 2 pointer), as texts pick their button glyphs.
u16 GetInputSource();

} // namespace Kivo::Framework
