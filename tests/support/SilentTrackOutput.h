#pragma once
// A track output that plays nothing and accepts every setting: the material players a track
// starts are what the sound tests and benchmarks measure.
#include "sonk/track/TrackOutput.h"

namespace test_support {

struct SilentTrackOutput : sonk::TrackOutput {
    explicit SilentTrackOutput(i32 t = 1) : type(t) {}
    i32 GetType() const override { return type; }
    bool IsOutputAlive() override { return true; }
    void ApplyVolume(f32) override {}
    void ApplyPitch(f32) override {}
    void ApplyPan(f32, f32, f32, f32, f32) override {}
    void ApplyControlSwitch(bool) override {}
    void ApplyControlLevel(f32) override {}
    void ApplyMainSendLevel(f32) override {}
    i32 ApplySendBus(i32, u8) override { return 0; }
    void ApplySendLevel(i32, f32) override {}
    i32 PlayOutput(f32) override { return 0; }
    void StopOutput() override {}
    void PauseOutput() override {}
    void ResumeOutput() override {}
    i32 type;
};

// Hands every track the same silent output.
struct SilentTrackOutputs : sonk::TrackOutputFactory {
    sonk::TrackOutput* CreateOutput(i32, sonk::TrackEventPlayer*) override { return &output; }
    void DestroyOutput(sonk::TrackOutput*) override {}
    SilentTrackOutput output;
};

} // namespace test_support
