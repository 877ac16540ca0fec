#pragma once
// Entering a scene of the chapter: the scene row chosen, the scene's local state reset or kept,
// the map background and the scene's battle set up.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/event/EventProgressData.h"

namespace Kivo::Application {
class Battle;
class UNIT;
struct ProgressTable;
struct UNIT_PARAM;
} // namespace Kivo::Application

namespace Kivo::Application {

// A scene row is a story step's progress record seen under the scene's names.
struct SceneRow {
    const EVENT_PROGRESS_DATA* record = nullptr;

    explicit operator bool() const { return record != nullptr; }
    u16 mapId() const { return record->stageNumber; }  // the stage
    u16 backgroundId() const { return record->mapId; } // the map; 0 none
    u16 sceneId() const { return record->stepId; }
    i16 conditionKey() const { return static_cast<i16>(record->branchCase); }
    u16 battleId() const { return record->battleId; } // 0 no battle
    u8 backgroundVariant() const { return record->mapParameter; }
    u8 entryArg() const { return record->environmentOverride; } // the battle's entry record
    u8 ambienceByte() const { return record->musicCue; }
    u8 sceneByte() const { return record->keepMapObjects; }
    i8 musicMode() const { return static_cast<i8>(record->musicRestoreMode); }
};

struct SceneState {
    i32 chapter = 0;
    i32 scene = 0;
    i32 previousChapter = 0;
    i32 previousScene = 0;
    u16 currentMap = 0;
    u16 currentScene = 0;
    u16 currentBackground = 0;
    u8 backgroundVariant = 0;
    u16 battleId = 0;
    u16 battleScene = 0;
    u8 sceneByte = 0;
    u8 ambienceByte = 0;
    u8 exitRequested = 0;
    u8 switchRequested = 0;
    u8 exitArg = 0;
    u8 exitArg2 = 0;
    u8 finished = 0;
    u8 deferredExit = 0;
    u8 entering = 0;
    u8 resumeBattle = 0;
    // The scene's condition scripts may change the scene (set when a chapter's scenes start).
    u8 scriptsActive = 0;
    i32 sceneStep = 0; // 1 scene ready, 12 battle ready
    i32 entryValue = 0;
    u8 ambienceType = 0;
    u8 savedAmbienceType = 0;
    u8 chapterPending = 0;       // a new stage waits for its first scene
    u8 chapterReloadPending = 0; // the chapter is read again at the next scene-work reset
    u8 keepEntries = 0;
    u8 directStart = 0;
    u8 mapLoadDeferred = 0;
    u8 control = 0; // the scene holds the game's control
    u8 branch = 0;  // the battle's random branch (1 or 2); 0 until drawn
    u8 sceneMode = 0;
    u8 eventOpen = 0;   // an event scene is open over the map
    u8 pendingFade = 0; // the next entry clears the screen once fade slot 1 stands black
    // The scene-local switches (scene modes 7 and 9), accessed bytewise and atomically.
    u8 localSwitchBits[8] = {};
    // The rest of the scene-local state a fresh scene clears.
    u32 localCounter = 0;
    u8 localCounters[2] = {};
    u8 localBlockA[48] = {};
    u8 localBlockB[80] = {};
    // The scenario modes' tables (A, B) are in use: no stage data is loaded for their scenes.
    u8 useAlternateA = 0;
    u8 useAlternateB = 0;
};
extern SceneState g_sceneState;

// The scene camera's record: idle, set (an inactive camera waiting with its zoom) or zooming,
// and the bounds of the map it was placed over.
struct SceneCameraControl {
    static constexpr i32 Idle = 0, Set = 1, Zooming = 7;
    i32 state = Idle;
    Vec4 boundsMin, boundsMax;
};
extern SceneCameraControl g_sceneCameraControl;

// The row of `sceneId` in the story's current progress table (0: its first row).
// A step that several stages carry is the running stage's row.
SceneRow FindSceneRow(int sceneId);

// The first row after the rows of map `mapId` whose map differs: the map the story goes to
// next. Null for map 0, an empty table, a map no row has, or the table's last map.
SceneRow FindNextMapRow(const ProgressTable& table, u16 mapId);

// The first entry into a chapter's scenes: the chapter becomes current and the files its
// scenes need soon are read ahead (the battle's shared files, the backgrounds of the scene's map
// and of the next two maps).
void StartChapterScenes(int chapter, int sceneId);

// The step transition: the chapter becomes current, the scenario mode's table is chosen, the
// step's record becomes the story position, the stage's event data is read, and a new scene id
// takes its row's map and background and sets up its battle; the current id only refreshes the
// scene. Answers false when the table holds no such step.
bool EnterScene(int chapter, int sceneId);
// The step transition's entry: the chapter's first scene (a new chapter, or none entered since
// the stage began) starts the chapter's scenes, then the scene is entered.
bool EnterStepScene(int chapter, int sceneId);
// Runs entry `step` of the scene's indexed condition script over the cases the stage's rows
// allow; the first case that holds names the scene (the stage's row of that branch case) that
// is entered and handed to the event flow's step start. True when the scene changed.
bool RunSceneScriptStep(int step);
// The turn end's scene check: the acting unit that leaves with the battle and was lost is
// marked, the side's withdrawn characters are lost, and entry 5 of the scene script runs.
bool RunTurnEndSceneStep();
// The withdrawn byte of a unit, and the battle flow's byte for withdrawn units cleared.
void InitUnitRef(UNIT_PARAM& unit, int value);
// The scene's music by its row's mode: mode 2 only over a stopped stream 0, mode 1 at once
// (with `force` only over a stopped stream); the field music cue then plays on stream 0.
void StartSceneMusic(const ProgressTable& table, int sceneId, bool force);
// The same over a stream 0 known to be stopped or not; true when the cue played.
bool StartSceneMusic(const ProgressTable& table, int sceneId, bool force, bool streamStopped);
// Script step 2 of the scene's conditions (after a hit, at a status turn end); true when the
// scene changed.
bool RunUnitSceneTriggers();
// Whether a unit can change the scene: one of the story's listed units, or (not while a stage is
// pending) a first-block unit off side 2 whose unit row names a trigger group.
bool IsUnitSceneRelevant(const UNIT_PARAM& unit);

// A fresh stage: the current map, scene and background are forgotten, so the next entry loads
// them anew.
void ForgetCurrentScene();

// The battle's random branch from its stage row's chance byte and word: 2 when a draw from
// `seed` falls below the chance (in a hundred), else 1; no draw without both.
u8 DrawSceneBranch(u8 chance, u16 word, u32* seed);

// The scene takes (or gives back) the game's control: the battle cursor's two scene bits follow
// it. Only while the scene's scripts, a new stage or an ending request are about.
void SetSceneControl(bool on);
// The scene-ending requests. The first of exit and switch latches until the next entry; the
// finish of a scene battle always goes through.
void RequestSceneExit();
void RequestSceneSwitch(bool arg);
void AbortScene();
void FinishSceneBattle();

// The scene camera (camera record 1): a zoom preset on the waiting camera, or a zoom
// transition on the running one; a look-at from the view's eye; the entry's placement over the
// map's centre.
void SetSceneCameraZoom(bool activate, f32 zoom);
void PlaceSceneCamera(const Vec4& target);
void EnterSceneCamera(bool centre, f32 zoom);
// The stage's start cell: row `background` of the start-cell table (game data word 47), at the
// pair that byte 14 of stage row `battleId` selects. False when the table has no such pair.
bool ReadStageStartCell(u16 background, u16 battleId, PackedCell* cell);
// A battle that starts at its start cell: the battle camera keeps its zoom, the cursor stands on
// the cell and the scene camera looks at it; the scene step becomes 12 (battle ready).
void EnterSceneAtStartCell();
// The scene camera gives the view to the battle camera (which takes its eye, target and zoom)
// and goes inactive; nothing when it is not showing.
void HandSceneCameraToBattle();

// A new stage of `chapter` starting at `sceneId`: the old chapter and scene are remembered, the
// scene's position is forgotten, the army is copied into the stage snapshot, and the game goes
// to state 1 and then to the configured follow-up state.
void StartNewStage(int chapter, int sceneId, int value);
// The same without the change to state 1, for a caller that already runs as state 1 (the scene
// opener's stage kind shares that value); `followUp` queues the follow-up state.
void BeginNewStage(int chapter, int sceneId, int value, bool followUp);
// The scene work reset: the scene's event actors with their arrays and the stage's event data
// go, and a deferred map load is forgotten. With `reloadOnly` only the pending chapter reload.
void ResetSceneWork(bool reloadOnly);
void ReloadChapterIfPending();
// Whether `id` is one of the 30 unit ids the story lists (game values 104 on).
bool IsInUnitIdList(int id);
// The special battle mode's unit id list holds an id: the battle runs under its special rules.
bool UnitIdListHasEntries();
constexpr int GetBattleUnitCount() {
    return 30;
}
UNIT* GetBattleUnit(Battle& battle, int i);

// The game state a new stage goes to after its state 1 (the world map).
constexpr i32 StageFollowUpState = 2;

// What a full-screen menu left from the map does when it closes: the screen stays black and
// the game returns to the map scene (state 1).
void DeferReturnToMapState();
// The same after an event scene, whose fade layer is cleared: back to the map when a battle
// follows or the scene asked to keep its map, else to the world map (state 2).
void DeferReturnAfterScene();

} // namespace Kivo::Application
