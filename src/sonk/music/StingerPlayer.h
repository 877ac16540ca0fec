#pragma once
// Stinger players (handle kinds 10 and 11): one-shot players of an instrument of a music bank,
// each playing one variation through a material player, on their own or timed so that the
// variation ends on a sync point of a playing music player. Their manager exists only when the
// engine's start record asks for a stinger capacity.
#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/core/Handle.h"
#include "sonk/core/SharedHolder.h"
#include "sonk/curve/Ramp.h"
#include "sonk/engine/EngineObjects.h"
#include "sonk/music/MusicRecords.h"
#include "sonk/object/SlotTable.h"
#include "sonk/object/SoundObject.h"
#include "sonk/pool/BlockPool.h"

namespace sonk {

class BankObject;
class MusicPlayer;

inline constexpr i32 kResultMusicNotPlaying = static_cast<i32>(0x87000000u);

class StingerPlayer final : public Kind10Object, public ObjectBase {
public:
    enum SubState : i32 { kScheduled = 1, kVoiceStarted = 2, kSounding = 3, kEnded = 4 };

    StingerPlayer() = default;
    ~StingerPlayer() override = default;
    StingerPlayer(const StingerPlayer&) = delete;
    StingerPlayer& operator=(const StingerPlayer&) = delete;

    // 0 (state 1), or -1 when the bank holds no such instrument.
    i32 Init(Handle own, BankObject* bank, i32 instrument, SoundListener* listener, u64 userValue);

    // Command 47: only in state 1. `target` null plays at once with the fade-in; with a target
    // the variation ends on its next point of `syncType`.
    i32 Start(MusicPlayer* target, i32 syncType, i32 semitones, f32 fadeIn);
    // Command 48: a looping voice plays out; -1 without one.
    i32 ReleaseLoop();
    i32 Update(f32 dt);
    // What the manager runs before it destroys a finished player.
    void Release();

    i32 StartKind10(MusicObject* follow, i32 mode, i32 transpose, f32 fadeIn) override;
    i32 Kind10Operation48() override { return ReleaseLoop(); }
    // The pick parameter, as float bits.
    void SetSelector(u32 bits) override;

    i32 Stop(i32 curve, f32 fadeTime) override;
    i32 Pause(i32 curve, f32 fadeTime) override;
    i32 Resume(i32 curve, f32 fadeTime) override;
    i32 SetVolume(i32 curve, f32 volume, f32 fadeTime) override;
    i32 SetPitch(f32 ratio, f32 fadeTime) override;
    i32 SetPan(f32 a, f32 b, f32 c, f32 fadeTime) override;
    i32 SetOptionA(f32) override { return -1; }
    i32 SetOptionB(f32) override { return -1; }
    i32 SetFlag(bool on) override;
    i32 SetSubLevel(f32 level, f32 fadeTime) override; // the filter amount
    i32 SetIndexedLevel(i32, f32, f32) override { return -1; }
    i32 AssignSend(u8, bool, f32) override { return -1; }
    i32 SetSendLevel(u8, f32, f32) override { return -1; }
    i32 SetUserValues(u64 listenerValue, u64 user) override;
    void SetOverrideValue(i32 which, u32 value) override { SetDistanceValue(which, value); }

    f32 ComputeVolume() const;
    f32 ComputePitch() const;
    f64 GetPitchRatio() const { return pitchRatio; }
    i32 GetSubState() const { return subState; }
    i32 GetVariation() const { return variation; }
    Handle GetVoice() const { return voice; }
    const BankObject* GetBank() const { return bank; }

private:
    i32 Schedule();
    i32 PickVariation() const;
    bool TryStart();
    i32 StartVoice(i64 delayFrames);
    void PushPan();

    BankObject* bank = nullptr;
    InstrumentView instrument;
    i32 variation = -1;
    MusicPlayer* target = nullptr;
    Handle targetHandle = kNullHandle;
    f32 pickParameter = 0.0f;
    i32 syncType = 1;
    u32 syncTime = 0; // packed musical time of the point, sync types other than 1
    i32 subState = 0;
    Handle voice = kNullHandle;
    SoundListener* listener = nullptr;
    FadeRamp volumeFade{1.0f}, playFade{0.0f}, pauseFade{1.0f}, extraFade{1.0f}, filterFade{1.0f};
    Ramp panFades[3] = {Ramp(0.0f), Ramp(1.0f), Ramp(0.0f)};
    Ramp pitchRamp{1.0f};
    f64 pitchRatio = 1.0;
    bool filterSwitch = false;
    bool volumeDirty = false, pitchDirty = false, filterSwitchDirty = false;
};

class StingerPlayerManager {
public:
    StingerPlayerManager();
    ~StingerPlayerManager();
    StingerPlayerManager(const StingerPlayerManager&) = delete;
    StingerPlayerManager& operator=(const StingerPlayerManager&) = delete;

    // 0, also when one exists already; -1 for capacity 0 or when its pool cannot be had.
    static i32 Create(i32 capacity);
    static bool IsCreated();
    static void Destroy();

    // 0 with *out the new player's handle (kind 10, or 11 when asked); -1 for a bank without
    // that instrument; 0x82000002 when every block is in use.
    i32 CreatePlayer(Handle* out, BankObject* bank, i32 instrument, SoundListener* listener, u64 userValue,
                     u8 kind = kHandleKindKind10);
    StingerPlayer* Find(Handle handle) const;
    void Update(f32 dt);
    void StopAll();
    void StopAllOfBank(const BankObject* bank, f32 fade);
    i32 GetCount();
    nn::os::MutexType& GetMutex() { return mutex; }

private:
    i32 Init(i32 capacity);
    void Release(SlotEntry* entry, StingerPlayer* player);

    i32 capacity = 0;
    BlockPool pool;
    SlotTable slots;
    mutable nn::os::MutexType mutex{};
};

SharedRef<StingerPlayerManager> GetStingerPlayerManager();
// The live player of a kind-10 or kind-11 handle, or null (always null without a manager).
StingerPlayer* FindStingerPlayer(Handle handle);
// The manager's lock, or a process-wide fallback without a manager.
nn::os::MutexType& GetStingerPlayerLock();
void UpdateStingerPlayers(f32 dt);
void StopAllStingerPlayers();
void StopStingerPlayersOfBank(const BankObject* bank, f32 fade);
void DestroyStingerPlayerManager();
// A prepared stinger player of instrument `instrument` of a music bank, found under the bank
// manager's lock: 0 and *out, or -1 (no manager, no such bank or instrument, a bank being
// unloaded) or 0x82000002 (all in use).
i32 CreateStingerPlayer(Handle bank, i32 instrument, SoundListener* listener, u64 userValue, Handle* out);

} // namespace sonk
