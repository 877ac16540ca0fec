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

// What the game-state step asks of the event system, the scene code and the battle menus. The
// event system's map, stage and object steps are not built yet: their stand-in is the sample
// content's (`SampleGameStateEvents`), which starts the sample stage.
class GameStateEvents {
public:
    virtual ~GameStateEvents() = default;
    virtual void BeginMapSceneFrame() {}
    virtual void UpdateBattleMenuWindows() {}
    virtual int EventMapStep() { return 0; }
    virtual void DeliverNotice(u16) {}
    virtual bool SceneFlagsHoldPause() { return false; }
    virtual void CloseEventPause() {}
    virtual void ScriptDriver();
    virtual void EventMessageWindowUpdate() {}
    virtual void EventObjectStep() {}
    // Calls and clears the pending and completion message callbacks and destroys the scene's
    // window.
    virtual void FinishSceneMessage() {}
    // True when done, with the stage's result code.
    virtual bool StageStep(i32* resultCode) {
        *resultCode = 0;
        return false;
    }
    virtual void EventSceneCloseStep(int, float) {}
    virtual void EventSceneFadeRequest(int, int, float) {}
    virtual void SetSceneControl(bool) {}
    virtual void EventObjectReset() {}
    // True when the result window is done; its answer is read and the window destroyed.
    virtual bool TakeResultWindowAnswer(i32* answer) {
        *answer = 0;
        return true;
    }
    virtual void ClearSceneFlag() {}
    virtual void ResumeBattleRecord() {}
    virtual bool EventStageEndCheck() { return true; }
    virtual void StageEnd() {}
    virtual bool SceneFadeLayerIdle() { return true; }
    virtual void ShowSceneActorObjects() {}
    virtual void MarkSceneShown() {}
    virtual void EventObjectEndStep(int) {}
    virtual bool BattleFollows() { return false; }
    virtual int BattleEntryCount() { return 0; }
    virtual void FinishSceneBattle() {}
    virtual void ClearBattleFollow() {}
    virtual void CloseEventScene(int, int) {}
    virtual i32 EventStageContinue(bool) { return 0; }
    // The game setting that makes a return to the map wait two frames.
    virtual bool WaitOnMapReturn() { return false; }
    // Whether the title controller runs the scene.
    virtual bool TitleOpen() { return false; }
};

// The per-frame state record of the game-state step.
struct GameStateStep {
    i32 wait = 0;               // states 1, 6 and 12 hold while non-zero
    u16 noticeId = 0;           // the pending notice
    u8 noticeSuppressed = 0;
    u8 noticeDirect = 0;
    u8 pauseCountdown = 0;      // frames the event pause menu stays locked
    u8 pauseAllowed = 0;
    i32 frameCountdown = 0;     // states 5 and 9
    i32 eventWaitCountdown = 0; // the event data's wait; held here until the event data is
};
extern GameStateStep g_gameStateStep;

// Installs the event side of the step (null: the sample content's stand-in).
void SetGameStateEvents(GameStateEvents* events);
GameStateEvents& GetGameStateEvents();

// One step of the main game state; `first` on a mode's first frame. Answers the result of the
// last operation it called.
i32 UpdateGameState(bool first);

// 1 when the fade layer of `slot` (0-3: layers 4, 2, 1, 2) stands at its target colour and the
// target's alpha is `alpha`.
int IsFadeFinished(int slot, u8 alpha);


} // namespace Kivo::Application
