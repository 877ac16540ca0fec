#pragma once
// What a sequence player asks of the track player that plays its current note, and how it
// makes one. The track players install their factory when their manager starts; without one a
// note starts nothing and its program runs on.
#include "common/Types.h"
#include "sonk/core/Handle.h"

namespace sonk {

class BankObject;

class TrackPlayer {
public:
    virtual ~TrackPlayer() = default;
    // 0; 5 when it cannot start yet (asked again next update); negative on failure.
    virtual i32 Start(f32 offset) = 0;
    virtual void Stop() = 0;
    virtual i32 Pause() = 0;
    virtual i32 Resume() = 0;
    virtual void SetVolumeScale(f32 volume) = 0;
    virtual void SetPitchScale(f32 pitch) = 0;
    virtual void SetPanOffsets(f32 angle, f32 distance, f32 third) = 0;
    virtual void SetControlSwitch(bool on) = 0;
    virtual void SetControlLevel(f32 level) = 0;
    virtual void SetMainSendLevel(f32 level) = 0;
    virtual void SetSendBus(i32 slot, u8 bus) = 0;
    virtual void SetSendLevel(i32 slot, f32 level) = 0;
    virtual void SetEffectParameter(i32 id, i32 subId, f32 value) = 0;
    virtual void SetRate(f32 rate) = 0;
    // Sound tracks play a child sound, which takes the parameter slots, the distance values
    // and the sound's game parameter.
    virtual bool IsSoundTrack() const { return false; }
    virtual void SetParameterSlot(i32 slot, f32 value) { (void)slot, (void)value; }
    virtual void SetGameParameter(f32 value) { (void)value; }
    virtual void SetDistance(f32 distance, f32 rate, f32 extra) { (void)distance, (void)rate, (void)extra; }
};

class TrackPlayerFactory {
public:
    virtual ~TrackPlayerFactory() = default;
    // A player for "trk " record trackIndex of the bank, owned by the sequence player owner:
    // 0, 5 when no more material tracks may play, negative on failure.
    virtual i32 Create(Handle* out, Handle owner, BankObject* bank, u32 trackIndex) = 0;
    // Null once the player has ended.
    virtual TrackPlayer* Find(Handle handle) = 0;
};

void SetTrackPlayerFactory(TrackPlayerFactory* factory);
TrackPlayerFactory* GetTrackPlayerFactory();

} // namespace sonk
