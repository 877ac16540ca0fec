#pragma once
// The engine's start-up and shut-down, its "SonkUpdate" thread (one step every 10 ms),
// suspension and the master output level.
#include "common/Types.h"
#include "sonk/core/EngineState.h"
#include "sonk/core/Memory.h"
#include "sonk/core/ResultCode.h"

namespace sonk {

class UpdateListener {
public:
    virtual ~UpdateListener() = default;
    virtual void OnUpdateBegin() = 0;
    virtual void OnUpdateEnd() = 0;
};

struct InitParams {
    AllocCallback allocate = nullptr;
    FreeCallback release = nullptr;
    UpdateListener* updateListener = nullptr;
    u32 bankCount = 64;
    u32 bankOption = 1;
    u32 soundVoiceLimit = 96;
    u32 musicVoiceLimit = 32;
    u32 extraVoices = 0;
    u32 musicPlayerCount = 8;
    i32 eventInstanceCount = 64;
    i32 commandQueueCapacity = 1024;
    const void* configuration = nullptr;
    // Bytes of the configuration block; 0 trusts the size its header gives.
    u64 configurationSize = 0;
    // Name of the configuration file, for log lines (may be null).
    const char* configurationName = nullptr;
    u32 decodeThreadPriority = 0;
    i32 threadPriority = 15;
    u32 decodeThreadCoreMask = 6;
    i32 coreMask = 6;
    u8 optionA = 0;
    u32 mixerParameter = 0;
    f32 minimumFadeTime = 0.0f;
    u8 optionB = 1;
};

// The voice budgets of a start-up.
struct VoiceBudget {
    i32 total;       // T: the configuration's top-level voices
    i32 sounds;      // S = T + 32
    i32 soundVoices; // B = min(sound voice limit, 2S)
    i32 musicVoices; // M = min(music voice limit, 16 x players)
    i32 voices;      // V = extra + B + M
};
VoiceBudget ComputeVoiceBudget(const InitParams& params, i32 totalVoiceCount);

// 0, also when the engine runs already; -1 or the failing step's result otherwise, with
// everything the failed start-up made released again.
ResultCode Initialize(const InitParams& params);

// Stops the update thread, stops what still plays and waits until it is gone, and releases the
// managers. 0 always.
ResultCode Finalize();

void SuspendEngine();
void ResumeEngine();
ResultCode SetOutputActive(bool on);
bool IsOutputActive();
ResultCode SetMasterVolume(f32 level);

// One update step on the calling thread, under the update lock.
void RunUpdateStep(f32 dt);

} // namespace sonk
