#pragma once
// The framework's input service: platform-neutral pads, mouse and keyboard for the game, and
// the console's implementation over the engine input. The framework polls it at the start of
// every fixed-step update; the game reads the device objects afterwards.
#include <functional>
#include <memory>
#include "common/Types.h"
#include "ks/peripheral/InputTypes.h"

namespace ks::peripheral {
class InputManager;
}

// The framework's own pad layout: face buttons first, then stick presses, shoulders, the two
// small buttons and the directions.
enum OvPadButton : u32 {
    OvPadButton_B = 1u << 0,
    OvPadButton_A = 1u << 1,
    OvPadButton_Y = 1u << 2,
    OvPadButton_X = 1u << 3,
    OvPadButton_StickL = 1u << 4,
    OvPadButton_StickR = 1u << 5,
    OvPadButton_L = 1u << 6,
    OvPadButton_R = 1u << 7,
    OvPadButton_ZL = 1u << 8,
    OvPadButton_ZR = 1u << 9,
    OvPadButton_Minus = 1u << 10,
    OvPadButton_Plus = 1u << 11,
    OvPadButton_Up = 1u << 12,
    OvPadButton_Down = 1u << 13,
    OvPadButton_Right = 1u << 14,
    OvPadButton_Left = 1u << 15,
};

namespace Ov::Input {

class Pad {
public:
    virtual ~Pad() = default;
    virtual bool IsHeld(u32 mask) const { return (buttons & mask) != 0; }
    virtual bool IsTriggered(u32 mask) const { return (mask & buttons & ~previousButtons) != 0; }
    virtual bool IsReleased(u32 mask) const { return (mask & previousButtons & ~buttons) != 0; }
    virtual f32 GetLeftStickX() const { return leftStickX; }
    virtual f32 GetLeftStickY() const { return leftStickY; }
    virtual f32 GetRightStickX() const { return rightStickX; }
    virtual f32 GetRightStickY() const { return rightStickY; }

    // Installed by the game; called once the pad's type is known.
    std::function<void(Pad&)> padTypeChanged;
    i32 padType = 0;
    i32 index = 0; // the engine pad read
    u32 previousButtons = 0;
    u32 buttons = 0; // OvPadButton bits
    f32 leftStickX = 0.0f;
    f32 leftStickY = 0.0f;
    f32 rightStickX = 0.0f;
    f32 rightStickY = 0.0f;
};

class Mouse {
public:
    virtual ~Mouse() = default;
    virtual bool IsHeld(u32 mask) const = 0;
    virtual bool IsTriggered(u32 mask) const = 0;
    virtual bool IsReleased(u32 mask) const = 0;
    virtual f32 GetX() const = 0;
    virtual f32 GetY() const = 0;
    virtual f32 GetClampedX() const = 0;
    virtual f32 GetClampedY() const = 0;
    virtual i32 GetWheel() const = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsAvailable() const = 0;
    virtual void MoveBy(f32 dx, f32 dy) = 0;
    virtual void MoveTo(i16 x, i16 y) = 0;
    virtual void ShowCursor() = 0;
    virtual void HideCursor() = 0;
    virtual void ResetCursor() = 0;
    virtual f32 GetScaleX() const = 0;
    virtual f32 GetScaleY() const = 0;
    virtual bool IsPointerConnected() const = 0;
    virtual bool IsPointerAvailable() const = 0;
    virtual f32 GetScreenWidth() const = 0;
    virtual f32 GetScreenHeight() const = 0;
};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Key codes are the engine's KeyCode numbers, 0 to 255.
    virtual bool IsHeld(i32 keyCode) const = 0;
    virtual bool IsTriggered(i32 keyCode) const = 0;
    virtual bool IsReleased(i32 keyCode) const = 0;
    virtual bool IsOtherKeyPressed() const = 0;
    virtual bool IsAltEnterPressed() const = 0;
    virtual bool IsConnected() const = 0;
};

class InputManager {
public:
    virtual ~InputManager() = default;
    // Once per fixed-step update, before the game's own update.
    virtual void Update() = 0;
    // The game's menu mouse cursor asks for the mouse state.
    virtual void UpdateMouse() = 0;
    virtual i32 GetPadCount() const = 0;
    virtual Pad* GetPad(i32 index) const = 0;
    virtual Mouse* GetMouse() const = 0;
    virtual Keyboard* GetKeyboard() const = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual bool HasMouse() const = 0;
    virtual f32 PointerScale() const = 0;
    // Restarts the wait for a missing controller before the controller-support applet shows.
    virtual void ResetControllerWait() = 0;
};

// Where the game's input devices find the manager; set while a console manager exists.
extern InputManager* g_inputManager;

namespace Kesto {

class KestoInputManager;
extern KestoInputManager* g_kestoInputManager;

constexpr f32 StickDeadZone = 0.2f;
constexpr f32 ScreenWidth = 1920.0f;
constexpr f32 ScreenHeight = 1080.0f;

// The OvPadButton bits of an engine pad word; the side buttons of single Joy-Cons are dropped.
u32 ToOvPadButtons(u32 engineHold);
// The stick value with the dead zone applied: below 0.2 in magnitude reads as centred.
f32 ApplyDeadZone(f32 value);
// Key codes that the game never sees: their entries stay clear and a press only sets
// the keyboard's other-key flag.
bool IsExcludedKeyCode(u32 keyCode);

class KestoPad : public Pad {
public:
    explicit KestoPad(i32 engineIndex) { index = engineIndex; }
    // Reads the engine's processed state of `index`; a missing engine reads as no controller.
    void Update(const ks::peripheral::InputManager* engine);
};

class KestoMouse : public Mouse {
public:
    bool IsHeld(u32 mask) const override { return (buttons & mask) != 0; }
    bool IsTriggered(u32 mask) const override { return (trigger & mask) != 0; }
    bool IsReleased(u32 mask) const override { return (release & mask) != 0; }
    f32 GetX() const override { return x; }
    f32 GetY() const override { return y; }
    f32 GetClampedX() const override { return clampedX; }
    f32 GetClampedY() const override { return clampedY; }
    i32 GetWheel() const override { return wheel; }
    bool IsConnected() const override { return flags[0] != 0; }
    bool IsAvailable() const override { return flags[1] != 0; }
    void MoveBy(f32 dx, f32 dy) override;
    void MoveTo(i16 toX, i16 toY) override;
    void ShowCursor() override {}
    void HideCursor() override {}
    void ResetCursor() override {}
    f32 GetScaleX() const override { return scaleX; }
    f32 GetScaleY() const override { return scaleY; }
    bool IsPointerConnected() const override { return flags[2] != 0; }
    bool IsPointerAvailable() const override { return flags[3] != 0; }
    f32 GetScreenWidth() const override { return ScreenWidth; }
    f32 GetScreenHeight() const override { return ScreenHeight; }

    // Copies the engine cursor; a missing engine reads as a disconnected mouse.
    void Update(const ks::peripheral::InputManager* engine);

    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 clampedX = 0.0f;
    f32 clampedY = 0.0f;
    i32 wheel = 0;
    u32 buttons = 0;
    u32 trigger = 0;
    u32 release = 0;
    u8 flags[4] = {}; // all four carry the connected state
    f32 scaleX = 1.0f;
    f32 scaleY = 1.0f;
};

class KestoKeyboard : public Keyboard {
public:
    bool IsHeld(i32 keyCode) const override;
    bool IsTriggered(i32 keyCode) const override;
    bool IsReleased(i32 keyCode) const override;
    bool IsOtherKeyPressed() const override { return otherKeyPressed != 0; }
    bool IsAltEnterPressed() const override { return altEnterPressed != 0; }
    bool IsConnected() const override;

    // Copies the engine's key table less the excluded codes; a missing engine reads as no keys.
    void Update(const ks::peripheral::InputManager* engine);

    ks::peripheral::KeyState keys[ks::peripheral::KeyTableSize] = {};
    u8 otherKeyPressed = 0;
    u8 altEnterPressed = 0;
};

class KestoInputManager : public InputManager {
public:
    static constexpr u32 UpdateFlags = ks::peripheral::InputUpdateFlag::Pad | ks::peripheral::InputUpdateFlag::Mouse |
                                       ks::peripheral::InputUpdateFlag::Keyboard;
    static constexpr u32 ControllerWaitFrames = 30;
    static constexpr i32 ConsolePadType = 2;

    KestoInputManager();
    ~KestoInputManager() override;
    KestoInputManager(const KestoInputManager&) = delete;
    KestoInputManager& operator=(const KestoInputManager&) = delete;

    void Update() override;
    void UpdateMouse() override;
    i32 GetPadCount() const override { return 2; }
    Pad* GetPad(i32 padIndex) const override;
    Mouse* GetMouse() const override { return mouse.get(); }
    Keyboard* GetKeyboard() const override { return keyboard.get(); }
    void Suspend() override {}
    void Resume() override {}
    bool HasMouse() const override { return true; }
    f32 PointerScale() const override { return 1.0f; }
    void ResetControllerWait() override;

    std::shared_ptr<Pad> pad0;
    std::shared_ptr<Pad> pad1;
    std::shared_ptr<KestoMouse> mouse;
    std::shared_ptr<KestoKeyboard> keyboard;

    // How often each poll ran (the framework's tests follow the fixed-step order by them).
    unsigned updateCount = 0;
    unsigned mouseUpdateCount = 0;

private:
    void CreatePad(std::shared_ptr<Pad>& slot, i32 engineIndex);
};

} // namespace Kesto
} // namespace Ov::Input
