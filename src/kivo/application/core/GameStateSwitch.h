#pragma once
// The per-step game-state switch and the game work, as the game frame and the game-state reset
// use them. Filled in with the game initialisation and the game-state switch.
#include "common/Types.h"
#include "kivo/application/data/GAME_DATE.h"

namespace Kivo::Application {

struct GameStateSwitchState {
    u32 modeWord = 1;
    u32 words[3] = {};
    u16 halfWord = 0;
    u32 words2[2] = {};
    u8 bytes[26] = {}; // bytes[0] is the pause byte that the main modes read
    u8 trailingByte = 0;
    u32 sceneChangeState = 0; // 0 none, 1 requested, 2 applied
    u32 sceneKind = 0;        // 0-25
    u32 battleResult = 0;
    u32 previousResult = 0;

    u8& pause() { return bytes[0]; }
};

extern GameStateSwitchState g_gameStateSwitch;

// The scene kind of the title.
constexpr u32 TitleSceneKind = 3;
// The game-state change that returns to the title.
constexpr i32 GameStateChangeToTitle = 9;

// The requested game-state change and its argument (9 with 4: back to the title after a
// battle's suspend save); 0 none. The next switch step takes it.
inline i32 g_gameStateChangeRequest[2] = {};
inline void RequestGameStateChange(i32 change, i32 argument) {
    g_gameStateChangeRequest[0] = change;
    g_gameStateChangeRequest[1] = argument;
}

// One step of the switch: 1 from the battle mode, 2 from the scene mode. A requested return to
// the title becomes a scene change to the title once no other scene change is under way.
void GameStateSwitch(int kind);

// The game flags and the records of the game work that follow them, the 32 dated records
// among them.
struct GAME_FLAG_WORK {
    static constexpr int DatedRecordCount = 32;
    u8 flags[0x400] = {};
    u8 records[0x200] = {};
    GAME_DATE dates[DatedRecordCount];
};
extern GAME_FLAG_WORK g_gameFlagWork;

} // namespace Kivo::Application
