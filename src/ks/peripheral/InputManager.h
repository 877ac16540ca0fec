#pragma once
// The engine's one input object: per-frame pad, mouse, key and touch state built from what
// the sampler reads.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/peripheral/InputTypes.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::peripheral {

class LowInput;
class InputSynchronizer;

class InputManager : public ks::fnd::SingletonPtr<InputManager>, private ks::fnd::UnCopyable {
public:
    // threadedFlags bit 0 runs the sampler on the "InputSynchronizer" thread.
    InputManager(ks::memory::MemoryPool* allocator, const InputConfig* config, u32 threadedFlags);
    ~InputManager() override;

    // One input frame; `flags` are InputUpdateFlag bits.
    void update(u32 flags, f32 deltaSeconds);
    // The sampling and mouse steps of update alone.
    void updateMouse(u32 flags);
    void moveMouse(f32 dx, f32 dy);
    // Below 0 the merged state, 0-7 a processed pad, 8 and above the all-zero state.
    PadState getPadState(i32 index) const;
    bool isDeviceConnected(i32 kind) const;

    // False when a member could not be allocated; such a manager does nothing.
    bool isReady() const;

    const MouseState& getMouseState() const { return mouse->current; }
    const KeyState* getKeyTable() const { return keys; }
    const TouchStateSet& getTouchStates() const { return *touch; }
    const PadStateSet& getPadStates() const { return *pads; }

    InputConfig config;
    LowInput* lowInput = nullptr;
    InputSynchronizer* synchronizer = nullptr;
    PadStateSet* pads = nullptr;
    MouseStatePair* mouse = nullptr;
    TouchStateSet* touch = nullptr;
    KeyState* keys = nullptr;

private:
    void sample();
    void padStep(u32 flags, f32 deltaSeconds);
    void mouseStep(u32 flags);
    void touchStep(u32 flags);
    void keyboardStep();

    ks::memory::MemoryPool* allocator;
};

} // namespace ks::peripheral
