#pragma once
// The game-mode state and the nine game modes.
#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

inline constexpr u16 NoMode = 0xFFFF;

enum : i16 {
    GameModeBoot = 0,
    GameModeStartup = 1,
    GameModeBattle = 2,
    GameModeScene = 3,
    GameModeOverlay = 4,
    GameModeOverlay2 = 5,
    GameModeSaveError = 6,
    GameModeQuit = 7,
    GameModeReturn = 8,
    GameModeCount = 9,
};

inline constexpr u16 ModeFlagBattleActive = 1u << 2;
inline constexpr u16 ModeFlagQuitRequested = 1u << 14;
inline constexpr u16 ModeFlagQuit = 1u << 15;
inline constexpr u16 GuardNoBattleChange = 1u << 2;

struct GameModeState {
    i16 gameMode = 0;
    u16 pendingMode = NoMode;
    u16 returnMode = NoMode;
    u16 errorReturnMode = NoMode;
    i8 stepsPerUpdate = 1;
    u16 screenWidth = 1920;
    u16 screenHeight = 1080;
    u16 modeFlags = 0;
    u16 modeChangeGuard = 0;
    u8 pausedStep = 0;
    u8 oneDraw = 0;
    u8 overlayRequest = 0;
    u8 errorRequest = 0;
    u8 modeFirstFrame = 0; // the game-state step's first frame of a main mode
    u8 paletteHold = 0;    // the map's draw keeps last frame's working palettes
    bool (*overlayCallback)() = nullptr;
    bool (*overlayFinished)() = nullptr;
    void (*overlayMenuHook)() = nullptr;
    u32 messageDialogNumber = 0;
    u8 messageDialogRequest = 0;
    u8 applicationFrameByte = 0;
};

extern GameModeState g_gameModeState;

// Puts the state into its start form (mode 0, nothing pending); the error request, error
// return mode and one-draw flag keep their values.
void ResetGameModeState();

// Scene kinds 2-9, 11-15, 17-20 and 22-25 are scenes (mode 3); the rest battles (mode 2).
i16 GameModeForSceneKind(u32 kind);

using GameModeUpdate = void (*)();
using GameModeDraw = void (*)(Ov::Graphics::CommandContext*);
extern const GameModeUpdate g_gameModeUpdates[GameModeCount];
extern const GameModeDraw g_gameModeDraws[GameModeCount];

void UpdateGameModeBoot();
void DrawGameModeBoot(Ov::Graphics::CommandContext* context);
void DrawGameModeStartup(Ov::Graphics::CommandContext* context);
void UpdateGameModeBattle();
void UpdateGameModeScene();
void DrawGameModeScene(Ov::Graphics::CommandContext* context);
void UpdateGameModeSaveError();
// The save/load error check of the main and overlay modes: an error the reporter has not shown
// raises the error mode's request (true); with `withHelp` a help request prepares the help
// overlay instead.
bool SaveLoadErrorCheck(bool withHelp);
void UpdateGameModeQuit();
void UpdateGameModeReturn();
bool OverlayIdle();
bool OverlayIdle2();

// Leaves the battle: unit logic stopped, battle manager finalised, map backgrounds released,
// render state and the army's battle data reset.
void LeaveBattle();

// The hooks of a menu that pauses the game in the overlay mode: the continue hook runs first
// each frame, the finished hook allows the way back, and with a per-frame hook the overlay
// updates menu layer 1 with input. The overlay is requested with them.
void SetGameModeHooks(bool (*continueHook)(), bool (*finishedHook)(), void (*perFrameHook)());

} // namespace Kivo::Application
