#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>
#include <string>

#include "GameMainTestSupport.h"
#include "support/CommandRecords.h"
#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/application/core/GameMain.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/core/TextureBanks.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuInputLayer.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SaveLoadManager.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/MessageDialog.h"
#include "kivo/platform/HudMessage.h"
#include "kivo/graphics/SpriteList.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/platform/ClutSlot.h"
#include "kivo/application/background/BgMapRecord.h"
#include "kivo/application/title/MasterControl.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "ov/graphics/CommandContext.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"
#include "nn/host/HostOptions.h"
#include "ov/memory/Memory.h"
#include "ov/threading/KestoThreadManager.h"
#include "kivo/application/effect/EffectControl.h"
#include "qs/QsEffLibrary.h"

using namespace Kivo::Application;

namespace {

// Input and destroy messages of the windows the frame tests put into layer 0.
u32 g_windowInputs = 0;
u32 g_windowDestroys = 0;
u64 CountingProcedure(Kivo::Framework::MenuWindow*, const Kivo::Framework::WindowMsg& msg) {
    if (msg.id == Kivo::Framework::WindowMsgId::Input) ++g_windowInputs;
    if (msg.id == Kivo::Framework::WindowMsgId::Destroy) ++g_windowDestroys;
    return 0;
}
// A window under the layer-0 root, active and able to take input.
Kivo::Framework::MenuWindow* LayerZeroWindow() {
    using namespace Kivo::Framework;
    auto* w = NewMenuWindow<MenuWindow>();
    if (w == nullptr) return nullptr;
    w->Initialize(0, &CountingProcedure, nullptr);
    MenuWindow::AddChild(GetMenuRootWindow(0)->root, w);
    w->flags |= MenuWindowFlags::Active;
    return w;
}

// Whether the window hangs under the root of menu layer 0 (beside the resident help windows).
bool IsLayerZeroChild(const Kivo::Framework::MenuWindow* w) {
    for (const Kivo::Framework::MenuWindow* c = Kivo::Framework::GetMenuRootWindow(0)->root->firstChild; c != nullptr;
         c = c->nextSibling)
        if (c == w) return true;
    return false;
}

// The game main's objects over the recording allocator, with the game frame in a main mode.
class GameFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        gamemain_test::EnsureMemoryAreas();
        nn::host::Options().dataDir = gamemain_test::ContentDir();
        recorder = std::make_unique<gamemain_test::RecordingAllocator>();
        // A clean switch before the start-up, whose steps reset the game state.
        g_gameStateSwitch = GameStateSwitchState{};
        // Each case boots a fresh game: the title's once-per-run system-data check and its
        // advertise start over, so the title takes focus at the same frame whatever ran before.
        Title::MasterControl::titleSeen = false;
        Title::MasterControl::systemDataChecked = false;
        GameMainInitialize(1280, 720);
    }
    void TearDown() override {
        GameMainFinalize();
        recorder.reset();
    }
    // Mode 0 to the title's scene mode, then to the main mode of game state `kind`.
    void Boot(u32 kind) {
        EXPECT_EQ(GameFrame(), 0);
        EXPECT_EQ(g_gameModeState.gameMode, GameModeBoot); // nothing drawn yet
        GameDraw(nullptr);
        GameFrame();
        EXPECT_EQ(g_gameModeState.gameMode, GameModeStartup);
        GameFrame();
        // The game main's start-up steps reset the game state before the first frame.
        EXPECT_EQ(g_gameStateSwitch.modeWord, 1u) << "the start-up did not reset the game state";
        EXPECT_EQ(g_gameStateSwitch.sceneKind, TitleSceneKind);
        EXPECT_EQ(g_gameModeState.gameMode, GameModeScene);
        if (kind != TitleSceneKind) {
            SetGameState(static_cast<i32>(kind));
            GameFrame();
        }
        EXPECT_EQ(g_gameModeState.gameMode, GameModeForSceneKind(kind));
    }
    Ov::Threading::Kesto::KestoThreadManager threads;
    std::unique_ptr<gamemain_test::RecordingAllocator> recorder;
};

TEST(GameModeTableTest, SceneKindsChooseTheSceneOrTheBattleMode) {
    for (u32 kind = 0; kind < 40; ++kind) {
        const bool scene = (kind >= 2 && kind <= 9) || (kind >= 11 && kind <= 15) || (kind >= 17 && kind <= 20) ||
                           (kind >= 22 && kind <= 25);
        EXPECT_EQ(GameModeForSceneKind(kind), scene ? GameModeScene : GameModeBattle) << kind;
    }
    EXPECT_EQ(GameModeForSceneKind(0xFFFFFFFFu), GameModeBattle);
    EXPECT_EQ(g_gameModeDraws[GameModeQuit], nullptr);
}

TEST_F(GameFrameTest, BootWaitsForOneDrawnFrameThenStartUpPicksTheMainMode) {
    Boot(3);
    EXPECT_EQ(g_gameModeState.gameMode, GameModeScene);
}

// Character creation asks for its effects while the title is up: the title's frame finishes
// a read that has come in, as the battle's does.
TEST_F(GameFrameTest, AnEffectReadThatCameInUnderTheTitleIsFinishedByTheTitlesFrame) {
    Boot(TitleSceneKind);
    ASSERT_NE(Title::MasterControl::Get(), nullptr) << "the title is not up";
    for (const i16 mode : {GameModeScene, GameModeBattle}) {
        g_gameModeState.gameMode = mode;
        QsEffMagicSlot* slot = QsEffTakeSlot();
        ASSERT_NE(slot, nullptr);
        slot->inUse = 1;
        slot->buffer = nullptr;
        slot->bufferSize = 0;
        slot->state.store(QsSlotRead);
        g_qsMagic.loadBusy = 1;
        const QsEffHandle h = slot->handle;
        EXPECT_EQ(EffectLoadedState(h), 1) << mode;
        GameFrame();
        EXPECT_EQ(EffectLoadedState(h), 2) << mode;
        EXPECT_EQ(g_qsMagic.loadBusy, 0) << "the next read could not start";
        QsEffRelease(h);
        GameFrame();
    }
    g_gameModeState.gameMode = GameModeScene;
}

TEST_F(GameFrameTest, ASceneChangeIsAppliedAtTheEndOfTheUpdateAndSetsUpTheBattle) {
    Boot(3);
    EXPECT_EQ(g_battleManager.battles, nullptr);
    g_gameStateSwitch.sceneKind = 0;
    g_gameStateSwitch.sceneChangeState = 1;
    GameFrame();
    EXPECT_EQ(g_gameModeState.gameMode, GameModeBattle);
    EXPECT_EQ(g_gameModeState.pendingMode, NoMode);
    EXPECT_EQ(g_gameStateSwitch.sceneChangeState, 2u);
    EXPECT_NE(MenuBlockFlags[15] & (1u << 4), 0u);
    EXPECT_NE(MenuBlockFlags[15] & 1u, 0u);
    EXPECT_NE(g_gameModeState.modeFlags & ModeFlagBattleActive, 0);
    EXPECT_EQ(g_battleManager.initialized, 1);
    EXPECT_NE(g_battleManager.battles, nullptr);
    EXPECT_NE(Effect::g_effectManager.battle, nullptr);

    // Back to a scene: the battle is left first.
    g_gameStateSwitch.battleResult = 0;
    g_gameModeState.pendingMode = GameModeScene;
    GameFrame();
    EXPECT_EQ(g_gameModeState.gameMode, GameModeScene);
    EXPECT_EQ(g_gameModeState.modeFlags & ModeFlagBattleActive, 0);
    EXPECT_EQ(g_battleManager.initialized, 0);
    EXPECT_EQ(g_battleManager.battles, nullptr);
    EXPECT_EQ(g_gameStateSwitch.battleResult, 5u); // the teardown ran
    EXPECT_EQ(Effect::g_effectManager.battle, nullptr);
}

// The battle teardown hands the result on and releases everything the battle held; what it
// freed is back in the battle area.
TEST_F(GameFrameTest, BattleTeardownReleasesWhatTheBattleHeld) {
    ks::memory::MemoryPool* area = ks::memory::GetAreaPool(Ov::Memory::MS_BATTLE);
    ASSERT_NE(area, nullptr);
    struct Case {
        u32 resultBefore;
        u32 result;
        u32 previous;
    };
    for (const Case& c : {Case{0, 5, 0}, Case{3, 3, 5}}) {
        SCOPED_TRACE(c.resultBefore);
        const u32 baseline = area->getAllocationCount();
        g_battleManager.Initialize();
        ASSERT_EQ(g_battleManager.initialized, 1);
        EXPECT_NE(Effect::g_effectManager.battle, nullptr);
        auto battleBlock = [] {
            return Ov::Memory::Allocate(64, 16, Ov::Memory::MS_BATTLE, "test", __LINE__);
        };
        EXPECT_NE(g_battleManager.workBlock, nullptr) << "the set-up allocates the work block";
        g_battleManager.savedState = battleBlock();
        g_battleStateSlots[7].buffer = battleBlock();
        g_battleStateSlots[7].state = 3;
        Battle& b = g_battleManager.battles[0];
        b.result = 0x1122334455667788ull;
        auto owned = std::make_shared<int>(1);
        b.mapObjects[4].inUse = 1;
        b.mapObjects[4].owner = owned;
        g_battleManager.battles[2].dropItems[9].owner = owned;
        g_battleManager.battles[1].units[3].displayRef = owned;
        b.objects.Add(&b.mapObjects[4]);
        g_aiThinkContext.busy = 1;
        g_aiThinkContext.unit = &b.units[7];
        g_aiThinkContext.unitSlot = 7;
        g_aiThinkContext.byteMaps[AiMapObjective][1023] = 0x2B;
        g_battleManager.camera.scale = 3.0f;
        g_battleManager.speed = 1;
        g_gameStateSwitch.battleResult = c.resultBefore;

        g_battleManager.Finalize();
        EXPECT_EQ(g_gameStateSwitch.battleResult, c.result);
        EXPECT_EQ(g_gameStateSwitch.previousResult, c.previous);
        EXPECT_EQ(g_battleManager.battleResult, 0x1122334455667788ull);
        EXPECT_EQ(g_battleManager.workBlock, nullptr);
        EXPECT_EQ(g_battleManager.savedState, nullptr);
        EXPECT_EQ(g_battleStateSlots[7].buffer, nullptr);
        EXPECT_EQ(g_battleStateSlots[7].state, 0u);
        EXPECT_EQ(owned.use_count(), 1) << "an owner outlived the battle";
        EXPECT_EQ(g_aiThinkContext.busy, 0);
        EXPECT_EQ(g_aiThinkContext.unit, nullptr);
        EXPECT_EQ(g_aiThinkContext.unitSlot, AiNoSlot);
        EXPECT_EQ(g_aiThinkContext.byteMaps[AiMapObjective][1023], 0);
        EXPECT_EQ(Effect::g_effectManager.battle, nullptr);
        EXPECT_EQ(g_battleManager.camera.scale, 1.0f);
        EXPECT_EQ(g_battleManager.speed, 0);
        EXPECT_EQ(g_battleManager.battles, nullptr);
        EXPECT_EQ(g_battleManager.initialized, 0);
        EXPECT_EQ(area->getAllocationCount(), baseline);

        // Torn down: a second teardown changes nothing.
        g_gameStateSwitch.previousResult = 9;
        g_battleManager.Finalize();
        EXPECT_EQ(g_gameStateSwitch.previousResult, 9u);
    }
}

TEST_F(GameFrameTest, TheGuardBitAndModeEightKeepTheBattleAndTheWindows) {
    Boot(0);
    // The start-up made both help windows under layer 0.
    ASSERT_NE(g_helpWindows.main, nullptr);
    EXPECT_TRUE(IsLayerZeroChild(g_helpWindows.main));
    EXPECT_TRUE(IsLayerZeroChild(g_helpWindows.systemMenu));
    g_gameModeState.pendingMode = GameModeBattle;
    GameFrame(); // battle set up
    ASSERT_NE(g_gameModeState.modeFlags & ModeFlagBattleActive, 0);
    struct Case {
        u16 pending;
        u16 guard;
        bool leaves;
    };
    const Case cases[] = {
        {GameModeReturn, 0, false},
        {GameModeScene, GuardNoBattleChange, false},
    };
    // No step runs, so only a window reset could destroy the closed window.
    g_gameModeState.stepsPerUpdate = 0;
    Kivo::Framework::MenuWindow* closed = LayerZeroWindow();
    ASSERT_NE(closed, nullptr);
    closed->flags |= Kivo::Framework::MenuWindowFlags::ClosedForGood;
    g_windowDestroys = 0;
    for (const Case& c : cases) {
        g_gameModeState.gameMode = GameModeBattle;
        g_gameModeState.modeChangeGuard = c.guard;
        const Battle* battles = g_battleManager.battles;
        g_gameModeState.pendingMode = c.pending;
        GameFrame();
        EXPECT_EQ(g_gameModeState.gameMode, static_cast<i16>(c.pending));
        EXPECT_EQ(g_battleManager.initialized, 1) << c.pending;
        EXPECT_EQ(g_battleManager.battles, battles) << c.pending;
        EXPECT_EQ(g_windowDestroys, 0u) << c.pending;
        EXPECT_TRUE(IsLayerZeroChild(closed)) << c.pending;
        EXPECT_NE(g_gameModeState.modeFlags & ModeFlagBattleActive, 0);
    }
    g_gameModeState.modeChangeGuard = 0;
    // A mode change proper resets the windows: the closed one goes.
    g_gameModeState.gameMode = GameModeScene;
    g_gameModeState.pendingMode = GameModeScene;
    GameFrame();
    EXPECT_EQ(g_windowDestroys, 1u);
    EXPECT_FALSE(IsLayerZeroChild(closed));
}

TEST_F(GameFrameTest, StepsPerUpdateRunNoneOrGiveInputOnTheFirstOnly) {
    Boot(3);
    struct Case {
        i8 steps;
        u32 layerUpdates;
        u32 withInput;
    };
    const Case cases[] = {{0, 0, 0}, {-1, 0, 0}, {1, 1, 1}, {3, 3, 1}};
    // The focus window of layer 0 counts the frames that dispatch input.
    Kivo::Framework::MenuWindow* focus = LayerZeroWindow();
    ASSERT_NE(focus, nullptr);
    Kivo::Framework::PushMenuFocus(Kivo::Framework::g_menuSystem.focus[0], focus);
    for (const Case& c : cases) {
        g_gameModeState.stepsPerUpdate = c.steps;
        const u32 frames = Kivo::Framework::g_menuSystem.frameCounters[0];
        g_windowInputs = 0;
        // An unknown change request shows whether a switch step ran.
        RequestGameStateChange(77, 0);
        g_gameModeState.pendingMode = GameModeScene; // pending modes apply whatever the count
        GameFrame();
        EXPECT_EQ(Kivo::Framework::g_menuSystem.frameCounters[0] - frames, c.layerUpdates) << int(c.steps);
        EXPECT_EQ(g_windowInputs, c.withInput) << int(c.steps);
        EXPECT_EQ(g_gameStateChangeRequest[0], c.layerUpdates == 0 ? 77 : 0) << int(c.steps);
        g_gameStateChangeRequest[0] = 0;
        EXPECT_EQ(g_gameModeState.pendingMode, NoMode);
    }
    // In the battle mode no step leaves the paused-step byte 0, even while paused.
    g_gameModeState.gameMode = GameModeBattle;
    g_gameStateSwitch.pause() = 1;
    g_gameModeState.stepsPerUpdate = 1;
    GameFrame();
    EXPECT_EQ(g_gameModeState.pausedStep, 1);
    g_gameModeState.stepsPerUpdate = 0;
    GameFrame();
    EXPECT_EQ(g_gameModeState.pausedStep, 0);
    g_gameStateSwitch.pause() = 0;
}

TEST_F(GameFrameTest, ErrorRequestWinsOverTheOverlayAndReturnsToTheSavedMode) {
    Boot(3);
    g_gameModeState.errorRequest = 1;
    g_gameModeState.overlayRequest = 1;
    GameFrame();
    EXPECT_EQ(g_gameModeState.gameMode, GameModeSaveError);
    EXPECT_EQ(g_gameModeState.errorReturnMode, static_cast<u16>(GameModeScene));
    EXPECT_EQ(g_gameModeState.overlayRequest, 1); // kept for a later frame
    // The error window closes: back to the scene, the overlay opens on the next update.
    GameFrame();
    EXPECT_EQ(g_gameModeState.gameMode, GameModeScene);
    EXPECT_EQ(g_gameModeState.errorRequest, 0);
    GameFrame();
    EXPECT_EQ(g_gameModeState.gameMode, GameModeOverlay);
    EXPECT_EQ(g_gameModeState.returnMode, static_cast<u16>(GameModeScene));
    GameFrame(); // no finished query: the overlay ends at once
    EXPECT_EQ(g_gameModeState.gameMode, GameModeScene);
}

TEST_F(GameFrameTest, AFailedSaveLoadOperationRaisesTheErrorMode) {
    Boot(3);
    Kivo::Framework::SaveLoadManager& manager = *Kivo::Framework::g_saveLoadManager;
    manager.state = Kivo::Framework::SaveLoadManager::StateError;
    manager.resultCode = 3;
    GameFrame();
    EXPECT_EQ(g_gameModeState.gameMode, GameModeSaveError);
    EXPECT_EQ(g_menuSaveLoadErrorManager->resultCode, 3u);
    EXPECT_EQ(g_menuSaveLoadErrorManager->shown, 1u);
    EXPECT_EQ(g_menuSaveLoadErrorManager->pending, 1u);
    EXPECT_EQ(Kivo::Graphics::g_screenFades.channels[3].targetColour, 0x7F000000u);
    EXPECT_EQ(Kivo::Graphics::g_screenFades.channels[3].duration, 12u);
    manager.state = Kivo::Framework::SaveLoadManager::StateIdle;
}

// A requested message dialog opens as an overlay over the main mode and holds it until the
// dialog's state word is back to 0.
TEST_F(GameFrameTest, AMessageDialogRequestOpensTheDialogAsAnOverlay) {
    Boot(3);
    Kivo::Platform::MessageDialog& dialog = *Kivo::Platform::g_messageDialog;
    g_gameModeState.messageDialogNumber = 4711;
    g_gameModeState.messageDialogRequest = 1;
    MenuBlockFlags[15] &= ~1u;
    GameFrame();
    EXPECT_EQ(g_gameModeState.gameMode, GameModeOverlay);
    EXPECT_EQ(g_gameModeState.returnMode, static_cast<u16>(GameModeScene));
    EXPECT_EQ(g_gameModeState.messageDialogRequest, 0);
    EXPECT_EQ(g_gameModeState.overlayCallback, &OverlayIdle);
    EXPECT_EQ(g_gameModeState.overlayMenuHook, nullptr);
    EXPECT_NE(MenuBlockFlags[15] & 1u, 0u);
    EXPECT_EQ(dialog.lastMessage, 4711u);
    ASSERT_NE(g_gameModeState.overlayFinished, nullptr);
    EXPECT_FALSE(g_gameModeState.overlayFinished());

    GameFrame(); // the dialog is up: the overlay stays
    EXPECT_EQ(g_gameModeState.gameMode, GameModeOverlay);
    dialog.state = 0;
    GameFrame();
    EXPECT_EQ(g_gameModeState.gameMode, GameModeScene);
}

// The overlay's update: its finished query holds it (and a save failure under a held overlay
// takes the error mode, which comes back to the overlay); once finished it goes back to the mode
// it was opened over. Its menu hook runs menu layer 1 without leaving the current layer moved.
namespace overlay_test {
bool g_finished = false;
int g_calls = 0;
bool Finished() { return g_finished; }
bool Callback() { return ++g_calls != 0; }
void MenuHook() {}
} // namespace overlay_test

TEST_F(GameFrameTest, TheOverlayHoldsUntilItsQueryAllowsTheSwitchAndAnErrorTakesOverMeanwhile) {
    Boot(3);
    struct Case {
        const char* name;
        bool finished;
        bool failure;
        bool menus;
        i16 mode;
    };
    const Case cases[] = {
        {"held", false, false, true, GameModeOverlay},
        {"held, a save fails", false, true, false, GameModeSaveError},
        {"finished", true, false, true, GameModeScene},
        // Finished wins: the error comes on the main mode's next frame.
        {"finished, a save fails", true, true, false, GameModeScene},
    };
    Kivo::Framework::SaveLoadManager& manager = *Kivo::Framework::g_saveLoadManager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameModeState& s = g_gameModeState;
        s.gameMode = GameModeOverlay;
        s.returnMode = GameModeScene;
        s.errorRequest = 0;
        s.overlayCallback = overlay_test::Callback;
        s.overlayFinished = overlay_test::Finished;
        s.overlayMenuHook = c.menus ? overlay_test::MenuHook : nullptr;
        overlay_test::g_finished = c.finished;
        overlay_test::g_calls = 0;
        g_menuSaveLoadErrorManager->shown = 0;
        manager.state = c.failure ? Kivo::Framework::SaveLoadManager::StateError
                                  : Kivo::Framework::SaveLoadManager::StateIdle;
        Kivo::Framework::g_menuSystem.currentLayer = 0;
        const u32 layerFrames = Kivo::Framework::g_menuSystem.frameCounters[1];
        WorldmapManager::UpdateOverlay();
        EXPECT_EQ(s.gameMode, c.mode);
        EXPECT_EQ(overlay_test::g_calls, 1);
        EXPECT_EQ(Kivo::Framework::g_menuSystem.frameCounters[1], layerFrames + (c.menus ? 1u : 0u));
        EXPECT_EQ(Kivo::Framework::g_menuSystem.currentLayer, 0);
        EXPECT_EQ(s.errorRequest, c.failure ? 1 : 0);
        if (c.mode == GameModeSaveError) {
            EXPECT_EQ(s.errorReturnMode, static_cast<u16>(GameModeOverlay));
        }
        if (c.finished) {
            EXPECT_EQ(s.returnMode, NoMode);
            EXPECT_EQ(s.overlayFinished, nullptr);
            EXPECT_EQ(s.overlayMenuHook, nullptr);
        } else {
            EXPECT_EQ(s.returnMode, static_cast<u16>(GameModeScene));
        }
    }
    manager.state = Kivo::Framework::SaveLoadManager::StateIdle;
    g_gameModeState.errorRequest = 0;
    g_gameModeState.gameMode = GameModeScene;
}

// Under an overlay, and under the error window (through the overlay it may have come from), a
// battle draws its pass-1 layers and any other mode its pass-2 layers.
TEST_F(GameFrameTest, TheOverlayAndErrorDrawsPickTheirPassByTheModeUnderThem) {
    using namespace Kivo::Graphics;
    Ov::Graphics::CommandContext context;
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024));
    static int passOne = 0, passTwo = 0;
    DrawStage saved[2] = {g_drawStages[20], g_drawStages[21]};
    SetDrawStage(g_drawStages[20], nullptr, nullptr, [](Ov::Graphics::CommandContext&) { ++passOne; }, nullptr, 1);
    SetDrawStage(g_drawStages[21], nullptr, nullptr, [](Ov::Graphics::CommandContext&) { ++passTwo; }, nullptr, 2);
    struct Case {
        const char* name;
        bool error;
        u16 returnMode, errorReturnMode;
        int one, two;
    };
    const Case cases[] = {
        {"overlay over the scene", false, GameModeScene, NoMode, 0, 1},
        {"overlay over a battle", false, GameModeBattle, NoMode, 1, 0},
        {"error over the scene", true, NoMode, GameModeScene, 0, 1},
        {"error over a battle", true, NoMode, GameModeBattle, 1, 0},
        {"error over an overlay over a battle", true, GameModeBattle, GameModeOverlay, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        passOne = passTwo = 0;
        g_gameModeState.returnMode = c.returnMode;
        g_gameModeState.errorReturnMode = c.errorReturnMode;
        if (c.error)
            WorldmapManager::DrawError(&context);
        else
            WorldmapManager::DrawOverlay(&context);
        EXPECT_EQ(passOne, c.one);
        EXPECT_EQ(passTwo, c.two);
    }
    g_drawStages[20] = saved[0];
    g_drawStages[21] = saved[1];
    g_gameModeState.returnMode = g_gameModeState.errorReturnMode = NoMode;
}

// The HUD message runs and its hold counter counts down in every mode but 4, 5, 6 and 8; a
// mode value past the table counts as none of them.
TEST_F(GameFrameTest, TheHudRunsOutsideTheOverlayAndReturnModes) {
    Boot(3);
    struct Case {
        i16 mode;
        bool hud;
    };
    const Case cases[] = {{GameModeOverlay, false}, {GameModeOverlay2, false}, {GameModeSaveError, false},
                          {GameModeReturn, false},  {GameModeScene, true},     {GameModeQuit, true},
                          {9, true},                {200, true},               {-1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        g_gameModeState.gameMode = c.mode;
        g_gameModeState.returnMode = NoMode;
        g_gameModeState.errorReturnMode = NoMode;
        g_gameModeState.oneDraw = 0;
        Kivo::Platform::g_hudHoldCounter = 5;
        GameFrame();
        EXPECT_EQ(Kivo::Platform::g_hudHoldCounter, c.hud ? 4u : 5u);
    }
    Kivo::Platform::g_hudHoldCounter = 0;
    g_gameModeState.modeFlags = 0;
}

// While the error mode waits for its window, a further failure fires the check again: the
// request stays raised and the pointer movement is dropped; once the window closes the saved
// mode comes back and the overlay fade clears.
TEST_F(GameFrameTest, TheErrorModeWatchesForFurtherFailuresUntilItsWindowCloses) {
    Boot(3);
    // The title's start-up system load holds the reporter off while it runs: the title goes.
    if (Title::MasterControl* title = Title::MasterControl::Get())
        title->Send(Kivo::Framework::WindowMsgId::Command, Title::MasterControl::CommandClose);
    if (g_menuSaveLoadSystemManager != nullptr) g_menuSaveLoadSystemManager->Close();
    g_gameModeState.errorRequest = 1;
    GameFrame();
    ASSERT_EQ(g_gameModeState.gameMode, GameModeSaveError);
    MenuSaveLoadErrorWindow::closed = false;
    Kivo::Framework::SaveLoadManager& manager = *Kivo::Framework::g_saveLoadManager;
    manager.state = Kivo::Framework::SaveLoadManager::StateError;
    g_menuSaveLoadErrorManager->shown = 0;
    Kivo::Framework::PointerBlock& mouse = Kivo::Framework::g_inputDevices.mouse.block;
    mouse.moveX = 7;
    mouse.dragStartY = 8;
    mouse.wheel = 9;
    const u32 frame = Kivo::Framework::g_menuSystem.frameCounters[2];
    GameFrame();
    EXPECT_EQ(g_gameModeState.gameMode, GameModeSaveError);
    EXPECT_EQ(g_gameModeState.errorRequest, 1);
    EXPECT_EQ(g_menuSaveLoadErrorManager->shown, 1u);
    for (const Kivo::Framework::PointerBlock* b : {&mouse, &Kivo::Framework::g_menuInputState.pointer}) {
        EXPECT_EQ(b->moveX, 0.0f);
        EXPECT_EQ(b->dragStartY, 0.0f);
        EXPECT_EQ(b->wheel, 0);
    }
    // The error window's layer ran once, with the always-running layer.
    EXPECT_EQ(Kivo::Framework::g_menuSystem.currentLayer, 2);
    EXPECT_EQ(Kivo::Framework::g_menuSystem.frameCounters[2], frame + 1);

    manager.state = Kivo::Framework::SaveLoadManager::StateIdle;
    MenuSaveLoadErrorWindow::closed = true;
    GameFrame();
    EXPECT_EQ(g_gameModeState.gameMode, GameModeScene);
    EXPECT_EQ(g_gameModeState.errorRequest, 0);
    EXPECT_EQ(Kivo::Graphics::g_screenFades.channels[3].targetColour, 0u);
}

// What the scene draw's handlers saw, in order.
std::vector<std::string> g_sceneDrawLog;

// The scene draw: the objects of the draw pass append entries, which are drawn in order-table order
// by the handler of their flags byte, then the extra requests; the palette slots that last
// frame's entries held are freed first.
TEST_F(GameFrameTest, TheSceneDrawSortsItsSpritesAndDrawsEachWithItsHandler) {
    using namespace Kivo::Graphics;
    Ov::Graphics::CommandContext context;
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024));
    g_sceneDrawLog.clear();
    g_spriteHandlers[1][2] = [](Ov::Graphics::CommandContext&, const SpriteEntry& e) {
        g_sceneDrawLog.push_back("kind1/col2:" + std::to_string(e.code));
    };
    g_spriteHandlers[3][0] = [](Ov::Graphics::CommandContext&, const SpriteEntry& e) {
        g_sceneDrawLog.push_back("kind3/col0:" + std::to_string(e.code));
    };
    g_spriteHandlers[4][0] = [](Ov::Graphics::CommandContext&, const SpriteEntry& e) {
        g_sceneDrawLog.push_back("fade:" + std::to_string(e.code) + "/" + std::to_string(e.color >> 24));
    };
    g_extraRequestDraw = [](Ov::Graphics::CommandContext&, u8 r) { g_sceneDrawLog.push_back("extra:" + std::to_string(r)); };
    DrawStage& pass = g_drawStages[2];
    const DrawStage keep = pass;
    pass.enabled = 1;
    pass.draw = [](Ov::Graphics::CommandContext&, void*) {
        auto entry = [](u8 flags, u16 code, u32 key, f32 depth, u8 slot) {
            SpriteEntry e;
            e.flags = flags;
            e.code = code;
            e.key = key;
            e.depth = depth;
            e.paletteSlot = slot;
            return e;
        };
        g_spriteList.Append(entry(1u << 2 | 2, 1, 10, 0.0f, 5));   // kind 1
        g_spriteList.Append(entry(3u << 2, 2, 30, 0.0f, 6));       // kind 3: drawn first, greatest key
        g_spriteList.Append(entry(3u << 2, 3, 10, -1.0f, 7));      // same key, nearer depth: before code 1
        g_spriteList.Append(entry(3u << 2 | 1, 4, 10, 0.0f, 8));   // no handler in that column
        g_spriteList.AppendExtra(9);
        Kivo::Application::BgSpriteEntry fade;
        fade.alpha = 128;
        fade.kind = Kivo::Application::BgFadeSpriteKind;
        fade.objectId = 77;
        Kivo::Application::g_bgSpriteList.append(fade); // key 0, drawn last
    };

    const Kivo::Application::GameCamera savedCamera = Kivo::Application::g_gameCamera;
    Kivo::Application::g_gameCamera.view[12] = 7.0f;
    Kivo::Application::g_gameCamera.projection[0] = 0.25f;
    DrawGameModeScene(&context);
    Kivo::Application::g_gameCamera = savedCamera;
    const std::vector<std::string> first = {"kind3/col0:2", "kind3/col0:3", "kind1/col2:1", "fade:77/128", "extra:9"};
    EXPECT_EQ(g_sceneDrawLog, first);
    EXPECT_EQ(g_spriteList.closed, 1);
    EXPECT_FALSE(g_spriteList.Append(SpriteEntry{})) << "the list is closed outside the scene draw";
    const std::vector<kivo::test::CommandRecord> records = kivo::test::ReadCommandRecords(context.GetFirst());
    ASSERT_GE(records.size(), 2u);
    // 0x14 sets the graphics manager's projection, 0x15 its view.
    EXPECT_EQ(records[0].opcode, 0x14);
    EXPECT_FLOAT_EQ(records[0].At<f32>(0), 0.25f);
    EXPECT_EQ(records[1].opcode, 0x15);
    EXPECT_FLOAT_EQ(records[1].At<f32>(48), 7.0f);

    // The next frame marks last frame's palette slots for a rebuild: bit 1 always, bit 2
    // unless the command only copied the base.
    Kivo::Platform::ResetClutSlots();
    for (int slot = 5; slot <= 6; ++slot)
        Kivo::Platform::g_clutSlots[slot].flags = 0xFE;
    ASSERT_TRUE(Kivo::Platform::QueuePaletteCommand(5, Kivo::Platform::PaletteCopy, 0, 255));
    ASSERT_TRUE(Kivo::Platform::QueuePaletteCommand(6, Kivo::Platform::PaletteGrey, 0, 40));
    g_sceneDrawLog.clear();
    pass.draw = [](Ov::Graphics::CommandContext&, void*) {};
    DrawGameModeScene(&context);
    EXPECT_TRUE(g_sceneDrawLog.empty());
    EXPECT_EQ(Kivo::Platform::g_clutSlots[5].flags, 0xFE & ~2);
    EXPECT_EQ(Kivo::Platform::g_clutSlots[6].flags, 0xFE & ~6);
    EXPECT_EQ(Kivo::Platform::g_paletteCommands.count, 0u);
    EXPECT_EQ(g_spriteList.count, 0u);

    pass = keep;
    g_spriteHandlers[1][2] = g_spriteHandlers[3][0] = g_spriteHandlers[4][0] = nullptr;
    g_extraRequestDraw = nullptr;
    Kivo::Platform::ResetClutSlots();
}

// The map's draw holds the palettes while the frame asks it to: last frame's commands stay in
// the array unapplied and a palette set during the hold queues nothing; once the hold ends the
// draw empties the queue again.
TEST_F(GameFrameTest, TheMapsDrawHoldsThePalettesWhileTheFrameAsks) {
    namespace P = Kivo::Platform;
    P::ResetClutSlots();
    const u32 colors[16] = {0xFF0000FFu, 0xFF00FF00u};
    P::ClutResource resource;
    resource.block = reinterpret_cast<const u8*>(colors);
    resource.byteSize = sizeof colors;
    const i16 slot = P::AcquireClutSlot(0, &resource, 1);
    ASSERT_GE(slot, 0);
    P::BeginPaletteFrame();
    P::ApplyPaletteCommands();
    ASSERT_TRUE(P::QueuePaletteCommand(slot, P::PaletteGrey, 0, 255));
    const u32 before = P::g_clutSlots[slot].work[0];

    g_gameModeState.paletteHold = 1;
    g_gameModeDraws[GameModeBattle](nullptr);
    EXPECT_EQ(P::holdPalettes, 1);
    EXPECT_EQ(P::g_paletteCommands.count, 1u) << "last frame's command stays";
    EXPECT_EQ(P::g_clutSlots[slot].work[0], before) << "and is not applied";
    EXPECT_TRUE(P::SetClutPalette(slot, &resource));
    EXPECT_EQ(P::g_paletteCommands.count, 1u) << "a hold queues nothing";

    g_gameModeState.paletteHold = 0;
    g_gameModeDraws[GameModeBattle](nullptr);
    EXPECT_EQ(P::holdPalettes, 0);
    EXPECT_EQ(P::g_paletteCommands.count, 0u);
    P::ResetClutSlots();
}

TEST_F(GameFrameTest, QuitRequestEndsTheLoop) {
    Boot(3);
    EXPECT_EQ(GameFrame(), 0);
    g_gameModeState.modeFlags |= ModeFlagQuitRequested;
    EXPECT_EQ(GameFrame(), 1);
    EXPECT_EQ(g_gameModeState.gameMode, GameModeQuit);
    GameDraw(nullptr); // mode 7 has no draw
    EXPECT_EQ(GameFrame(), 1);
}

TEST_F(GameFrameTest, ReturnModeWaitsForADrawnFrame) {
    Boot(3);
    g_gameModeState.gameMode = GameModeReturn;
    g_gameModeState.returnMode = GameModeBattle;
    GameFrame();
    EXPECT_EQ(g_gameModeState.gameMode, GameModeReturn);
    GameDraw(nullptr);
    GameFrame();
    EXPECT_EQ(g_gameModeState.gameMode, GameModeBattle);
    EXPECT_EQ(g_gameModeState.oneDraw, 0);
}

} // namespace

namespace {

TEST_F(GameFrameTest, StartUpGivesBothGraphicCachesTheirMemoryAndTeardownTakesItBack) {
    ks::memory::MemoryPool* objects = ks::memory::GetAreaPool(Ov::Memory::MS_OBJECT);
    ASSERT_NE(objects, nullptr);
    // From nothing: the start-up's steps, ahead of the first frame, give the caches their memory.
    GameMainFinalize();
    const u64 freeBefore = objects->getTotalFreeSize();
    g_gameStateSwitch = GameStateSwitchState{};
    GameMainInitialize(1280, 720);
    ASSERT_NE(g_unitGraphicTable, nullptr);
    ASSERT_NE(GetPictureCache(), nullptr);
    ASSERT_NE(g_unitGraphicTable->data, nullptr);
    Boot(0);
    EXPECT_NE(g_unitGraphicTable->SlotBuffer(0, 14), nullptr);
    EXPECT_NE(g_unitGraphicTable->SlotBuffer(1, 0), nullptr);
    // What the loaders add can be found again, so they have somewhere to put theirs.
    const u8 graphic[64] = {1, 2, 3};
    g_unitGraphicTable->Add(graphic, sizeof graphic, 17);
    EXPECT_TRUE(g_unitGraphicTable->Contains(17));
    ASSERT_TRUE(GetPictureCache()->Add(graphic, sizeof graphic, 4));
    EXPECT_NE(GetPictureCache()->EntryData(GetPictureCache()->Find(4)), nullptr);

    GameMainFinalize();
    EXPECT_EQ(g_unitGraphicTable, nullptr);
    EXPECT_EQ(GetPictureCache(), nullptr);
    EXPECT_EQ(objects->getTotalFreeSize(), freeBefore) << "the memory went back to its area";
}

} // namespace
