// SDL as the source of real devices: game controllers through SDL's controller mappings,
// and, while a window exists, the keyboard, the mouse and touch.
#include <SDL.h>

#include <algorithm>
#include <atomic>

#include "nn/hid/HidBackend.h"
#include "nn/host/HostOptions.h"
#include "nn/os/Tick.h"

namespace nn::hid::detail {

namespace {

std::atomic<int> g_pendingWheel{0};
std::atomic<int> g_pendingWheelHorizontal{0};

int WatchEvents(void*, SDL_Event* event) {
    // A watch sees every event without taking it from whoever reads the queue.
    if (event->type == SDL_MOUSEWHEEL) {
        const int flip = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        g_pendingWheel.fetch_add(event->wheel.y * flip, std::memory_order_relaxed);
        g_pendingWheelHorizontal.fetch_add(event->wheel.x * flip, std::memory_order_relaxed);
    }
    return 0;
}

// Buttons by position, as on the console's own pads: the east face button is A, the south B.
struct ButtonMap {
    SDL_GameControllerButton sdl;
    NpadButton npad;
};
constexpr ButtonMap kButtonMap[] = {
    {SDL_CONTROLLER_BUTTON_B, NpadButton_A},
    {SDL_CONTROLLER_BUTTON_A, NpadButton_B},
    {SDL_CONTROLLER_BUTTON_Y, NpadButton_X},
    {SDL_CONTROLLER_BUTTON_X, NpadButton_Y},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, NpadButton_StickL},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, NpadButton_StickR},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, NpadButton_L},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, NpadButton_R},
    {SDL_CONTROLLER_BUTTON_START, NpadButton_Plus},
    {SDL_CONTROLLER_BUTTON_BACK, NpadButton_Minus},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, NpadButton_Left},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, NpadButton_Up},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, NpadButton_Right},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, NpadButton_Down},
};

constexpr i16 TriggerThreshold = 16384;

i32 StickValue(SDL_GameController* c, SDL_GameControllerAxis axis, bool invert) {
    i32 v = SDL_GameControllerGetAxis(c, axis);
    if (invert) v = -v; // SDL's y grows downwards, the console's upwards
    return std::clamp(v, -AnalogStickMax, AnalogStickMax);
}

void ReadController(Npad& n) {
    SDL_GameController* c = n.controller;
    NpadButtonSet buttons = 0;
    for (const ButtonMap& m : kButtonMap)
        if (SDL_GameControllerGetButton(c, m.sdl) != 0) buttons |= NpadButtonBit(m.npad);
    if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >= TriggerThreshold)
        buttons |= NpadButtonBit(NpadButton_ZL);
    if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >= TriggerThreshold)
        buttons |= NpadButtonBit(NpadButton_ZR);
    n.buttons = buttons;
    n.stickL = {StickValue(c, SDL_CONTROLLER_AXIS_LEFTX, false), StickValue(c, SDL_CONTROLLER_AXIS_LEFTY, true)};
    n.stickR = {StickValue(c, SDL_CONTROLLER_AXIS_RIGHTX, false), StickValue(c, SDL_CONTROLLER_AXIS_RIGHTY, true)};
    ++n.samplingNumber;
}

void SyncControllersLocked(Backend& b) {
    // Detached controllers free their player number.
    for (int i = 0; i < HandheldIndex; ++i) {
        Npad& n = b.npads[i];
        if (n.controller != nullptr && SDL_GameControllerGetAttached(n.controller) == SDL_FALSE) {
            SDL_GameControllerClose(n.controller);
            n = Npad{};
        }
    }
    // New ones take the lowest free player number.
    const int count = SDL_NumJoysticks();
    for (int j = 0; j < count; ++j) {
        if (SDL_IsGameController(j) == SDL_FALSE) continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(j);
        bool known = false;
        for (int i = 0; i < HandheldIndex; ++i)
            known = known || b.npads[i].joystickId == id;
        if (known) continue;
        int slot = -1;
        for (int i = 0; i < HandheldIndex && slot < 0; ++i)
            if (b.npads[i].controller == nullptr) slot = i;
        if (slot < 0) break;
        SDL_GameController* c = SDL_GameControllerOpen(j);
        if (c == nullptr) continue;
        Npad& n = b.npads[slot];
        n = Npad{};
        n.controller = c;
        n.joystickId = id;
        n.styles = NpadStyleFullKey;
    }
    bool anyReal = false;
    for (int i = 0; i < HandheldIndex; ++i)
        anyReal = anyReal || b.npads[i].controller != nullptr;
    // The virtual pad stands in only while no real controller is attached.
    b.npads[HandheldIndex].styles = anyReal ? 0 : NpadStyleHandheld;
    for (int i = 0; i < HandheldIndex; ++i)
        if (b.npads[i].controller != nullptr) ReadController(b.npads[i]);
}

void ReadWindowDevicesLocked(Backend& b) {
    int keyCount = 0;
    const Uint8* keys = SDL_GetKeyboardState(&keyCount);
    KeyboardKeySet set{};
    for (int u = 0; keys != nullptr && u < std::min(keyCount, 256); ++u)
        set.Set(u, keys[u] != 0);
    const SDL_Keymod mod = SDL_GetModState();
    u32 modifiers = 0;
    if (mod & KMOD_CTRL) modifiers |= KeyboardModifier_Control;
    if (mod & KMOD_SHIFT) modifiers |= KeyboardModifier_Shift;
    if (mod & KMOD_LALT) modifiers |= KeyboardModifier_LeftAlt;
    if (mod & KMOD_RALT) modifiers |= KeyboardModifier_RightAlt;
    if (mod & KMOD_GUI) modifiers |= KeyboardModifier_Gui;
    if (mod & KMOD_CAPS) modifiers |= KeyboardModifier_CapsLock;
    if (mod & KMOD_NUM) modifiers |= KeyboardModifier_NumLock;
    b.keyboard.keys = set;
    b.keyboard.modifiers = modifiers;
    ++b.keyboard.samplingNumber;
    b.keyboardConnected = true;

    int dx = 0, dy = 0;
    const Uint32 sdlButtons = SDL_GetRelativeMouseState(&dx, &dy);
    u32 buttons = 0;
    if (sdlButtons & SDL_BUTTON_LMASK) buttons |= 1u << MouseButton_Left;
    if (sdlButtons & SDL_BUTTON_RMASK) buttons |= 1u << MouseButton_Right;
    if (sdlButtons & SDL_BUTTON_MMASK) buttons |= 1u << MouseButton_Middle;
    if (sdlButtons & SDL_BUTTON_X2MASK) buttons |= 1u << MouseButton_Forward;
    if (sdlButtons & SDL_BUTTON_X1MASK) buttons |= 1u << MouseButton_Back;
    b.mouseConnected = true;
    PushMouseSampleLocked(b, dx, dy, g_pendingWheel.exchange(0, std::memory_order_relaxed), buttons);
    b.mouseNow.wheelDeltaHorizontal = g_pendingWheelHorizontal.exchange(0, std::memory_order_relaxed);
    b.mouseHistory[0].wheelDeltaHorizontal = b.mouseNow.wheelDeltaHorizontal;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    b.mouseNow.x = b.mouseHistory[0].x = x;
    b.mouseNow.y = b.mouseHistory[0].y = y;
}

} // namespace

void EnsureSdl() {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    if (b.scripted || b.sdlTried) return;
    b.sdlTried = true;
    // The host handles SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Only the controller subsystem: a run without a window needs no display.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return; // no controllers then; not an error
    SDL_AddEventWatch(WatchEvents, nullptr);
    b.sdlActive = true;
}

void RefreshSdl() {
    Backend& b = GetBackend();
    {
        std::lock_guard lock(b.mutex);
        if (b.scripted || !b.sdlActive) return;
    }
    // Outside the lock: pumping runs the event watch.
    SDL_PumpEvents();
    std::lock_guard lock(b.mutex);
    SyncControllersLocked(b);
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && nn::host::Options().window) ReadWindowDevicesLocked(b);
}

void UpdateRumbleLocked(Backend& b, int npad) {
    Npad& n = b.npads[npad];
    if (n.controller == nullptr || b.scripted) return;
    // The strongest low and high bands of the pad's devices drive its two motors.
    float low = 0.0f, high = 0.0f;
    for (const auto& style : b.vibration[npad])
        for (const SentVibration& d : style) {
            low = std::max(low, d.value.amplitudeLow);
            high = std::max(high, d.value.amplitudeHigh);
        }
    const u16 l = u16(std::clamp(low, 0.0f, 1.0f) * 65535.0f);
    const u16 h = u16(std::clamp(high, 0.0f, 1.0f) * 65535.0f);
    const i64 now = nn::os::GetSystemTick().GetInt64Value();
    // Resent now and then while on, so a program that stops sending does not leave it running.
    if (l == n.rumbleLow && h == n.rumbleHigh && ((l == 0 && h == 0) || now - n.rumbleSentNs < 100000000)) return;
    SDL_GameControllerRumble(n.controller, l, h, 250);
    n.rumbleLow = l;
    n.rumbleHigh = h;
    n.rumbleSentNs = now;
}

} // namespace nn::hid::detail
