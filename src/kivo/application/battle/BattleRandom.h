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

// A normal value of mean m and deviation m / 5 from two rolls (Box-Muller), truncated and
// held to -100..100.
int DrawNormalBonus(double m, u32* state);

} // namespace Kivo::Application
