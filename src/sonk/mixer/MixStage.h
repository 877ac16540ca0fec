#pragma once
// The nodes of the mixer's signal graph: output stages (roots of the output records), submix
// stages (one per mix row) and, in MixVoice.h, the voices that feed them. Buffers are
// interleaved f32 frames of `lanes` floats.
#include "common/Types.h"
#include "nn/os/Mutex.h"

namespace sonk {

class RenderableEffect;

// What every node needs of the mixer's format.
struct MixFormat {
    i32 sampleRate;
    i32 lanes;
    i32 frameLength;
    i32 frameBufferBytes;
    i32 MaxFrames() const { return frameBufferBytes / (lanes * i32(sizeof(f32))); }
};

enum MixNodeKind : i32 {
    MixNodeKind_Output = 1,
    MixNodeKind_Submix = 2,
    MixNodeKind_Voice = 3,
};

class MixNode {
public:
    static constexpr i32 MaxEffects = 4;
    static constexpr i32 MaxOutputs = 5;

    virtual ~MixNode() = default;
    virtual i32 GetKind() const = 0;
    // Stages: frames this stage wants from each input in this frame. Voices: queued blocks.
    virtual i32 GetFramesNeeded() const = 0;
    virtual i32 GetInputCount() const { return 0; }
    virtual i32 GetLayout() const { return m_layout; }

protected:
    MixFormat m_format{};
    i32 m_layout = 0;
};

// A stage that inputs mix into.
class MixStage : public MixNode {
public:
    MixStage();
    ~MixStage() override;
    MixStage(const MixStage&) = delete;
    MixStage& operator=(const MixStage&) = delete;

    i32 GetInputCount() const override { return m_inputs; }
    // The first mix-in of a frame writes gain x source, later ones add; serialised by the
    // stage's mutex, since workers may mix into one stage at once.
    void MixIn(const f32* source, i32 frames, f32 gain);
    // Writes zeros over one frame of lanes.
    void ClearFrame(i32 frame);
    const f32* GetBuffer() const { return m_buffer; }
    f32* GetBuffer() { return m_buffer; }
    i32 GetInputsSnapshot() const { return m_inputsSnapshot; }

protected:
    // Runs the effect chain over the frame; false when the stage stays silent.
    bool RunEffects(i32 outFrames, i32 frames);

    mutable nn::os::MutexType m_mutex{};
    f32* m_buffer = nullptr;
    i32 m_framesWritten = 0;
    RenderableEffect* m_effects[MaxEffects] = {};
    i32 m_effectCount = 0;
    i16 m_inputs = 0;
    i16 m_inputsSnapshot = 0;
    f32 m_carry = 0.0f;
};

class OutputStage final : public MixStage {
public:
    void Setup(const MixFormat& format, f32* buffer, RenderableEffect* const* effects, i32 effectCount, i32 layout,
               f32 gain);
    i32 GetKind() const override { return MixNodeKind_Output; }
    i32 GetFramesNeeded() const override { return m_framesNeeded; }

    void BeginFrame();
    void PlanFrames();
    void FinishFrame();

    i32 GetParameterCount() const { return 1; }
    i32 GetParameter(f32* out, i32 id) const; // id 0 writes {0, gain}
    i32 SetParameter(i32 id, f32 value);

private:
    f32 m_gain = 1.0f;
    i32 m_framesNeeded = 0;
};

struct MixOutput {
    MixStage* target;
    f32 gain;
};

class SubmixStage final : public MixStage {
public:
    void Setup(const MixFormat& format, f32* buffer, const MixOutput* outputs, i32 outputCount,
               RenderableEffect* const* effects, i32 effectCount, i32 layout);
    i32 GetKind() const override { return MixNodeKind_Submix; }
    i32 GetFramesNeeded() const override { return m_framesIn; }

    void BeginFrame();
    void PlanFrames();
    // Runs the chain and mixes the result into the targets.
    void Process();
    // The two halves of Process; MixOutputs does nothing for a stage that stayed silent.
    void Render();
    void MixOutputs();

    i32 GetOutputCount() const { return m_outputCount; }
    i32 GetOutput(MixOutput* out, i32 index) const;
    i32 SetOutputGain(i32 index, f32 gain);
    // -1 until set up; one more than the highest level among the submix stages it feeds.
    i32 GetLevel() const { return m_level; }

    SubmixStage* nextInList = nullptr; // the mixer's submix list

private:
    MixOutput m_outputs[MaxOutputs] = {};
    i32 m_outputCount = 0;
    i32 m_framesIn = 0;
    i32 m_framesOut = 0;
    i32 m_level = -1;
    bool m_active = false;
};

} // namespace sonk
