#pragma once
// Bringing a battle to the state in which a unit's turn begins: the turn-order routines share
// it with the computer side, which runs it on the scratch battle before a think so that the
// think sees the unit as it will act.
#include "common/Types.h"

namespace Kivo::Application {

class Battle;
class UNIT;

void PrepareUnitTurn(Battle& battle, UNIT& unit, u32* random);

} // namespace Kivo::Application
