#include "kivo/application/result/BattleEndDriver.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/UnitState.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr int DriverDelayFrames = 30;
constexpr u8 ComputerSide = 2;

bool g_on = false;
Battle* g_drivenBattle = nullptr;
int g_jobFrames = 0;

} // namespace

void SetBattleEndDriver(bool on) {
    g_on = on;
}

void StepBattleEndDriver() {
    if (!g_on) return;
    Battle* battles = g_battleManager.GetBattles();
    if (g_battleManager.setUp != 1 || battles == nullptr) return;
    Battle& battle = battles[g_battleManager.current];
    if (g_drivenBattle == &battle) return;
    if (battle.endState.phase != BattlePhase::Jobs) return;
    if (++g_jobFrames < DriverDelayFrames) return;
    g_drivenBattle = &battle;
    g_jobFrames = 0;
    int defeated = 0;
    for (UNIT& u : battle.units) {
        if (u.inUse == 0 || u.param.withdrawn != 0 || u.param.side != ComputerSide) continue;
        ChangeState(u, GetDefeatState(u), 1, 0, 0, 0);
        ++defeated;
    }
    battle.endState.endCheckRequest = 1;
    nn::diag::LogVerbose(0, "kivo: battle end driver: %d computer units defeated, end check requested", defeated);
}

} // namespace Kivo::Application
