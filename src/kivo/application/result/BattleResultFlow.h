#pragma once
// The battle flow's way into the battle result: the battle system command list is closed, then
// the one result manager is made.
#include "kivo/application/result/BattleResultManager.h"

namespace Kivo::Application {

// Null when a manager exists already (the request is ignored) or cannot be made.
BattleResultManager* OpenBattleResult(const BattleResultParams& params, const BattleResultInput& input);

} // namespace Kivo::Application
