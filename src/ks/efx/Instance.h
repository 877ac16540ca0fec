#pragma once
// Effect instances: one playing effect each, stepped once a frame by its playback state.
#include "common/Types.h"
#include "ks/efx/EfxMath.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/thread/Runnable.h"

namespace ks::efx {

struct InstanceDesc {
    f32 duration = 60.0f; // frames
    u16 layer = 0;
    u32 playbackState = 4; // start the playback on the first step
};

class Instance : public ks::thread::Runnable,
                 public ks::fnd::IntrusiveList<Instance>::Node,
                 public ks::fnd::UnCopyable {
public:
    enum PlaybackState : u32 {
        StateIdle = 0,
        StatePlaying = 1,      // the animation advances
        StatePlayingApply = 2, // advances and applies the result
        StateLooping = 3,      // advances, wrapping at the end
        StateStart = 4,        // starts the playback
        StateStarted = 5,
        StateRunning = 6,
    };

    // Bits of the state word; an instance with any of SubmitBlockMask set is not drawn.
    static constexpr u32 FlagHidden = 0x02;
    static constexpr u32 FlagLoading = 0x10;
    static constexpr u32 FlagFinished = 0x20;
    static constexpr u32 SubmitBlockMask = 0x32;

    Instance() = default;

    void reset(const InstanceDesc& desc);

    void setTime(f32 t) { time = t; }
    f32 getTime() const { return time; }
    // The immediate step by the playback state (the job runs the same).
    void run() override { stepAnimationState(); }
    void stepAnimationState();

    void advanceAnimation(f32 t);
    void applyAnimation() {
        appliedFrame = frame;
        ++applyCount;
    }
    void startPlayback() { frame = 0.0f; }
    // Stops the instance; it is destroyed at the next frame's bookkeeping.
    void kill() { stateWord |= FlagFinished; }
    bool isFinished() const { return (stateWord & FlagFinished) != 0; }

    // Adds the instance to the frame's draw list with `argument`; false without room or system.
    bool submit(i32 argument);

    Handle handle;
    u32 playbackState = StateIdle;
    u32 stateWord = 0;
    f32 frame = 0.0f;
    f32 appliedFrame = 0.0f;
    u32 applyCount = 0;
    f32 duration = 0.0f;
    u16 layer = 0;

private:
    f32 time = 0.0f;
};

} // namespace ks::efx
