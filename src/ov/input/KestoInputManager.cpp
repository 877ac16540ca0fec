#include <cmath>
#include <cstring>
#include <new>

#include "ks/peripheral/InputManager.h"
#include "ks/peripheral/KeyCode.h"
#include "ks/peripheral/LowInput.h"
#include "ks/system/TimeSys.h"
#include "ov/input/InputManager.h"

namespace Ov::Input {

InputManager* g_inputManager = nullptr;

namespace Kesto {

KestoInputManager* g_kestoInputManager = nullptr;

namespace {

using ks::peripheral::PadButton;

struct ButtonMapping {
    u32 ovBit;
    u32 engineButton;
};

constexpr ButtonMapping kButtonMap[] = {
    {OvPadButton_B, PadButton::B},          {OvPadButton_A, PadButton::A},
    {OvPadButton_Y, PadButton::Y},          {OvPadButton_X, PadButton::X},
    {OvPadButton_StickL, PadButton::StickL}, {OvPadButton_StickR, PadButton::StickR},
    {OvPadButton_L, PadButton::L},          {OvPadButton_R, PadButton::R},
    {OvPadButton_ZL, PadButton::ZL},        {OvPadButton_ZR, PadButton::ZR},
    {OvPadButton_Minus, PadButton::Minus},  {OvPadButton_Plus, PadButton::Plus},
    {OvPadButton_Up, PadButton::Up},        {OvPadButton_Down, PadButton::Down},
    {OvPadButton_Right, PadButton::Right},  {OvPadButton_Left, PadButton::Left},
};

ks::peripheral::InputManager* engineInput() {
    ks::peripheral::InputManager* engine = ks::peripheral::InputManager::getInstance();
    return engine != nullptr && engine->isReady() ? engine : nullptr;
}

f32 clampTo(f32 v, f32 hi) {
    if (v < 0.0f) return 0.0f;
    if (v > hi) return hi;
    return v;
}

// A cursor offset in whole points; a value with no integer part (NaN, infinity) moves nothing
// rather than poisoning the engine cursor.
f32 wholePoints(f32 v) {
    return std::isfinite(v) ? std::trunc(v) : 0.0f;
}

bool keyInRange(i32 keyCode) {
    return keyCode >= 0 && keyCode < ks::peripheral::KeyTableSize;
}

} // namespace

u32 ToOvPadButtons(u32 engineHold) {
    u32 out = 0;
    for (const ButtonMapping& m : kButtonMap)
        if ((engineHold & ks::peripheral::padButtonBit(m.engineButton)) != 0) out |= m.ovBit;
    return out;
}

f32 ApplyDeadZone(f32 value) {
    // Compared in double precision, so a stick at 0.2f itself passes.
    return std::fabs(static_cast<f64>(value)) < 0.2 ? 0.0f : value;
}

bool IsExcludedKeyCode(u32 keyCode) {
    using namespace ks::peripheral;
    switch (keyCode) {
    case KeyCode_None:
    case KeyCode_LeftGui:
    case KeyCode_RightGui:
    case KeyCode_CapsLock:
    case KeyCode_Pause:
    case KeyCode_NumLock:
    case KeyCode_Kana:
        return true;
    default:
        return keyCode >= KeyCode_PrintScreen; // Print Screen, Scroll Lock, the conversion keys
    }
}

// Pad -------------------------------------------------------------------------------------

void KestoPad::Update(const ks::peripheral::InputManager* engine) {
    previousButtons = buttons;
    ks::peripheral::PadState s{};
    if (engine != nullptr) s = engine->getPadState(index);
    if (s.valid == 0) {
        buttons = 0;
        leftStickX = leftStickY = rightStickX = rightStickY = 0.0f;
        return;
    }
    leftStickX = ApplyDeadZone(s.leftStickX);
    leftStickY = ApplyDeadZone(s.leftStickY);
    rightStickX = ApplyDeadZone(s.rightStickX);
    rightStickY = ApplyDeadZone(s.rightStickY);
    buttons = ToOvPadButtons(s.hold);
}

// Mouse -----------------------------------------------------------------------------------

void KestoMouse::Update(const ks::peripheral::InputManager* engine) {
    const bool connected = engine != nullptr && engine->isDeviceConnected(4);
    std::memset(flags, connected ? 1 : 0, sizeof flags);
    if (!connected) {
        // The position stays where it was; nothing is pressed.
        wheel = 0;
        buttons = trigger = release = 0;
        return;
    }
    const ks::peripheral::MouseState s = engine->getMouseState();
    x = s.x;
    y = s.y;
    clampedX = clampTo(x, ScreenWidth);
    clampedY = clampTo(y, ScreenHeight);
    scaleX = scaleY = 1.0f;
    wheel = s.wheel;
    buttons = s.buttons;
    trigger = s.trigger;
    release = s.release;
}

void KestoMouse::MoveBy(f32 dx, f32 dy) {
    if (ks::peripheral::InputManager* engine = engineInput())
        engine->moveMouse(wholePoints(dx * scaleX), wholePoints(dy * scaleY));
}

void KestoMouse::MoveTo(i16 toX, i16 toY) {
    if (ks::peripheral::InputManager* engine = engineInput())
        engine->moveMouse(wholePoints(static_cast<f32>(toX) * scaleX) - x,
                          wholePoints(static_cast<f32>(toY) * scaleY) - y);
}

// Keyboard --------------------------------------------------------------------------------

void KestoKeyboard::Update(const ks::peripheral::InputManager* engine) {
    using namespace ks::peripheral;
    otherKeyPressed = 0;
    if (engine == nullptr) {
        std::memset(keys, 0, sizeof keys);
        altEnterPressed = 0;
        return;
    }
    const KeyState* table = engine->getKeyTable();
    for (u32 code = 0; code < KeyTableSize; ++code) {
        if (IsExcludedKeyCode(code)) {
            keys[code] = KeyState{};
            if (table[code].pressed != 0) otherKeyPressed = 1;
        } else {
            keys[code] = table[code];
        }
    }
    const bool alt = keys[KeyCode_LeftAlt].held != 0 || keys[KeyCode_RightAlt].held != 0;
    const bool enter = keys[KeyCode_Enter].pressed != 0 || keys[KeyCode_KeypadEnter].pressed != 0;
    altEnterPressed = alt && enter ? 1 : 0;
}

// Codes outside the table read as up rather than reading past it.
bool KestoKeyboard::IsHeld(i32 keyCode) const {
    return keyInRange(keyCode) && keys[keyCode].held != 0;
}

bool KestoKeyboard::IsTriggered(i32 keyCode) const {
    return keyInRange(keyCode) && keys[keyCode].pressed != 0;
}

bool KestoKeyboard::IsReleased(i32 keyCode) const {
    return keyInRange(keyCode) && keys[keyCode].released != 0;
}

bool KestoKeyboard::IsConnected() const {
    const ks::peripheral::LowInput* low = ks::peripheral::LowInput::getInstance();
    return low != nullptr && low->isDeviceConnected(5);
}

// Manager ---------------------------------------------------------------------------------

KestoInputManager::KestoInputManager()
    : mouse(std::make_shared<KestoMouse>()), keyboard(std::make_shared<KestoKeyboard>()) {
    g_inputManager = this;
    g_kestoInputManager = this;
}

KestoInputManager::~KestoInputManager() {
    if (g_kestoInputManager == this) g_kestoInputManager = nullptr;
    if (g_inputManager == this) g_inputManager = nullptr;
    keyboard.reset();
    mouse.reset();
    pad1.reset();
    pad0.reset();
}

void KestoInputManager::CreatePad(std::shared_ptr<Pad>& slot, i32 engineIndex) {
    if (slot) return;
    // From the memory system's current area; without room the pad is tried again next update.
    KestoPad* pad = new (std::nothrow) KestoPad(engineIndex);
    if (pad == nullptr) return;
    if (ks::peripheral::LowInput* low = ks::peripheral::LowInput::getInstance())
        low->setControllerSupport(true, ControllerWaitFrames);
    pad->padType = ConsolePadType;
    if (pad->padTypeChanged) pad->padTypeChanged(*pad);
    slot.reset(pad);
}

void KestoInputManager::Update() {
    ++updateCount;
    ks::peripheral::InputManager* engine = engineInput();
    if (engine != nullptr) engine->update(UpdateFlags, ks::system::TimeSys::getInstance().deltaSeconds);
    CreatePad(pad0, 0);
    CreatePad(pad1, 1);
    if (pad0) static_cast<KestoPad&>(*pad0).Update(engine);
    if (pad1) static_cast<KestoPad&>(*pad1).Update(engine);
    mouse->Update(engine);
    keyboard->Update(engine);
}

void KestoInputManager::UpdateMouse() {
    ++mouseUpdateCount;
    if (!mouse) return;
    ks::peripheral::InputManager* engine = engineInput();
    if (engine != nullptr) engine->updateMouse(0);
    mouse->Update(engine);
}

Pad* KestoInputManager::GetPad(i32 padIndex) const {
    if (padIndex == 0) return pad0.get();
    if (padIndex == 1) return pad1.get();
    return nullptr;
}

void KestoInputManager::ResetControllerWait() {
    if (ks::peripheral::LowInput* low = ks::peripheral::LowInput::getInstance()) low->resetControllerShortage();
}

} // namespace Kesto
} // namespace Ov::Input
