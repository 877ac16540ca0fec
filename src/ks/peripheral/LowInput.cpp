#include "ks/peripheral/LowInput.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"
#include "ks/peripheral/NpadController.h"
#include "ks/system/System.h"
#include "nn/diag/Abort.h"
#include "nn/hid/ControllerSupport.h"
#include "nn/hid/Npad.h"
#include "nn/hid/Vibration.h"
#include "nn/os/TimerEvent.h"

namespace ks::peripheral {

const u32 NpadIdTable[SlotCount] = {0x20, 0, 1, 2, 3, 4, 5, 6, 7};

namespace {

// The vibration driver: one for the program.
nn::os::TimerEventType g_vibrationTimer;
alignas(nn::os::ThreadStackAlignment) u8 g_vibrationStack[0x2000];
// Set by the owner on the main thread, read by the driver thread.
std::atomic<u8> g_vibrationStop{0};

void vibrationThreadBody(void*) {
    while (g_vibrationStop.load(std::memory_order_acquire) != 1) {
        nn::os::WaitTimerEvent(&g_vibrationTimer);
        nn::hid::VibrationNode::Update();
    }
    nn::os::StopTimerEvent(&g_vibrationTimer);
}

template <class Style> INpadController* createController(ks::memory::MemoryPool* pool, u32 id) {
    void* mem = pool != nullptr ? pool->allocate(sizeof(NpadController<Style>), 16) : nullptr;
    if (mem == nullptr) return nullptr;
    return new (mem) NpadController<Style>(id);
}

void addController(PlayerSlot& slot, INpadController* c) {
    if (c != nullptr && slot.controllerCount < MaxControllersPerSlot) slot.controllers[slot.controllerCount++] = c;
}

template <class F> void forEachSystemListener(F&& f) {
    ks::system::System* system = ks::system::System::peekInstance();
    if (system != nullptr) system->getEvents().dispatch(f);
}

} // namespace

LowInput::LowInput(ks::memory::MemoryPool* pool, const InputConfig* config) : allocator(pool) {
    std::memset(slots, 0, sizeof(slots));
    for (PlayerSlot& s : slots)
        s.activeIndex = -1;
    playerCount = config->playerCount > u32(MaxPlayerCount) ? u32(MaxPlayerCount) : config->playerCount;
    singlePlayer = (config->options & InputOption::SinglePlayer) != 0 ? 1 : 0;
    const bool joySingle = (config->options & InputOption::JoySingle) != 0;
    std::memset(gesturePoints, 0, sizeof(gesturePoints));
    std::memset(&vibrationThread, 0, sizeof(vibrationThread));

    nn::hid::InitializeNpad();
    nn::hid::SetSupportedNpadStyleSet(joySingle ? nn::hid::NpadStyleAll
                                                : nn::hid::NpadStyleFullKey | nn::hid::NpadStyleHandheld |
                                                      nn::hid::NpadStyleJoyDual);
    nn::hid::SetNpadJoyHoldType(nn::hid::NpadJoyHoldType_Horizontal);
    nn::hid::SetSupportedNpadIdType(NpadIdTable, int(playerCount + 1));

    addController(slots[0], createController<NpadHandheld>(allocator, NpadIdTable[0]));
    for (u32 i = 1; i <= playerCount; ++i) {
        addController(slots[i], createController<NpadFullKey>(allocator, NpadIdTable[i]));
        addController(slots[i], createController<NpadJoyDual>(allocator, NpadIdTable[i]));
        if (joySingle) {
            addController(slots[i], createController<NpadJoyLeft>(allocator, NpadIdTable[i]));
            addController(slots[i], createController<NpadJoyRight>(allocator, NpadIdTable[i]));
        }
    }

    nn::hid::InitializeTouchScreen();
    nn::hid::InitializeGesture();
    void* buffer = allocator != nullptr
                       ? allocator->allocate(sizeof(nn::hid::GestureState) * nn::hid::GestureStateCountMax, 16)
                       : nullptr;
    if (buffer != nullptr) {
        std::memset(buffer, 0, sizeof(nn::hid::GestureState) * nn::hid::GestureStateCountMax);
        gestureStates = static_cast<nn::hid::GestureState*>(buffer);
    }

    g_vibrationStop.store(0, std::memory_order_relaxed);
    nn::os::InitializeTimerEvent(&g_vibrationTimer, nn::os::EventClearMode_AutoClear);
    const nn::Result created = nn::os::CreateThread(&vibrationThread, vibrationThreadBody, nullptr, g_vibrationStack,
                                                    sizeof(g_vibrationStack), 16);
    NN_ABORT_UNLESS_RESULT_SUCCESS(created);
    nn::os::StartThread(&vibrationThread);
    nn::os::StartPeriodicTimerEvent(&g_vibrationTimer, nn::hid::VibrationNode::DefaultVibrationSampleInterval,
                                    nn::hid::VibrationNode::DefaultVibrationSampleInterval);

    if ((config->options & InputOption::Keyboard) != 0 && allocator != nullptr) {
        void* mem = allocator->allocate(sizeof(KeyboardDevice), 16);
        if (mem != nullptr) keyboard = new (mem) KeyboardDevice();
    }
    if ((config->options & InputOption::Mouse) != 0 && allocator != nullptr) {
        void* mem = allocator->allocate(sizeof(MouseDevice), 16);
        if (mem != nullptr) {
            std::memset(mem, 0, sizeof(MouseDevice));
            mouse = static_cast<MouseDevice*>(mem);
            nn::hid::InitializeMouse();
        }
    }
}

LowInput::~LowInput() {
    g_vibrationStop.store(1, std::memory_order_release);
    nn::os::WaitThread(&vibrationThread);
    nn::os::DestroyThread(&vibrationThread);
    nn::os::FinalizeTimerEvent(&g_vibrationTimer);

    for (PlayerSlot& s : slots) {
        for (u32 i = 0; i < s.controllerCount; ++i) {
            s.controllers[i]->~INpadController();
            allocator->free(s.controllers[i]);
            s.controllers[i] = nullptr;
        }
        s.controllerCount = 0;
    }
    if (gestureStates != nullptr) allocator->free(gestureStates);
    if (keyboard != nullptr) {
        keyboard->~KeyboardDevice();
        allocator->free(keyboard);
    }
    if (mouse != nullptr) allocator->free(mouse);
    while (gestureHistoryHead != nullptr) {
        GestureEvent* e = gestureHistoryHead;
        gestureHistoryHead = e->next;
        if (e->pool != nullptr)
            e->pool->free(e);
        else
            ks::memory::cheap::Free(e);
    }
    gestureHistoryTail = nullptr;
    gestureHistoryCount = 0;
}

bool LowInput::isInUse(INpadController* controller) {
    PadState s{};
    controller->readState(&s);
    if (s.valid == 0) return false;
    return s.hold != 0 || std::fabs(s.leftStickX) > StickActivityThreshold ||
           std::fabs(s.leftStickY) > StickActivityThreshold || std::fabs(s.rightStickX) > StickActivityThreshold ||
           std::fabs(s.rightStickY) > StickActivityThreshold;
}

bool LowInput::isDeviceConnected(i32 kind) const {
    if (kind == 4) return mouse != nullptr && mouse->connected != 0;
    if (kind == 5)
        return keyboard != nullptr && (keyboard->current.attributes & nn::hid::KeyboardAttribute_IsConnected) != 0;
    return true;
}

void LowInput::setControllerSupport(bool enable, u32 frames) {
    appletEnabled = enable ? 1 : 0;
    shortageFrameLimit = frames;
}

void LowInput::poll() {
    // Styles of each slot.
    connectedMask = 0;
    connectedCount = 0;
    for (u32 s = 0; s <= playerCount; ++s) {
        PlayerSlot& slot = slots[s];
        slot.anyConnected = 0;
        for (u32 i = 0; i < slot.controllerCount; ++i) {
            slot.controllers[i]->update();
            if (slot.controllers[i]->isConnected()) slot.anyConnected = 1;
        }
        if (slot.activeIndex >= 0 && !slot.controllers[slot.activeIndex]->isConnected()) slot.activeIndex = -1;
        if (slot.activeIndex < 0) {
            // A style becomes the slot's only once somebody touches it.
            for (u32 i = 0; i < slot.controllerCount; ++i)
                if (isInUse(slot.controllers[i])) {
                    slot.activeIndex = i8(i);
                    break;
                }
        }
        if (slot.anyConnected != 0) {
            connectedMask |= 1u << s;
            ++connectedCount;
        }
    }

    if (singlePlayer == 0) {
        if (connectedCount < minConnected)
            ++shortageFrames;
        else
            shortageFrames = 0;
        if (appletEnabled != 0 && shortageFrames > shortageFrameLimit) showApplet();
    } else if (selectedSlot >= 0 && ((connectedMask >> selectedSlot) & 1) != 0) {
        shortageFrames = 0;
        if (connectedCount > 1) {
            const u32 others = connectedMask & ~(1u << selectedSlot);
            if ((others & ~1u) != 0) {
                showApplet();
            } else if ((others & 1u) != 0) {
                const PlayerSlot& handheld = slots[0];
                if (handheld.activeIndex >= 0 && isInUse(handheld.controllers[handheld.activeIndex])) showApplet();
            }
        }
    } else if (selectedSlot >= 0) {
        ++shortageFrames;
        if (shortageFrames > shortageFrameLimit) showApplet();
    } else {
        shortageFrames = 0;
        if (connectedCount == 1) {
            i8 lowest = 0;
            while (((connectedMask >> lowest) & 1) == 0)
                ++lowest;
            selectedSlot = lowest;
        } else {
            showApplet();
        }
    }

    // Gestures, oldest to newest.
    if (gestureStates != nullptr) {
        std::memset(gestureStates, 0, sizeof(nn::hid::GestureState) * nn::hid::GestureStateCountMax);
        int count = nn::hid::GetGestureStates(gestureStates, nn::hid::GestureStateCountMax);
        if (count < 0) count = 0;
        if (count > nn::hid::GestureStateCountMax) count = nn::hid::GestureStateCountMax;
        for (int i = count - 1; i >= 0; --i) {
            const nn::hid::GestureState& g = gestureStates[i];
            if (g.samplingNumber <= newestGestureSampling) continue;
            gesturePointCount = 0;
            const i32 points = g.pointCount < 0                               ? 0
                               : g.pointCount > nn::hid::GesturePointCountMax ? nn::hid::GesturePointCountMax
                                                                              : g.pointCount;
            for (i32 p = 0; p < points; ++p)
                gesturePoints[gesturePointCount++] = g.points[p];
            switch (g.type) {
            case nn::hid::GestureType_Press:
            case nn::hid::GestureType_Tap:
            case nn::hid::GestureType_Swipe:
                recordGesture(g);
                break;
            case nn::hid::GestureType_Pinch: {
                f32 scale = g.scale * pinchScale;
                if (scale < 0.5f) scale = 0.5f;
                if (scale > 2.0f) scale = 2.0f;
                pinchScale = scale;
                recordGesture(g);
                break;
            }
            case nn::hid::GestureType_Rotate: {
                f32 angle = rotationAngle + g.rotationAngle;
                if (angle <= -360.0f)
                    angle += 360.0f;
                else if (angle >= 360.0f)
                    angle -= 360.0f;
                rotationAngle = angle;
                recordGesture(g);
                break;
            }
            default:
                break; // idle, complete, cancel, touch and pan are not kept
            }
            trimGestureHistory();
        }
        previousGestureSampling = newestGestureSampling;
        // An empty buffer reads as sampling number 0, as the console's zeroed buffer would.
        newestGestureSampling = gestureStates[0].samplingNumber;
    }

    if (keyboard != nullptr) {
        keyboard->previous = keyboard->current;
        nn::hid::GetKeyboardState(&keyboard->current);
    }

    if (mouse != nullptr) {
        const i64 remembered = mouse->state.samplingNumber;
        nn::hid::MouseState states[nn::hid::MouseStateCountMax];
        std::memset(states, 0, sizeof(states));
        int count = nn::hid::GetMouseStates(states, nn::hid::MouseStateCountMax);
        if (count > nn::hid::MouseStateCountMax) count = nn::hid::MouseStateCountMax;
        if (count >= 1) {
            mouse->state = states[0];
            mouse->connected = (states[0].attributes & nn::hid::MouseAttribute_IsConnected) != 0 ? 1 : 0;
            // The copy carries the movement since the previous poll: a sample read before moves
            // nothing again.
            if (states[0].samplingNumber <= remembered)
                mouse->state.deltaX = mouse->state.deltaY = mouse->state.wheelDelta = 0;
            for (int i = 1; i < count && states[i].samplingNumber > remembered; ++i) {
                mouse->state.deltaX += states[i].deltaX;
                mouse->state.deltaY += states[i].deltaY;
                mouse->state.wheelDelta += states[i].wheelDelta;
            }
        }
    }
}

void LowInput::showApplet() {
    bool blocked = false;
    forEachSystemListener([&](ks::system::SystemEventHandler& h) { blocked = h.isAppletBlocked() || blocked; });
    if (blocked) return;

    nn::hid::ControllerSupportArg arg;
    arg.SetDefault();
    if (singlePlayer == 0) {
        arg.playerCountMin = i8(minConnected);
        arg.playerCountMax = i8(playerCount);
    } else {
        arg.enableSingleMode = true;
    }
    forEachSystemListener([](ks::system::SystemEventHandler& h) { h.onAppletBegin(); });
    nn::hid::ControllerSupportResultInfo result{};
    result.selectedId = nn::hid::NpadId_Handheld;
    (void)nn::hid::ShowControllerSupport(&result, arg);
    if (singlePlayer != 0) {
        if (result.selectedId == nn::hid::NpadId_Handheld)
            selectedSlot = 0;
        else if (result.selectedId <= nn::hid::NpadId_No8)
            selectedSlot = i8(result.selectedId + 1);
        else
            selectedSlot = -1; // an id without a slot selects nothing
    } else {
        selectedSlot = -1;
    }
    forEachSystemListener([](ks::system::SystemEventHandler& h) { h.onAppletEnd(); });
    shortageFrames = 0;
}

void LowInput::recordGesture(const nn::hid::GestureState& state) {
    ks::memory::MemoryPool* pool = ks::memory::MemorySys::getInstance().getCurrentAreaPool();
    void* mem =
        pool != nullptr ? pool->allocate(sizeof(GestureEvent), 16) : ks::memory::cheap::Malloc(sizeof(GestureEvent));
    if (mem == nullptr) return; // nothing to record into; the gesture is dropped
    GestureEvent* e = static_cast<GestureEvent*>(mem);
    e->pool = pool;
    e->state = state;
    e->prev = nullptr;
    e->next = gestureHistoryHead;
    if (gestureHistoryHead != nullptr) gestureHistoryHead->prev = e;
    gestureHistoryHead = e;
    if (gestureHistoryTail == nullptr) gestureHistoryTail = e;
    ++gestureHistoryCount;
}

void LowInput::trimGestureHistory() {
    while (gestureHistoryCount > GestureHistoryLimit && gestureHistoryTail != nullptr) {
        GestureEvent* e = gestureHistoryTail;
        gestureHistoryTail = e->prev;
        if (gestureHistoryTail != nullptr)
            gestureHistoryTail->next = nullptr;
        else
            gestureHistoryHead = nullptr;
        --gestureHistoryCount;
        if (e->pool != nullptr)
            e->pool->free(e);
        else
            ks::memory::cheap::Free(e);
    }
}

} // namespace ks::peripheral
