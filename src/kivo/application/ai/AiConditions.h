#pragma once
// The behaviour conditions of the computer side's behaviour rules: one code with up to two
// parameters, read against the thinking unit, a side's tally, the unit's battle, its AI memory
// and the think's random state.
#include "common/Types.h"

namespace Kivo::Application {

class UNIT;

// As the behaviour rows store it (8 bytes).
struct AiBehaviourCondition {
    i16 side; // 0, 1: the unit's own allegiance; 2: the opposite one; other: no side
    i16 code;
    i16 p;
    i16 q;
};
static_assert(sizeof(AiBehaviourCondition) == 8);

struct AiConditionTester {
    const UNIT* unit;
    u32* random; // the think's random state; codes 800-803 step it
};

// 1 when the condition holds, else 0; unknown codes and parameters outside what they index
// answer 0.
int TestBehaviourCondition(const AiConditionTester& tester, const AiBehaviourCondition& condition, const u8* aiMemory);

} // namespace Kivo::Application
