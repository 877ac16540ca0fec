#pragma once
// The battle's global state as the game main and the game frame drive it: set-up, per-step
// update, finalisation and the clean-up calls.
#include "common/Types.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/Battle.h"

namespace Kivo::Application {

class BattleManager {
public:
    static constexpr int BattleCount = 3;

    // Allocates the three battle records in the "BATTLE" area and constructs each; current
    // index 0. Without room nothing is initialised.
    void Initialize();
    // Nothing when not initialised; otherwise the finalisation of the game frame's battle
    // leave, ending with the records destroyed and the initialised flag clear.
    void Finalize();
    void Update() { ++updateCount; }
    void StopUnitLogic(int argument) { lastStopArgument = argument; }
    void ResetMapRenderState() { ++mapRenderResets; }
    void ResetCamera();
    // Destroys the three records and frees their block.
    void DestroyBattles();

    u8 initialized = 0;
    u8 speed = 0; // 1 runs the effect update twice per game step
    u8 drawPending = 0;
    Battle* battles = nullptr;
    int current = 0;
    u64 battleResult = 0;
    struct Camera {
        i32 a = 0;
        i32 b = 0;
        f32 scale = 1.0f;
        f32 farDistance = 1000.0f;
        i32 c = 0;
    } camera;

    u32 initializeCount = 0;
    u32 finalizeCount = 0;
    u32 updateCount = 0;
    u32 mapRenderResets = 0;
    int lastStopArgument = -1;
};

extern BattleManager g_battleManager;

// The background think of the battle AI (posted to background-task slot 0).
struct AiThinkState {
    u8 active = 0;
    void* think = nullptr;
    u16 index = 0;
};
extern AiThinkState g_aiThinkState;

// Battle flow resets.
struct BattleStateJob {
    static void ResetJobs() {}
    static void ResetSlots() {}
};
void ResetBattleState();
void ResetBattleRuleTables();
void ReleaseAiSquads();
// Releases the battle's object tables and frees its buffer.
void ReleaseBattleObjectTables();

// The army's battle data (organize lists and sortie team).
void ResetArmyBattleData();

// How often each battle clean-up ran, for the game frame's own checks.
struct BattleCleanupCounts {
    u32 armyResets = 0;
    u32 stateResets = 0;
    u32 ruleResets = 0;
    u32 squadReleases = 0;
};
extern BattleCleanupCounts g_battleCleanupCounts;

} // namespace Kivo::Application
