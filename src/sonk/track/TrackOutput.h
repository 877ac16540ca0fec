#pragma once
// What a track player plays: a nested sound or a material player. The sound and material
// tracks implement it; the track player hands it the values its events compute.
#include "common/Types.h"

namespace sonk {

class TrackEventPlayer;

class TrackOutput {
public:
    virtual ~TrackOutput() = default;
    // 1 material track, 2 sound track.
    virtual i32 GetType() const = 0;
    virtual i32 SetEffectParameter(i32 index, i32 id, f32 value, f32 fadeTime) {
        (void)index, (void)id, (void)value, (void)fadeTime;
        return 0;
    }
    virtual bool IsOutputAlive() = 0;
    virtual void ApplyVolume(f32 volume) = 0;
    virtual void ApplyPitch(f32 pitch) = 0;
    virtual void ApplyPan(f32 pan, f32 distance, f32 third, f32 fourth, f32 fifth) = 0;
    virtual void ApplyControlSwitch(bool on) = 0;
    virtual void ApplyControlLevel(f32 level) = 0;
    virtual void ApplyMainSendLevel(f32 level) = 0;
    // -1 where the output refuses a send bus change.
    virtual i32 ApplySendBus(i32 index, u8 bus) = 0;
    virtual void ApplySendLevel(i32 index, f32 level) = 0;
    // startOffset: seconds of material the late start skips.
    virtual i32 PlayOutput(f32 startOffset) = 0;
    virtual void StopOutput() = 0;
    virtual void PauseOutput() = 0;
    virtual void ResumeOutput() = 0;
    // Runs after the track player's own Init: makes what the track plays. A failure that
    // leaves nothing to play has stopped the track.
    virtual i32 InitOutput(TrackEventPlayer* track, f32 startOffset) {
        (void)track, (void)startOffset;
        return 0;
    }
    // What only sound tracks take (their child sound's slots and values): -1 without it.
    virtual i32 SetParameterSlot(i32 slot, f32 value) {
        (void)slot, (void)value;
        return -1;
    }
    virtual i32 SetGameParameterDefault(f32 value) {
        (void)value;
        return -1;
    }
    virtual i32 SetDistance(f32 value) {
        (void)value;
        return -1;
    }
    virtual i32 SetDistanceRate(f32 value) {
        (void)value;
        return -1;
    }
    virtual i32 SetDistanceExtra(f32 value) {
        (void)value;
        return -1;
    }
};

// Makes the output of a track of one type; installed by the sound and material tracks.
class TrackOutputFactory {
public:
    virtual ~TrackOutputFactory() = default;
    // Null when the type is not one it makes or its memory cannot be had.
    virtual TrackOutput* CreateOutput(i32 type, TrackEventPlayer* track) = 0;
    virtual void DestroyOutput(TrackOutput* output) = 0;
};

} // namespace sonk
