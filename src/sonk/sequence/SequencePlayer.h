#pragma once
// Plays one "seq " record for one sound object: a small event program of notes, waits, loops,
// parameter waits and markers, each note through one track player at a time, with the values
// the sound pushes multiplied by those of the record's game-parameter bindings.
#include "common/Types.h"
#include "sonk/config/ConfigRecord.h"
#include "sonk/core/Handle.h"
#include "sonk/curve/Ramp.h"
#include "sonk/object/SequenceLink.h"

namespace sonk {

class PlainSoundObject;
class TrackPlayer;

struct SoundMarker {
    const void* payload;
    u32 number;
};

class SequencePlayer final : public SequenceTarget {
public:
    enum State : i32 { kNone = 0, kReady = 1, kPlaying = 2, kStopping = 3, kFinished = 4, kPaused = 5 };

    // record: the "seq " record, bounded to its own bytes; empty makes the player finished.
    i32 Bind(Handle handle, Handle parent, const DataRecord& record);
    // What the record's events may write to, and where they stop.
    const DataRecord& Record() const { return record; }
    DataRecord PlayedRecord() const override { return record; }

    i32 Start(f32 offset, f32 delay) override;
    void Stop() override;
    void KeyOff() override;
    void Pause() override;
    void Resume() override;
    void SetVolume(f32 v) override;
    void SetPitch(f32 p) override;
    void SetPan(f32 angle, f32 distance, f32 third) override;
    void SetParameterSlot(i32 slot, f32 value) override;
    void SetDistance(f32 distance, f32 rate, f32 extra) override;
    void SetControlSwitch(bool on) override;
    void SetControlLevel(f32 level) override;
    void SetMainSend(f32 level) override;
    void SetSendBuses(const u8 ids[4]) override;
    void SetSendLevels(const f32 levels[4]) override;
    void SetRateFactor(f32 factor) override { SetRate(factor); }
    i32 SetRate(f32 factor);
    i32 SetSendBusId(i32 slot, u8 bus);
    i32 SetSendLevel(i32 slot, f32 level);

    void Update(f32 dt);
    Handle GetHandle() const { return handle; }
    Handle GetTrackHandle() const { return trackHandle; }
    i32 GetState() const { return state; }
    PlainSoundObject* GetParentSound() const;
    // 0 and the value, or negative when the name is not known.
    i32 GetGameParameter(const char* name, f32* out) const;

private:
    bool Step(bool first, f32 dt);
    i32 StartNote(f32 time);
    TrackPlayer* Track() const;
    void StopTrack();
    struct BindingProducts;
    void EvaluateBindings(BindingProducts* out) const;
    f32 Volume() const;

    Handle handle = kNullHandle;
    Handle parentHandle = kNullHandle;
    Handle trackHandle = kNullHandle;
    DataRecord record;
    u32 streamStart = 0;
    i32 readPos = 0;
    f32 waitTimer = 0.0f;
    f32 soundVolume = 1.0f, bindingVolume = 1.0f;
    f32 soundPitch = 1.0f, bindingPitch = 1.0f;
    f32 pan[3] = {0.0f, 1.0f, 0.0f};
    f32 controlLevel = 1.0f, bindingLevel = 1.0f;
    bool controlSwitch = false, hasLevelBinding = false;
    f32 slotValues[2] = {0.0f, 0.0f};
    f32 mainSendLevel = 1.0f;
    u8 sendBusIds[4] = {0xFE, 0xFE, 0xFE, 0xFE};
    struct Send {
        f32 level = 1.0f;
        f32 factor = 1.0f;
    } sends[4];
    Ramp noteFade{1.0f};
    i32 loopStart = 0;
    i32 loopCount = 0;
    bool looping = false, breakLoops = false;
    i32 state = kNone;
    bool ended = false;
    bool volumeDirty = false, pitchDirty = false, panDirty = false, switchDirty = false, levelDirty = false;
    bool mainSendDirty = false, sendLevelsDirty = false, sendIdsDirty = false;
    bool firstStep = false;
    f32 startOffset = 0.0f;
    i32 note = -1; // offset of the current note event in the record, -1 for none
    f32 noteTime = 0.0f;
    bool noteRetry = false, noteSilenced = false;
    f32 startDelay = 0.0f;
    f32 noteFadeTime = 0.0f;
    f32 rateFactor = 1.0f;
};

} // namespace sonk
