// The scene entry's look-ups over progress tables made by the writer: the next map the story
// goes to after a map's rows.
#include <gtest/gtest.h>

#include "kivo/application/event/EventSystem.h"
#include "kivo/application/worldmap/SceneOpener.h"

#include <string>
#include <cstring>
#include <memory>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/GameFileRead.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/StoryPosition.h"
#include "writers/FlagScriptWriter.h"
#include "writers/GameDataWriter.h"
#include "writers/ProgressTableWriter.h"
#include "writers/VariableTableWriter.h"

namespace {

using namespace Kivo::Application;
using kivo::tools::Bytes;

struct Row {
    u16 stage, map, step, branchCase = 0;
};

Bytes Table(const std::vector<Row>& rows) {
    kivo::tools::ProgressTableWriter w;
    for (const Row& r : rows) {
        w.addRecord();
        EXPECT_TRUE(w.set("stage", r.stage));
        EXPECT_TRUE(w.set("map", r.map));
        EXPECT_TRUE(w.set("step", r.step));
        if (r.branchCase != 0) {
            EXPECT_TRUE(w.set("branchCase", r.branchCase));
        }
    }
    return w.build();
}

TEST(SceneEntryTest, TheNextMapRowIsTheFirstRowPastTheMapsRows) {
    // Map 1 twice, map 2, map 1 again, map 3: the rows after map 1's first run.
    const Bytes b = Table({{1, 5, 1}, {1, 5, 3}, {2, 6, 2}, {1, 5, 9}, {3, 0, 4}});
    const ProgressTable t{b.data(), static_cast<u32>(b.size())};
    struct Case {
        u16 map;
        int step; // the next row's step; -1 none
    };
    const Case cases[] = {
        {1, 2},  // the second map, not the second row of map 1
        {2, 9},  // the map after map 2 is map 1 again
        {3, -1}, // the table's last map
        {7, -1}, // a map no row has
        {0, -1}, // no map
    };
    for (const Case& c : cases) {
        const SceneRow next = FindNextMapRow(t, c.map);
        EXPECT_EQ(next ? static_cast<int>(next.sceneId()) : -1, c.step) << "map " << c.map;
    }
    EXPECT_EQ(FindNextMapRow(t, 1).backgroundId(), 6);
    EXPECT_FALSE(FindNextMapRow(ProgressTable{}, 1));
}

// The scene script's step runs only while the scene's scripts are active; a case that holds but
// names no row of the running stage changes no scene, and neither does a step none holds for.
TEST(SceneEntryTest, ASceneScriptStepChangesNothingWithoutItsRowOrItsScripts) {
    std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
    const kivo::tools::FlagScriptAssembly a = kivo::tools::assembleFlagScript(
        "indexed\nentry\nentry\n  case 7\n    SetScriptBit 9 1\n    CompareOne == 1\n  case 9\n    CompareOne == 0\n");
    ASSERT_TRUE(a.ok) << a.reason;
    FlagScriptContext context;
    ASSERT_TRUE(BindIndexedContext(context, a.block.data(), static_cast<u32>(a.block.size())));
    context.filterKeys[0] = 7;
    context.filterKeys[1] = 9;
    context.filterCount = 2;
    // Case 7 belongs to a row of stage 2; stage 4 runs.
    const Bytes b = Table({{4, 1, 40}, {4, 1, 41, 9}, {2, 1, 50, 7}});
    EventProgress& p = g_eventProgress;
    const ProgressTable saved = p.current;
    p.current = ProgressTable{b.data(), static_cast<u32>(b.size())};
    StoryField::SetWord(StoryField::StageNumber, 4);
    FlagScriptContext* const savedIndexed = g_flagScriptSystem.currentIndexed;
    g_flagScriptSystem.currentIndexed = &context;
    const SceneState savedScene = g_sceneState;
    const auto bit9 = [] { return GameFlagWorkStore().bytes[TriggerBitsAt + 1] >> 1 & 1; };

    g_sceneState.scriptsActive = 0;
    EXPECT_FALSE(RunSceneScriptStep(1));
    EXPECT_EQ(bit9(), 0) << "inactive scripts run no case";
    g_sceneState.scriptsActive = 1;
    EXPECT_FALSE(RunSceneScriptStep(1)) << "case 7 holds, but stage 4 has no row of it";
    EXPECT_EQ(bit9(), 1);
    EXPECT_EQ(g_sceneState.scene, savedScene.scene);
    EXPECT_FALSE(RunSceneScriptStep(5)) << "no entry 5";
    context.filterKeys[0] = 9;
    context.filterCount = 1;
    EXPECT_FALSE(RunSceneScriptStep(1)) << "case 9 does not hold";

    g_sceneState = savedScene;
    g_flagScriptSystem.currentIndexed = savedIndexed;
    p.current = saved;
}

// The scene state and the records the scene's requests touch, put back after each test.
class SceneRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedScene = g_sceneState;
        savedCamera = Kivo::Framework::g_cameraRecords[1];
        g_sceneState = SceneState{};
        Kivo::Framework::g_cameraRecords[1] = Kivo::Framework::CameraRecord{};
        ClearDeferredCalls();
        Kivo::Graphics::ResetScreenFades();
    }
    void TearDown() override {
        g_sceneState = savedScene;
        Kivo::Framework::g_cameraRecords[1] = savedCamera;
        ClearDeferredCalls();
        Kivo::Graphics::ResetScreenFades();
    }
    // The game states the queued calls set, in the order they run.
    static std::vector<i32> QueuedStates() {
        std::vector<i32> out;
        for (u32 i = g_deferredCalls.top; i < DeferredCallStack::Size; ++i)
            out.push_back(g_deferredCalls.records[i].data[0]);
        return out;
    }
    SceneState savedScene;
    Kivo::Framework::CameraRecord savedCamera;
    battle_test::CurrentBattle battle;
};

TEST_F(SceneRequestTest, TheFirstEndingRequestLatchesAndTheBattleFinishAlwaysGoesThrough) {
    SceneState& s = g_sceneState;
    s.scriptsActive = 1;
    s.currentMap = 3;
    s.currentScene = 30;
    RequestSceneExit();
    RequestSceneSwitch(true);
    EXPECT_EQ(s.exitRequested, 1);
    EXPECT_EQ(s.switchRequested, 0);
    EXPECT_EQ(s.exitArg, 0);
    EXPECT_EQ(s.sceneStep, 1);
    EXPECT_EQ(battle->cursorFlags & 3, 3) << "the scene holds the control";
    // The waiting scene camera keeps the far zoom for later.
    const Kivo::Framework::CameraRecord& camera = Kivo::Framework::g_cameraRecords[1];
    EXPECT_EQ(camera.active, 0);
    EXPECT_FLOAT_EQ(camera.zoom, g_battleManager.view.zoomFar);
    EXPECT_EQ(CameraState(camera).hold, 1u);
    EXPECT_EQ(g_sceneCameraControl.state, SceneCameraControl::Set);
    AbortScene();
    EXPECT_EQ(s.currentScene, 30) << "a latched request keeps the abort out";

    FinishSceneBattle();
    EXPECT_EQ(s.exitRequested, 0);
    EXPECT_EQ(s.finished, 1);
    RequestSceneSwitch(true);
    EXPECT_EQ(s.switchRequested, 1);
    EXPECT_EQ(s.exitArg, 1);
    FinishSceneBattle();
    AbortScene();
    EXPECT_EQ(s.currentMap, 0);
    EXPECT_EQ(s.currentScene, 0);
    EXPECT_EQ(s.finished, 0);
}

TEST_F(SceneRequestTest, TheSceneTakesTheControlOnlyWithAReasonAndARunningCameraZooms) {
    SceneState& s = g_sceneState;
    SetSceneControl(true);
    EXPECT_EQ(battle->cursorFlags & 3, 0) << "no scripts, stage or request: nothing to take";
    EXPECT_EQ(s.control, 0);
    s.chapterPending = 1;
    SetSceneControl(true);
    EXPECT_EQ(battle->cursorFlags & 3, 3);
    battle->cursorFlags |= 0x80;
    SetSceneControl(false);
    EXPECT_EQ(battle->cursorFlags, 0x80) << "only the scene's two bits go";
    EXPECT_EQ(s.control, 0);

    Kivo::Framework::CameraRecord& camera = Kivo::Framework::g_cameraRecords[1];
    SetSceneCameraZoom(true, 0.9f);
    EXPECT_EQ(camera.active, 1);
    EXPECT_EQ(g_sceneCameraControl.state, SceneCameraControl::Idle);
    SetSceneCameraZoom(false, 0.9f);
    EXPECT_EQ(g_sceneCameraControl.state, SceneCameraControl::Idle) << "the same zoom starts nothing";
    SetSceneCameraZoom(false, 1.2f);
    EXPECT_EQ(g_sceneCameraControl.state, SceneCameraControl::Zooming);
    EXPECT_FLOAT_EQ(camera.zoomTo, 1.2f);
}

TEST_F(SceneRequestTest, ANewMapIsShownFromItsCentreUntilTheBattleCameraTakesTheView) {
    Kivo::Framework::CameraRecord& scene = Kivo::Framework::g_cameraRecords[1];
    Kivo::Framework::CameraRecord& battleCamera = BattleCameraRecord();
    const Kivo::Framework::CameraRecord savedBattle = battleCamera;
    battle->mapSize = static_cast<u16>(12 | (9 << 8));
    EnterSceneCamera(true, 0.7f);
    EXPECT_EQ(g_sceneState.sceneStep, 1);
    EXPECT_EQ(scene.active, 1);
    EXPECT_FLOAT_EQ(scene.zoom, 0.7f);
    const Vec4 centre = GridToWorld(6, 4); // integer halves of 12 x 9
    EXPECT_FLOAT_EQ(scene.lookAt[0], centre.x);
    EXPECT_FLOAT_EQ(scene.lookAt[2], centre.z);
    EXPECT_EQ(GetActiveCameraRecord(), &scene) << "the scene camera shows the map";

    HandSceneCameraToBattle();
    EXPECT_EQ(scene.active, 0);
    EXPECT_EQ(GetActiveCameraRecord(), &battleCamera);
    EXPECT_FLOAT_EQ(battleCamera.lookAt[0], centre.x);
    EXPECT_FLOAT_EQ(battleCamera.lookAt[2], centre.z);
    EXPECT_FLOAT_EQ(battleCamera.zoom, 0.7f);
    EXPECT_FLOAT_EQ(battleCamera.eye[1], scene.eye[1]) << "the battle camera stands where the scene camera stood";

    // An old map keeps its view: the waiting scene camera only takes the zoom.
    battleCamera.lookAt[0] = 1.0f;
    EnterSceneCamera(false, 1.4f);
    EXPECT_EQ(scene.active, 0);
    EXPECT_EQ(CameraState(scene).hold, 1u);
    HandSceneCameraToBattle();
    EXPECT_FLOAT_EQ(battleCamera.lookAt[0], 1.0f) << "an inactive scene camera hands over nothing";
    EXPECT_EQ(CameraState(scene).hold, 0u);
    battleCamera = savedBattle;
}

TEST_F(SceneRequestTest, ANewStageKeepsTheArmysHeadAndStockAndGoesToStateOneFirst) {
    SceneState& s = g_sceneState;
    s.chapter = 2;
    s.scene = 17;
    s.currentMap = 4;
    s.ambienceType = 3;
    StoryField::SetByte(StoryField::Chapter, 2);
    const auto savedArmy = std::make_unique<ARMY>(g_army);
    std::snprintf(g_army.firstName.text, sizeof g_army.firstName.text, "%s", "Union");
    g_army.firstName.defaultNameId = 12;
    g_army.firstName.languageTag = 1;
    g_army.stock.itemCount[5] = 4;
    g_entryManager.stageSnapshot.money = 500;

    StartNewStage(2, 20, 7);
    EXPECT_EQ(s.previousChapter, 2);
    EXPECT_EQ(s.previousScene, 17);
    EXPECT_EQ(s.scene, 20);
    EXPECT_EQ(s.entryValue, 7);
    EXPECT_EQ(s.currentMap, 0);
    EXPECT_EQ(s.savedAmbienceType, 3);
    EXPECT_EQ(s.ambienceType, 1);
    EXPECT_EQ(s.chapterPending, 1);
    const StageSnapshot& snap = g_entryManager.stageSnapshot;
    EXPECT_STREQ(snap.name, "Union");
    EXPECT_EQ(snap.headValue, 12);
    EXPECT_EQ(snap.headByte, 1);
    EXPECT_EQ(snap.stock.itemCount[5], 4);
    EXPECT_EQ(snap.money, 0u) << "the rest of the snapshot starts clear";
    EXPECT_EQ(QueuedStates(), (std::vector<i32>{1, StageFollowUpState}));
    g_army = *savedArmy;
}

TEST_F(SceneRequestTest, TheStageKindsOpenerStartsTheStageWithoutQueueingAState) {
    SceneState& s = g_sceneState;
    s.chapter = 2;
    s.scene = 5;
    StoryField::SetByte(StoryField::Chapter, 2);
    const EventSystemBytes savedBytes = g_eventSystemBytes;
    const auto savedArmy = std::make_unique<ARMY>(g_army);
    g_eventSystemBytes = {};
    g_eventSystemBytes.readiness[1] = 1;
    g_eventSystemBytes.currentStage = 21;

    EXPECT_TRUE(OpenSceneRoot(SceneKindStage));
    EXPECT_EQ(s.chapter, 2);
    EXPECT_EQ(s.scene, 21);
    EXPECT_EQ(s.previousScene, 5);
    EXPECT_EQ(s.chapterPending, 1);
    // The opener runs as state 1 already, and the story queues its own way on.
    EXPECT_TRUE(QueuedStates().empty());

    g_eventSystemBytes = savedBytes;
    g_army = *savedArmy;
}

TEST_F(SceneRequestTest, TheDeferredReturnsBlackenTheScreenAndPickTheMapOrTheWorldMap) {
    struct Case {
        u16 battleId;
        u8 sceneByte;
        i32 state;
    };
    const Case cases[] = {{0, 0, 2}, {5, 0, 1}, {0, 1, 1}};
    for (const Case& c : cases) {
        Kivo::Graphics::ResetScreenFades();
        ClearDeferredCalls();
        Kivo::Graphics::g_screenFades.currentColour[2] = 0xFF000000u;
        g_sceneState.battleId = c.battleId;
        g_sceneState.sceneByte = c.sceneByte;
        DeferReturnAfterScene();
        EXPECT_EQ(Kivo::Graphics::g_screenFades.currentColour[4], 0xFF000000u);
        EXPECT_EQ(Kivo::Graphics::g_screenFades.currentColour[2], 0u);
        EXPECT_EQ(QueuedStates(), std::vector<i32>{c.state}) << c.battleId << " " << int(c.sceneByte);
    }
    // A layer held above the common level stays as it is.
    Kivo::Graphics::ResetScreenFades();
    ClearDeferredCalls();
    Kivo::Graphics::g_screenFades.channels[4].priority = 200;
    DeferReturnToMapState();
    EXPECT_EQ(Kivo::Graphics::g_screenFades.currentColour[4], 0u);
    EXPECT_EQ(QueuedStates(), std::vector<i32>{1});
}

// The entry's screen clear: a new stage's first scene without an event over it, or a scene that
// waited for fade slot 1 to stand black, fades layer 2 to clear over 12 frames; the wait is used
// up either way. The entry itself finds no row here and leaves the scene as it was.
TEST_F(SceneRequestTest, ANewStagesFirstEntryOrAWaitedBlackScreenClearsFadeLayerTwo) {
    struct Case {
        const char* what;
        u8 chapterPending, eventOpen, pendingFade;
        u32 layerTwoTarget; // the black screen slot 1 stands on (its target and current colour)
        bool clears;
    };
    const Case cases[] = {
        {"a new stage's first scene", 1, 0, 0, 0xFF000000u, true},
        {"a new stage under an open event", 1, 1, 0, 0xFF000000u, false},
        {"a waited black screen", 0, 1, 1, 0xFF000000u, true},
        {"a wait whose screen is not black", 0, 0, 1, 0x80000000u, false},
        {"no reason", 0, 0, 0, 0xFF000000u, false},
    };
    const ProgressTable savedTable = g_eventProgress.current, savedChapter = g_eventProgress.chapter;
    g_eventProgress.current = g_eventProgress.chapter = ProgressTable{};
    StoryField::SetByte(StoryField::Chapter, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kivo::Graphics::ResetScreenFades();
        Kivo::Graphics::g_screenFades.currentColour[2] = c.layerTwoTarget;
        Kivo::Graphics::g_screenFades.channels[2].targetColour = c.layerTwoTarget;
        g_sceneState = SceneState{};
        g_sceneState.chapterPending = c.chapterPending;
        g_sceneState.eventOpen = c.eventOpen;
        g_sceneState.pendingFade = c.pendingFade;
        EXPECT_FALSE(EnterScene(1, 4242));
        const Kivo::Graphics::ScreenFadeChannel& layer = Kivo::Graphics::g_screenFades.channels[2];
        EXPECT_EQ(layer.targetColour == 0u && layer.duration == 12u && layer.state == 0, c.clears);
        EXPECT_EQ(g_sceneState.pendingFade, 0);
    }
    g_eventProgress.current = savedTable;
    g_eventProgress.chapter = savedChapter;
}

// The full reset lets the scene's actors go and forgets a deferred map load; the reload-only
// form touches neither.
TEST_F(SceneRequestTest, TheSceneWorkResetFreesTheActorsAndOnlyTheFullFormForgetsTheMapLoad) {
    EventActorSlot& slot = g_eventActorTable.slots[3];
    slot.handle = 3;
    slot.kind = EventActorObject;
    g_sceneState.mapLoadDeferred = 1;
    ResetSceneWork(true);
    EXPECT_EQ(slot.handle, 3);
    EXPECT_EQ(g_sceneState.mapLoadDeferred, 1);
    ResetSceneWork(false);
    EXPECT_EQ(slot.handle, -1);
    EXPECT_EQ(slot.kind, EventActorFree);
    EXPECT_EQ(g_sceneState.mapLoadDeferred, 0);
}

TEST(SceneBranchTest, TheDrawFallsBelowTheChanceForTheSecondBranch) {
    struct Case {
        u8 chance;
        u16 word;
        u32 seed;
        u8 branch;
        bool draws;
    };
    // The seeds' next values give 1,029 and 1,030 in bits 16-30.
    const Case cases[] = {
        {30, 1, 0x3df7f585u, 2, true},
        {30, 1, 0x6f4cf585u, 1, true},
        {0, 1, 0x3df7f585u, 1, false},
        {30, 0, 0x3df7f585u, 1, false},
    };
    for (const Case& c : cases) {
        u32 seed = c.seed;
        EXPECT_EQ(DrawSceneBranch(c.chance, c.word, &seed), c.branch) << std::hex << c.seed;
        EXPECT_EQ(seed != c.seed, c.draws) << std::hex << c.seed;
    }
}

} // namespace

namespace {

// The story's unit id list: the 30 16-bit game values from value 104.
// Stage 5 names pair 1 of its start cells and stage 6 pair 3, which the 6-byte rows of the
// start-cell table do not hold; background 2's pairs are (1, 1), (7, 3), (0, 0).
class SceneStartCellTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& stages = w.table(GameDataWord::stageTable, 232);
        stages.ensureRows(7);
        stages.setU8(5, 14, 1);
        stages.setU8(6, 14, 3);
        auto& cells = w.table(47, 6);
        cells.ensureRows(3);
        const u8 pairs[6] = {1, 1, 7, 3, 0, 0};
        for (u32 i = 0; i < 6; ++i)
            cells.setU8(2, i, pairs[i]);
        LoadGameData(w);
        savedScene = g_sceneState;
        savedCameras[0] = Kivo::Framework::g_cameraRecords[0];
        savedCameras[1] = Kivo::Framework::g_cameraRecords[1];
        g_sceneState = SceneState{};
        Kivo::Framework::g_cameraRecords[1] = Kivo::Framework::CameraRecord{};
    }
    void TearDown() override {
        g_sceneState = savedScene;
        Kivo::Framework::g_cameraRecords[0] = savedCameras[0];
        Kivo::Framework::g_cameraRecords[1] = savedCameras[1];
        battle_test::BattleTest::TearDown();
    }
    SceneState savedScene;
    Kivo::Framework::CameraRecord savedCameras[2];
};

TEST_F(SceneStartCellTest, TheStartCellIsTheBackgroundsRowAtTheStagesPair) {
    PackedCell cell{9, 9};
    ASSERT_TRUE(ReadStageStartCell(2, 5, &cell));
    EXPECT_EQ(cell.x, 7);
    EXPECT_EQ(cell.y, 3);
    EXPECT_FALSE(ReadStageStartCell(2, 6, &cell)) << "pair 3 lies in the next row";
    EXPECT_FALSE(ReadStageStartCell(3, 5, &cell)) << "no row for background 3";
    EXPECT_EQ(cell.x, 7) << "a refused look-up leaves the cell";
}

// A battle that starts at its start cell keeps the battle camera's zoom, puts the cursor on the
// cell without a glide and reports the battle ready.
TEST_F(SceneStartCellTest, ADirectStartPutsTheCursorAndTheSceneCameraOnTheStartCell) {
    battle_test::CurrentBattle current;
    current->mapSize = static_cast<u16>(12 | (9 << 8));
    current->glideElapsed = 4;
    Kivo::Framework::g_cameraRecords[0].zoom = 1.1f;
    g_sceneState.currentBackground = 2;
    g_sceneState.battleId = 5;
    EnterSceneAtStartCell();
    EXPECT_EQ(current->cursorCell.x, 7);
    EXPECT_EQ(current->cursorCell.y, 3);
    EXPECT_EQ(current->previousCursorCell.x, 7);
    EXPECT_EQ(current->previousCursorCell.y, 3);
    EXPECT_EQ(current->glideElapsed, 0);
    EXPECT_EQ(g_sceneState.sceneStep, 12);
    const Kivo::Framework::CameraRecord& scene = Kivo::Framework::g_cameraRecords[1];
    EXPECT_EQ(scene.active, 1);
    EXPECT_FLOAT_EQ(scene.zoom, 1.1f);
    const Vec4 at = GridToWorld(7, 3);
    EXPECT_FLOAT_EQ(scene.lookAt[0], at.x);
    EXPECT_FLOAT_EQ(scene.lookAt[2], at.z);
}

class UnitIdListTest : public battle_test::BattleTest {};

TEST_F(UnitIdListTest, AnIdIsListedWhenOneOfTheThirtyValuesHoldsIt) {
    kivo::tools::VariableTableWriter vars;
    // The main space holds 24 words: the later values of the list are bytes here.
    for (u32 i = 0; i < 31; ++i)
        vars.setVariable(104 + i, i < 24 ? kivo::tools::wordVariable(i) : kivo::tools::byteVariable(i));
    LoadVariables(vars);
    std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
    SetVariable(GameFlagWorkStore(), 104, 1007);
    SetVariable(GameFlagWorkStore(), 133, 12);
    SetVariable(GameFlagWorkStore(), 134, 55); // past the list
    EXPECT_TRUE(IsInUnitIdList(1007));
    EXPECT_TRUE(IsInUnitIdList(12));
    EXPECT_FALSE(IsInUnitIdList(55));
    EXPECT_FALSE(IsInUnitIdList(7));
    std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
}

// The scene's music by its row's mode: mode 1 plays over a running stream unless forced, mode 2
// only over a stopped one; the field cue becomes the event music's current and requested cue.
TEST_F(SceneRequestTest, TheScenesMusicFollowsItsModeAndTheStream) {
    kivo::tools::ProgressTableWriter w;
    for (const auto& [step, mode] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 0}}) {
        w.addRecord();
        EXPECT_TRUE(w.set("stage", 1));
        EXPECT_TRUE(w.set("step", step));
        EXPECT_TRUE(w.set("musicRestore", mode));
    }
    const Bytes b = w.build();
    const ProgressTable t{b.data(), static_cast<u32>(b.size())};
    StoryField::SetByte(StoryField::MusicCue, 13);
    struct Case {
        int scene;
        bool force, stopped, plays;
    } cases[] = {
        {1, false, false, true},  {1, false, true, true},  {1, true, false, false}, {1, true, true, true},
        {2, false, false, false}, {2, false, true, true},  {2, true, true, true},   {3, false, true, false},
        {9, false, true, false},  {-1, false, true, false},
    };
    for (const Case& c : cases) {
        g_eventSoundTable.music.currentMusic = g_eventSoundTable.music.requestedMusic = -1;
        EXPECT_EQ(StartSceneMusic(t, c.scene, c.force, c.stopped), c.plays)
            << c.scene << " force " << c.force << " stopped " << c.stopped;
        EXPECT_EQ(g_eventSoundTable.music.currentMusic, c.plays ? 13 : -1);
        EXPECT_EQ(g_eventSoundTable.music.requestedMusic, c.plays ? 13 : -1);
    }
    StoryField::SetByte(StoryField::MusicCue, 0);
    EXPECT_FALSE(StartSceneMusic(t, 1, false, true)) << "no field cue";
}

// Under scenario mode B the scene plays from the alternate table: its entry loads no stage data
// and sets the battle up as kind 1.
TEST_F(SceneRequestTest, ASceneOfModeBLoadsNoStageAndSetsItsBattleUpAsKindOne) {
    kivo::tools::ProgressTableWriter w;
    w.addRecord();
    EXPECT_TRUE(w.set("stage", 6));
    EXPECT_TRUE(w.set("step", 44));
    EXPECT_TRUE(w.set("battle", 1));
    const Bytes b = w.build();
    EventProgress& p = g_eventProgress;
    const EventProgress saved = p;
    p.modeB = ProgressTable{b.data(), static_cast<u32>(b.size())};
    StoryField::SetByte(StoryField::ScenarioModeB, 1);
    StoryField::SetByte(StoryField::Chapter, 1);
    // The stage pack's reads are counted (and refused).
    static int stageReads = 0;
    stageReads = 0;
    const Kivo::Platform::GameFileReader previousReader = Kivo::Platform::g_gameFileReader;
    Kivo::Platform::SetGameFileReader([](const Kivo::Platform::GameFileRequest& r, Kivo::Platform::GameFileAllocate,
                                         Kivo::Platform::GameFileReceive, void*) {
        if (r.index == 6) ++stageReads;
        return false;
    });
    g_eventDataManager.stageLoad.requested = 0;
    g_battleManager.stageKind = 9;
    // Without records the battle's set-up stops at once, after the entry chose its kind.
    const u8 initialized = g_battleManager.initialized;
    Battle* const records = g_battleManager.battles;
    g_battleManager.initialized = 1;
    g_battleManager.battles = nullptr;
    (void)EnterScene(1, 44);
    EXPECT_EQ(g_sceneState.useAlternateB, 1);
    EXPECT_EQ(stageReads, 0) << "no stage data is loaded";
    EXPECT_EQ(g_battleManager.stageKind, 1);
    EXPECT_EQ(StoryField::Word(StoryField::StepId), 44);

    // The chapter's own table loads its stage and sets the battle up as kind 0.
    StoryField::SetByte(StoryField::ScenarioModeB, 0);
    p.chapter = p.modeB;
    g_sceneState = SceneState{};
    (void)EnterScene(1, 44);
    EXPECT_EQ(g_sceneState.useAlternateB, 0);
    EXPECT_EQ(stageReads, 1);
    EXPECT_EQ(g_battleManager.stageKind, 0);
    Kivo::Platform::SetGameFileReader(previousReader);
    g_battleManager.initialized = initialized;
    g_battleManager.battles = records;
    p = saved;
}

} // namespace
