#pragma once
#include "common/Types.h"

namespace sonk {

// The panning law: one gain per output lane for source channel `channel` of `channels`.
// Until the engine's own law is built this is an equal-power pan over the first two lanes
// (gain 1.0 on a single lane): the angle (-0.5 left .. 0.5 right) places the channel, the
// spread fans a multichannel source's channels apart and a narrowing t draws them back
// together (t = 1: every channel at the pan angle). The third to fifth values are not used.
void ComputeChannelGains(i32 channels, i32 channel, i32 outputChannels, f32* gains, bool spreadFlag, bool monoOutput,
                         f32 angle, f32 spread, f32 third, f32 fourth, f32 fifth, f32 narrowing);

} // namespace sonk
