#pragma once
// One playing source of the mixer: queued 16-bit or f32 PCM blocks, resampled by linear
// interpolation, spread over the lanes through a gain matrix with a ramped gain, run through
// its own effects and mixed into its target stages.
#include <atomic>
#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/mixer/MatrixSlots.h"
#include "sonk/mixer/MixStage.h"

namespace sonk {

// Implemented by the object that owns a voice; called on the rendering thread.
class MixVoiceListener {
public:
    virtual ~MixVoiceListener() = default;
    virtual void OnBlockDone(u64 userValue) = 0;
    virtual void OnCue(f32 cueFrame, f32 spanEnd, f32 span) = 0;
};

enum MixVoiceState : i32 {
    MixVoiceState_Idle = 0,
    MixVoiceState_Ready = 1,
    MixVoiceState_Paused = 2,
    MixVoiceState_Playing = 3,
    MixVoiceState_Stopped = 4,
};

enum MixSampleFormat : i32 {
    MixSampleFormat_Int16 = 1,
    MixSampleFormat_Float = 2,
};

class MixVoice final : public MixNode {
public:
    static constexpr i32 MaxChannels = 8;
    static constexpr i32 MaxLanes = 8;
    static constexpr i32 MaxQueued = 2;

    // What a frame renders with: the pitch, and the gain and levels latched from the voice's
    // matrix slot (the frame cycle only tries the parameter lock and keeps these when it is busy).
    struct Parameters {
        f32 gain;
        f32 pitch;
        f32 matrix[MaxLanes * MaxChannels]; // gain of channel c into lane l at c + l * channels
    };

    MixVoice();
    ~MixVoice() override;
    MixVoice(const MixVoice&) = delete;
    MixVoice& operator=(const MixVoice&) = delete;

    i32 GetKind() const override { return MixNodeKind_Voice; }
    // The voice answers its queued block count here.
    i32 GetFramesNeeded() const override;

    // vibrationRoot is the vibration record's root stage (null when there is none). -1 when
    // channels exceed 8 or the format is 0; the voice then stays idle.
    i32 Setup(const MixFormat& format, i32 sourceRate, i32 channels, i32 sampleFormat, MixVoiceListener* listener,
              const MixOutput* outputs, i32 outputCount, RenderableEffect* const* effects, i32 effectCount,
              const MixStage* vibrationRoot);

    // The render side calls the listener's block-done with the queue lock held (a listener may
    // queue the next block from there), so a listener that guards its own state takes this lock
    // before its own: one order for both sides. Recursive.
    void LockQueue() const { nn::os::LockMutex(&m_queueLock); }
    void UnlockQueue() const { nn::os::UnlockMutex(&m_queueLock); }

    // A gated play waits for the mixer's next parameter sync: voices started together under the
    // held voice parameters then take their first frame together, whenever the renderer runs.
    i32 Play(bool gated = false);
    i32 Pause();
    // Drops the listener, the effects and the queue; the mixer destroys the voice next frame.
    i32 Stop();
    // Waits until no thread is inside the voice's locks (a Stop may still be leaving them);
    // the mixer calls it before it destroys a stopped voice.
    void Quiesce();
    // The mixer's matrix slot that holds the voice's gain and levels (rows: channels, columns:
    // lanes); null detaches it. Set while the voice is in no voice list. Without a slot the gain
    // and matrix setters answer -1.
    void AttachSlot(MatrixSlot* slot);
    MatrixSlot* GetSlot() const { return m_slot; }
    // The setters write the pitch and the slot under the mixer's voice-parameter lock.
    i32 SetGain(f32 gain);
    i32 SetPitch(f32 pitch);
    i32 SetMatrix(const f32* matrix);
    i32 GetMatrix(f32* matrix) const;
    f32 GetGain() const;
    // Mixer thread, once per frame while the voice-parameter lock is free.
    i32 SyncParameters();
    // length in bytes, a multiple of the frame size; at most two blocks wait.
    i32 QueueBlock(const void* data, i32 length, u64 userValue, i32 startFrame);
    i32 SetStartDelay(i32 frames);
    i32 SetCueFrame(i32 frame);

    i32 GetChannelCount() const { return m_channels; }
    i32 GetSampleFormat() const { return m_sampleFormat; }
    i32 GetOutputCount() const { return m_outputCount; }
    i32 GetOutput(MixOutput* out, i32 index) const;
    // The gain is clamped to [0, 3.162].
    i32 SetOutputGain(i32 index, f32 gain);
    i32 GetState() const { return m_state.load(std::memory_order_acquire); }
    f64 GetPosition() const;
    // Source frames of start delay still to run, as a negative count; 0 once it has run.
    f64 GetStartDelay() const;

    // Renders one frame into scratch (and the vibration scratch) and mixes it into the targets.
    void Process(f32* scratch, f32* vibrationScratch);
    // The two halves of Process: render returns the frames to mix (0 for none).
    i32 Render(f32* scratch, f32* vibrationScratch);
    void MixOutputs(const f32* scratch, const f32* vibrationScratch, i32 frames);

    MixVoice* nextInList = nullptr; // the mixer's voice lists

private:
    struct Block {
        const void* data;
        i32 length;
        i32 startFrame;
        u64 userValue;
    };

    template <int Lanes, int Channels, typename Sample>
    i32 Resample(f32* p, f32* v, i32 first, i32 count, f32 step, const f32* matrix);
    template <int Lanes> i32 ResampleLanes(f32* p, f32* v, i32 first, i32 count, f32 step, const f32* matrix);
    i32 FramesIn(const Block& b) const;
    // Reads source frame index of the current block into out.
    void ReadFrame(i32 index, f32* out) const;
    // Moves the source on by one frame; false when the queue ran dry.
    bool AdvanceOne();
    bool IsDead() const;

    mutable nn::os::MutexType m_stateLock{};
    mutable nn::os::MutexType m_renderLock{};
    mutable nn::os::MutexType m_queueLock{};
    std::atomic<i32> m_state{MixVoiceState_Idle};
    std::atomic<bool> m_startGate{false};
    MixVoiceListener* m_listener = nullptr;
    i32 m_sampleFormat = 0;
    i32 m_sourceRate = 0;
    f64 m_position = 0.0;
    f64 m_startDelay = 0.0;
    i32 m_cueFrame = -1;
    i32 m_channels = 0;
    i32 m_queued = 0;
    i32 m_readIndex = 0;
    i32 m_blockFrame = 0;
    Block m_blocks[MaxQueued] = {};
    f32 m_pendingPitch = 1.0f;
    MatrixSlot* m_slot = nullptr;
    Parameters m_active{};
    f32 m_currentGain = 1.0f;
    MixOutput m_outputs[MaxOutputs] = {};
    i32 m_outputCount = 0;
    RenderableEffect* m_effects[MaxEffects] = {};
    i32 m_effectCount = 0;
    f32 m_frac = 1.0f;
    f32 m_previousFrame[MaxChannels] = {};
    f32 m_currentFrame[MaxChannels] = {};
    i32 m_vibrationOutput = -1;
};

} // namespace sonk
