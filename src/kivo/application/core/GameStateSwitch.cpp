#include "kivo/application/core/GameStateSwitch.h"

#include <cstdio>

#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/event/ScriptDriver.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/SortieScreen.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

GameStateSwitchState g_gameStateSwitch;
GAME_FLAG_WORK g_gameFlagWork;
DeferredCallStack g_deferredCalls;
i32 g_deferredCallFlag = 0;
GameStateStep g_gameStateStep;

namespace {

GameStateEvents* g_events = nullptr;

void SetStateQuietly(i32 state) {
    g_gameStateSwitch.sceneKind = static_cast<u32>(state);
}

bool AllFadesIdle() {
    for (const Kivo::Graphics::ScreenFadeChannel& c : Kivo::Graphics::g_screenFades.channels)
        if (c.state != 1) return false;
    return true;
}

// States 2 and 3: the script driver, the pause permission and the event message and object
// steps.
void ScriptStep(GameStateEvents& e, i32 state) {
    GameStateStep& st = g_gameStateStep;
    e.ScriptDriver();
    st.pauseAllowed = state == 2 && !e.SceneFlagsHoldPause() ? 1 : 0;
    e.AllowEventPause(st.pauseAllowed != 0);
    if (st.pauseAllowed == 0) e.CloseEventPause();
    e.CountMusicFade();
    e.EventMessageWindowUpdate();
    e.EventObjectStep();
}

} // namespace

void GameStateEvents::ScriptDriver() {
    Kivo::Application::ScriptDriver();
}

void SetGameStateEvents(GameStateEvents* events) {
    g_events = events;
}

GameStateEvents& GetGameStateEvents() {
    static GameStateEvents defaults;
    return g_events != nullptr ? *g_events : defaults;
}

void SetGameState(i32 state) {
    GameStateSwitchState& sw = g_gameStateSwitch;
    sw.previousSceneKind = sw.sceneKind;
    sw.sceneKind = static_cast<u32>(state);
    sw.sceneChangeState = 1;
}

void SetGameStateDeferred(void* data) {
    SetGameState(*static_cast<const i32*>(data));
}

i32* PushDeferredCall(void (*callback)(void* data), i32 argument) {
    DeferredCallStack& s = g_deferredCalls;
    if (s.top == 0 || s.top > DeferredCallStack::Size) {
        nn::diag::LogVerbose(0, "kivo: the deferred-call stack is full; a call is dropped");
        return nullptr;
    }
    DeferredCall& r = s.records[--s.top];
    r = DeferredCall{};
    r.argument = argument;
    r.callback = callback;
    r.context = g_deferredCallFlag;
    return r.data;
}

void RunDeferredCall() {
    DeferredCallStack& s = g_deferredCalls;
    if (s.top >= DeferredCallStack::Size) return;
    DeferredCall& r = s.records[s.top];
    ++s.top;
    if (r.callback != nullptr) r.callback(r.data);
}

void ClearDeferredCalls() {
    g_deferredCalls.top = DeferredCallStack::Size;
}

void PrepareDeferredCalls() {
    DeferredCallStack& s = g_deferredCalls;
    s = DeferredCallStack{};
    s.top = DeferredCallStack::Size - 1;
    DeferredCall& r = s.records[s.top];
    r.argument = -1;
    r.callback = SetGameStateDeferred;
    r.context = g_deferredCallFlag;
    r.data[0] = static_cast<i32>(TitleSceneKind);
}

void TakeGameStateChangeRequest() {
    i32* request = g_gameStateChangeRequest;
    if (request[0] == 0) return;
    GameStateSwitchState& sw = g_gameStateSwitch;
    if (request[0] == GameStateChangeToTitle) {
        // A state change in flight finishes first; the request waits for it.
        if (sw.sceneChangeState != 0) return;
        SetGameState(static_cast<i32>(TitleSceneKind));
    } else {
        nn::diag::LogVerbose(0, "kivo: game state change request %d (argument %d) has no handler; dropped", request[0],
                             request[1]);
    }
    request[0] = request[1] = 0;
}

int IsFadeFinished(int slot, u8 alpha) {
    static constexpr int Layers[4] = {4, 2, 1, 2};
    if (slot < 0 || slot > 3) return 0;
    const int layer = Layers[slot];
    const u32 target = Kivo::Graphics::g_screenFades.channels[layer].targetColour;
    return Kivo::Graphics::g_screenFades.currentColour[layer] == target && (target >> 24) == alpha ? 1 : 0;
}

i32 UpdateGameState(bool first) {
    GameStateEvents& e = GetGameStateEvents();
    GameStateStep& st = g_gameStateStep;
    if (first) {
        e.BeginMapSceneFrame();
        e.UpdateBattleMenuWindows();
    }
    const i32 state = static_cast<i32>(g_gameStateSwitch.sceneKind);
    // The pause belongs to the scripts' states: once the step has gone on (to its battle, the
    // world map, the sortie screen) a pause press would halt the game with no scene to resume.
    if (state != 2 && state != 3 && st.pauseAllowed != 0) {
        st.pauseAllowed = 0;
        e.AllowEventPause(false);
        e.CloseEventPause();
    }
    switch (state) {
    case 1:
        return st.wait == 0 && e.WorldMapDrawMode() == 0 ? e.EventMapStep() : 0;
    case 2:
        if (st.noticeId != 0 && st.noticeSuppressed == 0 &&
            (st.noticeDirect != 0 || (AllFadesIdle() && IsFadeFinished(0, 0) && IsFadeFinished(1, 0)))) {
            e.DeliverNotice(st.noticeId);
            st.noticeId = 0;
        }
        if (st.pauseCountdown > 0) {
            --st.pauseCountdown;
            e.CloseEventPause();
        }
        ScriptStep(e, state);
        return 0;
    case 3:
        // The title's state: its controller runs the scene while it exists. A change to it still in
        // flight (the return to the title) waits for the scene change that opens the title.
        if (e.TitleOpen() || g_gameStateSwitch.sceneChangeState != 0) return 0;
        ScriptStep(e, state);
        e.EndEventScript();
        st.pauseReady = 1;
        e.CommonEnd(false);
        return 0;
    case 4:
        // The world map hands state 4 to the encyclopedia (its report command); the step action
        // waits while the encyclopedia is open or being opened.
        if (HadrelReport::MasterControl::Get() != nullptr ||
            (g_gameStateSwitch.sceneChangeState == 1 && g_gameStateSwitch.previousSceneKind == 2))
            return 0;
        if (e.UpdateStepAction()) e.CommonEnd(false);
        return 0;
    case 5:
        // The world map also hands state 5 on (the sortie screen, its event exit): the scene
        // change check after this switch opens it, and while it is up the stage queued under it
        // waits for the screen's close to run it.
        if (g_gameStateSwitch.sceneChangeState == 1 || SortieTopInstance != nullptr) return 0;
        if (st.frameCountdown > 0) {
            --st.frameCountdown;
            return 0;
        }
        if (st.frameCountdown < 0) return 0;
        e.RestoreVolumes();
        e.CommonEnd(true);
        return 0;
    case 6:
        if (st.wait != 0 || e.WorldMapDrawMode() != 0) return 0;
        e.SettleBattle();
        SetStateQuietly(0);
        return 0;
    case 7: {
        e.CountMusicFade();
        i32 choice = 0;
        if (!e.TakeGameOverChoice(&choice)) return 0;
        if (choice != 0) {
            e.CommonEnd(false);
            return 0;
        }
        e.ContinueAfterGameOver();
        SetStateQuietly(0);
        return 0;
    }
    case 8:
        e.CountMusicFade();
        if (e.FinishBattleResult()) e.CommonEnd(false);
        return 0;
    case 9:
        if (st.frameCountdown > 0) {
            --st.frameCountdown;
            return 0;
        }
        if (st.frameCountdown < 0) return 0;
        e.EndStory();
        SetStateQuietly(0);
        return 0;
    case 10:
        if (Kivo::Graphics::GetScreenFadeState(4) == 1) e.CommonEnd(false);
        return 0;
    case 12:
        if (st.wait != 0 || e.WorldMapDrawMode() != 0) return 0;
        Kivo::Graphics::SetScreenFade(4, {0, 30, Kivo::Graphics::ScreenFadeDefaultPriority});
        for (int w = 0; w < 16; ++w)
            MenuBlockFlags[w] &= ~2u;
        e.HandBackBattle();
        e.SettleBattle();
        SetStateQuietly(0);
        return 0;
    default:
        return 0;
    }
}

} // namespace Kivo::Application
