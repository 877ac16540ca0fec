#include "kivo/application/result/BattleEndDriver.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/event/StoryProgress.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr int DriverDelayFrames = 30;
constexpr u8 PlayerSide = 1;
constexpr u8 ComputerSide = 2;

bool g_on = false;
bool g_lose = false;
bool g_withdraw = false;
bool g_waitForRing = false;
Battle* g_drivenBattle = nullptr;
int g_jobFrames = 0;

} // namespace

void SetBattleEndDriver(bool on, bool lose, bool withdraw, bool waitForRing) {
    g_on = on;
    g_lose = lose;
    g_withdraw = withdraw;
    g_waitForRing = waitForRing;
}

void StepBattleEndDriver() {
    if (!g_on) return;
    Battle* battles = g_battleManager.GetBattles();
    if (g_battleManager.setUp != 1 || battles == nullptr) return;
    Battle& battle = battles[g_battleManager.current];
    if (g_drivenBattle == &battle) return;
    if (battle.endState.phase != BattlePhase::Jobs) return;
    // A loss waits for the story to hand the battle over: its scene has the input until then.
    if (g_lose && GetEventState() != 0) return;
    // The game over offers to go on from the ring only once it holds a moment after its first.
    if (g_waitForRing && !HasChildBattleRecord()) {
        return;
    }
    if (++g_jobFrames < DriverDelayFrames) return;
    g_drivenBattle = &battle;
    g_jobFrames = 0;
    if (g_withdraw) {
        g_battleManager.battleMode = 1;
        nn::diag::LogVerbose(0, "kivo: battle end driver: the battle goes on in battle mode 1");
    }
    int defeated = 0;
    const u8 side = g_lose ? PlayerSide : ComputerSide;
    for (UNIT& u : battle.units) {
        if (u.inUse == 0 || u.param.withdrawn != 0 || u.param.side != side) continue;
        ChangeState(u, GetDefeatState(u), 1, 0, 0, 0);
        ++defeated;
    }
    battle.endState.endCheckRequest = 1;
    nn::diag::LogVerbose(0, "kivo: battle end driver: %d %s units defeated, end check requested", defeated,
                         g_lose ? "player" : "computer");
}

} // namespace Kivo::Application
