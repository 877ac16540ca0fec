#pragma once
// The battle's deterministic generator: state = state * 214013 + 2531011, a roll being
// (state >> 16) & 0x7FFF. The state belongs to the caller, and the order of draws is part of
// what a battle or a replay does.
#include "common/Types.h"

namespace Kivo::Application {

// Advances the state and answers a roll of 0-0x7FFF.
inline u32 BattleRandom(u32* state) {
    *state = *state * 214013u + 2531011u;
    return (*state >> 16) & 0x7FFF;
}

// The rules' draws: each consumes exactly one roll. A null state rolls nothing and answers the
// unrolled value (a roll of 0), leaving every chance successful and every spread at its base.

// 0-99.
u32 DrawPercent(u32* state);
// base - v .. base + v (v >= 0).
i32 DrawSpread(u32* state, i32 base, i32 v);
// low .. high - 1 (high > low); low when the range is empty.
i32 DrawRange(u32* state, i32 low, i32 high);
// 1, 2 or 3 by the percent roll against three consecutive thresholds; 1 past them.
u32 DrawTiered(u32* state, const u8 thresholds[3]);
// 1-9: the weight whose subtraction takes the percent roll below 0; 1 when none does.
u32 DrawWeighted(u32* state, const u8 weights[9]);

// A normal value of mean m and deviation m / 5 from two rolls (Box-Muller), truncated and
// held to -100..100.
int DrawNormalBonus(double m, u32* state);

} // namespace Kivo::Application
