#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/ActionEffect.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStats.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/battle/ActionOutcome.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/EventTrigger.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/SpoilsList.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/battle/job/ActionJobs.h"
#include "kivo/application/battle/job/PickupJobs.h"
#include "kivo/application/ai/AiValueMaps.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/result/ResultCompute.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitGeneration.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/BgResourceProxy.h"
#include "writers/MapFileWriter.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

std::vector<std::string> g_soundCommands;
std::vector<int> g_sounds;

void RecordCommand(const char* name) {
    g_soundCommands.emplace_back(name);
}
void RecordSe(int id, f32) {
    g_sounds.push_back(id);
}

// A 12 x 10 stage: two sortie units from the army, three stage units in groups 1-3.
class BattleSetupTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        auto& constants = w.table(54, 4);
        constants.ensureRows(310);
        constants.setU32(259, 0, 50);
        constants.setU32(260, 0, 99);
        LoadGameData(w);
        savedArmy = std::make_unique<ARMY>(g_army);
        savedInterrupt = BattleJobs::GetInterruptServices();
        g_battleSetupRecord = BattleSetupRecord{};
        g_battleFlow = BattleFlowGlobals{};
        g_openingSequence = BattleOpeningSequence{};
        g_mapAmbience = MapAmbience{};
        g_awardSequencer.Initialize();
        g_battleInput = BattleInputView{};
        g_stageTerrain = StageTerrain{};
        g_stageTerrain.mapSize = 12 | (10 << 8);
        for (i16& h : g_stageTerrain.tables.heights)
            h = 2;
        g_soundCommands.clear();
        g_sounds.clear();
        BattleRules rules;
        rules.postSoundCommand = RecordCommand;
        rules.playSe = RecordSe;
        SetBattleRules(rules);
        Kivo::Graphics::ResetScreenFades();

        BattleSetupRecord& s = g_battleSetupRecord;
        s.hasSnapshot = true;
        s.snapshot.endCondition = 1;
        s.snapshot.deploymentCount = 2;
        for (int i = 0; i < 12; ++i)
            s.snapshot.deploymentCells[i] = PackedCell{static_cast<u16>(i), 1};
        s.sortie[0] = {1, 4};
        s.sortie[2] = {1, 7};
        s.sortie[3] = {1, 9}; // past the deployment count
        s.money = 123456789;
        for (int r : {4, 7, 9}) {
            InitUnitParam(g_army.roster[r].param);
            g_army.roster[r].param.unitId = static_cast<u16>(10 + r);
            g_army.roster[r].param.side = 1;
            g_army.roster[r].param.level = 5;
        }
        const u8 groups[3] = {3, 1, 2};
        for (int i = 0; i < 3; ++i) {
            StageGroupUnit& g = s.groupUnits[s.groupUnitCount++];
            g.group = groups[i];
            g.cell = PackedCell{static_cast<u16>(2 + i), 8};
            InitUnitParam(g.param);
            g.param.unitId = static_cast<u16>(50 + i);
            g.param.side = 2;
            g.param.level = 3;
        }
        manager.Initialize();
        ASSERT_NE(manager.battles, nullptr);
    }
    void TearDown() override {
        manager.battleMode = 0;
        manager.Finalize();
        manager.setUp = 0;
        // The speed-up and the options outlive a battle; later tests' battles start without them.
        manager.speedApplied = manager.speedRequested = manager.speedAllowed = 0;
        manager.battleOptions = BattleOptionRecord{};
        manager.view = decltype(manager.view){};
        g_army = *savedArmy;
        g_stageTerrain = StageTerrain{};
        SetBattleRules(BattleRules{});
        // A set-up battle installs the stage's services and rule hooks for the battles after it;
        // later cases of other suites start without them.
        BattleJobs::SetEventDoorServices({});
        BattleJobs::SetTurnEndServices({});
        SetActionAllowedRule(nullptr);
        SetAwardServices({});
        SetBattleInfoServices({});
        SetDropEffectPlayer(nullptr);
        SetFindServices({});
        SetMapObjectHitRule(nullptr);
        SetOutcomeLootGrant(nullptr);
        SetSignScoreTable(nullptr);
        SetStatusParamChangeRule(nullptr);
        SetTriggerStateRule(nullptr);
        SetUnitPopupBarRule(nullptr);
        SetUnitStateServices({});
        SpoilsList::SetFlagSource(nullptr);
        BattleJobs::SetWeatherChanceSource(nullptr);
        SetCameraUpAxisQuery(nullptr);
        SetAiMovePointsRule(nullptr);
        BattleJobs::SetInterventionHandlers({});
        BattleJobs::SetInterruptServices(savedInterrupt);
        BattleJobs::SetCardSignalServices({});
        battle_test::BattleTest::TearDown();
    }
    void SetUpBattle(u8 type = 1) {
        BattleStartSpec spec;
        spec.value = type;
        BattleStartOptions options;
        options.zoomLevel = 255;
        manager.SetupBattle(spec, nullptr, options, false);
        manager.SetStage(7, nullptr);
    }
    BattleManager& manager = g_battleManager;
    std::unique_ptr<ARMY> savedArmy;
    BattleJobs::InterruptServices savedInterrupt;
};

TEST_F(BattleSetupTest, SetupRunsItsStepsAndDeploysTheStage) {
    SetUpBattle();
    EXPECT_EQ(manager.setUp, 1);
    EXPECT_EQ(g_battleFlow.startFlags[0], 1);
    EXPECT_EQ(g_battleFlow.startFlags[1], 0);
    // The screen fade of channel 2 runs 30 frames towards transparent black.
    EXPECT_EQ(Kivo::Graphics::GetScreenFadeState(2), 0);
    EXPECT_EQ(Kivo::Graphics::GetScreenFadeTarget(2), 0u);
    // Zoom 255 is the far zoom, and the camera looks at cell 0 in view 0.
    const Kivo::Framework::CameraRecord& camera = BattleCameraRecord();
    EXPECT_FLOAT_EQ(camera.zoom, manager.view.zoomFar);
    EXPECT_EQ(camera.active, 1);
    EXPECT_EQ(camera.motionMode, 0);
    const Vec4 origin = GridToWorld(0, 0);
    EXPECT_FLOAT_EQ(camera.lookAt[0], origin.x);
    EXPECT_FLOAT_EQ(camera.lookAt[2], origin.z);
    EXPECT_EQ(manager.view.currentView, 0u);
    EXPECT_NEAR(camera.up[1], ViewUp[0].y, 1e-5f);
    EXPECT_EQ(g_mapAmbience.type, 1);
    EXPECT_EQ(g_mapAmbience.fadeCount, 60);

    const Battle& b = manager.battles[0];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(manager.battles[i].MapWidth(), 12u);
        EXPECT_EQ(manager.battles[i].endCondition, 1);
        // The turn end's battle-end check runs by the stage's end condition.
        EXPECT_EQ(manager.battles[i].endState.endRule, 1u);
        const BattleControlMode& m = manager.battles[i].controlMode;
        EXPECT_EQ(m.w1, 4u);
        EXPECT_EQ(m.w2, 4u);
        EXPECT_EQ(m.w3, 1u);
        EXPECT_EQ(m.b1, 0);
    }
    EXPECT_EQ(b.stageId, 7);
    // Two sortie units (the third is past the count), then groups 1, 2 and 3 in that order.
    EXPECT_EQ(b.deployedCount, 5);
    EXPECT_EQ(GetUnitId(b.units[0].param), 14);
    EXPECT_EQ(b.units[0].cell, (PackedCell{0, 1}));
    EXPECT_EQ(b.units[0].param.rosterIndex, 4);
    EXPECT_EQ(GetUnitId(b.units[1].param), 17);
    EXPECT_EQ(b.units[1].cell, (PackedCell{2, 1}));
    EXPECT_EQ(GetUnitId(b.units[2].param), 51);
    EXPECT_EQ(GetUnitId(b.units[3].param), 52);
    EXPECT_EQ(GetUnitId(b.units[4].param), 50);
    EXPECT_EQ(b.units[5].inUse, 0);
    // The end check counts the sides by unit kind: the sortie units are the player's.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b.units[i].unitKind, i < 2 ? 1 : 2) << "unit " << i;
    EXPECT_EQ(b.sides[1].rosterBits[0], (1u << 4) | (1u << 7));
    // The money is capped.
    EXPECT_EQ(b.sides[1].money, BattleMoneyCap);
    EXPECT_TRUE(g_battleSetupRecord.finished);

    // A second set-up marks the start flags as repeated.
    SetUpBattle();
    EXPECT_EQ(g_battleFlow.startFlags[1], 1);
}

// Each record's rolls start from the manager's generator as the set-up finds it, and the
// set-up itself draws nothing from the manager for them.
TEST_F(BattleSetupTest, TheRecordsRollFromTheManagersGenerator) {
    for (u32 seed : {12345u, 999u}) {
        SCOPED_TRACE(seed);
        manager.randomSeed = seed;
        BattleStartSpec spec;
        spec.value = 1;
        BattleStartOptions options;
        manager.SetupBattle(spec, nullptr, options, false);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(manager.battles[i].random, seed) << i;
    }
}

TEST_F(BattleSetupTest, AStageWithoutEndConditionHasNoEndRule) {
    g_battleSetupRecord.snapshot.endCondition = 0;
    SetUpBattle();
    EXPECT_EQ(manager.battles[0].endState.endRule, 0u);
    g_battleSetupRecord.hasSnapshot = false;
    g_battleSetupRecord.snapshot.endCondition = 1;
    SetUpBattle();
    EXPECT_EQ(manager.battles[0].endState.endRule, 0u);
}

TEST_F(BattleSetupTest, BattleOptionsApplyTheSpeedOrTheViewAndZoomByFlag) {
    static std::vector<bool> indicator;
    indicator.clear();
    BattleRules rules;
    rules.showSpeedIndicator = [](bool on) { indicator.push_back(on); };
    SetBattleRules(rules);
    SetUpBattle();
    const f32 zoomBefore = BattleCameraRecord().zoom;
    BattleOptionRecord options;
    options.speedToggle = 1;
    options.view = 1;
    options.zoomLevel = 0;

    manager.ApplyBattleOptions(options, 1);
    EXPECT_EQ(manager.speedRequested, 1);
    EXPECT_EQ(indicator, (std::vector<bool>{true}));
    EXPECT_EQ(manager.view.baseView, 0u);
    EXPECT_FLOAT_EQ(BattleCameraRecord().zoom, zoomBefore);

    options.speedToggle = 0;
    manager.ApplyBattleOptions(options, 2);
    EXPECT_EQ(manager.speedRequested, 1); // bit 0 clear: the speed stays
    EXPECT_EQ(manager.view.baseView, 1u);
    // Zoom level 0 heads for the near zoom over 16 frames.
    for (int i = 0; i < 16; ++i)
        UpdateBattleCameras();
    EXPECT_NEAR(BattleCameraRecord().zoom, manager.view.zoomNear, 1e-4f);
}

TEST_F(BattleSetupTest, InitializeStartsTheViewPanelsAndTables) {
    GameDataWriter w;
    auto& camera = w.table(BattleView::CameraParameterTableWord, 4);
    camera.ensureRows(6);
    for (u32 r = 0; r < 6; ++r)
        camera.setF32(r, 0, 0.1f * static_cast<f32>(r + 1));
    LoadGameData(w);
    BattleCameraRecord().zoom = 1.4f;
    manager.Initialize();
    EXPECT_EQ(manager.setUp, 1);
    const BattleView& v = manager.view;
    EXPECT_EQ(v.overrideView, BattleView::NoView);
    EXPECT_EQ(v.baseView, 0u);
    EXPECT_FLOAT_EQ(v.marginX, 0.1f);
    EXPECT_FLOAT_EQ(v.marginY, 0.2f);
    EXPECT_FLOAT_EQ(v.lookMarginX, 0.5f);
    EXPECT_FLOAT_EQ(v.lookMarginY, 0.6f);
    EXPECT_EQ(v.atFarZoom, 1);
    EXPECT_EQ(manager.displayRecords[1].motion, 10);
    EXPECT_EQ(manager.colourPanel.colors[1], GreyTint);
    EXPECT_EQ(manager.battles[1].flowTable.entries[255][7], -1);
    EXPECT_EQ(manager.battles[1].flowTable.count, 0u);
    manager.battles[0].units[3].keyedSet.insert(5);
    manager.battles[0].units[3].Reset(&manager.battles[0]);
    EXPECT_TRUE(manager.battles[0].units[3].keyedSet.empty());
    manager.Finalize();
    EXPECT_EQ(manager.setUp, 0);
    // Nothing runs on a manager that is not up.
    manager.Update();
    manager.Initialize();
}

TEST_F(BattleSetupTest, SneakInStartsInPhaseOneWithoutPlacingTheStage) {
    static int placed = 0;
    placed = 0;
    BattleRules rules;
    rules.placeStageUnits = [](Battle&) { ++placed; };
    SetBattleRules(rules);
    SetUpBattle();
    EXPECT_EQ(placed, 3);
    manager.battleMode = 2;
    SetUpBattle();
    EXPECT_EQ(placed, 3);
    const BattleControlMode& m = manager.battles[0].controlMode;
    EXPECT_EQ(m.w0, 0u);
    EXPECT_EQ(m.w1, 1u);
    EXPECT_EQ(m.w2, 1u);
    EXPECT_EQ(m.w3, 1u);
    EXPECT_EQ(m.w4, 0u);
    EXPECT_EQ(m.w5, 0u);
    // 256 in the last word's 16-bit half.
    EXPECT_EQ(m.b0 | (m.b1 << 8), 256);
    EXPECT_EQ(manager.battles[0].flowPhase, 1u);
}

TEST_F(BattleSetupTest, RatingsScaleToTheBestOfEachSide) {
    BattleRules rules;
    // Damage by the actor's level: exposure from the reference unit, attack from the unit.
    rules.actionDamage = [](UNIT& actor, UNIT& target, u16 action, PackedCell) -> i32 {
        return action == 61 ? -static_cast<i32>(target.param.level) * 2 : actor.param.level;
    };
    SetBattleRules(rules);
    SetUpBattle();
    manager.battles[0].RateUnits();
    const Battle& b = manager.battles[0];
    // Side 1 levels 5 and 5; side 2 levels 3 each: every unit is its side's best.
    EXPECT_EQ(b.units[0].attackRating, 10);
    EXPECT_EQ(b.units[2].exposureRating, 10);
    manager.battles[0].units[3].param.level = 6;
    manager.battles[0].RateUnits();
    EXPECT_EQ(b.units[2].attackRating, 5);
    EXPECT_EQ(b.units[3].attackRating, 10);
    EXPECT_EQ(b.units[2].exposureRating, 5);
}

TEST_F(BattleSetupTest, OpeningSequenceCuesEveryPeriod) {
    struct Case {
        int mapObjects;
        int drops;
        int period;
    } cases[] = {{1, 0, 30}, {110, 8, 0}};
    for (const Case& c : cases) {
        manager.Initialize();
        SetUpBattle();
        Battle& b = manager.battles[0];
        // Three side-2 units plus the marked map objects.
        for (int i = 0; i < c.mapObjects; ++i) {
            b.mapObjects[i].inUse = 1;
            b.mapObjects[i].mark = 1;
        }
        for (int i = 0; i < DropItemCount; ++i)
            b.dropItems[i].inUse = i < c.drops ? 1 : 0;
        g_openingSequence = BattleOpeningSequence{};
        g_openingSequence.mode = 1;
        manager.Update();
        ASSERT_EQ(g_openingSequence.period, c.period) << c.mapObjects;
        EXPECT_EQ(g_openingSequence.phase, 1u);
        EXPECT_EQ(b.units[2].perform != nullptr && b.units[2].perform->kind == PerformFind, true);
        int frames = 1;
        while (g_openingSequence.mode != 0 && frames < 1000) {
            manager.Update();
            ++frames;
        }
        const int cues = 3 + c.mapObjects + c.drops;
        // One cue at the start, then one every period + 1 frames; the last frame finds none.
        EXPECT_EQ(frames, 1 + cues * (c.period + 1)) << c.mapObjects;
        EXPECT_EQ(b.mapObjects[c.mapObjects - 1].markFlag, 1);
    }
}

TEST_F(BattleSetupTest, SpeedToggleFollowsThePressAndPostsItsCommand) {
    SetUpBattle();
    // The pad's speed button reaches the battle as the menu input's pressed bit 0x4000.
    Kivo::Framework::g_menuInputState.trigger = 0x4000;
    UpdateBattleInput();
    EXPECT_EQ(g_battleInput.bytes[5], 1u << 6);
    manager.Update();
    EXPECT_EQ(manager.speedRequested, 1);
    EXPECT_EQ(manager.speedApplied, 1);
    EXPECT_EQ(g_sounds, std::vector<int>{1});
    ASSERT_EQ(g_soundCommands.size(), 1u);
    EXPECT_EQ(g_soundCommands[0], "Play2xSpeed");
    Kivo::Framework::g_menuInputState.trigger = 0;
    UpdateBattleInput();
    // Blocked: applied reads 0 whatever is requested.
    g_battleFlow.blocking = 1;
    manager.Update();
    EXPECT_EQ(manager.speedAllowed, 0);
    EXPECT_EQ(manager.speedRequested, 1);
    EXPECT_EQ(manager.speedApplied, 0);
    EXPECT_EQ(g_soundCommands.back(), "Play1xSpeed");
    g_battleFlow.blocking = 0;
    manager.Update();
    EXPECT_EQ(g_soundCommands.size(), 3u);
    EXPECT_EQ(manager.battleOptions.speedToggle, 1);
    // The zoom of 255 comes back as 254 or 255.
    EXPECT_GE(manager.battleOptions.zoomLevel, 254);
}

TEST_F(BattleSetupTest, AmbienceIntervalStaysWithinItsBounds) {
    SetUpBattle(5);
    g_mapAmbience.state = 0;
    int draws = 0;
    for (int f = 0; f < 50000; ++f) {
        const u32 before = manager.randomSeed;
        g_mapAmbience.Update(manager.randomSeed);
        if (manager.randomSeed != before) {
            ++draws;
            ASSERT_GE(g_mapAmbience.interval, 300);
            ASSERT_LE(g_mapAmbience.interval, 1200);
        }
    }
    EXPECT_GT(draws, 40);
    // Another type never draws.
    g_mapAmbience.type = 1;
    const u32 seed = manager.randomSeed;
    for (int f = 0; f < 2000; ++f)
        g_mapAmbience.Update(manager.randomSeed);
    EXPECT_EQ(manager.randomSeed, seed);
}

TEST_F(BattleSetupTest, AwardSequencerStepsThroughItsStates) {
    static int handed = 0;
    static int shown = 0;
    static bool messageIdle = false;
    handed = shown = 0;
    messageIdle = false;
    AwardServices services;
    services.messageWindowIdle = [] { return messageIdle; };
    services.handOverItem = [](const AwardSequencer::Item&, int) {
        ++handed;
        return 1;
    };
    services.showInfo = [](const char*, int value, u8 option) {
        EXPECT_EQ(value, 180);
        EXPECT_EQ(option, 1);
        ++shown;
    };
    SetAwardServices(services);
    AwardSequencer& a = g_awardSequencer;
    a.Initialize();
    a.count = 3;
    a.side = 1;
    a.announce = 1;
    a.state = 2;
    a.Step();
    EXPECT_EQ(a.state, 2); // waits for the message window
    messageIdle = true;
    const int expected[] = {3, 5, 6, 0};
    for (int s : expected) {
        a.Step();
        EXPECT_EQ(a.state, s);
    }
    EXPECT_EQ(handed, 3);
    EXPECT_EQ(shown, 1);
    // Nothing given: no announcement.
    services.handOverItem = [](const AwardSequencer::Item&, int) { return 0; };
    SetAwardServices(services);
    a.Initialize();
    a.announce = 1;
    a.state = 3;
    a.Step();
    a.Step();
    EXPECT_EQ(a.state, 0);
    SetAwardServices(AwardServices{});
}

TEST_F(BattleSetupTest, CursorGlidesTenFramesAndTheFadeStepsByThreeHundredths) {
    SetUpBattle();
    Battle& b = manager.battles[0];
    b.jobRoot.Release(); // the turn loop would move the cursor to the acting units
    b.fadeIn = 0;
    b.fadeLevel = 1.0f;
    b.cursorCell = PackedCell{4, 4};
    b.previousCursorCell = PackedCell{3, 4};
    b.Update();
    EXPECT_EQ(b.glideLength, 10);
    EXPECT_EQ(b.glideElapsed, 0);
    EXPECT_EQ(b.previousCursorCell, b.cursorCell);
    EXPECT_NEAR(b.fadeLevel, 0.97f, 1e-6);
    const Vec4 target = GridToWorld(4, 4);
    for (int i = 0; i < 10; ++i)
        b.Update();
    EXPECT_EQ(b.glideElapsed, 10);
    EXPECT_NEAR(b.glidePosition.x, target.x, 1e-5);
    b.Update();
    EXPECT_EQ(b.glideElapsed, 10);
    for (int i = 0; i < 40; ++i)
        b.Update();
    EXPECT_EQ(b.fadeLevel, 0.0f);
    b.fadeIn = 1;
    b.Update();
    EXPECT_NEAR(b.fadeLevel, 0.03f, 1e-6);
}

TEST_F(BattleSetupTest, CursorModeComesFromTheStateOrItsFixedRow) {
    static int queries = 0;
    queries = 0;
    BattleRules rules;
    rules.cellObjectKind = [](const Battle&, PackedCell) {
        ++queries;
        return 2;
    };
    SetBattleRules(rules);
    SetUpBattle();
    Battle& b = manager.battles[0];
    b.objects.Add(&b.units[0]);
    b.cursorCell = b.units[0].cell; // the grid shows the unit there
    struct Case {
        u32 mode;
        u8 flags;
    } cases[] = {{0, 0}, {1, 3}, {2, 2}, {3, 2}, {4, 0}};
    for (const Case& c : cases) {
        b.controlMode.w4 = c.mode;
        b.Update();
        EXPECT_EQ(b.cursorFlags & 3, c.flags) << c.mode;
    }
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(b.rowByte, 255);
    // In mode 3 a HUD menu window in its mode 3 or 5 takes the cursor away.
    static int hudMode = -1;
    g_battleHudWindows.services.hudMenuMode = [] { return hudMode; };
    b.controlMode.w4 = 3;
    for (const auto& [mode, flags] : {std::pair{5, 0}, {3, 0}, {4, 2}, {-1, 2}}) {
        hudMode = mode;
        b.Update();
        EXPECT_EQ(b.cursorFlags & 3, flags) << "HUD menu mode " << mode;
    }
    g_battleHudWindows.services.hudMenuMode = nullptr;
    // A row of the fixed table rules until the state equals it.
    for (int row = 0; row < BattleControlModeRows; ++row) {
        const BattleControlMode* m = GetBattleControlMode(row);
        if (m->w4 == 2 && row != 0) {
            b.rowByte = static_cast<u8>(row);
            b.controlMode.w4 = 0;
            b.Update();
            EXPECT_EQ(b.cursorFlags & 3, 2) << row;
            EXPECT_EQ(b.rowByte, row);
            b.controlMode = *m;
            b.Update();
            EXPECT_EQ(b.rowByte, 255);
            break;
        }
    }
}

// The quick button is offered while the battle waits in its state 1 and taken away outside it;
// its intro plays once.
TEST_F(BattleSetupTest, TheQuickButtonFollowsTheBattleState) {
    SetUpBattle();
    Battle& b = manager.battles[0];
    static std::vector<int> calls; // 1 shown, 0 hidden, 2 the appear animation
    calls.clear();
    static bool covered = false;
    covered = false;
    QuickButtonWindow& q = g_battleHudWindows.quickButton;
    Kivo::Framework::MenuWindow window;
    // Without the window nothing happens.
    b.controlMode.w0 = 1;
    b.Update();
    EXPECT_EQ(q.shown, 0);
    q.window = &window;
    q.setButtonVisible = [](Kivo::Framework::MenuWindow*, bool v) { calls.push_back(v ? 1 : 0); };
    q.playAppear = [](Kivo::Framework::MenuWindow*) { calls.push_back(2); };
    g_battleHudWindows.services.quickButtonCovered = [] { return covered; };
    struct Case {
        u32 state;
        u16 flags;
        u8 show, kept, hideRequested;
        bool acting, cover;
        bool shownBefore;
        std::vector<int> expected;
        u8 shownAfter;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, false, false, false, {1, 2}, 1},    // offered, intro first time
        {1, 0, 0, 0, 0, false, false, true, {1}, 1},        // intro only once
        {1, 1u << 9, 0, 0, 0, false, false, false, {}, 0},  // flags bit 9 without the show byte
        {1, 1u << 9, 1, 0, 0, false, false, false, {1}, 1}, // the show byte overrides it
        {1, 0, 0, 0, 0, false, true, false, {}, 0},         // a covering HUD window
        {1, 0, 0, 0, 0, true, false, false, {}, 0},         // a unit acts
        {1, 1u << 7, 0, 0, 0, true, false, false, {1}, 1},  // an acting context with bit 7 still offers
        {1, 0x8000, 0, 0, 0, false, false, true, {0}, 0},   // bit 15 takes it away
        {1, 0x8000, 0, 0, 0, false, false, false, {}, 0},   // ... only when shown
        {1, 0, 0, 0, 1, false, false, true, {0}, 0},        // a HUD window asks it away
        {2, 0, 0, 0, 0, false, false, true, {0}, 0},        // another state hides it
        {2, 0, 0, 1, 0, false, false, true, {}, 1},         // unless the HUD keeps it
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        calls.clear();
        q.show = c.show;
        q.state = static_cast<u8>((c.kept ? QuickButtonKept : 0) | (i > 1 ? QuickButtonIntroPlayed : 0));
        q.hideRequested = c.hideRequested;
        q.shown = c.shownBefore ? 1 : 0;
        covered = c.cover;
        b.actingUnit = c.acting ? &b.units[0] : nullptr;
        b.actingFlags[0] = 0;
        b.actingFlags[1] = 1; // its command is under way
        b.controlFlags = c.flags;
        b.controlMode.w0 = c.state;
        b.Update();
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(q.shown, c.shownAfter);
    }
    b.actingUnit = nullptr;
    q = QuickButtonWindow{};
    g_battleHudWindows.services.quickButtonCovered = nullptr;
}

TEST_F(BattleSetupTest, TheMenuBlockBitIsSetWhileTheBattleEndsAndClearInPlay) {
    SetUpBattle();
    Battle& b = manager.battles[0];
    b.jobRoot.Release(); // a turn in progress would hold the menus blocked
    auto blocked = [&b] {
        b.Update();
        EXPECT_EQ(MenuBlockFlags[0] & 4u, MenuBlockFlags[2] & 4u);
        return (MenuBlockFlags[0] & 4u) != 0;
    };
    // Both sides can act: the battle's menus are free.
    EXPECT_FALSE(blocked());
    // A unit's turn leaves them free until a command is committed for it; the command holds them
    // until the action ends, a second command of the turn again, and the next turn starts free.
    BattleJobs::BeginUnitTurn(b, b.units[0]);
    EXPECT_FALSE(blocked());
    b.CommitActingCommand();
    EXPECT_TRUE(blocked());
    b.FinishActingContext();
    EXPECT_FALSE(blocked());
    b.CommitActingCommand();
    EXPECT_TRUE(blocked());
    BattleJobs::BeginUnitTurn(b, b.units[1]);
    EXPECT_FALSE(blocked());
    b.CommitActingCommand();
    b.actingUnit = nullptr; // between turns
    EXPECT_FALSE(blocked());
    // The input lock and a flow state byte hold it while they last.
    b.inputLock = 1;
    EXPECT_TRUE(blocked());
    b.inputLock = 0;
    EXPECT_FALSE(blocked());
    g_battleFlow.endStateByte = 1;
    EXPECT_TRUE(blocked());
    g_battleFlow.endStateByte = 0;
    EXPECT_FALSE(blocked());
    // The enemies held: the battle ends and the bit sets; a third side only counts when the
    // stage says so.
    for (int i = 2; i < 5; ++i)
        battle_test::GiveStatus(b.units[i], 0);
    EXPECT_TRUE(blocked());
    UNIT& third = b.units[5];
    third.inUse = 1;
    third.param.side = 3;
    EXPECT_TRUE(blocked());
    g_battleSetupRecord.snapshot.thirdSideFoes = 1;
    EXPECT_FALSE(blocked());
    // The leader (unit id 1) falls: a template leader only ends it under the leader rule.
    UNIT& leader = b.units[0];
    leader.param.unitId = 1;
    leader.param.withdrawn = 2;
    leader.param.templateMarker = 1;
    EXPECT_FALSE(blocked());
    g_battleSetupRecord.snapshot.leaderRule = 1;
    EXPECT_TRUE(blocked());
    // Without an end condition nothing ends.
    b.endCondition = 0;
    EXPECT_FALSE(blocked());
}

TEST_F(BattleSetupTest, AUnitKilledByDamageLeavesTheFieldAsTheBattleRuns) {
    SetUpBattle();
    manager.RelinkObjects(false); // the scene's map set-up lists the units
    Battle& b = manager.battles[0];
    UNIT& enemy = b.units[2];
    ASSERT_EQ(enemy.inUse, 1);
    ASSERT_EQ(enemy.param.side, 2);
    const PackedCell at = enemy.cell;
    b.Update();
    ASSERT_EQ(b.grid.At(at.x, at.y).occupant, &enemy);
    ApplyDamage(enemy, enemy.param.pool0 + 5, &b.units[0]);
    ASSERT_EQ(enemy.perform->kind, PerformDead);
    int frames = 0;
    while (enemy.inUse != 0 && frames < 600) {
        manager.Update();
        ++frames;
    }
    EXPECT_EQ(enemy.inUse, 0);
    EXPECT_LT(frames, 600);
    b.Update();
    EXPECT_EQ(b.grid.At(at.x, at.y).occupant, nullptr);
}

// Two runs of the same stage from the same seed end in the same bytes.
TEST_F(BattleSetupTest, RunsFromTheSameStartEndInTheSameState) {
    auto run = [this](std::vector<u8>& out) {
        g_openingSequence = BattleOpeningSequence{};
        g_mapAmbience = MapAmbience{};
        manager.Initialize();
        manager.randomSeed = 12345;
        SetUpBattle(5);
        g_mapAmbience.enabled = 1;
        g_openingSequence.mode = 1;
        for (int f = 0; f < 3000; ++f) {
            g_battleInput.bytes[5] = (f % 700 == 50) ? (1u << 6) : 0;
            manager.battles[0].cursorCell =
                PackedCell{static_cast<u16>((f / 37) % 12), static_cast<u16>((f / 53) % 10)};
            manager.Update();
        }
        out.clear();
        auto put = [&out](const void* p, std::size_t n) {
            const u8* b = static_cast<const u8*>(p);
            out.insert(out.end(), b, b + n);
        };
        for (int i = 0; i < BattleManager::BattleCount; ++i) {
            const Battle& b = manager.battles[i];
            for (const UNIT& u : b.units) {
                put(&u.param, sizeof u.param);
                put(&u.cell, sizeof u.cell);
                put(&u.inUse, 1);
            }
            const BattleControlMode& m = b.controlMode;
            const u32 mode[8] = {m.w0, m.w1, m.w2, m.w3, m.w4, m.w5, m.b0, m.b1};
            put(mode, sizeof mode);
            put(&b.fadeLevel, sizeof b.fadeLevel);
            put(&b.glidePosition, sizeof b.glidePosition);
            put(&b.sides[1].money, 4);
            put(&b.random, sizeof b.random);
        }
        put(&manager.randomSeed, 4);
        put(&manager.speedApplied, 1);
        put(&manager.frameCounter, 1);
        put(&g_mapAmbience.interval, 4);
        put(&g_mapAmbience.counter, 4);
    };
    std::vector<u8> first;
    std::vector<u8> second;
    run(first);
    run(second);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    std::size_t differ = 0;
    while (differ < first.size() && first[differ] == second[differ])
        ++differ;
    EXPECT_EQ(differ, first.size()) << "first difference at byte " << differ;
}

// The stage's entry records: the player's units go in from the army through the sortie (a
// member already in the army is found, a new one joins), ready with full hit points; the
// others are the stage's group units. Every unit has the stats of its level, not one hit point.
TEST_F(BattleSetupTest, EntryPlayerUnitsSortieFromTheArmyAndEveryUnitHasItsStats) {
    GameDataWriter w;
    auto& constants = w.table(54, 4);
    constants.ensureRows(310);
    constants.setU32(259, 0, 50);
    constants.setU32(260, 0, 99);
    auto& classes = w.table(16, 200);
    classes.ensureRows(3);
    for (u32 c = 1; c <= 2; ++c) {
        classes.setU16(c, 2, 3);  // hit points base
        classes.setU16(c, 4, 40); // and growth a level, in tenths
    }
    auto& units = w.table(25, 84);
    units.ensureRows(5);
    for (u32 u = 1; u <= 4; ++u)
        units.setU16(u, 24, static_cast<u16>(10 * u));
    auto& stages = w.table(19, 228);
    stages.ensureRows(2);
    stages.setU8(1, 14, 1); // the second pair of the background's start cells
    stages.setU8(1, 15, 1);
    auto& starts = w.table(47, 4);
    starts.ensureRows(3);
    const u8 pairs[2][4] = {{2, 2, 5, 6}, {7, 7, 9, 9}};
    for (u32 r = 0; r < 2; ++r)
        for (u32 i = 0; i < 4; ++i)
            starts.setU8(r + 1, i, pairs[r][i]);
    g_battleDataManager.Release();
    LoadGameData(w);

    struct Entry {
        u8 group, unit, classId, level, side, x, y;
    };
    const Entry entries[] = {
        {1, 1, 1, 3, 1, 3, 4}, // joins the army
        {1, 2, 1, 3, 1, 2, 5}, // already a member
        {2, 4, 2, 2, 2, 8, 6}, // the stage's
        {0, 3, 1, 1, 1, 0, 0}, // not fielded by the stage
    };
    const i32 savedCount = g_entryManager.count;
    g_entryManager.count = 4;
    for (int i = 0; i < 4; ++i) {
        u8* e = g_entryManager.records + i * EntryRecordSize;
        std::memset(e, 0, EntryRecordSize);
        const Entry& n = entries[i];
        e[EntryRecordColumn::group] = n.group;
        e[EntryRecordColumn::unitId] = n.unit;
        e[UnitTemplateColumn::classId] = n.classId;
        e[UnitTemplateColumn::level] = n.level;
        e[UnitTemplateColumn::side] = n.side;
        e[EntryRecordColumn::x] = n.x;
        e[EntryRecordColumn::y] = n.y;
    }
    std::memset(&g_army, 0, sizeof g_army);
    // Unit 2 came back from an earlier battle down and poisoned.
    ARMY_UNIT_SLOT& member = g_army.roster[0];
    member.inUse = 1;
    ASSERT_TRUE(MakeEntryUnitParam(member.param, g_entryManager.Record(1), nullptr, nullptr, nullptr, nullptr));
    member.param.rosterIndex = 0;
    member.param.pool0 = 0;
    member.param.status.bytes[0] = 1;

    BuildSetupRecordFromEntry(g_battleSetupRecord, 1, 2);
    g_entryManager.count = savedCount;
    const BattleSetupRecord& s = g_battleSetupRecord;
    ASSERT_TRUE(s.hasSnapshot);
    // The start-cell table's row is the background (2); the stage's byte picks the pair.
    EXPECT_EQ(s.snapshot.routeCell, (PackedCell{9, 9}));
    ASSERT_EQ(s.snapshot.deploymentCount, 2);
    EXPECT_EQ(s.sortie[0].inUse, 1);
    EXPECT_EQ(s.sortie[0].rosterIndex, 1);
    EXPECT_EQ(s.sortie[1].inUse, 1);
    EXPECT_EQ(s.sortie[1].rosterIndex, 0);
    EXPECT_EQ(s.snapshot.deploymentCells[0], (PackedCell{3, 4}));
    EXPECT_EQ(s.snapshot.deploymentCells[1], (PackedCell{2, 5}));
    EXPECT_EQ(g_stageResultInfo.formation[0].inUse, 1);
    EXPECT_EQ(g_stageResultInfo.formation[0].rosterIndex, 1);
    EXPECT_EQ(g_stageResultInfo.formation[1].rosterIndex, 0);
    EXPECT_EQ(g_stageResultInfo.formation[2].inUse, 0);
    ASSERT_EQ(s.groupUnitCount, 1);
    EXPECT_EQ(s.groupUnits[0].param.unitId, 4);
    EXPECT_EQ(s.groupUnits[0].cell, (PackedCell{8, 6}));
    // (40 + 3) x 10 + 40: 47 hit points.
    EXPECT_EQ(s.groupUnits[0].param.derived[0], 47);
    EXPECT_EQ(g_army.roster[1].inUse, 1);
    EXPECT_EQ(g_army.roster[1].param.unitId, 1);
    EXPECT_EQ(g_army.roster[2].inUse, 0);
    EXPECT_EQ(member.param.status.bytes[0], 0);

    manager.randomSeed = 1;
    SetUpBattle();
    const Battle& b = manager.battles[0];
    ASSERT_EQ(b.deployedCount, 3);
    // (10 + 3) x 10 + 80 and (20 + 3) x 10 + 80 tenths.
    const struct {
        u16 unit;
        i8 roster;
        u16 hp;
    } fielded[] = {{1, 1, 21}, {2, 0, 31}, {4, -1, 47}};
    for (int i = 0; i < 3; ++i) {
        const UNIT& u = b.units[i];
        EXPECT_EQ(u.param.unitId, fielded[i].unit) << i;
        EXPECT_EQ(u.param.rosterIndex, fielded[i].roster) << i;
        EXPECT_EQ(u.param.derived[0], fielded[i].hp) << i;
        EXPECT_EQ(u.param.pool0, fielded[i].hp) << i;
    }
    EXPECT_EQ(b.units[0].cell, (PackedCell{3, 4}));
    EXPECT_EQ(b.units[0].unitKind, 1);
}

TEST_F(BattleSetupTest, TheStageMarksItsValuedCellsUpToTheFirstEmptyOne) {
    GameDataWriter w;
    auto& stages = w.table(19, 228);
    stages.ensureRows(8);
    const u8 cells[][3] = {{1, 8, 10}, {40, 2, 9}, {11, 9, 5}, {3, 3, 0}, {4, 4, 7}};
    for (u32 i = 0; i < 5; ++i)
        for (u32 k = 0; k < 3; ++k)
            stages.setU8(7, 120 + 3 * i + k, cells[i][k]);
    g_battleDataManager.Release();
    LoadGameData(w);
    SetUpBattle();
    Battle& b = manager.battles[0];
    b.cellMap[0] = 99; // an earlier stage's cell
    // The cell off the 12 x 10 map is left out; the empty fourth entry ends the list.
    ASSERT_EQ(LoadStageValuedCells(b, 7), 2u);
    EXPECT_EQ(b.cellMap[0], 0);
    EXPECT_EQ(b.cellMap[8 * 32 + 1], 10);
    EXPECT_EQ(b.cellMap[9 * 32 + 11], 5);
    EXPECT_EQ(b.cellMap[4 * 32 + 4], 0);
    EXPECT_EQ(b.cellValues[0].cell, (PackedCell{1, 8}));
    EXPECT_EQ(b.cellValues[1].cell, (PackedCell{11, 9}));
    EXPECT_EQ(b.cellValues[1].value, 5);
    // A stage row the table does not hold marks nothing.
    EXPECT_EQ(LoadStageValuedCells(b, 30), 0u);
    EXPECT_EQ(b.cellValueCount, 0u);
}

} // namespace

namespace {

TEST(StageTerrainTest, SizeHeightsAndAttributesComeFromTheLoadedMap) {
    kivo::tools::MapFileSpec spec;
    spec.width = 12;
    spec.depth = 10;
    spec.cells.resize(120);
    for (auto& c : spec.cells)
        c.height = 3;
    spec.cells[5 + 12 * 2].height = 6;
    spec.cells[7 + 12 * 4].kind = 1;
    spec.kinds.resize(2);
    spec.kinds[1].attribute = 9;
    kivo::tools::Bytes block = kivo::tools::mapBlock(spec);
    Kivo::Platform::BgResourceProxy map;
    StageTerrain t;
    EXPECT_FALSE(ReadStageTerrain(map, t)) << "no map loaded";
    ASSERT_EQ(map.Build(block.data(), block.size(), false, false), 0);
    ASSERT_TRUE(ReadStageTerrain(map, t));
    EXPECT_EQ(t.mapSize, 12 | (10 << 8));
    EXPECT_EQ(t.tables.heights[CellIndex(0, 0)], 3);
    EXPECT_EQ(t.tables.heights[CellIndex(5, 2)], 6);
    EXPECT_EQ(t.tables.attributes[CellIndex(7, 4)], 9);
    EXPECT_EQ(t.tables.attributes[CellIndex(6, 4)], 0);
}

} // namespace

TEST_F(BattleSetupTest, TheEnemyLevelIsFixedOrFollowsTheBestRosterUnitWithinTheCap) {
    const i32 savedCap = LevelCaps.first;
    LevelCaps.first = 50;
    BattleSetupRecord& s = g_battleSetupRecord;
    g_army.roster[7].param.level = 9; // the best of the sortie's roster units
    const struct {
        u8 level;
        i8 offset;
        i32 expected;
    } cases[] = {{255, 0, 9}, {255, -3, 6}, {255, -20, 1}, {255, 60, 50}, {12, -3, 12}, {0, 0, 1}, {80, 0, 50}};
    for (const auto& c : cases) {
        s.enemyLevel = c.level;
        s.enemyLevelOffset = c.offset;
        EXPECT_EQ(GetEnemyLevel(s), c.expected) << int(c.level) << " " << int(c.offset);
    }
    // Without roster units the party counts as level 1.
    for (SortieSlot& e : s.sortie)
        e.inUse = 0;
    s.enemyLevel = 255;
    s.enemyLevelOffset = 2;
    EXPECT_EQ(GetEnemyLevel(s), 3);
    LevelCaps.first = savedCap;
}

TEST_F(BattleSetupTest, GroupsFieldTheirFixedRecordsThenRandomPicksUntilTheWeightRunsOut) {
    BattleSetupRecord& s = g_battleSetupRecord;
    s.groupUnitCount = 0;
    const struct {
        u8 group, kind, weight;
        u16 unit;
    } records[] = {{2, PlacementRandom, 3, 60}, {2, PlacementFixed, 0, 61}, {1, PlacementFixed, 0, 62},
                   {2, PlacementRandom, 5, 63}, {2, PlacementFixed, 0, 64}};
    for (const auto& r : records) {
        StageGroupUnit& g = s.groupUnits[s.groupUnitCount];
        g = StageGroupUnit{};
        g.group = r.group;
        g.kind = r.kind;
        g.weight = r.weight;
        g.cell = PackedCell{static_cast<u16>(s.groupUnitCount), 3};
        InitUnitParam(g.param);
        g.param.unitId = r.unit;
        g.param.side = 2;
        g.param.rosterIndex = r.unit == 64 ? 11 : -1;
        ++s.groupUnitCount;
    }
    SetUpBattle();
    Battle& b = manager.battles[0];
    for (UNIT& u : b.units)
        u.Reset(&b);
    std::memset(b.sides[2].rosterBits, 0, sizeof b.sides[2].rosterBits);
    b.unitCounter = 6;
    for (StageGroupUnit& g : s.groupUnits)
        g.placed = 0;
    u32 random = 12345;
    UNIT* out[StageGroupCapacity] = {};
    // Both fixed records go in whatever the count; one pick then fills the count of 3.
    ASSERT_EQ(PlaceGroupUnits(s, b, &random, 2, 3, out), 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(out[i], nullptr) << i;
    EXPECT_EQ(GetUnitId(out[0]->param), 61);
    EXPECT_EQ(GetUnitId(out[1]->param), 64);
    const u16 picked = GetUnitId(out[2]->param);
    EXPECT_TRUE(picked == 60 || picked == 63) << picked;
    EXPECT_NE(random, 12345u);
    // Creation numbers run on from the counter; a roster unit marks its bit on its side.
    EXPECT_EQ(out[0]->entryNumber, 7);
    EXPECT_EQ(out[2]->entryNumber, 9);
    EXPECT_EQ(b.sides[2].rosterBits[1], 1u << 3);
    // Asked for more, the group gives its last random record and stops with no weight left;
    // group 1 is never touched.
    ASSERT_EQ(PlaceGroupUnits(s, b, &random, 2, 5, out), 1);
    ASSERT_NE(out[0], nullptr);
    EXPECT_EQ(GetUnitId(out[0]->param), picked == 60 ? 63 : 60);
    EXPECT_EQ(PlaceGroupUnits(s, b, &random, 2, 5, out), 0);
    EXPECT_EQ(s.groupUnits[2].placed, 0);
}

namespace {

// The hooks the set-up installs itself: status 88 moves the stat its row names and gives it back,
// the fielded side-1 units' signs make the sign scores the bonus is read from, a map object's
// row gives its hit categories, the pop-up bar shows the current hit points.
class BattleRuleHooksTest : public battle_test::BattleTest {
protected:
    void TearDown() override {
        SetStatusParamChangeRule(nullptr);
        SetSignScoreTable(nullptr);
        SetMapObjectHitRule(nullptr);
        SetUnitPopupBarRule(nullptr);
        battle_test::BattleTest::TearDown();
    }
    battle_test::CurrentBattle battle;
};

TEST_F(BattleRuleHooksTest, StatusEightyEightSignScoresAndBars) {
    GameDataWriter w;
    auto& statuses = w.table(20, 125);
    statuses.ensureRows(89);
    statuses.setU8(88, 110, 3); // status 88 raises stat 3
    statuses.setU8(88, 111, 4); // by 4 points
    auto& constants = w.table(54, 4);
    constants.ensureRows(369);
    for (u32 i = 0; i < 4; ++i)
        constants.setI32(360 + i, 0, static_cast<i32>(i)); // thresholds 0-3
    for (u32 i = 0; i < 5; ++i)
        constants.setI32(364 + i, 0, static_cast<i32>(10 * (i + 1))); // bonuses 10-50
    LoadGameData(w);
    UNIT& a = battle.Field(0, 1);
    UNIT& b = battle.Field(1, 1);
    battle.Field(2, 2).param.flags = 3; // not on side 1: not counted
    a.param.flags = 3;
    b.param.flags = 3;
    a.param.statBlock[0][3] = 200; // stat 3 at 20
    RecalcUnitParam(a.param);
    InstallBattleRuleHooks(*battle);

    const int before = GetUnitStat(a.param, 3);
    SetUnitStatus(a.param.status, 88, 3, &a);
    EXPECT_EQ(GetUnitStat(a.param, 3), before + 4);
    ClearUnitStatus(a.param.status, 88, &a);
    EXPECT_EQ(GetUnitStat(a.param, 3), before);

    const SignScoreTable* scores = GetSignScoreTable();
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(scores->scores[3], 2);
    EXPECT_EQ(SignScoreBonus(*scores, 3), 30); // two signs reach threshold 2
    EXPECT_EQ(SignScoreBonus(*scores, 5), 10); // none: threshold 0
    a.param.pool0 = 17;
    EXPECT_EQ(GetUnitPopupBarValue(a.param), 17);
}

} // namespace
