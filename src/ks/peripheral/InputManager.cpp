#include "ks/peripheral/InputManager.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ks/memory/MemoryPool.h"
#include "ks/peripheral/InputSynchronizer.h"
#include "ks/peripheral/KeyCode.h"
#include "ks/peripheral/LowInput.h"
#include "ks/peripheral/NpadController.h"
#include "nn/hid/TouchScreen.h"

namespace ks::peripheral {

namespace {

template <class T, class... Args> T* make(ks::memory::MemoryPool* pool, Args&&... args) {
    void* mem = pool != nullptr ? pool->allocate(sizeof(T), 16) : nullptr;
    return mem != nullptr ? new (mem) T(static_cast<Args&&>(args)...) : nullptr;
}

template <class T> void destroy(ks::memory::MemoryPool* pool, T*& p) {
    if (p == nullptr) return;
    p->~T();
    pool->free(p);
    p = nullptr;
}

void readSlot(const PlayerSlot& slot, PadState* state) {
    if (slot.activeIndex < 0 || slot.activeIndex >= i8(slot.controllerCount)) return;
    INpadController* c = slot.controllers[slot.activeIndex];
    if (c != nullptr && c->isConnected()) c->readState(state);
}

void mergeStick(f32& merged, f32 value) {
    // Strictly larger only: on equal magnitudes the lower-numbered pad keeps it.
    if (std::fabs(value) > std::fabs(merged)) merged = value;
}

} // namespace

InputManager::InputManager(ks::memory::MemoryPool* pool, const InputConfig* cfg, u32 threadedFlags)
    : config(*cfg), allocator(pool) {
    lowInput = make<LowInput>(allocator, allocator, &config);
    if (lowInput != nullptr)
        synchronizer = make<InputSynchronizer>(allocator, lowInput, (threadedFlags & 1) != 0, allocator);
    pads = make<PadStateSet>(allocator);
    if (pads != nullptr) {
        std::memset(pads, 0, sizeof(*pads));
        pads->repeatDelay = 0.5f;
        pads->repeatInterval = 1.0f / 15.0f;
    }
    mouse = make<MouseStatePair>(allocator);
    if (mouse != nullptr) std::memset(mouse, 0, sizeof(*mouse));
    touch = make<TouchStateSet>(allocator);
    if (touch != nullptr) std::memset(touch, 0, sizeof(*touch));
    void* keyMemory = allocator != nullptr ? allocator->allocate(sizeof(KeyState) * KeyTableSize, 16) : nullptr;
    if (keyMemory != nullptr) {
        std::memset(keyMemory, 0, sizeof(KeyState) * KeyTableSize);
        keys = static_cast<KeyState*>(keyMemory);
    }
}

InputManager::~InputManager() {
    destroy(allocator, synchronizer);
    destroy(allocator, pads);
    destroy(allocator, mouse);
    destroy(allocator, touch);
    if (keys != nullptr) {
        allocator->free(keys);
        keys = nullptr;
    }
    destroy(allocator, lowInput);
}

bool InputManager::isReady() const {
    return lowInput != nullptr && synchronizer != nullptr && pads != nullptr && mouse != nullptr && touch != nullptr &&
           keys != nullptr;
}

void InputManager::sample() {
    if (!synchronizer->isThreaded()) lowInput->poll();
}

void InputManager::update(u32 flags, f32 deltaSeconds) {
    if (!isReady()) return;
    sample();
    synchronizer->lock();
    padStep(flags, deltaSeconds);
    mouseStep(flags);
    touchStep(flags);
    if ((flags & InputUpdateFlag::Keyboard) != 0) keyboardStep();
    synchronizer->unlock();
}

void InputManager::updateMouse(u32 flags) {
    if (!isReady()) return;
    sample();
    synchronizer->lock();
    mouseStep(flags);
    synchronizer->unlock();
}

void InputManager::moveMouse(f32 dx, f32 dy) {
    if (mouse == nullptr) return;
    mouse->pending.x += dx;
    mouse->pending.y += dy;
}

PadState InputManager::getPadState(i32 index) const {
    if (pads == nullptr) return PadState{};
    if (index < 0) return pads->merged;
    if (index < PadCount) return pads->processed[index];
    return pads->empty;
}

bool InputManager::isDeviceConnected(i32 kind) const {
    return lowInput != nullptr ? lowInput->isDeviceConnected(kind) : kind != 4 && kind != 5;
}

void InputManager::padStep(u32 flags, f32 deltaSeconds) {
    PadStateSet& p = *pads;
    u32 n = lowInput->getPlayerCount();
    if (n > u32(PadCount)) n = PadCount;

    if ((flags & InputUpdateFlag::Pad) != 0) {
        if (lowInput->singlePlayer != 0) {
            const i8 selected = lowInput->selectedSlot;
            if (selected >= 0 && selected < i8(SlotCount)) {
                p.raw[0] = PadState{};
                readSlot(lowInput->slots[selected], &p.raw[0]);
            }
        } else {
            for (u32 i = 1; i <= n; ++i) {
                p.raw[i - 1] = PadState{};
                readSlot(lowInput->slots[i], &p.raw[i - 1]);
            }
        }
    } else {
        for (u32 i = 0; i < n; ++i)
            p.raw[i] = PadState{};
        if (n == 0) {
            p.merged = PadState{};
            return;
        }
    }

    for (u32 i = 0; i < n; ++i) {
        PadState& s = p.processed[i];
        const PadState& r = p.raw[i];
        s.previousHold = s.hold;
        s.hold = r.hold;
        s.trigger = s.hold & ~s.previousHold;
        s.release = s.previousHold & ~s.hold;
        s.repeat = s.trigger;
        s.leftStickX = r.leftStickX;
        s.leftStickY = r.leftStickY;
        s.rightStickX = r.rightStickX;
        s.rightStickY = r.rightStickY;
        s.valid = r.valid;
    }

    for (u32 i = 0; i < n; ++i) {
        PadState& s = p.processed[i];
        for (u32 b = 0; b < PadButton::Count; ++b) {
            f32& timer = p.repeatTimers[i][b];
            timer = (s.hold & padButtonBit(b)) != 0 ? timer + deltaSeconds : 0.0f;
            if (timer >= p.repeatDelay && timer >= p.repeatDelay + p.repeatInterval) {
                timer = p.repeatDelay;
                s.repeat |= padButtonBit(b);
            }
        }
    }

    p.merged = PadState{};
    for (u32 i = 0; i < n; ++i) {
        const PadState& s = p.processed[i];
        p.merged.hold |= s.hold;
        p.merged.trigger |= s.trigger;
        p.merged.release |= s.release;
        p.merged.repeat |= s.repeat;
        p.merged.previousHold |= s.previousHold;
        mergeStick(p.merged.leftStickX, s.leftStickX);
        mergeStick(p.merged.leftStickY, s.leftStickY);
        mergeStick(p.merged.rightStickX, s.rightStickX);
        mergeStick(p.merged.rightStickY, s.rightStickY);
    }
}

void InputManager::mouseStep(u32 flags) {
    MouseState& pending = mouse->pending;
    if ((flags & InputUpdateFlag::Mouse) != 0) {
        if (const MouseDevice* device = lowInput->mouse) {
            pending.buttons = 0;
            pending.valid = 1;
            if ((device->state.attributes & nn::hid::MouseAttribute_IsConnected) != 0) {
                pending.x += f32(device->state.deltaX);
                pending.y += f32(device->state.deltaY);
                pending.wheel = device->state.wheelDelta;
                if (pending.x < 0.0f) pending.x = 0.0f;
                if (pending.x > MouseWidth) pending.x = MouseWidth;
                if (pending.y < 0.0f) pending.y = 0.0f;
                if (pending.y > MouseHeight) pending.y = MouseHeight;
                pending.buttons = device->state.buttons & 0x1F;
            }
        }
    } else {
        pending = MouseState{};
    }
    pending.trigger = pending.buttons & ~mouse->current.buttons;
    pending.release = mouse->current.buttons & ~pending.buttons;
    mouse->current = pending;
}

void InputManager::touchStep(u32 flags) {
    for (int f = 0; f < 4; ++f)
        std::memset(&touch->frames[f], 0, sizeof(TouchFrame));
    if ((flags & InputUpdateFlag::Touch) == 0) return;

    TouchFrame& frame = touch->frames[0];
    nn::hid::TouchScreenState<TouchPointCount> state;
    std::memset(&state, 0, sizeof(state));
    nn::hid::GetTouchScreenState(&state);
    for (int i = 0; i < TouchPointCount; ++i) {
        const nn::hid::TouchState& t = state.touches[i];
        TouchPoint& point = frame.points[i];
        point.reserved = 0;
        point.x = f32(t.x);
        point.y = f32(t.y);
        point.diameterX = f32(t.diameterX);
        point.diameterY = f32(t.diameterY);
        point.started = (t.attributes & nn::hid::TouchAttribute_Start) != 0 ? 1 : 0;
        point.ended = (t.attributes & nn::hid::TouchAttribute_End) != 0 ? 1 : 0;
        point.touching = point.ended != 0 ? 0 : 1;
    }
    frame.pointCount = TouchPointCount;

    if (lowInput->newestGestureSampling == lowInput->previousGestureSampling) return;
    const GestureEvent* newest = lowInput->gestureHistoryHead;
    if (newest == nullptr) return;
    switch (newest->state.type) {
    case nn::hid::GestureType_Press:
        frame.gestureFlags |= GestureFlag::Press;
        break;
    case nn::hid::GestureType_Tap:
        frame.gestureFlags |= GestureFlag::Tap;
        break;
    case nn::hid::GestureType_Pan:
        frame.gestureFlags |= GestureFlag::Pan;
        break;
    case nn::hid::GestureType_Swipe:
        frame.gestureFlags |= GestureFlag::Swipe;
        break;
    case nn::hid::GestureType_Pinch:
        frame.gestureFlags |= GestureFlag::Pinch;
        if (lowInput->pinchScale > 1.0f)
            frame.pinchDirection = 1;
        else if (lowInput->pinchScale < 1.0f)
            frame.pinchDirection = -1;
        break;
    case nn::hid::GestureType_Rotate:
        frame.gestureFlags |= GestureFlag::Rotate;
        break;
    default:
        break;
    }
}

void InputManager::keyboardStep() {
    std::memset(keys, 0, sizeof(KeyState) * KeyTableSize);
    const KeyboardDevice* device = lowInput->keyboard;
    if (device == nullptr) return;
    for (u32 u = 0; u < 256; ++u) {
        const u8 k = getKeyCodeFromUsage(u, device->layout);
        const bool now = device->current.keys.Test(int(u));
        const bool before = device->previous.keys.Test(int(u));
        KeyState& entry = keys[k];
        if (now) {
            entry.held = 1;
            entry.released = 0;
            if (!before) entry.pressed = 1;
        } else if (before) {
            entry.held = 0;
            entry.pressed = 0;
            entry.released = 1;
        }
    }
}

} // namespace ks::peripheral
