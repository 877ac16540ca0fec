#pragma once
// The main game state and its per-frame step, the deferred calls that set it, and the game work.
// The game state doubles as the scene kind: the main modes choose the battle or the scene mode
// by it, and kind 3 is the title.
#include "common/Types.h"
#include "kivo/application/data/GameFlagWork.h"

namespace Kivo::Application {

struct GameStateSwitchState {
    u32 modeWord = 1;
    u32 words[3] = {};
    u16 halfWord = 0;
    u32 words2[2] = {};
    u8 bytes[26] = {}; // bytes[0] is the pause byte that the main modes read
    u8 trailingByte = 0;
    u32 sceneChangeState = 0; // the state-changed flag: 0 none, 1 raised, 2 applied
    u32 sceneKind = 0;        // the game state, 0-25
    u32 previousSceneKind = 0;
    u32 battleResult = 0;
    u32 previousResult = 0;

    u8& pause() { return bytes[0]; }
};

extern GameStateSwitchState g_gameStateSwitch;

// The scene kind of the title.
constexpr u32 TitleSceneKind = 3;
constexpr u32 WorldmapSceneKind = 2;
// The game-state change that returns to the title.
constexpr i32 GameStateChangeToTitle = 9;

// The requested game-state change and its argument (9 with 4: back to the title after a
// battle's suspend save); 0 none. The next main-mode step takes it.
inline i32 g_gameStateChangeRequest[2] = {};
inline void RequestGameStateChange(i32 change, i32 argument) {
    g_gameStateChangeRequest[0] = change;
    g_gameStateChangeRequest[1] = argument;
}

// Takes a requested game-state change: a return to the title becomes the title's game state
// once no other state change is under way; other changes have no handler and are dropped.
void TakeGameStateChangeRequest();

// Makes `state` the game state, keeps the previous one and raises the state-changed flag.
void SetGameState(i32 state);
// The deferred game-state setter: the state is the first word of `data`.
void SetGameStateDeferred(void* data);

// The deferred calls: full-screen menus (the title among them) run the top one when they go.
struct DeferredCall {
    i32 argument = -1;
    void (*callback)(void* data) = nullptr;
    i32 context = 0;
    i32 data[17] = {};
};
struct DeferredCallStack {
    static constexpr u32 Size = 8;
    DeferredCall records[Size];
    u32 top = Size; // Size when empty; the stack grows down from the last record
};
extern DeferredCallStack g_deferredCalls;
// The screen-overlay flag that full-screen menus set; each push records it.
extern i32 g_deferredCallFlag;

// Pushes a call and answers its data area for the caller to fill; null (and logged) when all
// eight records are in use.
i32* PushDeferredCall(void (*callback)(void* data), i32 argument);
// Runs the top call and pops it; nothing on an empty stack.
void RunDeferredCall();
// The start-up's bottom call: back to game state 3.
void PrepareDeferredCalls();
// Drops every queued call (the stack is empty afterwards).
void ClearDeferredCalls();

// What the game-state step asks of the event system and the battle. The event system installs
// its own; the defaults do nothing, so a step without it only keeps the states moving.
class GameStateEvents {
public:
    virtual ~GameStateEvents() = default;
    // A mode's first frame: the battle-side updates.
    virtual void BeginMapSceneFrame() {}
    virtual void UpdateBattleMenuWindows() {}
    // 2 while the world map is shown, else 0.
    virtual int WorldMapDrawMode() { return 0; }
    // State 1: the step start.
    virtual int EventMapStep() { return 0; }
    // The step notice for the platform's progress service.
    virtual void DeliverNotice(u16) {}
    // Whether something holds the event pause menu shut: its own open byte, the second pause
    // flag byte or an active skip.
    virtual bool SceneFlagsHoldPause() { return false; }
    virtual void CloseEventPause() {}
    // The event pause window's may-open byte.
    virtual void AllowEventPause(bool) {}
    virtual void ScriptDriver();
    // The event sound's music fade frames, counted down while above 0.
    virtual void CountMusicFade() {}
    virtual void EventMessageWindowUpdate() {}
    virtual void EventObjectStep() {}
    // State 3's end of the script: script group 0 unloaded, a letterbox still shown removed.
    virtual void EndEventScript() {}
    // State 4: true once the step action is done.
    virtual bool UpdateStepAction() { return true; }
    // State 5: the music stream and sound bus 4 back to full volume at once.
    virtual void RestoreVolumes() {}
    // States 6, 7 and 12: the battle leaves its suspended display and its units settle.
    virtual void SettleBattle() {}
    // State 7: true once the game-over window is finished, with its choice.
    virtual bool TakeGameOverChoice(i32* choice) {
        *choice = 0;
        return true;
    }
    // State 7 with choice 0: the battle goes on from its restart.
    virtual void ContinueAfterGameOver() {}
    // State 8: true once the battle result flow is done.
    virtual bool FinishBattleResult() { return true; }
    // State 9 at the end of its wait.
    virtual void EndStory() {}
    // State 12: the battle's units heard again and its display mode 2.
    virtual void HandBackBattle() {}
    // The end the finishing states share (the story advances, or the common event runs again).
    virtual void CommonEnd(bool) {}
    // Whether the title controller runs the scene.
    virtual bool TitleOpen() { return false; }
};

// The per-frame state record of the game-state step.
struct GameStateStep {
    i32 wait = 0;               // states 1, 6 and 12 hold while non-zero
    u16 noticeId = 0;           // the step notice
    u8 noticeSuppressed = 0;    // the replay flag: no notice goes out
    u8 noticeDirect = 0;        // an event skip is active: the notice goes out whatever the fades
    u8 pauseCountdown = 0;      // the step start-up counter: the pause menu stays shut meanwhile
    u8 pauseAllowed = 0;        // the event pause window's may-open byte
    u8 pauseReady = 0;          // the game-wide byte the pause window needs before it opens
    i32 frameCountdown = 0;     // the wait frames of states 5 and 9
};
extern GameStateStep g_gameStateStep;

// Installs the event side of the step (null: the defaults).
void SetGameStateEvents(GameStateEvents* events);
GameStateEvents& GetGameStateEvents();

// One step of the main game state; `first` on a mode's first frame. Answers the result of the
// last operation it called.
i32 UpdateGameState(bool first);

// 1 when the fade layer of `slot` (0-3: layers 4, 2, 1, 2) stands at its target colour and the
// target's alpha is `alpha`.
int IsFadeFinished(int slot, u8 alpha);


} // namespace Kivo::Application
