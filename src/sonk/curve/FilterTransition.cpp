#include "sonk/curve/FilterTransition.h"

namespace sonk {

FilterTypeChange RequestFilterType(FilterTypeTransition& filter, Ramp& frequency, Ramp& resonance, Ramp& gain,
                                   i32 newType, f32 fadeTime, f32 outputSampleRate) {
    if (newType == filter.type) return FilterTypeChange::None;
    if (fadeTime <= 0.0f) {
        filter.type = newType;
        filter.pendingType = newType;
        filter.inTransition = false;
        return FilterTypeChange::Switched;
    }
    if (filter.type == 0) {
        filter.pendingType = newType;
        filter.inTransition = true;
        filter.fadeTime = fadeTime;
        return FilterTypeChange::Started;
    }
    filter.pendingType = newType;
    const f32 time = newType != 0 ? fadeTime * 0.5f : fadeTime;
    if (!filter.inTransition) {
        filter.savedFrequency = frequency.GetValue();
        filter.savedResonance = resonance.GetValue();
        filter.savedGain = gain.GetValue();
    }
    filter.inTransition = true;
    filter.fadeTime = time;
    // Open the current filter toward neutral before the new type takes over.
    switch (filter.type) {
    case 1:
        frequency.SetTarget(4, 0, outputSampleRate * 0.5f, time, 0.0f);
        resonance.SetTarget(0, 0, 1.414f, time, 0.0f);
        break;
    case 2:
        frequency.SetTarget(5, 0, 1.0f, time, 0.0f);
        resonance.SetTarget(0, 0, 1.414f, time, 0.0f);
        break;
    case 5:
    case 6:
    case 7:
        gain.SetTarget(0, 0, 1.0f, time, 0.0f);
        break;
    default:
        filter.fadeTime = fadeTime; // 3, 4 and 8 have nothing to open and keep the whole time
        break;
    }
    return FilterTypeChange::Started;
}

} // namespace sonk
