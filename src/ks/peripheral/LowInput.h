#pragma once
// The sampler of the console's input services: one controller object per style and player
// slot, style and player selection, the controller-support applet, gestures, keyboard and
// mouse samples, and the thread that drives controller vibration.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/peripheral/InputTypes.h"
#include "ks/peripheral/KeyCode.h"
#include "nn/hid/Mouse.h"
#include "nn/hid/TouchScreen.h"
#include "nn/os/Thread.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::peripheral {

class INpadController;

constexpr int SlotCount = 9;
constexpr int MaxControllersPerSlot = 4;
constexpr u32 GestureHistoryLimit = 30;
constexpr f32 StickActivityThreshold = 1.0f / 255.0f;

struct PlayerSlot {
    INpadController* controllers[MaxControllersPerSlot]; // in creation order
    u8 controllerCount;
    i8 activeIndex; // -1: no style in use
    u8 anyConnected;
};

struct MouseDevice {
    nn::hid::MouseState state;
    u8 connected;
};

struct GestureEvent {
    GestureEvent* prev;
    GestureEvent* next;
    ks::memory::MemoryPool* pool; // where the node came from; null for the C heap
    nn::hid::GestureState state;
};

// Npad ids of the slots: the handheld, then player numbers 1 to 8.
extern const u32 NpadIdTable[SlotCount];

class LowInput : public ks::fnd::SingletonPtr<LowInput>, private ks::fnd::UnCopyable {
public:
    LowInput(ks::memory::MemoryPool* allocator, const InputConfig* config);
    ~LowInput() override;

    void poll();
    u32 getPlayerCount() const { return singlePlayer != 0 ? 1u : playerCount; }
    bool isDeviceConnected(i32 kind) const;
    void setControllerSupport(bool enable, u32 frames);
    void resetControllerShortage() { shortageFrames = 0; }

    // True when the controller reads as in use: a hold bit or a stick beyond 1/255.
    static bool isInUse(INpadController* controller);

    PlayerSlot slots[SlotCount];
    u32 playerCount;
    u8 appletEnabled = 0;
    u8 minConnected = 1;
    u32 shortageFrames = 0;
    u32 shortageFrameLimit = 30;
    nn::hid::GestureState* gestureStates = nullptr;
    i64 newestGestureSampling = 0;
    i64 previousGestureSampling = 0;
    GestureEvent* gestureHistoryHead = nullptr; // newest
    GestureEvent* gestureHistoryTail = nullptr; // oldest
    u32 gestureHistoryCount = 0;
    nn::hid::GesturePoint gesturePoints[nn::hid::GesturePointCountMax];
    u32 gesturePointCount = 0;
    f32 pinchScale = 1.0f;
    f32 rotationAngle = 0.0f;
    KeyboardDevice* keyboard = nullptr;
    MouseDevice* mouse = nullptr;
    nn::os::ThreadType vibrationThread;
    i8 selectedSlot = -1;
    u8 singlePlayer = 0;

private:
    void showApplet();
    void recordGesture(const nn::hid::GestureState& state);
    void trimGestureHistory();

    ks::memory::MemoryPool* allocator;
    u32 connectedMask = 0;
    u32 connectedCount = 0;
};

} // namespace ks::peripheral
