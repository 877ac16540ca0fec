#pragma once
// The battle's global state as the game main and the game frame drive it: set-up, per-step
// update, finalisation and the clean-up calls.
#include "common/Types.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/ArcPreview.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManagerStatics.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/battle/SpoilsList.h"
#include "kivo/application/battle/StageRewards.h"
#include "kivo/application/battle/UnitSpriteAnim.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/framework/CameraRecord.h"

namespace Kivo::Application {

class BattleStateJob;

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
    // The current battle's first unit in use on the player's side; null when none.
    UNIT* GetFirstPlayerUnit();
    // Record 2, where the menus preview and forecast; null before set-up.
    Battle* GetPreviewBattle();
    // Unit `index` of record 2; null for an index of 30 or more or before set-up.
    UNIT* GetPreviewUnit(u8 index);
    // Nothing when not initialised; otherwise the whole teardown of the battle: results handed
    // on, both buffers freed, the AI think joined, the effect pointer cleared, the records'
    // objects released and the records destroyed.
    void Finalize();
    // Prepares the three records for a stage: start flags, options, snapshot, view, the screen
    // fade, each record's stage, the ratings, the ambience, the speed state and the route.
    void SetupBattle(const BattleStartSpec& spec, const void* stageArgs, const BattleStartOptions& options,
                     bool keepSnapshot);
    // The start value {value, 3}, no stage arguments or options, a fresh snapshot.
    void SetupBattleDefault(u32 value);
    // Record 0's stage id, then the sortie and stage units onto the map.
    void SetStage(int stageId, const i32* param);
    void BuildStageRoute(Battle& battle);
    // Flips the 2x speed request when the battle flow allows it.
    bool ToggleSpeed();
    // The player's battle options: bit 0 the speed toggle and its indicator, bit 1 the base view
    // (turned to at the cursor) and the zoom.
    void ApplyBattleOptions(const BattleOptionRecord& options, u32 flags);
    // The battle manager's share of a game update; nothing until the battle is set up.
    void Update();
    // Record `index`'s units stop on the way out of a battle: each leaves its state handler and
    // drops its performance without ending it (a defeat still playing takes no effect), a parked
    // defeat is forgotten, an attached effect released and its pick body taken out of the
    // collision world. Nothing for another index.
    void StopUnitLogic(int index);
    // A plain colour panel: the common sprite sets' third set, motion 0, grey tints.
    void InitColourPanel(UnitSpriteAnim& record);
    // After the map layers are released: the panel counters restart and the stage's terrain
    // copy is emptied, so the next battle reads no terrain of this one.
    void ResetMapRenderState();
    void ResetCamera();
    // After a scene moved the battle to another map: the current record's unit grid is built
    // again from where its units stand now, and its units are rated anew.
    void Refresh();
    // Destroys the three records and frees their block.
    void DestroyBattles();

    // Services of the battle flow and the result (BattleServices.cpp).
    // The present side-2 units and the finished map objects leave the map.
    void ClearFinishedObjects();
    // A scene change: with `full` the drop items, map objects and units of all three records
    // are reset; otherwise only the live record's staged scene clear.
    void ResetSceneObjects(bool full);
    // Drop items in use that are not fading out leave the map.
    void ClearPickedDropItems();
    // An event scene takes the battle: the phase starts over for the scene, the ambience follows
    // the battle's type and the player's units take their army members' block-C head bytes.
    void EnterEventPhase(void* object, void* parameter);
    // A preview on record 2: its highlight ends, its effects go, and the unit in `slot` acts in
    // it from `args` (null: none); the end puts the live record's tiles and switches back.
    struct PreviewArgs {
        u32 lead[9] = {};
        u16 words[3] = {};
        u16 values[6] = {};
    };
    void StartActionPreview(void* object, const PreviewArgs* args, int slot);
    void EndPreview();
    // Every effect the battle owns (its effects and the requests still waiting) is let go.
    static void ReleaseEffectsOf(const Battle* battle);
    // The units of a scene: those on the field that are unhurt by status or pass the status
    // test, and whose entry record has its scene byte set (entry byte 180); answers how many.
    int UpdateSceneUnits(bool flag);
    // The rewards of stage `stageId` at `level`: its reward list (index level - 1, held to 0-4)
    // drawn without repeats on the manager's generator.
    StageRewards DrawStageRewards(u16 stageId, int level);
    // 100 x the stage's reward value (mode 1: the twelve-column table's by the stage snapshot).
    int GetStageRewardBase() const;
    // The spoils list's collected entries whose category bit is clear in an empty set
    // (CollectOpenItems) or in the side records' roster bits (CollectUnsetItems), merged by id
    // into at most `max` entries; answers the count.
    u32 CollectOpenItems(SpoilsList::ItemListEntry* out, u32 max) const;
    u32 CollectUnsetItems(SpoilsList::ItemListEntry* out, u32 max) const;
    // Every equipment slot of the battle's units whose wear byte has its taken bit loses its
    // item, value and wear.
    void RemoveTakenEquipment();
    // The job that applies option bit(s) `bit` once the camera and the event script are still;
    // null while a job for them is on its way (the bits clear when applied or dropped).
    BattleStateJob* CreateApplyOptionJob(u32 bit);
    // One result entry as the result screens list them: a value counted when its flag is set.
    struct ResultValue {
        u32 value = 0;
        u8 flag = 0;
    };
    struct ResultTotalsRecord {
        UNIT* units = nullptr;
        u64 baseValue = 0; // the battle's result word, the sum added to its low half alone
        u32 sum = 0;
        int extra = 0; // variable 2178, clamped
    };
    // Record 0's units and result word with the flagged entries' sum; nothing without a battle.
    ResultTotalsRecord GetResultTotals(const ResultValue* entries, u32 n) const;
    // The second word of the battle start key.
    u32 GetStageKeyParam() const { return static_cast<u32>(startSpec.value >> 32); }
    // Section 11 of a saved game from `tag` 0x81000056 on: a 64-bit length and the battle
    // restart snapshot. A length past the bytes left keeps no snapshot and skips the section.
    bool LoadSavedState(u32 tag, SaveReadCursor& in);
    // The restart snapshot: the game state at the battle's start (the game image's blocks a
    // restart needs) kept in `savedState`. False, with no snapshot, when it could not be made.
    bool TakeSnapshot();
    // Applies the snapshot once, all but the entry and block 10 (ApplyLoadedState), and lets go
    // of it; false without one.
    bool RestoreSnapshot();

    u8 initialized = 0;
    u8 setUp = 0; // 1 from Initialize to Finalize: the update runs
    // One bit per battle entry number that an event scene marked.
    static constexpr u32 EventBitCount = 256;
    u8 eventBits[EventBitCount / 8] = {};
    FortuneRingState ringState;
    BattleStartSpec startSpec;
    BattleStartOptions startOptions;
    BattleOptionRecord battleOptions;
    u8 savedStateFlag = 0;
    u8 speedApplied = 0;
    u8 speedRequested = 0;
    u8 speedAllowed = 0;
    u32 optionJobMask = 0; // option bits an apply job is on its way for
    // Bit n: challenge n was met in some battle (its reward rule 2 then gives the second reward).
    static constexpr u32 EarnedChallengeBits = 1024;
    u8 earnedChallenges[EarnedChallengeBits / 8] = {};
    // The stage bit set: bit n, stage row n was cleared (the completion counts read it).
    static constexpr u32 ClearedStageBits = 256;
    u8 clearedStages[ClearedStageBits / 8] = {};
    u64 route[8][2] = {};
    BattleView view;
    // The path of what the aimed action throws, kept while the cursor aims.
    ArcPreviewRecord pathPreview;
    UnitSpriteAnim colourPanel;
    UnitSpriteAnim displayRecords[2];
    u8 blinkCounter = 0;
    u8 blinkCycle = 0;            // 0-2
    u8 frameCounter = 0;          // 0-60
    u8 cameraControlMode = 0;     // 5 while the camera control glides the cursor
    u16 cameraControlRequest = 0; // 1 or 256: a zoom button held while the camera moves
    u8 speed = 0;                 // 1 runs the effect update twice per game step
    u8 drawPending = 0;
    u8 fastForward = 0;  // timers step by rule constant 196 while set
    u8 followCamera = 0; // the camera aims only at targets off the centre
    Battle* battles = nullptr;
    int current = 0;
    u64 battleResult = 0; // the current record's result, handed on by the teardown
    u32 randomSeed = 0;   // the battle's random state: placement and animation phases draw on it
    BattleSnapshotRing snapshotRing;
    AlphaRecord alphaRecord;
    u32 battleMode = 0; // 1 keeps lives and items; 2 the sneak-in mode
    u8 stageKind = 0;   // the stage's set-up: 2 at its start cell, 1 under scenario mode B, else 0
    // The battle flow's work block (allocated cleared by Initialize, area "BATTLE") and the
    // game-state snapshot taken at battle start; the teardown frees both.
    static constexpr u64 WorkBlockSize = 0x1000;
    void* workBlock = nullptr;
    void* savedState = nullptr;
    u64 savedStateSize = 0;
    // The opacity of the map's cell panels (0 hides them), read by the map background's draw.
    f32 gridOpacity = 1.0f;
    // The battle camera's distance while the player has not changed it; held camera elements
    // change the distance only from there.
    f32 defaultCameraDistance = Kivo::Framework::CameraRecord::DefaultDistance;
    struct Camera {
        i32 a = 0;
        i32 b = 0;
        f32 scale = 1.0f;
        f32 farDistance = 1000.0f;
        i32 c = 0;
        // Half the 480 by 270 layout space in world units, set once the camera is reset.
        f32 viewExtent[2] = {};
        // The camera's view and projection together; world positions project through it.
        f32 viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    } camera;
};

extern BattleManager g_battleManager;
// The largest camera distance.
inline f32 CameraMaxDistance = 4000.0f;

// No menu controller, or one whose state word has both 0x02 and 0x10 set.
bool IsMenuControllerQuiet();
bool IsMenuControllerQuiet(const u32* controllerState);

// A sprite animation record with no animation set and grey tints.
void InitDisplayRecord(UnitSpriteAnim& record);

// The battle's display-resource table: buffer slots, each owning its buffer (area "BATTLE"),
// and the palette slots it holds in the platform's palette pool.
struct BattleStateSlot {
    u32 state = 0;
    void* buffer = nullptr;
    u64 size = 0;
    i32 id = -1; // -1: none
    u32 value = 0;
};
inline constexpr int BattleStateSlotCount = 84;
inline constexpr int BattlePaletteSlotCount = 46;
extern BattleStateSlot g_battleStateSlots[BattleStateSlotCount];
extern i32 g_battlePaletteSlots[BattlePaletteSlotCount]; // -1: none held

// Releases the palette slots and empties every buffer slot (buffer freed, id -1).
void ResetBattleState();
// The battle rules' tables come with the battle rules.
void ResetBattleRuleTables();
// The AI's squads back to one default squad per allegiance.
void ReleaseAiSquads();
// Empties the object lists of the battle records and frees the battle flow's work block.
void ReleaseBattleObjectTables();

// The army's battle data (organize lists and sortie team), which come with the organize screens.
void ResetArmyBattleData();

} // namespace Kivo::Application
