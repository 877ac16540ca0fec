#pragma once
// One playing instance of a sound record of a loaded bank: its fades, pitch, pan and bus sends,
// its pause nesting and its state from prepared to finished. The samples come from the
// sequence players it starts; every update it hands them one volume, pitch, pan and rate.
#include <atomic>

#include "common/Types.h"
#include "sonk/bank/BankFile.h"
#include "sonk/curve/Ramp.h"
#include "sonk/engine/EngineObjects.h"
#include "sonk/pool/ObjectTable.h"

namespace sonk {

class BankObject;
class SequenceTarget;
class SoundCallback;

// A fade whose shape may come from a curve of the configuration; a rising curve serves both
// directions by mirroring.
struct FadeRamp : Ramp {
    FadeRamp() = default;
    explicit FadeRamp(f32 value) : Ramp(value) {}
    f32 GetValue() const;
    f32 Advance(f32 dt);
    void SetTarget(i32 shapeIn, i32 immediate, f32 targetIn, f32 durationIn, f32 delay);
    DataRecord curve; // a "curv" record, or empty
};

// Fade curves are indexes into the configuration's "curv" chunk; a negative or unknown index
// is a plain linear fade.
void FadeTo(FadeRamp& fade, i32 curveIndex, f32 target, f32 time);
// The shortest fade Stop and Pause apply (the engine's minimum fade); none without a
// configuration.
f32 MinimumFade(f32 fadeTime);

class SoundListener {
public:
    virtual ~SoundListener() = default;
    virtual void OnStarted(u64 userValue) = 0;
    virtual void OnReleased(u64 userValue) = 0;
    virtual void OnMarker(const void* marker) = 0;
    // A stinger's variation has played to its end.
    virtual void OnVariationEnded() {}
};

// What sound objects and music players share.
struct ObjectBase {
    enum State : i32 {
        kConstructed = 0,
        kPrepared = 1,
        kWaiting = 2,
        kHeld = 4,
        kPlaying = 5,
        kStopping = 6,
        kFinished = 7,
    };
    Handle handle = kNullHandle;
    Handle bankHandle = kNullHandle;
    i32 state = kConstructed;
    i32 pauseState = 0; // 1 pause fade running, 2 paused
    i32 pauseCount = 0;
    u64 userValue = 0;
    i32 creatorInt = 1;
    u32 flags = 0; // bit 0 pan slew, bit 1 volume slew, bit 2 distance values set
    f32 distance = 0.0f, distanceRate = 0.0f, distanceExtra = 0.0f;
    // Advanced by the update thread once a step; the handle queries read it from other
    // threads.
    std::atomic<f32> playbackTime{0.0f};
    void AdvancePlaybackTime(f32 dt) {
        playbackTime.store(playbackTime.load(std::memory_order_relaxed) + dt, std::memory_order_relaxed);
    }
    f32 delayBias = 0.0f;
    Ramp pauseTimer{0.0f};
    i64 creatorTag = -1;

    // Override values 0-2 (distance, its rate, the extra value) as float bits; flag bit 2 set.
    void SetDistanceValue(i32 which, u32 bits);
};

// 3 finished, 4 paused, 1 prepared, 2 any other live state, 0 none.
i32 GetStatus(const ObjectBase* object);

struct SoundCreateParams {
    Handle handle = kNullHandle;
    Handle bankHandle = kNullHandle;
    Handle owner = kNullHandle;
    BankObject* bank = nullptr; // the bank the handle names, found under the bank lock
    DataRecord record;          // the "snd " record, empty for none
    u32 index = 0;              // as requested: a sound index, or a sound id with bit 30
    SoundListener* listener = nullptr;
    SoundCallback* callback = nullptr; // the bank calls' listener, told when no listener is set
    u64 userValue = 0;
    i32 creatorInt = 1;
    i64 creatorTag = -1;
};

class PlainSoundObject : public SoundObject, public ObjectBase, public ObjectTableEntry {
public:
    static constexpr i32 kMaxSequences = 32;
    static constexpr u8 kNoSend = 0xFE;
    static constexpr u8 kFreeSend = 0xFF;

    PlainSoundObject() = default;
    ~PlainSoundObject() override = default;

    virtual i32 Init(const SoundCreateParams& params);
    virtual void Release();
    virtual i32 Update(f32 dt);
    virtual bool EndsWithSequences() const { return true; }
    virtual bool IsPlaceholder() const { return false; }
    virtual bool HasRecord() const { return static_cast<bool>(record); }
    virtual i32 StartSequences();
    virtual bool IsReadyToStart() const;
    // Takes over what was set on the object that stood in for this one while its bank loaded.
    void AdoptState(const PlainSoundObject& from);
    i32 GetBucket() const override { return static_cast<i32>(lookupId % ObjectTable::BucketCount); }
    ObjectTableLink* GetLink() override { return &tableLink; }

    // The commands.
    i32 Play(i32 curve, f32 fadeIn, f32 startOffset, f32 startDelay);
    i32 StartSound(i32 curve, f32 fadeIn, f32 offset, f32 delay) override { return Play(curve, fadeIn, offset, delay); }
    i32 Stop(i32 curve, f32 fadeTime) override;
    i32 Pause(i32 curve, f32 fadeTime) override;
    i32 Resume(i32 curve, f32 fadeTime) override;
    i32 SetVolume(i32 curve, f32 volume, f32 fadeTime) override;
    i32 SetPitch(f32 ratio, f32 fadeTime) override;
    i32 SetPan(f32 angle, f32 distance, f32 third, f32 fadeTime) override;
    i32 SetOptionA(f32 rate) override;                               // pan slew rate
    i32 SetOptionB(f32 on) override;                                 // volume slew limit
    i32 SetFlag(bool on) override;                                   // control switch
    i32 SetSubLevel(f32 level, f32 fadeTime) override;               // control level
    i32 SetIndexedLevel(i32 slot, f32 value, f32 fadeTime) override; // parameter slot 0 or 1
    i32 AssignSend(u8 bus, bool claim, f32 level) override;
    i32 SetSendLevel(u8 bus, f32 level, f32 fadeTime) override; // fades a bus send
    i32 SetUserValues(u64 listener, u64 userValue) override;
    void SetOverrideValue(i32 which, u32 value) override; // the distance values
    void SetSelector(u32 bits) override;                  // the game-parameter default
    i32 GetBusId() const override { return record.U8(6); }
    u8 GetPriority() const override { return record.U8(7); }
    bool HasOwner() const override { return ownerHandle != kNullHandle; }
    bool GetMacroFacts(MacroFacts* out) const override;
    i32 SetMacroVolume(f32 target, f32 time) override {
        SetFadeVolume(target, time);
        return 0;
    }
    // Value 0 delays the sequence players the sound adds from then on; value 1 has no use in
    // a plain sound.
    void SetMacroValue(i32 which, f32 value) override {
        if (which == 0) delayBias = value;
    }
    i32 SetVolumeScale(f32 v) override;
    i32 SetPitchScale(f32 p) override;
    void SetFadeVolume(f32 target, f32 time);

    f32 ComputeVolume() const;
    f32 ComputePitch() const;
    void ComputePan(f32* angle, f32* distanceOut, f32* third) const;
    f32 GetParameterSlot(i32 slot) const;
    // The record's sound id; a placeholder answers the value it was requested with.
    virtual i32 GetSoundId() const { return record.U16(8); }
    f32 GetLength() const { return record.F32(36); }
    // -1 in states 0, 6 and 7 and when the sound holds 32 players already.
    i32 AddSequence(i32 sequenceIndex);
    i32 GetSequenceCount() const { return sequenceCount; }

    DataRecord record;
    BankObject* bank = nullptr;
    SoundListener* listener = nullptr;
    SoundCallback* callback = nullptr;
    Handle ownerHandle = kNullHandle;
    u32 lookupId = 0xFFFFFFFFu; // (bank id << 16) | sound id
    ObjectTableLink tableLink;
    i32 sequenceCount = 0;
    Handle sequenceHandles[kMaxSequences] = {};
    bool volumeDirty = false, pitchDirty = false, switchDirty = false, mainSendDirty = false;
    bool sendLevelsDirty = false, sendIdsDirty = false;
    f32 volumeScale = 1.0f, randomVolume = 1.0f, pitchScale = 1.0f, randomPitch = 1.0f;
    f32 mainSendLevel = 1.0f;
    f32 sendLevels[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    u8 sendBusIds[4] = {kNoSend, kNoSend, kNoSend, kNoSend};
    FadeRamp volumeFade{1.0f}, playFade{0.0f}, pauseFade{1.0f}, extraFade{1.0f}, rearFade{1.0f};
    Ramp pitchRamp{1.0f}, panAngleRamp{0.0f}, panDistanceRamp{1.0f}, panThirdRamp{0.0f};
    Ramp parameterSlotRamps[2] = {Ramp(0.0f), Ramp(0.0f)};
    Ramp controlLevelRamp{1.0f}, mainSendRamp{1.0f};
    Ramp sendRamps[4] = {Ramp(1.0f), Ramp(1.0f), Ramp(1.0f), Ramp(1.0f)};
    bool controlSwitch = false;
    f32 startOffset = 0.0f, startDelay = 0.0f;
    f32 gameParameterDefault = 0.0f;

    // The "seq " index of sequence reference i of the record.
    i32 SequenceIndexOf(i32 i) const;

private:
    i32 TryStart();
    void Start();
    bool LegacyPause() const;
    template <typename F> void ForEachSequence(F&& f);
};

} // namespace sonk
