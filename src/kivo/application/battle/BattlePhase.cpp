#include "kivo/application/battle/BattlePhase.h"

#include "kivo/application/battle/ActionFlight.h"
#include "kivo/application/battle/ActionPerform.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleCamera.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/BattleRewind.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/ControlHandlers.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/framework/MenuRequestFlags.h"
#include "nn/diag/Log.h"
#include "kivo/framework/MenuInputState.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Application {

namespace {

constexpr u32 OpeningEffectBase = 2020;
constexpr u32 StageValueBase = 1024;
constexpr i32 JobPhaseControlRow = 1;
constexpr i32 TitleMinFrames = 159; // the title shows past this many frames ...
constexpr i32 TitleMaxFrames = 219; // ... and skips itself past this many
constexpr i32 EndingMaxFrames = 499;
constexpr i32 EffectLoaded = 2;
constexpr i32 EffectEnded = 5;
constexpr u32 RangePhase = 4;

BattlePhaseServices g_services;

u32 CreateOpeningEffect(u32 id) {
    return g_services.createEffect != nullptr ? g_services.createEffect(id) : EffectCreate(id, 0);
}

i32 OpeningEffectState(u32 handle) {
    if (g_services.effectState != nullptr) return g_services.effectState(handle);
    if (handle == 0) return 0;
    return QsEffHandleKind(handle) == QsEffHandleKindList ? QsEffGetListState(handle) : QsEffGetState(handle);
}

void StartOpeningEffect(u32 handle) {
    if (g_services.startEffect != nullptr) {
        g_services.startEffect(handle);
        return;
    }
    QsEffStartParams params;
    InitEffectStartParams(params, handle, 0);
    EffectStart(&params);
}

void PlayOpeningEntry(u32 handle, i32 entry) {
    if (g_services.playEntry != nullptr)
        g_services.playEntry(handle, entry);
    else
        EffectPlayEntry(handle, entry);
}

void ReleaseOpeningEffect(u32 handle) {
    if (g_services.releaseEffect != nullptr)
        g_services.releaseEffect(handle);
    else
        QsEffRelease(handle);
}

bool OpeningEffectDone(u32 handle) {
    if (g_services.effectState != nullptr) {
        const i32 state = g_services.effectState(handle);
        return state == 0 || state == EffectEnded;
    }
    return IsEffectFinished(handle);
}

bool SkipPressed() {
    if (g_services.skipPressed != nullptr) return g_services.skipPressed();
    return (Kivo::Framework::g_menuInputState.trigger & Kivo::Framework::MenuButton::Decide) != 0;
}

bool CameraReady(const Battle& battle) {
    return IsAutoOrPaused(battle) || IsCameraSettled(battle);
}

// Looks at the leading unit of `kind` (the cursor goes to its cell) unless auto-play is on.
void LookAtLeader(Battle& battle, u32 kind) {
    if (battle.opening.autoPlay != 0) return;
    UNIT* leader =
        g_services.leadingUnit != nullptr ? g_services.leadingUnit(battle, kind) : FindLeadingUnit(battle, kind);
    if (leader == nullptr) return;
    LookAtUnitByRule(battle, leader, 0, false, false);
    battle.cursorCell = leader->cell;
    battle.previousCursorCell = leader->cell;
}

void EndOpening(Battle& battle) {
    BattleOpening& o = battle.opening;
    battle.flowFlags = static_cast<u8>(battle.flowFlags & ~BattleFlowFlag::CameraOnOpening);
    o.displayMask = static_cast<u8>(o.displayMask & ~OpeningDisplayMaskBit);
    // An effect the opening did not release stays the battle's until its end.
    if (o.handle != 0 && o.releaseAtEnd == 0) battle.endEffect = o.handle;
    if (o.handle != 0) nn::diag::LogVerbose(0, "kivo: the battle's opening ends");
    o.handle = 0;
    o.subState = 7;
}

} // namespace

void EnterJobPhase(Battle& battle) {
    battle.endState.phase = BattlePhase::Jobs;
    battle.opening.subState = 0;
    battle.opening.counter = 0;
    if (const BattleControlMode* row = GetBattleControlMode(JobPhaseControlRow)) battle.controlMode = *row;
    battle.helpKind = 0;
}

void SetBattlePhase(Battle& battle, u32 mode) {
    if (mode == BattlePhase::Keep) return;
    battle.endState.phase = mode;
    battle.opening.subState = 0;
    battle.opening.counter = 0;
    if (mode == RangePhase) {
        OBJECT* o = GetCellOccupant(battle, battle.cursorCell);
        UNIT* unit = o != nullptr && o->IsUnit() ? static_cast<UNIT*>(o) : nullptr;
        if (unit != nullptr && IsUnitOnField(unit)) ShowMovementArea(battle, unit);
    }
    if (const BattleControlMode* row = GetBattleControlMode(static_cast<i32>(mode))) battle.controlMode = *row;
    UpdateBattleHelpText(battle, 0);
}

void SetBattlePhaseServices(const BattlePhaseServices& services) {
    g_services = services;
}

UNIT* FindLeadingUnit(Battle& battle, u32 kind) {
    for (UNIT& u : battle.units)
        if (u.inUse != 0 && u.param.withdrawn == 0 && u.param.side == kind) return &u;
    return nullptr;
}

bool RunOpeningSequence(Battle& battle, UNIT*) {
    BattleOpening& o = battle.opening;
    switch (o.subState) {
    case 0: {
        if (o.kind == 0) return true;
        const u32 id =
            o.valueKind == 1 ? OpeningEffectBase + o.stageValue - StageValueBase : OpeningEffectBase + o.kind;
        o.handle = CreateOpeningEffect(id);
        nn::diag::LogVerbose(0, "kivo: the battle's opening effect %u is created (kind %u)%s", id, o.kind,
                             o.handle != 0 ? "" : ": none loaded");
        battle.flowFlags |= BattleFlowFlag::CameraOnOpening;
        o.displayMask |= OpeningDisplayMaskBit;
        o.subState = 1;
        return false;
    }
    case 1: {
        // A missing effect, or one that failed to load, has nothing to wait for.
        const i32 state = o.handle != 0 ? OpeningEffectState(o.handle) : 0;
        if (state == 0) {
            EndOpening(battle);
            return true;
        }
        if (state != EffectLoaded) return false;
        StartOpeningEffect(o.handle);
        if (o.kind == 2) {
            battle.cursorCell = PackedCell{};
            battle.previousCursorCell = PackedCell{};
        } else {
            LookAtLeader(battle, 2);
            battle.flowFlags = static_cast<u8>(battle.flowFlags & ~BattleFlowFlag::CameraOnOpening);
        }
        o.subState = 4;
        return false;
    }
    case 4:
        if (!CameraReady(battle)) return false;
        PlayOpeningEntry(o.handle, 1);
        o.counter = 0;
        o.skip = 0;
        o.subState = 2;
        return false;
    case 2:
        if (SkipPressed() || o.counter > TitleMaxFrames) o.skip = 1;
        if (o.counter > TitleMinFrames && o.skip != 0) {
            nn::diag::LogVerbose(0, "kivo: the opening's title closes after %d frames: entry 2 plays", o.counter);
            o.counter = 0;
            PlayOpeningEntry(o.handle, 2);
            o.subState = 3;
        } else {
            ++o.counter;
        }
        return false;
    case 3:
        if (!OpeningEffectDone(o.handle)) return false;
        if (o.releaseAtEnd != 0) {
            ReleaseOpeningEffect(o.handle);
            o.subState = 7;
            return false;
        }
        LookAtLeader(battle, 1);
        battle.flowFlags |= BattleFlowFlag::CameraOnOpening;
        o.subState = 5;
        return false;
    case 5:
        if (!CameraReady(battle)) return false;
        PlayOpeningEntry(o.handle, 4);
        o.skip = 0;
        o.subState = 6;
        return false;
    case 6:
        if (o.skip == 0 && SkipPressed()) {
            PlayOpeningEntry(o.handle, 5);
            o.skip = 1;
        }
        // The library releases an effect that has run out (state 0): nothing is left to wait for.
        if (const i32 state = OpeningEffectState(o.handle); state == EffectEnded || state == 0 ||
                                                             o.counter > EndingMaxFrames) {
            o.counter = 0;
            o.subState = 7;
        } else {
            ++o.counter;
        }
        return false;
    default:
        EndOpening(battle);
        return true;
    }
}

void StepBattlePhase(Battle& battle, UNIT* unit) {
    BattleEndState& end = battle.endState;
    if (end.endCheckRequest != 0) {
        BattleJobs::CheckBattleEnd(battle);
        if (end.phase == BattlePhase::Over) return;
        end.endCheckRequest = 0;
    }
    if (end.phase == BattlePhase::Opening) {
        battle.flowFlags |= BattleFlowFlag::OpeningRunning;
        if (!RunOpeningSequence(battle, unit)) return;
        battle.flowFlags = static_cast<u8>(battle.flowFlags & ~BattleFlowFlag::OpeningRunning);
        BattleOpening& o = battle.opening;
        if (o.nextPhase == BattlePhase::Jobs) {
            if (battle.index != 0 || !ResumeBattleIfRequested(battle)) EnterJobPhase(battle);
        } else {
            if (o.nextPhase != BattlePhase::Keep) end.phase = o.nextPhase;
            o.nextPhase = BattlePhase::Jobs;
        }
    }
    // The job phase runs in the frame the opening ends, so a battle without one starts at once.
    if (end.phase == BattlePhase::Jobs) {
        battle.jobRoot.Update();
        // The system button comes back, in the battle's mode, whenever a window over the battle
        // closed it, unless the menus are suppressed.
        if (battle.index == 0 && Framework::g_menuSuppress != 0) {
            if (MenuSystemButton::Get() != nullptr && !MenuSystemButton::IsClosed()) {
                MenuSystemButton::Close(nullptr, false);
                nn::diag::LogVerbose(1, "battle: the system button closes while the menus are suppressed");
            }
        } else if (battle.index == 0 && MenuSystemButton::IsClosed()) {
            const int mode = g_battleManager.battleMode != 2 ? 1 : 0;
            MenuSystemButton::OpenFor(mode, nullptr);
            nn::diag::LogVerbose(1, "battle: the system button opens in mode %d", mode);
        }
    } else if (end.phase == BattlePhase::Flashback)
        StepFlashback(battle);
}

void StepLaneResultPhase(TurnContext& lane, Battle& battle) {
    ActionContext& action = lane.action;
    const u32 handle = StepResultPhase(action.run, &lane.turnLog, battle, action.followUps);
    if (handle != 0) {
        action.run.words[ActionRunWord::Effect] = handle;
    }
}

void StepLaneResultPhases(TurnContext* lanes, Battle& battle) {
    for (u32 i = 0; i < TurnLaneCount; ++i) {
        if (!lanes[i].IsIdle()) {
            StepLaneResultPhase(lanes[i], battle);
        }
    }
}

void DrawLaneFlightObjects(TurnContext* lanes) {
    for (u32 i = 0; i < TurnLaneCount; ++i) {
        if (!lanes[i].IsIdle()) {
            DrawFlightObject(lanes[i].action.run.phase);
        }
    }
}

bool StepLaneTarget(TurnContext& lane, Battle& battle) {
    ActionRun& run = lane.action.run;
    if (run.words[ActionRunWord::TargetStep] == 0) {
        return false;
    }
    ActionHitList hits;
    for (i32 r = 0; r < run.evaluation.resultCount && r < ActionResultLimit; ++r) {
        if (run.evaluation.results[r].hitPending != 0) {
            hits.entries[hits.count++] = {0, static_cast<u32>(r)};
        }
    }
    const ActionExecEnv env{&battle, lane.Random(), &lane.turnLog, nullptr, 0};
    StepActionTargets(run.evaluation, env, hits);
    run.words[ActionRunWord::TargetStep] = 0;
    return true;
}

UNIT* StepLaneTargets(TurnContext* lanes, Battle& battle) {
    UNIT* last = nullptr;
    for (u32 i = 0; i < TurnLaneCount; ++i) {
        TurnContext& lane = lanes[i];
        if (!lane.IsIdle() && StepLaneTarget(lane, battle)) {
            last = lane.unit;
        }
    }
    return last;
}

void StepLanePendingHits(TurnContext* lanes, Battle& battle) {
    for (u32 i = 0; i < TurnLaneCount; ++i) {
        TurnContext& lane = lanes[i];
        if (lane.IsIdle()) continue;
        const ActionExecEnv env{&battle, lane.Random(), &lane.turnLog, nullptr, 0};
        StepPendingHits(lane.action.run.evaluation, env, lane.flag != 0);
    }
}

void ReleaseLaneEffect(TurnContext& lane) {
    for (u32 w : {ActionRunWord::Effect, ActionRunWord::SecondEffect}) {
        u32& handle = lane.action.run.words[w];
        if (handle != 0 && IsEffectFinished(handle)) {
            handle = 0;
        }
    }
}

void ReleaseLaneEffects(TurnContext* lanes) {
    for (u32 i = 0; i < TurnLaneCount; ++i) {
        if (!lanes[i].IsIdle()) {
            ReleaseLaneEffect(lanes[i]);
        }
    }
}

} // namespace Kivo::Application
