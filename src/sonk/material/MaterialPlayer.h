#pragma once
// Plays one material of a bank into one mix voice: 16-bit PCM and Microsoft ADPCM straight from
// a bank in memory or through a stream slot of a streamed bank, and Opus through the decode
// thread; with its start offset, loop, end, routing to the owner's buses, pan matrix, the
// embedded one-pole filter and the effects the owner's records name.
#include <atomic>

#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/config/ConfigRecord.h"
#include "sonk/core/Handle.h"
#include "sonk/decode/OpusDecoderPool.h"
#include "sonk/effect/VoiceEffects.h"
#include "sonk/material/MaterialView.h"
#include "sonk/mixer/MixStage.h"
#include "sonk/mixer/MixVoice.h"

namespace sonk {

class BankObject;
class Effect;
class MusicPlayer;
class RecordView;
class PlainSoundObject;
struct StreamSlot;

enum : u8 { kHandleKindMaterial = 5 };
inline constexpr i32 kResultStartPastEnd = 3;

struct MaterialStartRequest {
    Handle owner = kNullHandle; // kind 4, 8 or 10
    Handle bank = kNullHandle;
    BankObject* bankObject = nullptr; // the bank the handle names when the caller found it already
    DataRecord material;
    bool loop = true;
    i32 reserved = 0;
    f32 startTime = 0.0f; // seconds
    // A music owner that starts its tracks itself (found by its handle otherwise).
    const MusicPlayer* music = nullptr;
};

class MaterialPlayer final : public MixVoiceListener, public OpusDecoderOwner {
public:
    enum State : i32 { kNew = 0, kPrepared = 1, kPlaying = 2, kPaused = 3, kFinished = 4 };
    enum DecodeMode : i32 {
        kOpusOrNone = 0,
        kPcmMemory = 1,
        kPcmStreamed = 2,
        kAdpcmMemory = 3,
        kAdpcmStreamed = 4,
    };
    static constexpr i32 MaxEffects = 4;

    MaterialPlayer();
    ~MaterialPlayer() override;
    MaterialPlayer(const MaterialPlayer&) = delete;
    MaterialPlayer& operator=(const MaterialPlayer&) = delete;

    // 0, -1, or 3 when the start lies past the end of a non-looping material in memory.
    i32 Start(Handle own, const MaterialStartRequest& request);
    // 0 new, 1 prepared, 2 playing or paused, 3 finished.
    i32 GetStatus() const;
    // `gated`: the voice starts at the mixer's next parameter sync (see MixVoice::Play).
    i32 Play(bool gated = false);
    i32 Stop();
    i32 Pause();
    i32 Resume();
    i32 SetVolume(f32 volume);
    i32 SetPitch(f32 ratio);
    // Pans every channel through the speaker panning law: angle in half-turns,
    // spread the depth (1 a point source), then height, centre and low-frequency level.
    i32 SetPan(f32 pan, f32 spread, f32 height, f32 centre, f32 lfe);
    i32 SetFilterEnabled(bool on);
    i32 SetFilterAmount(f32 amount);
    i32 SetPitchShiftEnabled(bool on);
    i32 SetPitchShift(f32 ratio, f32 window);
    i32 SetEffectParameter(i32 index, i32 id, f32 value, f32 fadeTime);
    i32 SetSendLevel(i32 send, f32 level);
    i32 SetSendLevel(i32 send, f32 level, bool scaleByGain);
    i32 SetLoopEnabled(bool on);
    bool IsLooping() const;
    f64 GetPlaybackPosition() const;
    i32 SetStartDelay(i32 frames);
    // The update thread's refill of a streamed material the callbacks left short.
    void Service();

    void OnBlockDone(u64 userValue) override { OnBufferDone(userValue); }
    void OnCue(f32, f32, f32) override {}
    void OnInputConsumed(u64 value) override { FeedOpus(value); }
    void OnBufferDone(u64 userValue);
    void FeedOpus(u64 bytes);

    Handle GetHandle() const { return handle; }
    i32 GetState() const { return state; }
    i32 GetDecodeMode() const { return decodeMode; }
    i32 GetPlayPosition() const { return playPosition; }
    MixVoice* GetVoice() const { return voice; }
    i32 GetEffectCount() const { return effectCount; }
    Effect* GetEffect(i32 i) const { return i >= 0 && i < effectCount ? effects[i] : nullptr; }
    const MaterialInfo& Material() const { return info; }

private:
    struct Route {
        MixOutput outputs[MixStage::MaxOutputs];
        i32 count;
    };
    i32 Fail(i32 result);
    i32 StartStreamed(BankObject* bank, f32 startTime);
    i32 StartInMemory(f32 startTime);
    i32 BuildRouting(Route* route, const MusicPlayer* music) const;
    void BuildEffects(const MusicPlayer* music);
    void AddEffect(Effect* effect);
    PlainSoundObject* OwnerSound() const;
    bool LoopOn() const { return loopSwitch != 0 && info.Loops(); }
    void Refill();
    bool QueueOne();
    void Submit(const void* data, i32 bytes, u64 user);
    void SubmitOpusStream(bool first);

    Effect* FindPitchShift() const;

    mutable nn::os::MutexType mutex{};
    Handle handle = kNullHandle, bankHandle = kNullHandle, ownerHandle = kNullHandle;
    MaterialInfo info;
    BankObject* bank = nullptr;
    MixVoice* voice = nullptr;
    // Written under the voice lock on the output thread, read by the engine's update without it.
    std::atomic<i32> state{kNew};
    i32 effectCount = 0;
    Effect* effects[MaxEffects] = {};
    OnePoleFilterEffect filter;
    u8 loopSwitch = 0;
    i32 decodeMode = kOpusOrNone;
    u8 endOfData = 0;
    u8 loopMark = 0;
    i32 playPosition = 0;
    // PCM and ADPCM in memory: byte offset of the next block in the data.
    u32 byteOffset = 0;
    // ADPCM and Opus: two buffers of blockBytes each, used in turn.
    i32 nextBuffer = 0;
    i32 bufferBytes = 0;
    u8* buffers[2] = {};
    OpusDecoderSlot* opus = nullptr;
    i64 opusLoopOffset = -1;
    StreamSlot* slot = nullptr;
};

class MaterialPlayerManager;

// Once at start-up; 0 when it exists, -1 for capacity 0.
i32 CreateMaterialPlayerManager(i32 capacity);
void DestroyMaterialPlayerManager();
bool MaterialPlayerManagerExists();
// -1 without the manager, a material view or a free player; else the player's Start result (the
// player stays listed either way and is released by the update once finished).
i32 CreateMaterialPlayer(Handle* out, const MaterialStartRequest& request);
MaterialPlayer* FindMaterialPlayer(Handle handle);
// Releases finished players and tops up streamed ones.
i32 UpdateMaterialPlayers(f32 dt);
i32 GetMaterialPlayerCount();

} // namespace sonk
