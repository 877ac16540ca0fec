#pragma once
// A menu text on the help line, as the organize screens show their hints.
#include "common/Types.h"

namespace Kivo::Application {

// The first text of menu text `id`, with its argument slots filled from `argument` when given,
// shown on the help line (no owner, kind 2, option 255, with its sound). Without a text an idle
// help line is closed and loses its owner. Answers the text shown, null for none.
const char* ShowMenuTextHelp(i32 id, const char* argument);

} // namespace Kivo::Application
