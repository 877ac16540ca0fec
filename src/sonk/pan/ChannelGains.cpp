#include "sonk/pan/ChannelGains.h"

#include <cmath>

namespace sonk {

void ComputeChannelGains(i32 channels, i32 channel, i32 outputChannels, f32* gains, bool spreadFlag, bool monoOutput,
                         f32 angle, f32 spread, f32, f32, f32, f32 narrowing) {
    for (i32 i = 0; i < outputChannels; ++i)
        gains[i] = 0.0f;
    if (outputChannels <= 0) return;
    if (monoOutput || outputChannels == 1) {
        gains[0] = 1.0f;
        return;
    }
    // Channels sit evenly from -0.5 to 0.5 times the spread around the pan angle.
    f32 offset = 0.0f;
    if (channels > 1) offset = (f32(channel) / f32(channels - 1) - 0.5f) * (spreadFlag ? spread : 1.0f);
    const f32 t = narrowing < 0.0f ? 0.0f : (narrowing > 1.0f ? 1.0f : narrowing);
    offset *= 1.0f - t;
    f32 p = angle + offset + 0.5f;
    p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    gains[0] = std::cos(p * 1.5707964f);
    gains[1] = std::sin(p * 1.5707964f);
}

} // namespace sonk
