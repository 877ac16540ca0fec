#include "kivo/application/battle/BattleManager.h"

#include <new>

#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

BattleManager g_battleManager;
AiThinkState g_aiThinkState;
BattleCleanupCounts g_battleCleanupCounts;

void BattleManager::Initialize() {
    if (initialized != 0) Finalize();
    DestroyBattles();
    void* block = Ov::Memory::Allocate(sizeof(Battle) * BattleCount, alignof(Battle), Ov::Memory::MS_BATTLE,
                                       "Kivo/Application/Battle/BattleManager", __LINE__);
    if (block != nullptr) {
        battles = static_cast<Battle*>(block);
        for (int i = 0; i < BattleCount; ++i)
            new (&battles[i]) Battle();
    }
    current = 0;
    initialized = battles != nullptr ? 1 : 0;
    ++initializeCount;
}

void BattleManager::Finalize() {
    if (initialized == 0) return;
    GameStateSwitchState& sw = g_gameStateSwitch;
    if (sw.battleResult == 0) {
        sw.battleResult = 5;
        sw.previousResult = 0;
    } else {
        sw.previousResult = 5;
    }
    if (battles != nullptr) battleResult = battles[current].result;
    if (g_aiThinkState.active != 0) {
        JoinBackgroundTask(0);
        g_aiThinkState.think = nullptr;
        g_aiThinkState.index = 255;
        g_aiThinkState.active = 0;
    }
    BattleStateJob::ResetJobs();
    BattleStateJob::ResetSlots();
    // The entry units' graphics go with the battle.
    g_entryManager.resources.Reset();
    DestroyBattles();
    initialized = 0;
    ++finalizeCount;
}

void BattleManager::DestroyBattles() {
    if (battles == nullptr) return;
    for (int i = BattleCount - 1; i >= 0; --i)
        battles[i].~Battle();
    Ov::Memory::Free(battles);
    battles = nullptr;
}

void BattleManager::ResetCamera() {
    camera = Camera{};
}

Battle* GetCurrentBattle() {
    if (g_battleManager.battles == nullptr) return nullptr;
    return &g_battleManager.battles[g_battleManager.current];
}

void ResetBattleState() {
    ++g_battleCleanupCounts.stateResets;
}

void ResetBattleRuleTables() {
    ++g_battleCleanupCounts.ruleResets;
}

void ReleaseAiSquads() {
    ++g_battleCleanupCounts.squadReleases;
}

void ReleaseBattleObjectTables() {}

void ResetArmyBattleData() {
    ++g_battleCleanupCounts.armyResets;
}

} // namespace Kivo::Application
