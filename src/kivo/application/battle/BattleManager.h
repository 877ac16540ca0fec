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
    // index 0; the effect callbacks see the battle again; the panel outlines are recorded and
    // the records reset as records 0, 1 and 2; the random state is seeded from the clock.
    // Without room nothing is initialised.
    void Initialize();
    // Rebuilds the object lists of the three records. With `full` the map objects and dropped
    // items are reset and listed without the units (placing units lists them); without it
    // the 30 units are listed first.
    void RelinkObjects(bool full);
    // The records' restart clean-up.
    void Restart();

    Battle* GetBattles() { return battles; }
    // The current record's units; null before set-up.
    UNIT* GetCurrentUnits();
    // Record 2, where the menus preview and forecast; null before set-up.
    Battle* GetPreviewBattle();
    // Unit `index` of record 2; null for an index of 30 or more or before set-up.
    UNIT* GetPreviewUnit(u8 index);
    // Nothing when not initialised; otherwise the whole teardown of the battle: results handed
    // on, both buffers freed, the AI think joined, the effect pointer cleared, the records'
    // objects released and the records destroyed.
    void Finalize();
    // The per-step update, the unit logic stop and the map render state come with the battle
    // units; until then they have nothing to act on.
    void Update() {}
    void StopUnitLogic(int) {}
    void ResetMapRenderState() {}
    void ResetCamera();
    // Destroys the three records and frees their block.
    void DestroyBattles();

    u8 initialized = 0;
    u8 speed = 0; // 1 runs the effect update twice per game step
    u8 drawPending = 0;
    Battle* battles = nullptr;
    int current = 0;
    u64 battleResult = 0; // the current record's result, handed on by the teardown
    u32 randomSeed = 0;   // the battle's random state: placement and animation phases draw on it
    u32 battleMode = 0;   // 1 keeps lives and items; 2 the sneak-in mode
    // The battle flow's work block and the game-state snapshot taken at battle start; the battle
    // code allocates them (area "BATTLE"), the teardown frees them.
    void* workBlock = nullptr;
    void* savedState = nullptr;
    struct Camera {
        i32 a = 0;
        i32 b = 0;
        f32 scale = 1.0f;
        f32 farDistance = 1000.0f;
        i32 c = 0;
        // The camera's view and projection together; world positions project through it.
        f32 viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    } camera;
};

extern BattleManager g_battleManager;

// The background think of the battle AI (posted to background-task slot 0).
struct AiThinkState {
    u8 active = 0;
    void* think = nullptr;
    u16 index = 0;
};
extern AiThinkState g_aiThinkState;

// The AI think's work area; the battle teardown zeroes it so the next battle thinks afresh.
struct AiThinkWorkArea {
    static constexpr u32 BlockSize = 120832;
    u8 block[BlockSize];
};
extern AiThinkWorkArea g_aiThinkWorkArea;

// The battle-state slots of the battle flow, each with the buffer it owns (area "BATTLE").
struct BattleStateSlot {
    void* buffer = nullptr;
    u32 state = 0;
};
inline constexpr int BattleStateSlotCount = 46;
extern BattleStateSlot g_battleStateSlots[BattleStateSlotCount];

// Clears the 46 battle-state slots and frees their buffers.
void ResetBattleState();
// The battle rules' tables and the AI squads come with the battle rules and the AI.
void ResetBattleRuleTables();
void ReleaseAiSquads();
// Empties the object lists of the battle records and frees the battle flow's work block.
void ReleaseBattleObjectTables();

// The army's battle data (organize lists and sortie team), which come with the organize screens.
void ResetArmyBattleData();

} // namespace Kivo::Application
