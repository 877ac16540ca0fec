// The event system's side of the game-state step: the step start, the script states, the step
// action, the waits and the common end that moves the story on.
#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/battle/SceneAction.h"
#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/event/ActorSpeech.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventGameState.h"
#include "kivo/application/event/EventSound.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/SceneCommands.h"
#include "kivo/application/event/ScriptDriver.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/menu/BattleGameOver.h"
#include "kivo/application/menu/CinemaScopeWindow.h"
#include "kivo/application/menu/EventPause.h"
#include "kivo/application/title/MasterControl.h"
#include "kivo/framework/SoundStream.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

extern u8 g_eventScriptBusy;

namespace {

using namespace StoryField;

constexpr u32 RestartMusicFadeMs = 1000;

// The story position has entered the pending step when its step id and the scene's are it.
bool PendingStepEntered() {
    const i32 pending = g_eventFlow.pendingStepId;
    return Word(StepId) == pending && g_sceneState.currentScene == pending && g_sceneState.sceneStep != 0;
}

class EventGameState final : public GameStateEvents {
public:
    int WorldMapDrawMode() override { return g_eventFlow.onWorldMap != 0 ? 2 : 0; }

    int EventMapStep() override {
        // The step waits for the battle mode that its state asks for.
        if (g_gameStateSwitch.sceneChangeState == 1) return 0;
        EventFlow& f = g_eventFlow;
        if (!PendingStepEntered()) {
            if (f.pendingStepId < 0) return 0;
            // A step that could not be entered is not tried again every frame.
            if (failedStep_ == f.pendingStepId && failedChapter_ == f.pendingChapter) return 0;
            if (!EnterStepScene(f.pendingChapter, f.pendingStepId)) {
                failedStep_ = f.pendingStepId;
                failedChapter_ = f.pendingChapter;
                return 0;
            }
            failedStep_ = -1;
        }
        if (g_sceneState.sceneStep != 1 && g_sceneState.sceneStep != 12) return 0;
        StartStepEvent();
        g_gameStateStep.noticeSuppressed = f.replay;
        g_gameStateStep.noticeDirect = g_eventSkip.active;
        g_eventScriptBusy = GetEventState() == EventState::Script ? 1 : 0;
        return 1;
    }

    bool SceneFlagsHoldPause() override {
        return g_gameStateSwitch.pause() != 0 || g_eventFlow.pauseFlags[1] != 0 || g_eventSkip.active != 0;
    }

    void AllowEventPause(bool on) override {
        if (g_eventPause != nullptr) g_eventPause->enabled = on ? 1 : 0;
    }

    void CloseEventPause() override {
        if (g_eventPause != nullptr) g_eventPause->Close();
    }

    void ScriptDriver() override {
        g_eventScriptBusy = 1;
        Kivo::Application::ScriptDriver();
    }

    void EventMessageWindowUpdate() override { ActorSpeech::UpdateAll(); }

    void EventObjectStep() override {
        g_eventActorTable.UpdateAll();
        StepSceneBattleAction();
        StepSceneBgBlend();
        StepMapObjectLayer(g_storyMapObjectLayer);
    }

    void SettleBattle() override { g_eventActorTable.SettleBattleUnits(); }

    void CountMusicFade() override {
        if (g_eventSoundTable.music.fadeFrames > 0) --g_eventSoundTable.music.fadeFrames;
    }

    void EndEventScript() override {
        ScriptGroupUnload(0);
        CloseLetterboxWindow();
    }

    bool UpdateStepAction() override {
        StepAction& a = g_eventProgress.action;
        if (a.type == 16 && a.state == 5) {
            a.type = 0;
            SetEventState(EventState::Idle);
            return false;
        }
        return g_eventProgress.UpdateStepAction();
    }

    void RestoreVolumes() override {
        EventSound::FadeMusicVolume(0, 1.0f);
        EventSound::SetBusVolume(4, 0, 1.0f);
    }

    // The game-over window is made on demand and polled until it has finished.
    bool TakeGameOverChoice(i32* choice) override {
        *choice = 0;
        if (g_battleGameOver == nullptr) {
            (void)BattleGameOver::GetOrCreate();
            return false;
        }
        if (!BattleGameOver::IsFinished()) return false;
        *choice = BattleGameOver::TakeChoice();
        g_eventFlow.gameOverChoice = static_cast<u8>(*choice);
        nn::diag::LogVerbose(1, "event: the game over ends with choice %d", *choice);
        return true;
    }

    // Choice 0: the lost battle is taken up again from the fortune ring's latest moment.
    void ContinueAfterGameOver() override {
        g_eventFlow.gameOverRequest = 0;
        g_eventActorTable.SettleBattleUnits();
        if (!RestartBattleFromRing()) {
            nn::diag::LogVerbose(0, "event: the game over's restart finds no moment to go on from");
            return;
        }
        // The game over's music gives way to the step's field music (or to silence without one).
        const u8 cue = StoryField::Byte(StoryField::MusicCue);
        if (cue != 0) {
            Kivo::Framework::PlayStreamSound(0, cue, 0, true);
        } else {
            Kivo::Framework::StopStream(0, RestartMusicFadeMs);
        }
        nn::diag::LogVerbose(1, "event: the battle taken up again has music cue %u", cue);
    }

    bool FinishBattleResult() override { return Kivo::Application::FinishBattleResult(); }

    void EndStory() override { Kivo::Application::EndStory(); }

    void CommonEnd(bool skipFade) override {
        EventFlow& f = g_eventFlow;
        SetEventState(EventState::Idle);
        g_eventScriptBusy = 0;
        if (f.commonEvent != 0) {
            const EventProgress& p = g_eventProgress;
            if (p.leaveCount > 0 && p.leaveRows[0].objectIndex >= 0) {
                StartCommonEvent();
                EndEventSkip(false, true);
                return;
            }
            f.commonEventRequest = 0;
            f.commonEvent = 0;
            EndEventSkip(false, true);
            SetEventState(EventState::BackToMap);
            return;
        }
        if (g_eventProgress.AdvanceStory(skipFade))
            g_eventSkip.requested = 1;
        else
            EndEventSkip(false, true);
    }

    bool TitleOpen() override { return Title::MasterControl::Get() != nullptr; }

private:
    i32 failedStep_ = -1;
    i32 failedChapter_ = -1;
};

EventGameState g_eventGameState;

} // namespace

void InstallEventGameState() {
    SetGameStateEvents(&g_eventGameState);
}

} // namespace Kivo::Application
