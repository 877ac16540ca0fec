#pragma once
#include "common/Types.h"
#include "sonk/curve/Ramp.h"

namespace sonk {

// Filter type of a filter effect (0 off, 1-8 the filter kinds) with its change-over state.
// The effect's own update completes a transition: when the opening ramps end it switches to
// the pending type and ramps back to the saved values over the kept fade time.
struct FilterTypeTransition {
    i32 type = 0;
    i32 pendingType = 0;
    bool inTransition = false;
    f32 fadeTime = 0.0f; // time the effect's update has for the rest of the change
    f32 savedFrequency = 0.0f;
    f32 savedResonance = 0.0f;
    f32 savedGain = 0.0f;
};

enum class FilterTypeChange {
    None,     // the type was already current
    Switched, // switched at once: clear the filter history and recompute the coefficients
    Started,  // a transition runs
};

FilterTypeChange RequestFilterType(FilterTypeTransition& filter, Ramp& frequency, Ramp& resonance, Ramp& gain,
                                   i32 newType, f32 fadeTime, f32 outputSampleRate);

} // namespace sonk
