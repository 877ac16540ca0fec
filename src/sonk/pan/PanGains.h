#pragma once
#include "common/Types.h"

namespace sonk {

// The speaker panning law.
//
// Angles run clockwise from straight ahead (0 front, 90 degrees right, 180 behind, 270 left).
// The process-wide speaker circles (1, 2, 6, 8 and 12 outputs; 12 shares the circle of 8) start
// with their default angles (stereo at 90 and 270, four speakers at 45, 135, 225 and 315, six
// adding 90 and 270); SetSpeakerAngles changes the stereo (1), four-speaker (2) or six-speaker (3)
// set once at start-up. ComputePanGains writes one gain per output channel for channel
// `channelIndex` of an `inputChannels` source: six- and eight-channel sources are routed, the
// others panned by angle, spread by depth, blended to the centre and lifted by height.

// Flags of ComputePanGains.
constexpr i32 kPanFlagNarrowStereo = 1; // bit 0: narrowing acts on a two-channel source on 6/8/12 outputs

// degrees is indexed by output channel number (set 1 reads 0-1, set 2 reads 0, 1, 4, 5, set 3
// reads 0, 1, 4, 5, 6, 7). Any other set changes nothing. Always 0. No checks: the caller keeps
// each circle ascending (the configuration reader rejects a descending set).
i32 SetSpeakerAngles(i32 set, const f32* degrees);

// gains holds outputChannels floats, cleared first. 0, or -1 for a point-source computation on an
// output count other than 1, 2, 6, 8 or 12 (all gains 0). angle in half-turns; depth -1..1 (sign
// mirrors to the back, magnitude is focus); height -1..1 (12 outputs); centre 0..1; lfe the level
// of output 3 (6, 8, 12 outputs); narrowing 0..1 pulls the preset angles towards the front.
i32 ComputePanGains(i32 inputChannels, i32 channelIndex, i32 outputChannels, f32* gains, i32 flags, f32 angle,
                    f32 depth, f32 height, f32 centre, f32 lfe, f32 narrowing);

// Restores the default circles (tests; the engine calls it before applying the "spka" chunk).
void ResetSpeakerAngles();

// True when the three circles a configuration would set are each in ascending order (the
// check the configuration reader applies to the "spka" chunk). Same indexing as SetSpeakerAngles
// with all eight entries present.
bool SpeakerAnglesAscending(const f32 stereo[2], const f32 four[6], const f32 six[8]);

} // namespace sonk
