#pragma once
// One playing music record of a music bank: a chain of sections, each of up to 8 stream tracks
// on material players that start on the same output sample, with tempo segments, the play,
// pause and stop fades, pitch and the tempo-rate pitch push, start presets, track levels and
// the game-parameter bindings.
#include "common/Types.h"
#include "sonk/curve/Ramp.h"
#include "sonk/engine/EngineObjects.h"
#include "sonk/music/MusicRecords.h"
#include "sonk/music/MusicTime.h"
#include "sonk/object/SoundObject.h"

namespace sonk {

class BankObject;
class StreamBank;
struct StreamSlot;

inline constexpr i32 kResultRecordTooOld = static_cast<i32>(0x85000000u);
inline constexpr i32 kResultStreamNotLoaded = static_cast<i32>(0x86000000u);

class MusicListener {
public:
    virtual ~MusicListener() = default;
    virtual void OnStarted(u64 userValue) = 0;
    virtual void OnReleased(u64 userValue) = 0;
    virtual void OnSectionChanged(i32 section, u64 userValue) { (void)section, (void)userValue; }
    virtual void OnMusicMarker(i32 list, i32 marker, i32 value, u64 userValue) {
        (void)list, (void)marker, (void)value, (void)userValue;
    }
};

// Told the packed musical time of each grid point its registration asks for.
class MusicTimeCallback {
public:
    virtual ~MusicTimeCallback() = default;
    virtual void OnMusicTime(u32 packedTime, u64 userValue) = 0;
};

struct MusicCreateRecord {
    Handle handle = kNullHandle;
    Handle bankHandle = kNullHandle;
    BankObject* bank = nullptr;
    MusicView record;   // empty while a streamed bank is not ready
    u32 musicIndex = 0; // bit 30: select by music id
    MusicListener* listener = nullptr;
    u64 userValue = 0;
    i32 createValue = 1;   // the creator int: the routing flags
    i64 createValue2 = -1; // the creator tag
};

// The answer of a sync-point search.
struct SyncPoint {
    i32 position = 0;    // section position of the point: current + lookahead + delay
    MusicTime time;      // musical time at the point
    i32 delay = 0;       // samples from current + lookahead to the point
    i32 current = 0;     // the section position when the search ran
    i32 markerValue = 0; // marker sync types: the marker's value
};

inline constexpr i32 kResultNoSyncPoint = static_cast<i32>(0x84000000u);
inline constexpr i32 kResultTooLate = static_cast<i32>(0x87000002u);
inline constexpr i32 kResultRuleCancelled = 0x10000001;
inline constexpr i32 kResultRuleCrossfade = 0x10000002;
inline constexpr i32 kResultRuleChanged = 0x10000003;

// A section change as it is planned: where the target's tracks start, which of its positions
// lines up with the sync point of the current section, and the fades around it.
struct TransitionRequest {
    i32 target = -1;
    i32 syncType = 0;
    i32 start = 0;
    i32 entry = 0;
    u32 entryTime = 0;
    f32 fadeIn = 0.0f;
    f32 fadeOut = 0.0f;
    f32 fadeOutStart = 0.0f;
    i32 fadeOutCurve = 0;
    i32 fadeInCurve = 0;
    u8 playStinger = 0;
    i32 stinger = -1;
    f32 stingerVolume = 1.0f;
    u8 valid = 0;
    u8 aligned = 0;
    i32 bridge = -1;
};

// The mix in force for one set of tracks.
struct MusicMix {
    f32 trackLevel[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    f32 volume = 1.0f;
    f32 pitch = 1.0f;
    f32 filterAmount = 1.0f;
    f32 tempoRate = 1.0f;
    u8 filterFlag = 0;
    u8 pitchShiftFlag = 0;

    void Load(const MixStateView& state, i32 section);
    void Blend(const MixStateView& a, const MixStateView& b, i32 section, f32 t);
    void Lerp(const MusicMix& a, const MusicMix& b, f32 t);
};

// A one-shot instrument timed to end on a sync point: the transition's and the mix change's.
struct StingerSlot {
    i32 instrument = -1;
    i32 variation = -1; // -1 while none is prepared
    f32 volume = 1.0f;
    f64 seconds = 0.0; // the length that counts for the variation
    Handle voice = kNullHandle;
};

class MusicPlayer;
// Runs transition rule `rule` over `request`: 0 (the rule does not apply or ends with nothing),
// -1 (a malformed instruction), or one of the rule results. `point` is null for kind-0 rules.
i32 RunTransitionRule(MusicPlayer& player, const RuleView& rule, TransitionRequest& request, SyncPoint* point);

class MusicPlayer final : public MusicObject, public ObjectBase {
public:
    static constexpr i32 kMaxTracks = 8;

    MusicPlayer() = default;
    ~MusicPlayer() override;
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // 0; 0x85000000 for a section 0 or mix state 0 too old to play; -1 when the record's tables
    // do not hold in the bank.
    i32 Init(const MusicCreateRecord& create);
    i32 Prepare();
    bool IsReadyToStart() const;
    i32 Update(f32 dt);
    // What the manager runs before it destroys a finished player.
    void Release();

    i32 Play(f32 fadeIn, f32 startOffset, f32 delay);
    i32 PlaySection(i32 section, i32 mixState, f32 fadeIn, f32 startOffset, f32 delay);
    i32 PlaySectionAt(u32 packedTime, i32 section, i32 mixState, f32 fadeIn);
    i32 PlayPreset(i32 index);
    i32 SetPitchShiftSwitch(bool on);
    i32 SetTempoRate(f32 value, f32 time);
    i32 SetTrackLevel(i32 track, f32 value, f32 time);

    // The common object operations.
    i32 Stop(i32 curve, f32 fadeTime) override;
    i32 Pause(i32 curve, f32 fadeTime) override;
    i32 Resume(i32 curve, f32 fadeTime) override;
    i32 SetVolume(i32 curve, f32 volume, f32 fadeTime) override;
    i32 SetPitch(f32 ratio, f32 fadeTime) override;
    i32 SetPan(f32 pan, f32 second, f32 third, f32 fadeTime) override;
    i32 SetOptionA(f32) override { return -1; }
    i32 SetOptionB(f32) override { return -1; }
    i32 SetFlag(bool on) override;
    i32 SetSubLevel(f32 level, f32 fadeTime) override;
    // Game-parameter slots 0 and 1; any other slot is refused with -1.
    i32 SetIndexedLevel(i32 slot, f32 value, f32 fadeTime) override;
    i32 AssignSend(u8, bool, f32) override { return -1; }
    i32 SetSendLevel(u8, f32, f32) override { return -1; }
    i32 SetUserValues(u64 listenerValue, u64 user) override;
    void SetOverrideValue(i32 which, u32 value) override;
    i32 GetBusId() const override { return record ? record.U8(6) : -1; }
    i32 SetVolumeScale(f32 v) override;
    i32 SetPitchScale(f32 p) override;
    void SetFadeVolume(f32 target, f32 time);

    // The engine's music commands.
    i32 StartMusic(f32 fadeIn, f64 position, f64 delay) override {
        return Play(fadeIn, static_cast<f32>(position), static_cast<f32>(delay));
    }
    i32 MusicOperation30(u32 target) override { return ChangeSection(static_cast<i32>(target)); }
    i32 MusicOperation31(u8 flag) override { return SetPitchShiftSwitch(flag != 0); }
    i32 MusicOperation32(f32 v, f32 t) override { return SetTempoRate(v, t); }
    i32 MusicOperation33(u32 track, f32 v, f32 t) override { return SetTrackLevel(static_cast<i32>(track), v, t); }
    i32 MusicOperation34(u32 state) override { return ChangeMixState(static_cast<i32>(state)); }
    i32 MusicOperation35(u32 state, f32 amount, f32 time) override {
        return MorphMixState(static_cast<i32>(state), amount, time);
    }
    i32 MusicOperation36(i32 section, i32 mix, f32 fadeIn, f64 offset, f64 delay) override {
        return PlaySection(section, mix, fadeIn, static_cast<f32>(offset), static_cast<f32>(delay));
    }
    i32 MusicOperation37(u32 time, u32 section, u32 mix, f32 fadeIn) override {
        return PlaySectionAt(time, static_cast<i32>(section), static_cast<i32>(mix), fadeIn);
    }
    i32 MusicOperation38(u32 target, u32 time) override { return JumpToSectionAt(static_cast<i32>(target), time); }
    i32 MusicOperation39(u32 target, u32 time, f32 offset, f32 fadeIn, u8 stinger) override {
        return ChangeSectionAt(static_cast<i32>(target), time, stinger != 0, offset, fadeIn);
    }
    i32 MusicOperation40(u32 target, f32 fade) override { return CrossfadeToSection(static_cast<i32>(target), fade); }
    i32 MusicOperation41(u32 index) override { return PlayPreset(static_cast<i32>(index)); }
    i32 MusicOperation42(u32 index) override { return RunAction(static_cast<i32>(index)); }
    // The object of command 44 is a MusicTimeCallback.
    i32 MusicOperation44(i32 grid, void* object, u64 value) override {
        return AddTimeCallback(grid, static_cast<MusicTimeCallback*>(object), value);
    }
    i32 MusicOperation45(i32 id) override { return RemoveTimeCallback(id); }

    // Up to eight callbacks: grid 1-11 (sync types) or 12-19 (the markers of list grid - 12).
    // The id, or -1 when all eight are taken. Ids are 0-7 in order at first, then the most
    // recently freed first.
    i32 AddTimeCallback(i32 grid, MusicTimeCallback* object, u64 value);
    // 0, or -1 for an id outside 0-7 or not registered.
    i32 RemoveTimeCallback(i32 id);

    // Action `index` of the record: type 1 stops with the action's fade and curve, type 2 changes
    // the section, type 3 ramps a bus send up to the next sync point of the section and stops
    // there. -1 for an action the record lacks and for any other type, which also stops the
    // music at once.
    i32 RunAction(i32 index);

    // Section changes. The target's tracks start on the incoming set so that its entry lines up
    // with a sync point of the current section.
    i32 ChangeSection(i32 target);
    i32 JumpToSectionAt(i32 target, u32 packedTime);
    i32 ChangeSectionAt(i32 target, u32 packedTime, bool playStinger, f32 offset, f32 fadeIn);
    i32 CrossfadeToSection(i32 target, f32 fade);
    TransitionRequest FromSection(i32 target, i32 syncType) const;
    i32 DefaultSyncType(i32 sectionIndex) const;
    i32 RequestTransition(TransitionRequest request);
    i32 AlignedTransition(TransitionRequest request);
    i32 CarryOut(TransitionRequest request);
    i32 GetPhase() const { return phase; }
    const StingerSlot& GetTransitionStinger() const { return transitionStinger; }
    const StingerSlot& GetMixStinger() const { return mixStinger; }
    i32 GetIncomingSection() const { return incomingSection; }
    i32 GetSyncPosition() const { return syncPosition; }
    const TransitionRequest& GetPendingRequest() const { return pending; }

    // Mix states: a change on the transition's grid, and a free morph.
    i32 ChangeMixState(i32 state);
    i32 MorphMixState(i32 state, f32 amount, f32 time);
    i32 GetMixPhase() const { return mixPhase; }
    i32 GetMixState() const { return mixState; }
    i32 GetMixStartPosition() const { return mixStart; }
    f32 GetMixTrackLevel(i32 track) const { return track >= 0 && track < kMaxTracks ? mixTrackLevels[track] : 0.0f; }
    f32 GetMixVolume() const { return mixVolume; }
    // A player-local parameter ("zeroone_slot0", "zeroone_slot1") or the engine's game parameter.
    i32 GetParameter(const char* name, f32* out) const { return ReadParameter(name, out); }
    MusicTime GetRoundedTime() const { return roundedTime; }
    // Send `send` (1 to the record's highest send index) reaches 1 over `seconds` at the next sync
    // point of the section's own sync type, then the music stops over `stopFade`. -1 when the
    // send is out of range, a ramp is pending or no sync point lies ahead.
    i32 ScheduleSendRamp(i32 send, f32 seconds, f32 stopFade);
    i32 MusicOperation46(MusicObject* other, i32 target, i32 mix) override {
        return HandOver(static_cast<MusicPlayer*>(other), target, mix);
    }
    // Hands the music over to `other` (prepared, not started): it starts on this player's next
    // sync point in section `target` and mix state `mix`, and this one fades out over the target
    // section's fade-out fields and stops.
    i32 HandOver(MusicPlayer* other, i32 target, i32 mix);

    f32 ComputeVolume() const;
    f32 ComputePitch() const;
    void ComputePan(f32* a, f32* b, f32* c) const;
    f32 GetParameterSlot(i32 slot) const;
    u16 GetSoundId() const { return record.MusicId(); }
    const MusicView& GetRecordView() const { return record; }
    MusicListener* GetListener() const { return listener; }
    bool HasRecord() const { return static_cast<bool>(record); }
    BankObject* GetBank() const { return bank; }

    i32 GetSection() const { return section; }
    i32 GetTrackCount() const { return trackCount; }
    Handle GetTrackHandle(i32 i) const { return i >= 0 && i < kMaxTracks ? tracks[i] : kNullHandle; }
    const TempoSegment& GetTempoSegment() const { return segment; }
    MusicTime GetMusicTime() const { return musicTime; }
    i32 GetSectionPosition() const { return sectionPosition; }
    i32 GetSampleRate() const { return sampleRate; }

    // The section position read back from the section's track voices (voices[0..track count)):
    // 0 and *out, or -1 when no track voice plays.
    i32 SectionPosition(i32 sectionIndex, const Handle* voices, i32* out) const;
    i32 CurrentPosition(i32* out) const { return SectionPosition(section, tracks, out); }
    // The next point of `type` at least `lookahead` samples after the current position: 0,
    // -1 (not playing, no track voice playing, type 0 or above 19) or 0x84000000 (no such point
    // before the music ends).
    i32 FindSyncPoint(i32 type, i32 lookahead, SyncPoint& out) const;
    // The point of the change already scheduled, when the music ends before another one.
    i32 ScheduledSyncPoint(i32 position, i32 lookahead, SyncPoint& out) const;
    i32 FindSyncPointAfterChange(i32 type, i32 position, i32 lookahead, SyncPoint& out) const;

private:
    friend i32 RunTransitionRule(MusicPlayer&, const RuleView&, TransitionRequest&, SyncPoint*);
    i32 CheckRecord();
    i32 CheckVersions() const;
    void ClampSelection();
    f64 StartSeconds() const;
    i32 StartPlayback(f32 delay);
    i32 StartTracks(i32 sectionIndex, f64 d, Handle* out, i32* count);
    // `playedFrom`: the current section's position the delay counts from (the incoming
    // section's start), or -1.
    i32 PlayTracks(const SectionView& s, Handle* set, i32 count, f64 d, i64 delayFrames, i64 playedFrom = -1);
    void LoadTempo(const SectionView& s, i32 pos);
    void StartAutomation(const SectionView& s, f64 d);
    void StepAutomation();
    void StartAutomationOf(const SectionView& s, f64 d, Ramp& ramp, i32& index);
    void StepAutomationOf(const SectionView& s, i32 position, Ramp& ramp, i32& index);
    void StepSection();
    void TrackTime();
    void LoopWrap(i32 loopStart, i32 loopEnd);
    void SetPhase(i32 p);
    void StepPhase();
    void StopIncoming();
    // While a change is scheduled: free-running looping tracks play out their last pass.
    void ReleaseLoops();
    // A change called off: they loop again.
    void LoopFreeTracksAgain();
    i32 ComputeSyncPoint(const TransitionRequest& r, SyncPoint& p);
    i32 StartTransition(const TransitionRequest& r, SyncPoint& p, i32 bridgedTarget);
    bool StreamsBuffered(i32 sectionIndex) const;
    i32 PrefetchSection(i32 sectionIndex, f64 from);
    void StartFadeOutAt(i32 position);
    i32 HandOverStart(MusicPlayer* other);
    // Longest variation of instrument `index` in samples; 0 without one.
    i32 StingerLength(i32 index) const;
    // Picks the variation (by `value`) and its volume into an empty slot; false when the bank
    // is not ready or the instrument offers no such variation.
    bool PrepareStinger(StingerSlot& slot, i32 instrument, i32 value, f32 volume);
    // Starts the prepared variation so that it ends at section position `point`: 0 or -1 (it
    // would have to start in the past, or no voice).
    i32 StartStinger(StingerSlot& slot, i32 point);
    bool StingerStarted(const StingerSlot& slot) const;
    bool StingerDone(const StingerSlot& slot) const;
    // A streamed bank's stinger stream is present and full; a missing one is asked for.
    bool StingerStreamReady(const StingerSlot& slot) const;
    void StopStinger(StingerSlot& slot);
    void ApplyMix();
    void StepMix(f32 dt);
    void LoadMixes();
    void StepSendRamp(f32 dt);
    void PushSendRamp();
    void FireTimeCallbacks();
    void FireMarkers();
    bool OnMarkerOf(i32 list) const;
    void StartIncoming(i32 next, i32 remaining);
    void SwapIncoming();
    i32 TrackPosition() const;
    bool AnyTrackPlaying(const Handle* set, i32 count) const;
    void ForEachVoice(void (*op)(Handle));
    void PauseVoices();
    void ResumeVoices();
    void StopAllVoices();
    void PushLevels();
    void PushPitch();
    void PushPitchShift();
    void PushPan();
    void EvaluateBindings();
    i32 ReadParameter(const char* name, f32* out) const;
    void PlayFadeTo(f32 target, f32 time);
    StreamBank* Streamed() const;
    f32 SectionVolume(i32 index) const;

    MusicView record;
    BankObject* bank = nullptr;
    u32 musicIndex = 0;
    i32 sampleRate = 48000;
    Handle tracks[kMaxTracks] = {};
    Handle incoming[kMaxTracks] = {};
    i32 startMode = 0; // 0 seconds, 1 musical time
    f64 startOffset = 0.0;
    u32 startTime = 0; // packed, mode 1
    MusicListener* listener = nullptr;
    Ramp parameterSlots[2] = {Ramp(0.0f), Ramp(0.0f)};
    FadeRamp volumeFade{1.0f}, pauseFade{1.0f};
    Ramp playFade{0.0f}, plainFade{1.0f}, fadeIn{1.0f}, fadeOut{1.0f};
    Ramp automation{1.0f}, incomingAutomation{1.0f};
    Ramp pitchRamp{1.0f}, tempoRate{1.0f}, filterRamp{1.0f};
    Ramp trackLevels[kMaxTracks] = {Ramp(1.0f), Ramp(1.0f), Ramp(1.0f), Ramp(1.0f),
                                    Ramp(1.0f), Ramp(1.0f), Ramp(1.0f), Ramp(1.0f)};
    Ramp pan[3] = {Ramp(0.0f), Ramp(1.0f), Ramp(0.0f)};
    f32 busVolume = 1.0f, mixVolume = 1.0f, boundVolume = 1.0f;
    f32 boundTrackLevels[kMaxTracks] = {1, 1, 1, 1, 1, 1, 1, 1};
    f32 mixTrackLevels[kMaxTracks] = {1, 1, 1, 1, 1, 1, 1, 1};
    f32 incomingMixLevels[kMaxTracks] = {1, 1, 1, 1, 1, 1, 1, 1};
    f32 busPitch = 1.0f, mixPitch = 1.0f, mixTempoRate = 1.0f, boundPitch = 1.0f;
    f32 mixFilter = 1.0f, boundFilter = 1.0f;
    bool filterSwitch = false, mixFilterFlag = false, pitchShiftSwitch = false, mixPitchShiftFlag = false;
    bool volumeDirty = false, pitchDirty = false, filterDirty = false, filterSwitchDirty = false;
    bool pitchShiftDirty = false;
    i32 section = 0;
    i32 mixState = 0;
    TempoSegment segment;
    MusicTime musicTime, previousMusicTime;
    i32 sectionPosition = 0;
    i32 trackCount = 0;
    i32 automationIndex = -1;
    i32 nextSection = -1;
    i32 previousSection = -1;
    i32 incomingSection = -1;
    i32 incomingCount = 0;
    i32 incomingStart = 0; // section position of the current section at which it takes over
    i32 incomingEntry = 0; // its own position there
    i32 phase = 0;
    i32 loopCount = 0;
    MusicTime roundedTime;
    i32 incomingAutomationIndex = -1;
    i32 incomingPosition = 0;
    TransitionRequest pending, active;
    i32 syncPosition = -1;
    MusicTime syncTime;
    i32 prefetched = -1;
    i32 pendingTarget = -1; // a change asked for before the record was known
    bool outgoing = false;  // the incoming set holds the old section's voices, fading out
    bool retryAfterLoop = false;
    MusicPlayer* handover = nullptr;
    StingerSlot transitionStinger, mixStinger;

    MusicMix mixCurrent, mixTarget, incomingMixCurrent, incomingMixTarget;
    i32 mixPhase = 0;
    i32 mixTargetState = 0;
    f32 morphAmount = 1.0f;
    Ramp morphRamp{0.0f};
    i32 mixStart = -1, mixSync = -1;
    f32 mixMorphTime = 0.0f;
    i32 mixMorphCurve = 0;
    i32 pendingPreset = -1;
    f32 pendingDelay = 0.0f;
    bool slotsCleared = false;

    struct CallbackNode {
        i32 grid = 0;
        MusicTimeCallback* object = nullptr;
        u64 value = 0;
        i8 next = -1; // in the active list, or in the free list
    };
    static constexpr i32 kMaxCallbacks = 8;
    CallbackNode callbacks[kMaxCallbacks] = {{0, nullptr, 0, 1}, {0, nullptr, 0, 2}, {0, nullptr, 0, 3},
                                             {0, nullptr, 0, 4}, {0, nullptr, 0, 5}, {0, nullptr, 0, 6},
                                             {0, nullptr, 0, 7}, {0, nullptr, 0, -1}};
    i8 freeCallbacks = 0;
    i8 activeCallbacks = -1;
    bool sectionChanged = false; // the callbacks look at the new section's time once

    // The send ramp of a type-3 action: pending from its scheduling to the stop it ends in.
    Ramp sendRamp{0.0f};
    i32 sendIndex = 0;
    i32 sendRampStart = -1; // section position at which it begins
    f32 sendRampTime = 0.0f, sendStopFade = 0.0f;
    bool sendRampPending = false;
};

} // namespace sonk
