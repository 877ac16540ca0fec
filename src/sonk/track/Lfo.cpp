#include "sonk/track/Lfo.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sonk {

f32 Lfo::Waveform(i32 waveform, f32 p) {
    switch (waveform) {
    case 1:
        return std::sin(6.2831855f * p);
    case 2:
        return p < 0.5f ? 1.0f : -1.0f;
    case 3:
        return p < 0.25f ? 4.0f * p : (p < 0.75f ? 2.0f - 4.0f * p : 4.0f * p - 4.0f);
    case 4:
        return p < 0.5f ? 2.0f * p : 2.0f * p - 2.0f;
    case 5: {
        const u32 bits = 0x3F800000u | (static_cast<u32>(std::rand()) & 0x7FFFFFu);
        f32 v;
        std::memcpy(&v, &bits, 4);
        return v - 1.0f;
    }
    case 6:
    case 7:
    case 8:
    case 9:
        return -Waveform(waveform - 5, p);
    default:
        return 0.0f;
    }
}

f32 Lfo::GetValue() const {
    return Waveform(waveform, phase) * depth.GetValue();
}

void Lfo::Advance(f32 dt) {
    if (waveform == 0) return;
    depth.Advance(dt);
    const f32 seconds = period.Advance(dt);
    if (seconds > 0.0f) {
        phase += dt / seconds;
        if (phase >= 1.0f) phase -= std::floor(phase);
    }
}

} // namespace sonk
