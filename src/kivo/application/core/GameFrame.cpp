#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/application/core/GameStartup.h"
#include "kivo/application/core/ResidentWindows.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battleflow/BattleDraw.h"
#include "kivo/application/battleflow/BattleCommandMenus.h"
#include "kivo/application/menu/MenuSampleDriver.h"
#include "kivo/application/menu/SortieScreen.h"
#include "kivo/application/effect/EngineEffects.h"
#include "kivo/application/effect/EffectSampleDriver.h"
#include "kivo/framework/EfxSampleDriver.h"
#include "kivo/framework/GfxSampleDriver.h"
#include "kivo/application/hud/UnitPopupDriver.h"
#include "kivo/application/result/BattleEndDriver.h"
#include "kivo/application/result/BattleEndRoutine.h"
#include "kivo/application/core/GameMain.h"
#include "kivo/application/core/PlatformRequest.h"
#include "kivo/application/menu/LayoutHelpers.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/core/TextureBanks.h"
#include "kivo/application/draw/FrameDraw.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/application/event/EventCamera.h"
#include "kivo/application/event/SceneTransition.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/menu/MenuBgPicture.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSelectHelp.h"
#include "kivo/application/title/MasterControl.h"
#include "kivo/application/worldmap/SceneOpener.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuInputLayer.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/framework/ModelContainer.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/SaveLoadManager.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/graphics/SpriteList.h"
#include "kivo/platform/ClutSlot.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/HudMessage.h"
#include "kivo/platform/MessageDialog.h"
#include "kivo/platform/PlatformMisc.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

GameModeState g_gameModeState;

namespace {

constexpr int MenuFlagWord = 15;
constexpr int OverlayFadeChannel = 3;

bool MessageDialogFinished() {
    return Kivo::Platform::g_messageDialog == nullptr || Kivo::Platform::g_messageDialog->IsFinished();
}

// The save error's half-black overlay lies on fade channel 3, over 12 frames at priority 128:
// a fade of higher priority that stands there is left alone.
void RestartOverlayFade(u32 colour) {
    Kivo::Graphics::SetScreenFade(OverlayFadeChannel, {colour, 12, Kivo::Graphics::ScreenFadeDefaultPriority});
}

} // namespace

bool SaveLoadErrorCheck(bool withHelp) {
    GameModeState& s = g_gameModeState;
    MenuSaveLoadErrorManager* error = g_menuSaveLoadErrorManager;
    Kivo::Framework::SaveLoadManager* manager = Kivo::Framework::g_saveLoadManager;
    bool fired = false;
    if (error != nullptr && manager != nullptr && error->shown == 0 && error->enabled != 0 &&
        manager->state == Kivo::Framework::SaveLoadManager::StateError) {
        Kivo::Framework::PlaySe(61, 0, true, 1.0f);
        error->resultCode = manager->resultCode;
        error->resultDetail = manager->resultDetail;
        error->resultKind = manager->resultKind;
        error->pending = 1;
        error->shown = 1;
        RestartOverlayFade(0x7F000000u);
        s.errorRequest = 1;
        fired = true;
    } else if (withHelp && Kivo::Framework::g_menuInputLayer.helpRequest != 0) {
        // Taken at once: the main mode opens the help once for one request.
        Kivo::Framework::g_menuInputLayer.helpRequest = 0;
        OpenSelectHelp();
        SetGameModeHooks(OverlayIdle2, IsSelectHelpClosed, UpdateSelectHelpLayer);
    } else {
        return false;
    }
    Kivo::Framework::ClearMenuPointerMovement();
    return fired;
}

namespace {

void AdvanceTextureBanks() {
    if (g_unitGraphicTable != nullptr) g_unitGraphicTable->Advance();
    if (PictureCache* cache = GetPictureCache()) cache->FlipChannel();
    if (g_rotatingTextureBankB != nullptr) g_rotatingTextureBankB->Flip();
    if (g_rotatingTextureBankA != nullptr) g_rotatingTextureBankA->Flip();
}

void SceneChangeCheck() {
    GameStateSwitchState& sw = g_gameStateSwitch;
    if (sw.sceneChangeState == 2) {
        sw.sceneChangeState = 0;
        if (g_worldmapObjectManager != nullptr) g_worldmapObjectManager->FinishSceneChange();
    } else if (sw.sceneChangeState == 1) {
        const u32 kind = sw.sceneKind;
        g_gameModeState.pendingMode = static_cast<u16>(GameModeForSceneKind(kind));
        (void)OpenSceneRoot(kind);
        // An opener that set the next kind at once leaves that change for the next step.
        if (sw.sceneKind == kind) sw.sceneChangeState = 2;
    }
}

void ApplyModeChange(bool battleMode) {
    GameModeState& s = g_gameModeState;
    if (s.pendingMode == NoMode) {
        if (s.errorRequest == 1) {
            MenuBlockFlags[MenuFlagWord] |= 1;
            s.errorReturnMode = static_cast<u16>(s.gameMode);
            s.gameMode = GameModeSaveError;
        } else if (s.overlayRequest == 1) {
            MenuBlockFlags[MenuFlagWord] |= 1;
            s.returnMode = static_cast<u16>(s.gameMode);
            s.gameMode = GameModeOverlay;
        } else if (s.messageDialogRequest == 1) {
            s.messageDialogRequest = 0;
            if (Kivo::Platform::g_messageDialog != nullptr)
                Kivo::Platform::g_messageDialog->Open(s.messageDialogNumber);
            s.overlayCallback = OverlayIdle;
            s.overlayMenuHook = nullptr;
            s.overlayFinished = MessageDialogFinished;
            MenuBlockFlags[MenuFlagWord] |= 1;
            s.returnMode = static_cast<u16>(s.gameMode);
            s.gameMode = GameModeOverlay;
        }
        s.pendingMode = NoMode;
        return;
    }
    const i16 mode = static_cast<i16>(s.pendingMode);
    s.gameMode = mode;
    s.pendingMode = NoMode;
    MenuBlockFlags[MenuFlagWord] |= 1;
    const bool guarded = (s.modeChangeGuard & GuardNoBattleChange) != 0;
    if (mode != GameModeReturn && !guarded) {
        if (battleMode && (s.modeFlags & ModeFlagBattleActive) != 0) {
            LeaveBattle();
            s.modeFlags &= static_cast<u16>(~ModeFlagBattleActive);
        }
        Kivo::Framework::ResetMenuWindows(mode);
    }
    s.modeFirstFrame = 1;
    if (!guarded && (mode == GameModeBattle || (mode == GameModeOverlay2 && s.returnMode == GameModeBattle))) {
        g_battleManager.ResetCamera();
        g_battleManager.Initialize();
        // The scene's event objects and units are made once, with the first battle record.
        g_eventActorTable.Setup(true);
        s.modeFlags |= ModeFlagBattleActive;
    }
}

// Mode 2 draws the map, then the battle over it once the battle manager is up. While the
// palettes are held the frame queues no palette command and leaves last frame's in place, so
// every working palette keeps its colours.
void DrawGameModeBattleMap(Ov::Graphics::CommandContext* context) {
    const bool hold = g_gameModeState.paletteHold != 0;
    if (hold)
        Kivo::Platform::HoldPaletteFrame();
    else
        Kivo::Platform::BeginPaletteFrame();
    WorldmapManager::DrawMainMode(context);
    if (!hold) Kivo::Platform::ApplyPaletteCommands();
}

void MainModeUpdate(bool battleMode) {
    GameModeState& s = g_gameModeState;
    (void)SaveLoadErrorCheck(true);
    MenuBlockFlags[MenuFlagWord] &= ~1u;
    AdvanceTextureBanks();
    const int steps = s.stepsPerUpdate < 1 ? 0 : s.stepsPerUpdate;
    bool pausedLast = false;
    for (int step = 0; step < steps; ++step) {
        const bool input = step == 0;
        const bool first = s.modeFirstFrame != 0;
        if (battleMode) {
            pausedLast = g_gameStateSwitch.pause() != 0;
            if (!pausedLast) {
                TakeGameStateChangeRequest();
                s.modeFirstFrame = 0;
                (void)UpdateGameState(first);
                SceneChangeCheck();
                g_battleManager.Update();
                Kivo::Framework::UpdateMenuLayer(0, input, false);
                StepBattleCommandMenus();
                StepBattleHudPutAway();
                StepUnitPopupDriver();
                StepEffectSampleDriver();
                StepBattleEndDriver();
                StepBattleEnd();
                BgManager::StepUpdate(0.0f);
                EffectStep(g_battleManager.speed);
                UpdateBgPictureFx();
                StepEventCameraHandover();
                StepSceneClear();
                SelectActiveWorldmapRecord();
                Kivo::Platform::RandomChoiceTables::Update();
                Kivo::Graphics::UpdateScreenFades(6);
            } else {
                Kivo::Framework::UpdateMenuLayer(0, input, true);
                Kivo::Graphics::UpdateScreenFades(0);
            }
        } else {
            TakeGameStateChangeRequest();
            s.modeFirstFrame = 0;
            (void)UpdateGameState(first);
            SceneChangeCheck();
            Kivo::Framework::UpdateMenuLayer(0, input, false);
            StepBattleHudPutAway();
            EffectStep(0);
            UpdateBgPictureFx();
            StepEventCameraHandover();
            StepSceneClear();
            SelectActiveWorldmapRecord();
            Kivo::Platform::RandomChoiceTables::Update();
            Kivo::Graphics::UpdateScreenFades(6);
        }
    }
    if (battleMode) s.pausedStep = pausedLast ? 1 : 0;
    ApplyModeChange(battleMode);
}

} // namespace

void ResetGameModeState() {
    GameModeState& s = g_gameModeState;
    s.gameMode = GameModeBoot;
    s.pendingMode = NoMode;
    s.returnMode = NoMode;
    s.stepsPerUpdate = 1;
    s.modeFlags = 0;
    s.modeChangeGuard = 0;
    s.overlayCallback = nullptr;
    s.overlayFinished = nullptr;
    s.overlayMenuHook = nullptr;
    s.pausedStep = 0;
    s.overlayRequest = 0;
    s.applicationFrameByte = 0;
}

i16 GameModeForSceneKind(u32 kind) {
    const bool scene = (kind >= 2 && kind <= 9) || (kind >= 11 && kind <= 15) || (kind >= 17 && kind <= 20) ||
                       (kind >= 22 && kind <= 25);
    return scene ? GameModeScene : GameModeBattle;
}

bool OverlayIdle() {
    return true;
}

void SetGameModeHooks(bool (*continueHook)(), bool (*finishedHook)(), void (*perFrameHook)()) {
    GameModeState& s = g_gameModeState;
    s.overlayCallback = continueHook;
    s.overlayFinished = finishedHook;
    s.overlayMenuHook = perFrameHook;
    s.overlayRequest = 1;
}

bool OverlayIdle2() {
    return true;
}

void UpdateGameModeBoot() {
    GameModeState& s = g_gameModeState;
    if (s.oneDraw != 1) return;
    s.gameMode = GameModeStartup;
    s.pendingMode = NoMode;
    s.oneDraw = 0;
}

void DrawGameModeBoot(Ov::Graphics::CommandContext*) {
    g_gameModeState.oneDraw = 1;
}

void DrawGameModeStartup(Ov::Graphics::CommandContext*) {}

void UpdateGameModeBattle() {
    MainModeUpdate(true);
}

void UpdateGameModeScene() {
    MainModeUpdate(false);
}

void DrawGameModeScene(Ov::Graphics::CommandContext* context) {
    Kivo::Graphics::SpriteList& list = Kivo::Graphics::g_spriteList;
    // 1. The scene's camera (command 0x14 sets the projection, 0x15 the view), and the list
    // opens for the objects of pass 2.
    if (context != nullptr) {
        context->PushMatrixA(g_gameCamera.projection);
        context->PushMatrixB(g_gameCamera.view);
    }
    // 2. Last frame's palette commands mark their slots for a rebuild; the queue empties.
    Kivo::Platform::BeginPaletteFrame();
    // 3.
    list.Open();
    if (g_worldmapObjectManager != nullptr) g_worldmapObjectManager->ResetLists();
    // 4. The objects append their entries; drawn in order-table order by their handlers. One
    // pass over phases 1 and 2 draws every stage once, in stage order (the world map's stage
    // takes part in phase 2 only).
    if (context != nullptr) {
        std::copy(std::begin(g_gameCamera.view), std::end(g_gameCamera.view), Kivo::Graphics::g_orderTableView);
        Kivo::Graphics::ResetOrderTables(*context);
        Kivo::Graphics::RunDrawPass(*context, 3);
    }
    // 5. The entries by their handlers, then the extra requests.
    if (context != nullptr)
        list.DrawAndClose(*context);
    else
        list.closed = 1;
    // The frame's palette commands, sorted by slot, before the list is executed.
    Kivo::Platform::ApplyPaletteCommands();
    // 6.
    if (Kivo::Platform::g_hudMessage != nullptr) Kivo::Platform::g_hudMessage->Update();
    if (Kivo::Platform::g_hudMessage != nullptr) Kivo::Platform::g_hudMessage->PostUpdate();
}

void UpdateGameModeSaveError() {
    GameModeState& s = g_gameModeState;
    auto check = [&] {
        if (SaveLoadErrorCheck(false)) {
            s.errorRequest = 1;
            Kivo::Framework::ClearMenuPointerMovement();
        }
    };
    check();
    // The error window lives on the system layer: that layer and the always-running one.
    Kivo::Framework::UpdateMenuLayer(2, true, false);
    check();
    MenuSaveLoadErrorWindow::Run(g_menuSaveLoadErrorManager);
    Kivo::Graphics::UpdateScreenFades(6);
    const bool closed = WorldmapManager::IsErrorWindowClosed();
    AdvanceTextureBanks();
    if (closed) s.pendingMode = s.errorReturnMode;
    if (s.pendingMode != NoMode) {
        RestartOverlayFade(0);
        s.errorRequest = 0;
        s.gameMode = static_cast<i16>(s.pendingMode);
        s.pendingMode = NoMode;
    }
}

void UpdateGameModeQuit() {
    g_gameModeState.modeFlags |= ModeFlagQuit;
}

void UpdateGameModeReturn() {
    GameModeState& s = g_gameModeState;
    if (s.oneDraw != 1) return;
    s.pendingMode = s.returnMode;
    if (s.pendingMode == NoMode) return;
    s.oneDraw = 0;
    s.gameMode = static_cast<i16>(s.pendingMode);
    s.pendingMode = NoMode;
}

void LeaveBattle() {
    g_battleManager.StopUnitLogic(0);
    g_battleManager.Finalize();
    BgManager::ReleaseAll(1);
    g_battleManager.ResetMapRenderState();
    ResetArmyBattleData();
}

const GameModeUpdate g_gameModeUpdates[GameModeCount] = {
    UpdateGameModeBoot,          GameStartupInitialise,  UpdateGameModeBattle,
    UpdateGameModeScene,         WorldmapManager::UpdateOverlay, WorldmapManager::UpdateOverlay,
    UpdateGameModeSaveError,     UpdateGameModeQuit,     UpdateGameModeReturn,
};

const GameModeDraw g_gameModeDraws[GameModeCount] = {
    DrawGameModeBoot,            DrawGameModeStartup,    DrawGameModeBattleMap,
    DrawGameModeScene,           WorldmapManager::DrawOverlay, WorldmapManager::DrawOverlay,
    WorldmapManager::DrawError,  nullptr,                WorldmapManager::DrawReturn,
};

int GameFrame() {
    GameModeState& s = g_gameModeState;
    if ((s.modeFlags & ModeFlagQuitRequested) != 0) s.gameMode = GameModeQuit;
    if (Kivo::Platform::g_fontRenderer != nullptr) Kivo::Platform::g_fontRenderer->FlipReleaseList();
    if (Kivo::Framework::g_soundManager != nullptr && Kivo::Framework::g_soundManager->ready == 1)
        Kivo::Framework::UpdateSound();
    if (Kivo::Framework::g_saveLoadManager != nullptr) Kivo::Framework::g_saveLoadManager->Update();
    if (Kivo::Framework::InputDeviceManager::GetInstance() != nullptr)
        Kivo::Framework::InputDeviceManager::GetInstance()->Update();
    Kivo::Framework::UpdateMenuInput();
    UpdateBattleInput();
    Kivo::Framework::UpdateMenuMouseCursor();
    if (Kivo::Framework::g_menuState != nullptr) Kivo::Framework::g_menuState->BeginUpdate();
    if (s.gameMode >= 0 && s.gameMode < GameModeCount) g_gameModeUpdates[s.gameMode]();
    // Models whose objects went this frame.
    if (Kivo::Framework::g_modelContainer != nullptr) Kivo::Framework::g_modelContainer->SweepRemoved();
    StepMenuSampleDriver();
    // The next menu the map asks for, and the sortie screen once its entry data is in.
    StepNextMenuDispatch();
    OpenSortieWhenReady();
    Kivo::Framework::StepEfxSampleDriver();
    StepEngineEffects();
    Kivo::Framework::StepGfxSampleDriver();
    UpdateTrackedPanePosition(g_trackedPanePosition);
    (void)RunPendingPlatformRequest();
    const i16 mode = s.gameMode;
    if (!(mode == 4 || mode == 5 || mode == 6 || mode == 8)) {
        if (Kivo::Platform::g_hudMessage != nullptr) Kivo::Platform::g_hudMessage->Update();
        if (Kivo::Platform::g_hudHoldCounter != 0) --Kivo::Platform::g_hudHoldCounter;
        if (Kivo::Platform::g_hudMessage != nullptr) Kivo::Platform::g_hudMessage->PostUpdate();
    }
    if (Kivo::Framework::g_menuState != nullptr) Kivo::Framework::g_menuState->EndUpdate();
    (void)ReleaseClosingWindows();
    return (s.modeFlags & ModeFlagQuit) != 0 ? 1 : 0;
}

void GameDraw(Ov::Graphics::CommandContext*) {
    // The frame records into the graphics device's own list, whatever the caller holds.
    EndOfFrameRelease();
    BeginGameDrawFrame();
}

} // namespace Kivo::Application
