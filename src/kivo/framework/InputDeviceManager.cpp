#include "kivo/framework/InputDeviceManager.h"

#include "ks/lyt/ResponseManager.h"

#include "kivo/application/core/SystemSaveData.h"
#include "ov/input/InputManager.h"

#include <cmath>
#include <initializer_list>
#include <cstring>

namespace Kivo::Framework {

InputDevices g_inputDevices;
InputDeviceManager* InputDeviceManager::s_instance = nullptr;

namespace {

struct PadBit {
    u32 menu;
    u32 platform;
};
constexpr PadBit PadBits[] = {
    {0x1, OvPadButton_Minus}, {0x2, OvPadButton_Plus},  {0x4, OvPadButton_Up},         {0x8, OvPadButton_Right},
    {0x10, OvPadButton_Down}, {0x20, OvPadButton_Left}, {0x40, OvPadButton_L},         {0x80, OvPadButton_R},
    {0x100, OvPadButton_X},   {0x200, OvPadButton_A},   {0x400, OvPadButton_B},        {0x800, OvPadButton_Y},
    {0x4000, OvPadButton_ZL}, {0x8000, OvPadButton_ZR}, {0x10000, OvPadButton_StickL}, {0x20000, OvPadButton_StickR},
};

i8 StickByte(f32 v) {
    const f32 t = std::trunc(v * 127.0f);
    return i8(t > 127.0f ? 127 : t < -128.0f ? -128 : t);
}

u32 StickBits(const i8 (&s)[4]) {
    u32 bits = 0;
    if (s[0] > 63) bits |= PadButton::LeftStickRight;
    if (s[0] < -63) bits |= PadButton::LeftStickLeft;
    if (s[1] > 63) bits |= PadButton::LeftStickDown;
    if (s[1] < -63) bits |= PadButton::LeftStickUp;
    if (s[2] > 63) bits |= PadButton::RightStickRight;
    if (s[2] < -63) bits |= PadButton::RightStickLeft;
    if (s[3] > 63) bits |= PadButton::RightStickDown;
    if (s[3] < -63) bits |= PadButton::RightStickUp;
    return bits;
}

Ov::Input::InputManager* Platform() {
    return Ov::Input::g_inputManager;
}

} // namespace

void Pad::Advance(u32 next) {
    if ((next & PadButton::Right) != 0 && (next & PadButton::Left) != 0) next &= ~PadButton::Right;
    if ((next & PadButton::Up) != 0 && (next & PadButton::Down) != 0) next &= ~PadButton::Down;
    const u32 old = oldHeld;
    trigger = repeat = next & ~old;
    release = old & ~next;
    oldHeld = held = next;
    if (next == 0 || next != old) {
        repeatFlags &= ~1u;
        repeatCounter = 0;
    } else if ((repeatFlags & 1u) == 0) {
        repeatCounter = g_inputDevices.initialRepeatDelay;
        repeatFlags |= 1u;
    } else if (--repeatCounter == 0 || i16(repeatCounter) < 0) {
        repeatCounter = g_inputDevices.repeatInterval;
        repeat = next & ~PadButton::NoRepeat;
    }
}

void HardPad::Update(int index) {
    Ov::Input::InputManager* platform = Platform();
    Ov::Input::Pad* pad = index == 0 && platform != nullptr ? platform->GetPad(0) : nullptr;
    u32 next = 0;
    i8 s[4] = {-128, -128, -128, -128};
    if (pad != nullptr) {
        for (const PadBit& b : PadBits)
            if (pad->IsHeld(b.platform)) next |= b.menu;
        // The platform's y is up positive; the pad records keep y positive downward.
        s[0] = StickByte(pad->GetLeftStickX());
        s[1] = i8(-StickByte(pad->GetLeftStickY()));
        s[2] = StickByte(pad->GetRightStickX());
        s[3] = i8(-StickByte(pad->GetRightStickY()));
    }
    switch (g_inputDevices.stickMode) {
    case 1:
        std::memcpy(stick, s, sizeof stick);
        next |= StickBits(stick);
        break;
    case 2:
        for (int i = 0; i < 4; ++i)
            stick[i] = i8(u8(s[i]) - 128u);
        break;
    case 0:
        std::memset(stick, 0, sizeof stick);
        break;
    default:
        break;
    }
    Advance(next);
}

void SoftPad::Update() {
    if (source == nullptr) return;
    std::memcpy(stick, source->stick, sizeof stick);
    Advance(source->held);
}

bool KeyboardInput::Update() {
    Ov::Input::InputManager* platform = Platform();
    Ov::Input::Keyboard* k = platform != nullptr ? platform->GetKeyboard() : nullptr;
    anyHeld = 0;
    if (k == nullptr) {
        std::memset(held, 0, sizeof held);
        std::memset(mappedHeld, 0, sizeof mappedHeld);
        std::memset(pressed, 0, sizeof pressed);
        std::memset(released, 0, sizeof released);
        return false;
    }
    for (int code = 0; code < 256; ++code) {
        held[code] = mappedHeld[code] = k->IsHeld(code) ? 1 : 0;
        pressed[code] = k->IsTriggered(code) ? 1 : 0;
        released[code] = k->IsReleased(code) ? 1 : 0;
        anyHeld |= held[code];
    }
    return true;
}

bool KeyboardInput::AnyAssignedKeyHeld(const Kivo::Application::KeyAssignment& keys) const {
    for (int slot = 0; slot < Kivo::Application::KeyAssignment::SlotCount; ++slot) {
        const u32 a = keys.Primary(slot);
        const u32 b = keys.Secondary(slot);
        if ((a != 0 && a < 256 && mappedHeld[a] != 0) || (b != 0 && b < 256 && mappedHeld[b] != 0)) return true;
    }
    return false;
}

bool MouseInput::Update() {
    Ov::Input::InputManager* platform = Platform();
    Ov::Input::Mouse* m = platform != nullptr ? platform->GetMouse() : nullptr;
    if (m == nullptr) return false;
    PointerBlock& b = block;
    const bool wasPresent = b.present[0] != 0;
    const i16 oldWheel = b.wheel;
    const f32 oldX = b.x, oldY = b.y;
    b.present[0] = m->IsConnected() ? 1 : 0;
    b.present[1] = m->IsAvailable() ? 1 : 0;
    b.present[2] = m->IsPointerConnected() ? 1 : 0;
    b.present[3] = m->IsPointerAvailable() ? 1 : 0;
    const bool present = b.present[0] != 0;
    // A layout pane being dragged (a scroll or slider pane) keeps the pointer even while the
    // platform reports it absent.
    const ks::lyt::ResponseManager* responses = ks::lyt::ResponseManager::getInstance();
    const bool captured = responses != nullptr && responses->dragActive != 0 && responses->dragTarget != nullptr;

    u32 raw = 0;
    bool active = false;
    if (present || captured) {
        if (m->IsHeld(1)) raw |= PointerButton::Left;
        if (m->IsHeld(2)) raw |= PointerButton::Right;
        if (m->IsHeld(4)) raw |= PointerButton::Middle;
        active = raw != 0;
    }

    if (!present || !wasPresent) {
        if (present || captured) {
            b.x = m->GetX();
            b.y = m->GetY();
        }
        b.moveX = captured ? std::trunc(b.x - oldX) : 0.0f;
        b.moveY = captured ? std::trunc(b.y - oldY) : 0.0f;
    } else {
        f32 dx = m->GetX() - oldX;
        f32 dy = m->GetY() - oldY;
        if (skipScaling == 0) {
            dx *= speedFactor;
            dy *= speedFactor;
        }
        if (speedFactor > 1.0f) {
            const f32 w = m->GetScreenWidth(), h = m->GetScreenHeight();
            if (oldX + dx > w) dx = w - oldX;
            if (oldX + dx < 0.0f) dx = -oldX;
            if (oldY + dy > h) dy = h - oldY;
            if (oldY + dy < 0.0f) dy = -oldY;
        }
        dx = std::trunc(dx);
        dy = std::trunc(dy);
        b.moveX = dx;
        b.moveY = dy;
        b.x = oldX + dx;
        b.y = oldY + dy;
        // The platform pointer follows, so both agree on the next frame.
        if (dx != 0.0f || dy != 0.0f) m->MoveBy(b.x - m->GetX(), b.y - m->GetY());
    }
    skipScaling = 0;
    b.wheelMovedLastFrame = oldWheel != 0 ? 1 : 0;
    b.moved = 0;
    b.wheel = present && dragging == 0 ? i16(m->GetWheel()) : 0;

    const u32 edgeBase = present && !wasPresent ? raw : previousButtons;
    if (b.moveX != 0.0f || b.moveY != 0.0f) {
        b.moved = 1;
        if (present || captured) active = true;
    }

    const bool stepLastFrame = b.wheelStep != 0;
    if (b.wheel != 0 && (wheelStepCounter > 0 || stepLastFrame)) {
        --wheelStepCounter;
        active = true;
        b.wheelStep = 0;
    } else if (b.wheel != 0) {
        wheelStepCounter = 2;
        active = true;
        b.wheelStep = b.wheel;
    } else {
        b.wheelStep = 0;
    }

    if (raw == 0) {
        b.dragStartX = b.dragStartY = 0.0f;
        dragging = 0;
        pressPending = 0;
    } else {
        if (edgeBase == 0) {
            pressX = b.x;
            pressY = b.y;
            pressPending = 1;
            b.dragCancelled = 0;
        }
        if (dragging == 0 && pressPending != 0) {
            b.dragStartX = pressX;
            b.dragStartY = pressY;
            if ((std::fabs(pressX - b.x) + std::fabs(pressY - b.y)) * m->GetScaleX() > dragThreshold) dragging = 1;
        }
    }

    // One button at a time: the first pressed stays the held one until all are released.
    u32 buttons = previousButtons;
    if (raw == previousButtons || raw == 0)
        buttons = raw;
    else if (previousButtons == 0)
        buttons = (raw & PointerButton::Left) != 0    ? PointerButton::Left
                  : (raw & PointerButton::Right) != 0 ? PointerButton::Right
                                                      : raw;
    b.hold = buttons;
    b.trigger = buttons & ~edgeBase;
    b.release = edgeBase & ~buttons;
    b.dragEnd = b.longPress = b.longPressEnd = b.click = b.doubleClick = 0;

    if (b.dragButton == 0 && buttons != 0 && dragging != 0) {
        for (u32 bit : {PointerButton::Left, PointerButton::Right, PointerButton::Middle})
            if ((buttons & bit) != 0) {
                b.dragButton = bit;
                break;
            }
    }
    if (b.dragButton != 0 && (buttons & b.dragButton) == 0) {
        // A drag is no click.
        b.dragEnd = b.dragButton;
        b.release &= ~b.dragButton;
        b.dragButton = 0;
    }
    previousButtons = buttons;
    b.active = active ? 1 : 0;
    return active;
}

void MouseInput::CancelDrag() {
    block.dragEnd = block.dragButton;
    block.dragButton = 0;
    block.dragStartX = block.dragStartY = 0.0f;
    block.dragCancelled = 1;
    dragging = 0;
    pressPending = 0;
}

InputDeviceManager::InputDeviceManager(Kivo::Application::SystemSaveDataHandlerList* handlers) {
    if (handlers != nullptr && handlers->Add(this)) m_handlers = handlers;
    s_instance = this;
    (void)ResetPadState();
    InputDevices& d = g_inputDevices;
    g_menuInputHistory = MenuInputHistory{};
    g_menuInputState = MenuInputState{};
    d.initialRepeatDelay = 16;
    d.repeatInterval = 4;
    g_menuInputHistory.initialRepeatDelay = 16;
    g_menuInputHistory.repeatInterval = 4;
}

int InputDeviceManager::ResetPadState() {
    InputDevices& d = g_inputDevices;
    d.hardPad = HardPad{};
    d.softPad = SoftPad{};
    d.softPad.source = &d.hardPad;
    d.source = InputSourcePad;
    d.sourceChanged = 0;
    d.keyboardActive = d.pointerActive = d.padActive = 0;
    d.stickMode = 1;
    d.deviceFlags = DeviceFlag::InputEnabled;
    return 1;
}

InputDeviceManager::~InputDeviceManager() {
    if (m_handlers != nullptr) m_handlers->Remove(this);
    if (s_instance == this) s_instance = nullptr;
}

void InputDeviceManager::OnSystemSaveDataChanged(const Kivo::Application::SystemSaveData& data) {
    g_inputDevices.mouse.speedFactor = PointerSpeedFactor(data.options.pointerSpeed());
    g_inputDevices.keys = data.options.keys;
}

void InputDeviceManager::SetPadsSuspended(bool suspended) {
    u8& f = g_inputDevices.deviceFlags;
    f = u8(suspended ? f | DeviceFlag::PadsSuspended : f & ~DeviceFlag::PadsSuspended);
}

void InputDeviceManager::Update() {
    InputDevices& d = g_inputDevices;
    if ((d.deviceFlags & DeviceFlag::InputEnabled) == 0) return;
    d.sourceChanged = 0;
    d.pointerPresenceChanged = 0;

    bool keyboardActive = false;
    if (d.keyboard.Update())
        keyboardActive = d.keyboard.activityFromAssignedKeysOnly != 0 ? d.keyboard.AnyAssignedKeyHeld(d.keys)
                                                                      : d.keyboard.anyHeld != 0;

    const bool pointerActive = d.mouse.Update();

    bool padHeld = false;
    if ((d.deviceFlags & DeviceFlag::PadsSuspended) == 0) {
        d.hardPad.Update(0);
        d.softPad.Update();
        padHeld = d.hardPad.held != 0;
    } else {
        SoftPad& s = d.softPad;
        s.held = s.trigger = s.repeat = s.release = s.oldHeld = 0;
        std::memset(s.stick, 0, sizeof s.stick);
    }

    const u16 old = d.source;
    u16 source = old;
    if (pointerActive)
        source = InputSourcePointer;
    else if (padHeld)
        source = InputSourcePad;
    else if (keyboardActive)
        source = InputSourceKeyboard;
    const u8 present = d.mouse.block.present[0];
    if (source == InputSourcePointer && present == 0) source = InputSourcePad;
    d.source = source;
    d.sourceChanged = source != old && (source == InputSourcePointer || old == InputSourcePointer) ? 1 : 0;

    d.keyboardActive = keyboardActive ? 1 : 0;
    d.pointerActive = pointerActive ? 1 : 0;
    d.padActive = padHeld ? 1 : 0;
    if (present != d.pointerPresent) {
        d.pointerPresenceChanged = 1;
        d.pointerPresent = present;
    }
    if (d.mouse.dragging != 0 && (padHeld || keyboardActive)) d.mouse.CancelDrag();
}

int GetCursorSeId() {
    return g_menuInputState.source == InputSourcePointer ? 101 : 1;
}

u16 GetInputSource() {
    return g_menuInputState.source;
}

} // namespace Kivo::Framework
