#include "kivo/application/battle/BattlePointerInput.h"

namespace Kivo::Application {

void SetPointerInputValue(u32 value) {
    g_battlePointerInput.optionValue = value;
}

} // namespace Kivo::Application
