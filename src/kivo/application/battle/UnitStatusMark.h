#pragma once
// Whether the status mark shows over a unit.
#include "common/Types.h"

namespace Kivo::Application {

class Battle;
class UNIT;

// Whether the unit draw shows the unit's status mark: not while it runs the dead performance,
// and, once the battle's end checks are armed, not when the battle is won or lost.
bool ShouldShowStatusMark(const UNIT& unit, const Battle& battle);

} // namespace Kivo::Application
