#pragma once
// The rewards drawn from a stage's reward list: the record the story keeps for a step's battle.
#include "common/Types.h"

namespace Kivo::Application {

struct StageRewards {
    u16 items[8] = {};
    u32 count = 0;
    u16 list = 0; // the reward-list row they were drawn from
};
static_assert(sizeof(StageRewards) == 24);

} // namespace Kivo::Application
