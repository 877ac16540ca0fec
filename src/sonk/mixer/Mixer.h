#pragma once
// The mixer: one process-wide signal graph of voices, submix stages and output stages,
// rendered one frame at a time on the audio-output thread (and on render workers when the
// engine asks for them).
#include "common/Types.h"
#include "sonk/mixer/MixStage.h"
#include "sonk/output/OutputConvert.h"

namespace sonk {

class MixVoice;
class MixVoiceListener;

struct MixerParams {
    i32 sampleRate;  // 48000
    i32 laneCount;   // 8; more is refused
    i32 frameLength; // 256
    i32 voiceCount;  // most voices at once
    i32 submixCount; // mix rows
    i32 workerPriority;
    i32 workerCoreMask; // -1 keeps the default
    bool auxOutput;     // always false
    i32 workerCount;    // 0: every frame renders on the audio-output thread
    bool vibration;     // adds the vibration output record
    f32 tvVolume;
    f32 speakerVolume;
    f32 externalVolume;
};

enum OutputRecordKind : i32 {
    OutputRecordKind_Main = 2,
    OutputRecordKind_Vibration = 8,
};

struct OutputRecord {
    i32 kind;
    OutputStage* root;
    RateConverterState rate; // phase 1.0 and a zero previous frame at start
    void* buffers[4];        // converted frames
    i32 bufferBytes;
    i32 ringIndex;
};

class Mixer {
public:
    static constexpr i32 MaxRecords = 5;

    // 0, or -1 when laneCount is above 8 or the audio output does not open.
    static i32 Start(const MixerParams& params);
    static i32 Shutdown();
    static bool IsStarted();

    // Binds a new output stage as the root of the record of that kind; -1 when there is none.
    static i32 CreateRootStage(OutputStage** out, RenderableEffect* const* effects, i32 effectCount, i32 recordKind,
                               i32 layout, f32 gain);
    static i32 CreateSubmixStage(SubmixStage** out, const MixOutput* outputs, i32 outputCount,
                                 RenderableEffect* const* effects, i32 effectCount, i32 layout);
    // -1 (out null) when no voice object is available.
    static i32 CreateVoice(MixVoice** out, i32 sourceRate, i32 channels, i32 sampleFormat, MixVoiceListener* listener,
                           const MixOutput* outputs, i32 outputCount, RenderableEffect* const* effects, i32 effectCount,
                           bool heap);

    static i32 SuspendOutput();
    static i32 ResumeOutput();

    // The update side holds this while it rewrites voice parameters; the frame cycle only
    // tries it and keeps last frame's parameters when it is busy.
    static void LockVoiceParams();
    static void UnlockVoiceParams();

    // The frame cycle.
    static void RenderFrame();
    // Renders and converts one frame for the audio output; on the audio-output thread.
    static void RenderCallback();

    static i32 GetSampleRate();
    static i32 GetLaneCount();
    static i32 GetFrameLength();
    static i32 GetFrameBufferBytes();
    static i32 LanesForLayout(i32 layout);
    static OutputStage* GetRootStage(i32 recordKind);
    static const OutputRecord* GetRecord(i32 index); // null past the last record
};

} // namespace sonk
