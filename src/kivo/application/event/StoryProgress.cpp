#include "kivo/application/event/StoryProgress.h"

#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/battle/AmbienceLevel.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/event/EventCamera.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/application/event/ActorSpeech.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventReplay.h"
#include "kivo/application/event/EventSceneLayers.h"
#include "kivo/application/event/EventSound.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/SceneCommands.h"
#include "kivo/application/event/ScriptDriver.h"
#include "kivo/application/event/StepState.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/EventPause.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/result/BattleEndRoutine.h"
#include "kivo/application/result/BattleResultManager.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"
#include "qs/QsEffControl.h"

namespace Kivo::Application {

EventSkipState g_eventSkip;
StageRewards g_chapterReward;

namespace {

using namespace StoryField;

constexpr u8 PauseBit = 1;
constexpr i32 ScriptStartFrames = 4;
constexpr i32 EndFadeFrames = 60;
constexpr int ModeBCommonBlock = 13;
constexpr int CommonEventBlock = 9;
constexpr int StepVariableBlock = 18;
constexpr int ChapterInfoBlock = 0;
constexpr i32 StepNoticeRowSize = 44;
// The layer's effect steps with the battle's effects.
constexpr u32 MapLayerEffectUpdateClass = 1;

// Activity requests pushed since the last run of the queue.
u32 g_queuedActivities = 0;

EventFlow& Flow() {
    return g_eventFlow;
}

void SetPauseBits() {
    Flow().pauseFlags[0] |= PauseBit;
    Flow().pauseFlags[1] |= PauseBit;
}

void ClearPauseBits() {
    Flow().pauseFlags[0] &= static_cast<u8>(~PauseBit);
    Flow().pauseFlags[1] &= static_cast<u8>(~PauseBit);
}

void ClearMapPosition() {
    SetWord(MapId, 0);
    SetByte(MapParameter, 0);
}

// The event scene's actors and the script's group released before another activity takes
// over; the map objects go too unless they are kept. The scene's work, windows, voice and
// effects do not outlive it.
void ReleaseEventScene(bool keepObjects) {
    ResetEventScene(0, true);
    ResetEventSceneState(false);
    ScriptGroupUnload(0);
    ForgetCurrentScene();
    if (!keepObjects) g_eventProgress.mapObjectResetPending = 0;
}

void ForgetMusic() {
    SetByte(MusicCue, 0);
    g_eventSoundTable.music.requestedMusic = -1;
}

// The consecutive records of the current table whose step id is `stepId`.
struct StepRun {
    i32 first = -1;
    i32 last = -1;
};
StepRun FindRun(const ProgressTable& table, i32 stepId) {
    StepRun run;
    for (i32 i = 0; i < table.Count(); ++i) {
        if (table.Record(i)->stepId != stepId) {
            if (run.first >= 0) break;
            continue;
        }
        if (run.first < 0) run.first = i;
        run.last = i;
    }
    return run;
}

bool KeyedBound() {
    return g_flagScriptSystem.currentKeyed != nullptr && g_flagScriptSystem.currentKeyed->Bound();
}

// The step transition: the pending chapter's step becomes current and its stage is entered;
// the step starts at the next step start.
bool StartStep(i32 chapter, i32 stepId) {
    Flow().pendingStepId = stepId;
    const bool entered = EnterStepScene(chapter, stepId);
    SetEventState(EventState::StepStart);
    return entered;
}

// The ending of a step that moved nowhere: the common event when the result asks for it,
// else back to the map.
void EndWithoutTransition() {
    EventProgress& p = g_eventProgress;
    if (p.commonEventAfterResult != 0) {
        p.commonEventAfterResult = 0;
        StartCommonEvent();
    } else {
        p.ReturnToWorldMap();
    }
}

// The index of a record of `table` (-1 for one outside it).
i32 IndexOf(const ProgressTable& table, const EVENT_PROGRESS_DATA& r) {
    for (i32 i = 0; i < table.Count(); ++i)
        if (table.Record(i) == &r) return i;
    return -1;
}

// A change of chapter (11) and the ending (12) read the record's transition byte as their own
// argument (the chapter, the ending's mode): taken as a pending transition too, it would send
// the story elsewhere before the action could begin.
bool ActionTakesTransitionByte(u8 type) {
    return type == 11 || type == 12;
}

// The action types whose wait for fade channel 2 (action state 3) ends the action.
bool FadeWaitEnds(u8 type) {
    return type == 6 || type == 13 || type == 16 ||
           (g_battleManager.battleMode == 2 && (type == 2 || type == 3 || type == 7 || type == 8));
}

} // namespace

i32 GetEventState() {
    return static_cast<i32>(g_gameStateSwitch.sceneKind);
}

void SetEventState(i32 state) {
    if (g_gameStateSwitch.sceneKind != static_cast<u32>(state)) nn::diag::LogVerbose(1, "event: event state %d", state);
    g_gameStateSwitch.sceneKind = static_cast<u32>(state);
}

void PushActivityRequest(i32 activity) {
    // The stage activities are the step start of the game state; the ending has no activity of
    // its own yet and ends at the title.
    i32 state = activity;
    if (activity == ActivityRequest::InStage || activity == ActivityRequest::Chapter) state = EventState::StepStart;
    if (activity == ActivityRequest::Ending) state = static_cast<i32>(TitleSceneKind);
    if (i32* data = PushDeferredCall(SetGameStateDeferred, -1)) {
        data[0] = state;
        ++g_queuedActivities;
        nn::diag::LogVerbose(1, "event: activity request %d queued (game state %d)", activity, state);
    }
}

void ResetMapObjectLayer() {
    MapAmbience& l = g_mapAmbience;
    l.type = l.kind = l.variant = 0;
    l.effect = 0;
    l.soundId = -1;
    l.state = 0;
    l.flags &= ~1u;
    l.transition = 0;
}

void RunQueuedInitCallbacks() {
    for (; g_queuedActivities > 0; --g_queuedActivities)
        RunDeferredCall();
}

void MapAmbience::FadeOut() {
    MapAmbience& l = g_mapAmbience;
    l.state = 5;
    l.flags |= 1;
    ::sonk::StopById(&l.soundId, 1000);
}

namespace {
constexpr i32 MapLayerTransitionFrames = 60;
constexpr i32 MapLayerCutEntry = 4;
} // namespace

void SetUnitVisibleInEvent(MapObjectLayer& l, int variant) {
    const bool running = l.transition != 0;
    l.variant = static_cast<u8>(variant);
    l.transition = MapLayerTransitionFrames;
    const bool tellEffect = running && l.effect != 0 && (l.type != 2 || l.kind == 1);
    if (tellEffect) {
        EffectGetParam(l.effect, MapLayerCutEntry);
    }
    if (l.type != 2) {
        ::sonk::StopById(&l.soundId, 1000);
        g_ambienceLevel.SetTarget(variant);
    }
    nn::diag::LogVerbose(1, "event: the map-object layer (type %u) goes to variant %d over %d frames%s", l.type,
                         variant, MapLayerTransitionFrames, tellEffect ? ", its effect cut over" : "");
}

bool IsMapLayerBusy(const MapObjectLayer& l) {
    return l.transition != 0;
}

void StepMapObjectLayer(MapObjectLayer& l) {
    if (l.transition > 0) {
        --l.transition;
    }
}

u32 MapLayerEffectId(int type, int kind) {
    switch (type) {
    case 0:
        return 19;
    case 1:
        return 20;
    case 2:
        return kind == 1 ? 20 : kind == 2 ? 21 : 0;
    default:
        return 0;
    }
}

void MapAmbience::SetEffect(int type, int kind) {
    MapAmbience& l = g_mapAmbience;
    l.type = static_cast<u8>(type);
    l.kind = static_cast<u8>(kind);
    l.flags &= ~1u;
    // Handle 0 would let every effect of the battle go.
    if (l.effect != 0 && Effect::g_effectManager.library != nullptr) {
        Effect::g_effectManager.library->ReleaseHandle(l.effect);
    }
    l.effect = 0;
    const u32 id = MapLayerEffectId(type, kind);
    if (id != 0) {
        l.effect = EffectCreate(id, 0);
    }
    if (l.effect != 0) {
        QsEffStartParams p;
        InitEffectStartParams(p, l.effect, MapLayerEffectUpdateClass);
        EffectStart(&p);
        QsEffSetVisible(l.effect, false);
    }
    nn::diag::LogVerbose(1, "event: the map-object layer takes type %d on a map of kind %d: effect %u (handle %u)",
                         type, kind, id, l.effect);
}

StepScriptChoice ChooseStepScript() {
    EventFlow& f = Flow();
    StepScriptChoice c;
    if (f.resumed != 0) {
        c.fade = true;
    } else if (Byte(ScenarioModeB) != 0) {
        c.commonBlock = ModeBCommonBlock;
        c.fade = true;
    } else if (f.commonEvent != 0) {
        c.commonBlock = CommonEventBlock;
        c.fade = true;
    } else {
        c.script = g_eventDataManager.GetStageBlock(0, Word(StepId), &c.size);
        if (const EVENT_PROGRESS_DATA* r = g_eventProgress.FindStep(f.pendingStepId)) {
            if (r->scriptSelector == 100) {
                c.commonBlock = ModeBCommonBlock;
                c.script = nullptr;
                c.fade = false;
            } else {
                c.fade = r->nextStepId == 0;
            }
        }
    }
    if (c.commonBlock >= 0) {
        const EventBlock b = g_eventDataManager.CommonBlock(c.commonBlock);
        c.script = b.data;
        c.size = static_cast<i32>(b.size);
    }
    if (c.size <= 0) c.script = nullptr;
    return c;
}

void SetStepVariables(i32 stepId, bool replay) {
    const DataTable t = g_eventDataManager.CommonTable(StepVariableBlock);
    const FlagStore store = GameFlagWorkStore();
    int set = 0;
    for (i32 i = 0; i < t.Count(); ++i) {
        const DataRow row = t.Row(i);
        if (!row.valid() || row.U16(0) != stepId) continue;
        if (replay && row.U8(3) == 0) continue;
        SetVariable(store, row.I32(12), 1);
        ++set;
    }
    if (set != 0) nn::diag::LogVerbose(1, "event: step %d sets its step variables (%d)", stepId, set);
}

u16 FindStepNotice(const DataTable& table, i32 pendingStep) {
    // Rows shorter than a notice row would read their fields from the next row.
    if (table.present() && (table.Stride() < StepNoticeRowSize || !table.RowsInside())) {
        static bool logged = false;
        if (!logged)
            nn::diag::LogVerbose(0, "event: the step notice table (stride %d, %d rows) is damaged; no step notices",
                                 table.Stride(), table.Count());
        logged = true;
        return 0;
    }
    const FlagStore store = GameFlagWorkStore();
    auto given = [&](u16 variable) { return variable == 0 || GetVariable(store, variable) != 0; };
    for (i32 i = 0; i < table.Count(); ++i) {
        const DataRow row = table.Row(i);
        const u16 id = row.U16(16);
        if (!row.valid() || id == 0) continue;
        const bool abc = row.I32(20) == pendingStep || row.I32(24) == pendingStep || row.I32(28) == pendingStep;
        const bool d = !abc && row.I32(32) == pendingStep;
        if (!abc && !d) continue;
        if (!given(row.U16(36)) || !given(row.U16(38)) || !given(row.U16(40))) continue;
        if (d && row.U16(42) != 0 && GetVariable(store, row.U16(42)) == 0) continue;
        return id;
    }
    return 0;
}

namespace {
StepNoticeReceiver g_stepNoticeReceiver = nullptr;
} // namespace

void SetStepNoticeReceiver(StepNoticeReceiver receiver) {
    g_stepNoticeReceiver = receiver;
}

void DeliverStepNotice(u16 notice) {
    nn::diag::LogVerbose(1, "event: notice %u delivered", notice);
    if (notice != 0 && g_stepNoticeReceiver != nullptr) g_stepNoticeReceiver(notice);
}

bool DeliverNoticeOfStep(i32 stepId) {
    const u16 notice = FindStepNotice(MenuDataManager::Section(MenuStepNoticeWord), stepId);
    if (notice == 0) return false;
    DeliverStepNotice(notice);
    return true;
}

void StartStepEvent() {
    EventFlow& f = Flow();
    if (f.gameOverRequest != 0) {
        nn::diag::LogVerbose(1, "event: a game over is asked for; the game-over window opens");
        SetEventState(EventState::GameOver);
        return;
    }
    if (f.battleEndRequest != 0) {
        g_eventProgress.EndStepBattle(true, false);
        SetEventState(EventState::BattleEnd);
        return;
    }
    g_eventProgress.action.ranRecord = -1;
    // A new step may reset its side-1 units again at its own scene change.
    g_eventSkip.sceneChanged = g_eventSkip.stateReset = 0;
    const StepScriptChoice c = ChooseStepScript();
    HandSceneCameraToBattle();
    SetStepVariables(Word(StepId), f.replay != 0);
    g_gameStateStep.noticeId = FindStepNotice(MenuDataManager::Section(MenuStepNoticeWord), f.pendingStepId);
    if (g_gameStateStep.noticeId != 0)
        nn::diag::LogVerbose(1, "event: step %d notice %u pending", f.pendingStepId, g_gameStateStep.noticeId);
    if (c.script == nullptr) {
        if (c.fade) Kivo::Graphics::SetScreenFade(4, {0, 30, Kivo::Graphics::ScreenFadeDefaultPriority});
        SetEventState(EventState::NoScript);
        nn::diag::LogVerbose(1, "event: step %u starts without a script%s", Word(StepId), c.fade ? " (fading in)" : "");
        return;
    }
    // The step's scene plays with the battle's units as its actors.
    g_eventActorTable.BeginScene(f.replay != 0);
    ScriptGroupUnload(0);
    if (!ScriptGroupSetup(0, const_cast<void*>(c.script), static_cast<u32>(c.size), "event", c.commonBlock,
                          ScriptEventAllocate, ScriptEventFree)) {
        nn::diag::LogVerbose(0, "event: step %u's script cannot run; the step goes on without it", Word(StepId));
        SetEventState(EventState::NoScript);
        return;
    }
    ScriptGroupStart(0);
    SetEventState(EventState::Script);
    g_gameStateStep.pauseCountdown = ScriptStartFrames;
    if (g_eventPause == nullptr) {
        g_eventPause = EventPause::Create();
        if (g_eventPause != nullptr) nn::diag::LogVerbose(1, "event: the event pause window is made");
    }
    // A skip that runs on carries into the next step's script.
    if (g_eventSkip.requested != 0 && g_eventSkip.active != 0) StartEventSkip();
    g_eventSkip.requested = 0;
    if (c.commonBlock >= 0)
        nn::diag::LogVerbose(1, "event: step %u runs common event block %d", Word(StepId), c.commonBlock);
    else
        nn::diag::LogVerbose(1, "event: step %u runs its script (%d bytes)", Word(StepId), c.size);
}

bool EventProgress::EndStepBattle(bool retreat, bool noResultScreen) {
    if (battleEnded != 0) return false;
    battleRetreat = retreat ? 1 : 0;
    SetPauseBits();
    EndEventSkip(false, true);
    WithdrawUnits();
    battleEnded = 1;
    EventFlow& f = Flow();
    Battle* battles = g_battleManager.GetBattles();
    if (battles != nullptr) {
        Battle& battle = battles[g_battleManager.current];
        // The battle flow's end of battle stops the music and ends in black.
        g_battleEndRoutine.withdrawal = f.battleEndOption != 0 ? 1 : g_battleEndRoutine.withdrawal;
        if (BattleResultManager::Get() == nullptr && !StartBattleEnd(battle, 1, noResultScreen ? 0 : 1))
            nn::diag::LogVerbose(0, "event: the battle is over but its result could not be opened");
    }
    // The progress record's battle counters saturate; a won battle also marks its map.
    u32* counters = g_gameProgress.battleCounters;
    auto raise = [](u32& c) {
        if (c != 0xFFFFFFFFu) ++c;
    };
    raise(counters[0]);
    if (f.battleEndOption == 0) {
        raise(counters[1]);
        if (Byte(BattleFlag) == 0) raise(counters[2]);
        const u16 map = Word(MapId);
        if (map < 256)
            g_gameProgress.mapBattleBits[map >> 3] =
                static_cast<u8>(g_gameProgress.mapBattleBits[map >> 3] | (1u << (map & 7)));
    }
    SetByte(BattleFlag, 0);
    nn::diag::LogVerbose(1, "event: battle counters %u %u %u", counters[0], counters[1], counters[2]);
    SetByte(StageBattleCount, 0);
    nn::diag::LogVerbose(1, "event: step %u's battle ended (option %u); the result opens", Word(StepId),
                         f.battleEndOption);
    return true;
}

bool FinishBattleResult() {
    const bool shown = g_battleEndRoutine.running != 0;
    if (!PollBattleEnd()) return false;
    if (shown) nn::diag::LogVerbose(1, "kivo: battle result over: handed back to the event flow");
    g_sceneFlowBytes.battleResult = 0;
    ResetMapObjectLayer();
    ClearPauseBits();
    return true;
}

int EventProgress::StepEndFade(const EVENT_PROGRESS_DATA& r) {
    EventSound::SetBusVolume(4, EndFadeFrames, 1.0f);
    if (r.stopMusic == 1) {
        EventSound::StopMusic(1000, EndFadeFrames);
        if (r.keepMapObjects == 0) MapObjectLayer::FadeOut();
        return EndFadeFrames;
    }
    if (r.fadeOut == 1) {
        EventSound::FadeMusicVolume(EndFadeFrames, 1.0f);
        return EndFadeFrames;
    }
    return 0;
}

bool EventProgress::AdvanceStory(bool skipFade) {
    EventFlow& f = Flow();
    if (f.worldMapReturn == 0 && f.replay == 0 && f.gameOverRequest == 0 && f.suspendReturn == 0) return false;
    if (f.gameOverRequest != 0 || f.battleEndRequest != 0) {
        pendingTransition = f.gameOverRequest != 0 ? 3 : 6;
        return ApplyTransition(false);
    }
    if (f.resumed != 0) {
        f.resumed = 0;
        ReturnToWorldMap();
        return false;
    }
    const i32 step = Word(StepId);
    if (const EVENT_PROGRESS_DATA* done = current.Record(action.ranRecord); done != nullptr && done->stepId == step) {
        nn::diag::LogVerbose(1, "event: step %d's action is done; the story goes on", step);
        return GoToNextStep(*done);
    }
    bool any = false;
    bool qualified = false;
    for (i32 i = 0; i < current.Count(); ++i) {
        const EVENT_PROGRESS_DATA& r = *current.Record(i);
        if (r.stepId != step) continue;
        any = true;
        if (f.replay != 0 && (r.replayMask & 0x7F) != 0) continue;
        qualified = true;
        if (!skipFade && StepEndFade(r) == EndFadeFrames) {
            SetEventState(EventState::Waiting);
            g_gameStateStep.frameCountdown = EndFadeFrames;
            return true;
        }
        if (r.battleId != 0) RollChapterReward(r.battleId);
        if (r.transitionRequest != 0 && !ActionTakesTransitionByte(r.actionType))
            pendingTransition = r.transitionRequest;
        if (KeyedBound()) {
            const u32 answer = FlagScriptRunEntry(*g_flagScriptSystem.currentKeyed, r.advanceEntry);
            if (r.advanceEntry != 0)
                nn::diag::LogVerbose(1, "event: the advance entry %u of step %u answers %u", unsigned(r.advanceEntry),
                                     unsigned(r.stepId), answer);
        }
        if (r.conditionType != 0) {
            if (r.conditionEntry != 0) {
                const bool holds = TestStepCondition(r);
                nn::diag::LogVerbose(1, "event: step %u advances: its condition (type %u) %s", r.stepId,
                                     r.conditionType, holds ? "holds" : "does not hold");
                if (holds && KeyedBound()) FlagScriptRunEntry(*g_flagScriptSystem.currentKeyed, r.conditionEntry);
                if (RunStepAction(r)) return true;
                if (ApplyTransition(true)) return true;
                return GoToNextStep(r);
            }
            for (i32 k = i; k < current.Count() && current.Record(k)->stepId == step; ++k) {
                const EVENT_PROGRESS_DATA& c = *current.Record(k);
                if (!TestStepCondition(c)) continue;
                if (KeyedBound()) FlagScriptRunEntry(*g_flagScriptSystem.currentKeyed, c.conditionEntry);
                if (c.nextStepId == 0) {
                    if (c.transitionRequest != 0) pendingTransition = c.transitionRequest;
                    return ApplyTransition(false);
                }
                return GoToNextStep(c);
            }
            EndWithoutTransition();
            return false;
        }
        if (r.nextStepId != 0) return GoToNextStep(r);
        if (ApplyTransition(false)) return true;
        EndWithoutTransition();
        return false;
    }
    if (any && !qualified) {
        if (skipFade) {
            pendingTransition = 8;
            return ApplyTransition(false);
        }
        EventSound::StopMusic(1000, EndFadeFrames);
        SetEventState(EventState::Waiting);
        g_gameStateStep.frameCountdown = EndFadeFrames;
        MapObjectLayer::FadeOut();
        return true;
    }
    // No record at all: the queued call of the step's own activity runs at once.
    RunDeferredCall();
    return false;
}

void EventProgress::BeginStepAction(const EVENT_PROGRESS_DATA& r) {
    SetWord(StepId, r.stepId);
    StepAction& a = action;
    if (Flow().replay != 0) {
        a.state = 5;
        SetEventState(EventState::StepAction);
        return;
    }
    a.state = 1;
    a.ranRecord = IndexOf(current, r);
    a.type = r.actionType;
    a.afterActionEntry = r.afterActionEntry;
    a.operandA = r.actionOperandA;
    a.operandB = r.actionOperandB;
    u8 after = 5;
    switch (r.actionType) {
    case 6:
    case 7:
        if (a.operandB != 0) {
            noticeIds[0] = static_cast<i16>(a.operandB);
            noticePending = 0;
        }
        SetPauseBits();
        EndEventSkip(true, false);
        if (r.actionType == 6) {
            i32 first = 0, last = 0;
            int battles = 0;
            if (FindStageRun(r.stageNumber, &first, &last) != nullptr)
                for (i32 i = first; i <= last; ++i) {
                    const EVENT_PROGRESS_DATA* s = current.Record(i);
                    if (s->actionType == 6) ++battles;
                    if (s == &r) break;
                }
            SetByte(StageBattleCount, static_cast<u8>(battles));
        }
        after = 4;
        break;
    case 8:
        if (a.operandA != 0) {
            SetPauseBits();
            EndEventSkip(true, false);
            Kivo::Graphics::SetScreenFade(2, {0xFF000000u, 12, Kivo::Graphics::ScreenFadeDefaultPriority});
            after = 4;
        }
        break;
    case 11:
    case 12:
        transitionArgument = r.transitionRequest;
        pendingTransition = r.actionType == 11 ? 7 : 9;
        if (r.actionType == 12) Flow().pendingStepId = r.nextStepId;
        ApplyTransition(false);
        return;
    case 16:
        if (a.operandB != 0) {
            noticeIds[0] = static_cast<i16>(a.operandB);
            noticePending = 1;
        }
        g_eventFlow.lastWorldMapValue = 0;
        SetPauseBits();
        EndEventSkip(true, false);
        after = 4;
        break;
    case 1:
    case 2:
    case 3:
    case 13: {
        // Units join from the stage's unit data table (block kind 7, id A).
        i32 size = 0;
        const void* block = g_eventDataManager.GetStageBlock(7, a.operandA, &size);
        const UnitDataTable table =
            UnitDataTable::Open(block, size > 0 ? static_cast<u32>(size) : 0, "of the step's stage");
        const u16 id = static_cast<u16>(a.operandB);
        const bool wasMember = FindMember(g_army, id) != nullptr;
        UNIT_PARAM joined{};
        int result = 0;
        if (r.actionType == 3) {
            result = CreateGenericUnit(joined, table, a.operandB, 0) == 0 ? 1 : 0;
            if (result == 1) {
                STORED_NAME name{};
                name.defaultNameId = joined.nameId;
                result = AddMember(g_army, joined, &name, AddMemberTakeEquipment) != nullptr ? 1 : 0;
            }
        } else {
            result = JoinUnitFromData(joined, table, id, 0);
        }
        nn::diag::LogVerbose(1, "event: step %u action %u: unit %u of unit data %u %s", r.stepId, r.actionType, id,
                             a.operandA, result == 1 ? "joins" : "does not join");
        if (result != 1) break;
        if (r.actionType == 2 || r.actionType == 3) {
            if (wasMember && r.actionType == 2) break;
            MarkUnitClassJoined(joined);
            if (KeyedBound()) FlagScriptRunEntry(*g_flagScriptSystem.currentKeyed, a.afterActionEntry);
            after = 4;
        } else if (r.actionType == 13) {
            noticeIds[0] = -2;
            noticePending = 0;
            SetPauseBits();
            EndEventSkip(true, true);
            after = 4;
        }
        break;
    }
    default:
        // Types 4 and 14 change an army member by a value that no record names: they finish
        // at once, as types 5, 9, 10 and 15 do.
        break;
    }
    // The battle preparation and the join notices of state 4 are not built: a type that the
    // fade wait of state 3 lets through passes on to it, the others finish.
    a.state = after == 4 && FadeWaitEnds(a.type) ? 3 : 5;
    SetEventState(EventState::StepAction);
    nn::diag::LogVerbose(1, "event: step %u begins action %u", r.stepId, r.actionType);
}

bool EventProgress::UpdateStepAction() {
    StepAction& a = action;
    if (a.state == 5) return true;
    if (a.state != 3) {
        a.state = 5;
        return true;
    }
    if (Kivo::Graphics::GetScreenFadeState(2) != 1) return false;
    if (!FadeWaitEnds(a.type)) return false;
    ClearPauseBits();
    a.state = 5;
    return true;
}

bool EventProgress::RunStepAction(const EVENT_PROGRESS_DATA& r) {
    if (r.actionType == 0) return false;
    if (pendingTransition == 0) {
        if (r.actionType == 9 || current.Record(action.ranRecord) == &r) return false;
        BeginStepAction(r);
        return true;
    }
    const u16 stage = Word(StageNumber);
    const EVENT_PROGRESS_DATA* at = &r;
    for (int guard = 0; at != nullptr && guard < current.Count(); ++guard) {
        SetWord(StepId, at->stepId);
        if (Flow().replay == 0) {
            if (at->actionType == 5) {
                noticeIds[0] = at->actionOperandB;
                noticePending = 0;
            } else if (at->actionType == 10) {
                // The battle's unit count (the units on its field) into game value B.
                int count = 0;
                if (const Battle* b = GetCurrentBattle())
                    for (const UNIT& u : b->units)
                        count += u.inUse != 0 && u.param.withdrawn == 0 ? 1 : 0;
                SetVariable(GameFlagWorkStore(), at->actionOperandB, static_cast<u32>(count));
                nn::diag::LogVerbose(1, "event: step %u keeps the battle's %d units in game value %u", at->stepId, count,
                                     unsigned(at->actionOperandB));
            }
        }
        if (at->nextStepId == 0) break;
        const EVENT_PROGRESS_DATA* next = FindStep(at->nextStepId);
        if (next == nullptr || next->stageNumber != stage) break;
        at = next;
    }
    ApplyTransition(true);
    return true;
}

bool EventProgress::ApplyTransition(bool force) {
    EventFlow& f = Flow();
    const i32 type = pendingTransition;
    switch (type) {
    case 1:
    case 2:
        f.worldMapReturn = 0;
        SetByte(WorldMapReturn, 0);
        if (f.replay != 0 && !force) return true;
        ReleaseEventScene(false);
        ForgetMusic();
        if (f.replay != 0) {
            f.pendingChapter = f.replayChapter;
            f.pendingStepId = f.replayStepId;
            EndEventReplay();
        } else {
            f.worldMapReturn = 1;
            SetByte(WorldMapReturn, 1);
            PushActivityRequest(ActivityRequest::WorldMap);
        }
        break;
    case 3:
        if (f.gameOverRequest != 0) {
            ReleaseEventScene(false);
            ClearMapPosition();
            if (f.gameOverChoice == 2 || f.gameOverChoice == 4) {
                // The stage is taken again from its start: the lost battle's request is answered,
                // or the new stage's first step would open the game over once more.
                f.gameOverRequest = 0;
                f.gameOverChoice = 0;
                PushActivityRequest(ActivityRequest::Stage);
                if (f.gameOverChoice == 4) PushActivityRequest(ActivityRequest::InStage);
                RunQueuedInitCallbacks();
            } else if (f.gameOverChoice == 3) {
                PushActivityRequest(ActivityRequest::Title);
                RunQueuedInitCallbacks();
            }
        } else {
            pendingTransition = 0;
            f.gameOverRequest = 1;
        }
        return true;
    case 6:
        ReleaseEventScene(false);
        if (Byte(ScenarioModeA) != 0 || Byte(ScenarioModeB) != 0) {
            SetByte(ScenarioModeA, 0);
            SetByte(ScenarioModeB, 0);
            SetWord(StageNumber, 0);
        }
        f.battleEndRequest = 0;
        f.battleEndOption = 0;
        battleEnded = 0;
        PushActivityRequest(ActivityRequest::WorldMap);
        f.worldMapReturn = 1;
        SetByte(WorldMapReturn, 1);
        break;
    case 7: {
        if (Kivo::Platform::g_fileSystem != nullptr) Kivo::Platform::g_fileSystem->Prefetch(900, 890);
        const DataTable info = g_eventDataManager.CommonTable(ChapterInfoBlock);
        const u8 opening = info.Row(0).U8(static_cast<u32>(transitionArgument));
        ReleaseEventScene(false);
        ForgetMusic();
        f.pendingChapter = transitionArgument;
        f.pendingStepId = 0;
        RequestStageEventData(true);
        if (opening != 0) PushActivityRequest(ActivityRequest::Chapter);
        break;
    }
    case 8:
        ReleaseEventScene(true);
        ForgetMusic();
        SetEventState(EventState::Idle);
        SetWord(StageNumber, 0);
        SetWord(StepId, 0);
        ClearMapPosition();
        SetByte(Chapter, 0);
        SetByte(MusicCue, 0);
        SetByte(ScenarioModeA, 0);
        SetByte(ScenarioModeB, 0);
        f.pendingChapter = f.replayChapter;
        f.pendingStepId = f.replayStepId;
        pendingTransition = 0;
        EndEventReplay();
        return true;
    case 9:
        if (transitionArgument == 1) {
            g_storyMapObjectLayer.state = 0;
            MapObjectLayer::FadeOut();
            pendingTransition = 0;
            SetByte(MusicCue, 0);
        } else {
            ReleaseEventScene(false);
        }
        ForgetMusic();
        PushActivityRequest(ActivityRequest::Ending);
        break;
    default:
        return false;
    }
    ClearMapPosition();
    RunQueuedInitCallbacks();
    // Applied, it is spent: a later step (one the world map starts) must not take it again.
    pendingTransition = 0;
    nn::diag::LogVerbose(1, "event: transition %d applied", type);
    return true;
}

void EventProgress::ReturnToWorldMap() {
    SetEventState(EventState::BackToMap);
    if (mapObjectResetPending != 0) {
        mapObjectResetPending = 0;
        ResetMapObjectLayer();
    }
    // The scene's world-map music becomes the cue the world map plays.
    const u8 music = g_sceneFlowBytes.worldMapMusic;
    if (music != 0 && music != Byte(MusicCue)) {
        SetByte(MusicCue, music);
        EventSound::PlayMusic(music, 100, false, false);
        nn::diag::LogVerbose(1, "event: the world map's music cue %u plays", music);
    }
    if (GAME_PROGRESS* progress = GetProgressData()) progress->dirty = 1;
    // The scene closes over the battle it hands back (its music restored) or the world map.
    CloseEventScene(g_sceneState.battleId != 0);
    nn::diag::LogVerbose(1, "event: step %u hands over to the map", Word(StepId));
}

bool EventProgress::JumpToOtherStage(const EVENT_PROGRESS_DATA& r) {
    const EVENT_PROGRESS_DATA* next = FindStep(r.nextStepId);
    if (next == nullptr || next->stageNumber == Word(StageNumber)) return false;
    pendingTransition = 0;
    if (next->battleId != 0 || next->continueInStage != 0) {
        RollChapterReward(next->battleId);
        ClearMapPosition();
        MapObjectLayer::FadeOut();
        ReleaseEventScene(false);
        Flow().pendingStepId = r.nextStepId;
        PushActivityRequest(ActivityRequest::Stage);
        if (next->continueInStage != 0) PushActivityRequest(ActivityRequest::InStage);
        RunQueuedInitCallbacks();
        return true;
    }
    const bool release = next->mapId != Word(MapId) || next->mapParameter != Byte(MapParameter);
    if (release) ClearMapPosition();
    MapObjectLayer::FadeOut();
    ReleaseEventScene(true);
    Flow().pendingStepId = r.nextStepId;
    ChangeScene(true, release);
    StartStep(Flow().pendingChapter, r.nextStepId);
    return true;
}

bool EventProgress::GoToNextStep(const EVENT_PROGRESS_DATA& r) {
    if (JumpToOtherStage(r) || RunStepAction(r)) return true;
    const EVENT_PROGRESS_DATA* next = FindStep(r.nextStepId);
    if (next == nullptr) {
        EndWithoutTransition();
        return false;
    }
    if (next->stageNumber == Word(StageNumber) && next->continueInStage != 0) {
        SetWord(StageNumber, 0);
        ClearMapPosition();
    }
    SetWord(StepId, next->stepId);
    if (next->musicCue != 0 && next->musicCue != Byte(MusicCue)) SetByte(MusicCue, next->musicCue);
    nn::diag::LogVerbose(1, "event: story goes on to step %u", next->stepId);
    return StartStep(Flow().pendingChapter, next->stepId);
}

void EventProgress::ResetStepState(const EVENT_PROGRESS_DATA& r) {
    mapObjectResetPending = 0;
    commonEventAfterResult = 0;
    if (r.battleId != 0 && Byte(ScenarioModeB) == 0) mapObjectResetPending = 1;
    FlagScriptContext* indexed = g_flagScriptSystem.currentIndexed;
    if (indexed == nullptr) return;
    indexed->filterCount = 0;
    for (i32 i = 0; i < current.Count() && indexed->filterCount < FlagScriptListSize; ++i)
        if (current.Record(i)->stageNumber == r.stageNumber)
            indexed->filterKeys[indexed->filterCount++] = static_cast<i16>(current.Record(i)->branchCase);
}

bool EventProgress::SelectModeBStep(u16 branchCase) {
    current = modeB;
    g_flagScriptSystem.SelectPair(3);
    for (i32 i = 0; i < current.Count(); ++i) {
        const EVENT_PROGRESS_DATA* r = current.Record(i);
        if (r->branchCase != branchCase) continue;
        Flow().pendingStepId = r->stepId;
        SetWord(StageNumber, 0);
        RollChapterReward(r->battleId);
        return true;
    }
    return false;
}

void EventProgress::ResolvePendingStep() {
    EventFlow& f = Flow();
    if (f.worldMapReturn == 0) return;
    const EVENT_PROGRESS_DATA* r = FindStep(f.pendingStepId);
    if (r == nullptr) return;
    if (r->continueInStage != 0) {
        if (TestStepCondition(*r) && r->nextStepId != 0) f.pendingStepId = r->nextStepId;
        return;
    }
    const StepRun run = FindRun(current, r->stepId);
    if (run.first == run.last) return;
    for (i32 i = run.first; i <= run.last; ++i) {
        const EVENT_PROGRESS_DATA* c = current.Record(i);
        if (TestStepCondition(*c)) {
            if (c->nextStepId != 0) f.pendingStepId = c->nextStepId;
            return;
        }
    }
}

void EventProgress::ShowPendingNotice() {
    if (noticeIds[0] < 0) return;
    ConfirmParam p;
    p.message = GetMenuText(noticeIds[0]);
    p.labels[0] = GetMenuText(6001);
    p.labels[1] = GetMenuText(6002);
    p.style = 6;
    OpenConfirmWindow(&p);
}

void EventProgress::WithdrawUnits() {
    if (unitWithdrawalPending == 0) return;
    unitWithdrawalPending = 0;
    Battle* battles = g_battleManager.GetBattles();
    if (battles == nullptr) return;
    Battle& b = battles[g_battleManager.current];
    for (UNIT& u : b.units)
        if (u.inUse != 0 && u.team == 0 && u.param.withdrawn == 0 && (u.stateByte & 0x80) != 0) u.param.withdrawn = 2;
}

void EventProgress::LeaveForSuspend() {
    EventSound::StopMusic(2000, 120);
    MapObjectLayer::FadeOut();
}

void StartCommonEvent() {
    EventFlow& f = Flow();
    g_eventProgress.commonEventAfterResult = 0;
    f.commonEventRequest = 0;
    f.commonEvent = 1;
    SetEventState(EventState::StepStart);
}

void EndEventSkip(bool restoreMusic, bool fade) {
    EventSkipState& s = g_eventSkip;
    s.requested = 0;
    if (s.active == 0) return;
    s.active = 0;
    ScriptSetSkipBit(0, false, 0);
    // The scene's own sounds stop at once: those of the bank controllers, then the buses.
    FadeOutSounds(124, 0);
    StopSoundBuses(124, 0);
    EventSound::ResumePausedSounds();
    if (restoreMusic) {
        StartSceneMusic(g_eventProgress.current, Word(StepId), true);
        EventSound::RestartKeptBankSounds();
    }
    if (fade) Kivo::Graphics::SetScreenFade(2, {0, 12, Kivo::Graphics::ScreenFadeDefaultPriority});
}

void ResetEventSceneState(bool full) {
    ResetEventMenus();
    ResetEventMarkers();
    if (full) {
        FinishEventCameraMove();
        HandSceneCameraToBattle();
    }
}

void StartEventSkip() {
    ScriptSetSkipBit(0, true, 0);
    EventActorTable& t = g_eventActorTable;
    for (EventActorSlot& s : t.slots)
        if (s.IsActive()) t.FinishAll(s);
    t.projectileShown = 0;
    // The windows, effects and camera go with it, and a fade under way on layer 4 ends where it
    // was going.
    ResetEventSceneState(true);
    (void)StartSceneFade(0);
    Kivo::Graphics::SetScreenFade(2, {0xFF000000u, 0, Kivo::Graphics::ScreenFadeDefaultPriority});
    nn::diag::LogVerbose(1, "event: the scene is skipped");
}

void SkipEvent() {
    if (g_eventSkip.active == 0) {
        g_eventSkip.active = 1;
        StartEventSkip();
    }
    if (Kivo::Graphics::g_screenFades.channels[2].priority <= Kivo::Graphics::ScreenFadeDefaultPriority)
        Kivo::Graphics::SetScreenFadeAtOnce(2, 0xFF000000u);
}

int ResetSideOneUnitState() {
    if (g_eventSkip.stateReset != 0 || g_eventSkip.sceneChanged != 0) return 0;
    Battle* b = GetCurrentBattle();
    if (b == nullptr) return 0;
    int n = 0;
    for (UNIT& u : b->units) {
        if (u.inUse == 0 || (u.param.side != 1 && (u.param.flags & UnitFlagLevelCap2) == 0)) continue;
        ResetUnitBattleState(u.param);
        g_eventSkip.stateReset = 1;
        ++n;
    }
    if (n != 0) nn::diag::LogVerbose(1, "event: the scene change resets %d side-1 unit(s)", n);
    return n;
}

bool IsSideOneUnitAt(PackedCell cell, const UNIT* unit) {
    if (unit != nullptr) {
        if (unit->inUse == 0 || unit->param.withdrawn != 0 || unit->cell.x != cell.x || unit->cell.y != cell.y)
            return false;
    } else {
        unit = FindActiveUnitAtCell(cell.SignedX(), cell.SignedY());
        if (unit == nullptr) return false;
    }
    return unit->param.side == 1;
}

void ChangeScene(bool full, bool releaseBackground) {
    if (full) {
        (void)ResetSideOneUnitState();
        g_eventSkip.sceneChanged = 1;
    }
    g_eventActorTable.DeactivateAll(!full);
    g_eventActorTable.ReleaseObjects(false);
    g_battleManager.ResetSceneObjects(full);
    ResetSceneEffects();
    if (releaseBackground) {
        BgManager::ReleaseAll(1);
        ForgetCurrentScene();
    }
    g_eventActorTable.Setup(false);
}

void RollChapterReward(int id) {
    // The chapter's tier is the level the stage's reward lists are drawn at.
    g_chapterReward = g_battleManager.DrawStageRewards(static_cast<u16>(id), ChapterTier());
}

void EndStory() {
    ReleaseEventScene(false);
    PushActivityRequest(ActivityRequest::Title);
    RunQueuedInitCallbacks();
    ClearMapPosition();
    Kivo::Graphics::ScreenFadeTable& t = Kivo::Graphics::g_screenFades;
    if (t.channels[2].priority <= Kivo::Graphics::ScreenFadeDefaultPriority)
        Kivo::Graphics::SetScreenFade(2, {0, 0, Kivo::Graphics::ScreenFadeDefaultPriority});
    if (t.channels[4].priority <= Kivo::Graphics::ScreenFadeDefaultPriority)
        Kivo::Graphics::SetScreenFadeAtOnce(4, 0xFF000000u);
    nn::diag::LogVerbose(1, "event: the story ends");
}

void JumpToChartPosition() {
    EventFlow& f = Flow();
    f.pendingChapter = Byte(Chapter);
    f.pendingStepId = Word(StepId);
    SetByte(Chapter, 0);
    SetWord(StepId, 0);
    ChangeChapter(f.pendingChapter);
}

void MarkUnitClassJoined(const UNIT_PARAM& unit) {
    const int cls = unit.classId;
    if (cls < 1 || cls > 50) return;
    const FlagStore store = GameFlagWorkStore();
    SetVariable(store, 470 + cls, 2);
    const int second = GetVariable(store, 520 + cls);
    if (second == 0 || second == 4) SetVariable(store, 520 + cls, 0);
}

bool ResetOrganizeCursor(EventProgress& owner, bool second) {
    // Menu block word 14 bit 0 holds the battle menus while the dialog is up.
    constexpr int ConfirmBlockWord = 14;
    if (g_confirmWindows.main != nullptr && g_confirmWindows.open != 0) {
        const i32 state = GetConfirmWindowState();
        if (state != 12) {
            if (state == 9) {
                ClearMenuBlockBit(0, ConfirmBlockWord);
                CloseConfirmWindow();
            }
            return false;
        }
    }
    if (second) {
        owner.noticeIds[1] = -1;
    } else {
        owner.noticeIds[0] = -1;
        owner.noticePending = 0;
    }
    return true;
}

void ApplyMapEnvironment(u8 override) {
    const u8 stored = Byte(EnvironmentValue);
    const u8 e = override != 0 ? override : stored;
    if (e != 0 && Flow().resumed == 0) SetByte(EnvironmentValue, e);
}

} // namespace Kivo::Application
