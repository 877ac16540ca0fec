#pragma once
// The battle's deterministic generator: state = state * 214013 + 2531011, a roll being
// (state >> 16) & 0x7FFF. The state belongs to the caller.
#include "common/Types.h"

namespace Kivo::Application {

// Advances the state and answers a roll of 0-0x7FFF.
inline u32 BattleRandom(u32* state) {
    *state = *state * 214013u + 2531011u;
    return (*state >> 16) & 0x7FFF;
}

} // namespace Kivo::Application
