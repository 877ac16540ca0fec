#pragma once
// The colour animation of the battle map: the map's four render colours (the sky's top, bottom
// and horizon, and the sky colour of the haze) moved between two sets of per-channel offsets,
// and the blend weights of the map's animated parts. The map ambience drives both.
#include "common/Types.h"
#include "kivo/application/background/BgMapRecord.h"

namespace Kivo::Application {

// `colour` with `offset` added channel by channel, each clamped to 0..255.
u32 OffsetColour(u32 colour, const ColourOffset& offset);
// The map's top, bottom and horizon colours become LerpColor(colour + a, colour + b, t).
void AnimateMapColours(const ColourOffset& a, const ColourOffset& b, f32 t);
// The same for the sky colour.
void AnimateSkyColour(const ColourOffset& a, const ColourOffset& b, f32 t);
// The weight vector of a blend from level `from` to level `to` by `t`: lane (from - 2) gets
// clamp(1 - t), then lane (to - 2) clamp(t), for levels 2 to 4; the other lanes 0.
void MapPartBlendWeights(int from, int to, f32 t, f32 out[4]);
// Writes those weights into every animated part of the current map.
void SetMapPartBlend(int from, int to, f32 t);

// Once a frame after the ambience level's step: while the map file gives colour offsets, the
// render colours are the environment's moved from the previous level's offsets to the new
// level's by the blend's progress; the parts take the same blend.
void StepMapColourAnimation();
// The render colours from the environment's again, moved by the blend the last step left (after
// the environment writes new colours).
void ApplyMapColourAnimation();
// Forgets the levels the animation blends between (a new battle map).
void ResetMapColourAnimation();

} // namespace Kivo::Application
