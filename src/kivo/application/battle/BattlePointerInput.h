#pragma once
// The battle's pointer input record: what the battle's option set-up reads of the pointer. The
// camera control hands it its value when the battle's camera control is set up.
#include "common/Types.h"

namespace Kivo::Application {

struct BattlePointerInput {
    u32 optionValue = 0; // read by the battle's option set-up
};

inline BattlePointerInput g_battlePointerInput;

// Stores `value` as the record's option value.
void SetPointerInputValue(u32 value);

} // namespace Kivo::Application
