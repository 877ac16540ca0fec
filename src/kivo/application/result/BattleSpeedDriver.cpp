#include "kivo/application/result/BattleSpeedDriver.h"

#include "kivo/application/battle/BattleManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

bool g_on = false;
bool g_pressed = false;

} // namespace

void SetBattleSpeedDriver(bool on) {
    g_on = on;
    g_pressed = false;
}

void StepBattleSpeedDriver() {
    if (!g_on || g_pressed) return;
    if (g_battleManager.setUp != 1 || g_battleManager.speedAllowed == 0) return;
    g_pressed = true;
    if (g_battleManager.ToggleSpeed())
        nn::diag::LogVerbose(0, "kivo: battle speed driver: the speed toggle pressed (double speed %d)",
                             g_battleManager.speedRequested);
}

} // namespace Kivo::Application
