#include "kivo/application/result/BattleSpeedDriver.h"

#include "kivo/application/battle/BattleManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

// Battle frames from the first press to the second: the sample piece, started by the first
// press's event, has played through and faded by then.
constexpr int kSecondPressAfter = 1020;

bool g_on = false;
int g_presses = 0;
int g_framesSincePress = 0;

} // namespace

void SetBattleSpeedDriver(bool on) {
    g_on = on;
    g_presses = 0;
    g_framesSincePress = 0;
}

void StepBattleSpeedDriver() {
    if (!g_on || g_presses >= 2) return;
    if (g_presses == 1 && ++g_framesSincePress < kSecondPressAfter) return;
    if (g_battleManager.setUp != 1 || g_battleManager.speedAllowed == 0) return;
    ++g_presses;
    if (g_battleManager.ToggleSpeed())
        nn::diag::LogVerbose(0, "kivo: battle speed driver: the speed toggle pressed (double speed %d)",
                             g_battleManager.speedRequested);
}

} // namespace Kivo::Application
