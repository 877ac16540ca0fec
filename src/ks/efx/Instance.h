#pragma once
// One playing effect: the root of its node tree, its colours, draw settings and fade, and the
// state machine the effect module runs once a frame.
#include "common/Types.h"
#include "ks/efx/EfxMath.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/thread/Runnable.h"

namespace ks::efx {

class Root;

struct FadeRecord {
    f32 start = 1.0f;
    f32 current = 1.0f;
    f32 target = 1.0f;
    f32 elapsed = 0.0f;
    f32 duration = 0.0f;
    i32 easing = 0;
    u8 changed = 1;
    u8 forced = 1;
};

class Instance : public ks::fnd::IntrusiveRefCounter,
                 public ks::fnd::IntrusiveList<Instance>::Node,
                 public ks::thread::Runnable {
public:
    enum State : i32 {
        StateCreated = 0,
        StatePlaying = 1,
        StateFadingOut = 2,
        StateStopRequested = 3,
        StateFinished = 4,
        StateFinishedSuspended = 5,
        StateFinishedIdle = 6,
    };
    static constexpr u32 FlagSuspended = 1u << 4;
    static constexpr u32 UpdateBlockMask = (1u << 3) | (1u << 4);
    static constexpr u32 SubmitBlockMask = 0x32;
    // One of the bits the module's submission skips: the instance's owner submits its drawing
    // itself, where it belongs in the frame.
    static constexpr u32 FlagDrawnByOwner = 1u << 5;

    Instance() = default;
    ~Instance() override;

    virtual void play();
    virtual void setMatrix(const f32 m[16]);
    // Rotation angles in radians about x, y, z.
    virtual void setTransform(const f32 scale[3], const f32 rotation[3], const f32 translation[3]);
    virtual void setTransformQuat(const f32 scale[3], const f32 quat[4], const f32 translation[3]);
    virtual void stop(f32 fadeFrames);
    virtual bool kill();
    virtual bool isPlaying() const { return state == StatePlaying; }
    virtual bool isFinished() const { return state >= StateFinished && state <= StateFinishedIdle; }
    void run() override;

    void setSuspended(bool suspended);
    void update(f32 frames);
    void updateFade(f32 frames);
    void submitDraw(i32 layerSelector);
    void cleanup();

    // Back to the values of a fresh instance, before it is handed out again.
    void reset();

    const void* resource = nullptr;
    ks::fnd::IntrusiveRefCounter* drawable = nullptr;
    u8 drawLayer = 0;
    u8 sortByte = 128;
    u32 drawFlags = 0xFFFFFFFFu;
    u32 flags = 0;
    Root* root = nullptr;
    u32 gfxHandle = 0xFFFFFFFFu;
    u32 colorA = 0;
    u32 colorB = 0;
    i16 priorityOffset = 0;
    i32 state = StateCreated;
    f32 pendingStep = 0.0f;
    f32 timeScale = 1.0f;
    u32 drawParameter = 0;
    FadeRecord fade;

    // Where the manager keeps it: its handle, draw bucket and priority list.
    Handle handle;
    u8 bucket = 0;
    u8 priorityList = 4;
    u8 inBucket = 0;
};

} // namespace ks::efx
