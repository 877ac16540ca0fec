#pragma once
#include "common/Types.h"
#include "sonk/curve/Ramp.h"

namespace sonk {

// A track's low-frequency oscillator. Waveforms: 0 off, 1 sine, 2 square, 3 triangle (from 0,
// rising), 4 saw, 5 random, 6-9 the negated forms of 1-4.
struct Lfo {
    f32 phase = 0.0f;
    Ramp depth{0.0f};
    Ramp period{0.0f}; // seconds per cycle
    i32 waveform = 0;

    bool IsRunning() const { return waveform != 0; }
    f32 GetValue() const;
    void Advance(f32 dt);
    static f32 Waveform(i32 waveform, f32 phase);
};

} // namespace sonk
