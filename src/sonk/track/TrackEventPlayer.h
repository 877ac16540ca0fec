#pragma once
// Plays one "trk " record for a sequence player: the record's timed events ramp, modulate and
// oscillate the volume, pitch and panning, move the sound along a path and end the track; each
// update the computed values go to the track's output (a sound or a material player).
#include "common/Types.h"
#include "sonk/config/ConfigRecord.h"
#include "sonk/core/Handle.h"
#include "sonk/curve/Ramp.h"
#include "sonk/sequence/TrackLink.h"
#include "sonk/track/Lfo.h"

namespace sonk {

class SequencePlayer;
class TrackOutput;

enum : i32 { kHandleKindTrack = 4 };
inline constexpr i32 kResultBadRate = static_cast<i32>(0xF0000000u);

// The "trk " record.
class TrackRecordView : public DataRecord {
public:
    TrackRecordView() = default;
    explicit TrackRecordView(const DataRecord& r) : DataRecord(r) {}
    u8 Version() const { return U8(0); }
    u8 Type() const { return U8(1); }
    u16 EventListOffset() const { return Version() >= 2 ? U16(14) : U16(2); }
    u16 MaterialIndex() const { return U16(4); }
    i16 BankId() const { return I16(6); }
    u8 EffectCount() const { return Version() >= 2 ? U8(12) : 0; }
    // Version 2 and later: entry i through the u32 offset table at the u16 at +8.
    DataRecord EffectEntry(i32 i) const {
        if (i < 0 || i >= EffectCount()) return {};
        const u32 offset = U32(U16(8) + 4u * u32(i));
        return offset != 0 ? At(offset) : DataRecord();
    }
};

class TrackEventPlayer final : public TrackPlayer {
public:
    enum State : i32 { kConstructed = 0, kReady = 1, kPlaying = 2, kPaused = 3, kStopping = 4, kFinished = 5 };
    enum Modulation : i32 { kModVolume = 0, kModPitch = 1, kModPan = 2, kModDistance = 3 };

    TrackEventPlayer() = default;
    ~TrackEventPlayer() override;
    TrackEventPlayer(const TrackEventPlayer&) = delete;
    TrackEventPlayer& operator=(const TrackEventPlayer&) = delete;

    // 0; -1 (state 5) without a record.
    i32 Init(Handle own, Handle sequencePlayer, const DataRecord& track, f32 startOffset);
    // The output takes over what the track plays; null leaves the values unheard.
    void SetOutput(TrackOutput* output) { this->output = output; }
    TrackOutput* GetOutput() const { return output; }

    // The sequence player's side.
    i32 Start(f32 offset) override;
    void Stop() override;
    i32 Pause() override;
    i32 Resume() override;
    void SetVolumeScale(f32 volume) override;
    void SetPitchScale(f32 pitch) override;
    void SetPanOffsets(f32 pan, f32 distance, f32 third) override;
    void SetControlSwitch(bool on) override;
    void SetControlLevel(f32 level) override;
    void SetMainSendLevel(f32 level) override;
    void SetSendBus(i32 slot, u8 bus) override { (void)SetSendBusChecked(slot, bus); }
    void SetSendLevel(i32 slot, f32 level) override { (void)SetSendLevelChecked(slot, level); }
    void SetEffectParameter(i32 id, i32 subId, f32 value) override;
    void SetRate(f32 rate) override { (void)SetRateChecked(rate); }
    bool IsSoundTrack() const override;
    void SetParameterSlot(i32 slot, f32 value) override;
    void SetGameParameter(f32 value) override;
    void SetDistance(f32 distance, f32 rate, f32 extra) override;
    // -1 for a slot above 3.
    i32 SetSendBusChecked(i32 slot, u8 bus);
    i32 SetSendLevelChecked(i32 slot, f32 level);
    // 0xF0000000 for a rate of 0 or less, which changes nothing.
    i32 SetRateChecked(f32 rate);

    void Update(f32 dt);
    // Runs the due events; startOffset, when given, receives the seconds of material a late
    // start skips.
    void RunEvents(f32 dt, f32* startOffset);
    void StepPath(f32 dt);
    f32 ComputeVolume() const;
    f32 ComputePitch() const;
    void ComputePan(f32 out[5]) const;

    Handle GetHandle() const { return handle; }
    Handle GetSequencePlayerHandle() const { return sequenceHandle; }
    SequencePlayer* GetSequencePlayer() const;
    const TrackRecordView& Record() const { return record; }
    i32 GetState() const { return state; }
    bool EventsEnded() const { return eventsEnded != 0; }
    f32 GetInitialOffset() const { return initialOffset; }
    const Ramp& VolumeRamp() const { return volumeRamp; }
    const Ramp& PitchRamp() const { return pitchRamp; }
    const Ramp& PanRamp(i32 i) const { return panRamps[i]; }
    const Lfo& Oscillator(i32 i) const { return lfos[i]; }

private:
    struct ModOffset {
        u8 mode = 0; // 0 none, 1 add, 2 multiply
        f32 value = 0.0f;
    };
    bool OutputAlive() const;
    void ApplyPan();
    static f32 Modulate(f32 value, const ModOffset& m);

    Handle handle = kNullHandle;
    Handle sequenceHandle = kNullHandle;
    TrackRecordView record;
    DataRecord events;
    u32 eventOffset = 0;
    f32 eventTimer = 0.0f;
    f32 initialOffset = 0.0f;
    f32 volumeScale = 1.0f;
    Ramp volumeRamp{1.0f};
    f32 pitchScale = 1.0f;
    Ramp pitchRamp{1.0f};
    f32 panOffset = 0.0f, distanceFactor = 1.0f, thirdOffset = 0.0f, fifthFactor = 1.0f, fourthFactor = 1.0f;
    // angle, distance, third, fifth, fourth
    Ramp panRamps[5] = {Ramp(0.0f), Ramp(1.0f), Ramp(0.0f), Ramp(0.0f), Ramp(0.0f)};
    f32 controlLevel = 1.0f;
    bool controlSwitch = false;
    f32 mainSendLevel = 1.0f;
    u8 sendBus[4] = {0xFE, 0xFE, 0xFE, 0xFE};
    f32 sendLevel[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ModOffset modulation[4];
    i32 state = kConstructed;
    u8 eventsEnded = 0;
    u8 dirtyVolume = 0, dirtyPitch = 0, dirtyPan = 0, dirtyDistanceMod = 0, dirtyControlSwitch = 0,
       dirtyControlLevel = 0, dirtyMainSend = 0, dirtySendLevels = 0, dirtySendBuses = 0;
    Lfo lfos[4];
    i32 pathEvent = -1; // offset of the movement event in the event list, -1 for none
    f32 pathTime = 0.0f;
    f32 rate = 1.0f;
    TrackOutput* output = nullptr;
};

} // namespace sonk
