#include "kivo/application/battle/BattleRewind.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/battle/job/AiControlJobs.h"
#include "kivo/application/battle/job/BattleRootJobs.h"
#include "kivo/application/battle/job/CameraJobs.h"
#include "kivo/application/battle/job/PickupJobs.h"
#include "kivo/application/battle/job/PlayerControlJobs.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/fortunering/FortuneRingRoot.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u8 FlowResume = 0x40;
constexpr u8 FlowSkipRingSave = 0x08;
constexpr i32 RewindControlRow = 24;
constexpr i32 ReplayEndFrames = 30;

template <class T, class... Args> BattleStateJob* Make(Args&&... args) {
    return BattleStateJob::Create<T>(std::forward<Args>(args)...);
}

// The weather system takes the loaded level as its type when they differ.
void ApplyLoadedWeather(Battle& battle) {
    BattleEndState& s = battle.endState;
    if (s.weatherType != static_cast<u8>(s.weatherLevel)) s.weatherType = static_cast<u8>(s.weatherLevel);
}

UNIT* UnitOfSlot(Battle& battle, u8 slot) {
    return slot < BattleUnitCount ? &battle.units[slot] : nullptr;
}

// The replayed turn in a free lane.
void StartReplayTurn(Battle& battle) {
    using namespace BattleJobs;
    const i32 index = ChooseIdleLane(battle);
    if (index < 0) return;
    UNIT* unit = battle.actingUnit;
    TurnContext& lane = battle.lanes[index];
    lane.ClearJobs();
    lane.Reset();
    lane.Begin(unit, &battle);
    lane.start = battle.turnStart;
    lane.turnLog.Clear();
    lane.flashback = 1;
    // The replayed command is the one the stored turn start holds.
    lane.aiCommand = lane.start.unitWork;
    i32 triggered[3];
    if (CollectDoorsToOpen(battle, 1, triggered) != 0) lane.jobs.Push(Make<BgDoorOpenJob>(&battle, u8{1}));
    lane.jobs.Push(Make<UnitFlashJob>(unit));
    lane.jobs.Push(Make<InitFlashbackATJob>(&battle, &lane));
    lane.jobs.Push(Make<WaitCameraStopJob>(&battle));
    lane.jobs.Push(Make<FlashbackPreAttackTurnJob>(&battle, unit, &lane));
    BattleStateJob* command = Make<AiCommandJob>(&battle, &lane);
    lane.jobs.Push(Make<FreeRootJob>(Make<StateTraitsJobDecorator>(command, &battle, RewindControlRow), &lane));
    lane.jobs.Push(Make<PreTurnEndJob>(&battle, &lane));
    if (StageHasEventDoors()) lane.jobs.Push(Make<BgDoorOpenJob>(&battle, u8{0}));
    lane.jobs.Push(Make<TimerJob>(ReplayEndFrames));
    lane.jobs.Push(Make<TurnEndRewindJob>(&battle));
    ++lane.starts;
}

} // namespace

void SaveFortuneRing(Battle& battle, FortuneRingRoot* ring, u8 unitSlot) {
    if ((battle.flowFlags & FlowSkipRingSave) != 0) {
        battle.flowFlags = static_cast<u8>(battle.flowFlags & ~FlowSkipRingSave);
        return;
    }
    (void)BattleRandom(&battle.random);
    if (ring == nullptr) return;
    FortuneRingLogOwner entry{};
    ClearUnitWork(entry.record);
    entry.unitSlot = 0xFF;
    entry.log = battle.lastTurnLog;
    entry.record = battle.turnRecord;
    entry.words.values[0] = battle.turnStart.values[0];
    entry.words.values[1] = battle.turnStart.values[1];
    entry.words.value = battle.turnStart.value;
    for (int i = 0; i < 6; ++i)
        entry.words.more[i] = battle.turnStart.more[i];
    entry.unitSlot = unitSlot;
    ring->Append(entry, battle);
}

void RewindLiveBattle(Battle& live, FortuneRingRoot& ring, FortuneRingNode* node, bool kept) {
    if (node == nullptr) return;
    ring.Rewind(node, kept, live);
    EnterJobPhase(live);
    UpdateBattleHelpText(live, 0);
    live.flowFlags = static_cast<u8>(live.flowFlags | FlowResume | FlowSkipRingSave);
    ApplyLoadedWeather(live);
}

void RewindLiveBattleInTurn(Battle& live, FortuneRingRoot& ring, FortuneRingNode* node, bool kept) {
    if (node == nullptr) return;
    for (TurnContext& lane : live.lanes) {
        lane.ClearJobs();
        lane.Reset();
    }
    RewindLiveBattle(live, ring, node, kept);
}

namespace {
bool g_resumeRequested = false;
}

void SetBattleResume(bool resume) {
    g_resumeRequested = resume;
}

bool ResumeBattleIfRequested(Battle& live) {
    if (!g_resumeRequested) return false;
    g_resumeRequested = false;
    FortuneRingRoot* ring = g_fortuneRingState != nullptr ? g_fortuneRingState->root : nullptr;
    FortuneRingNode* node = ring != nullptr ? ring->currentNode : nullptr;
    if (node == nullptr || node->header == nullptr) return false;
    // A unit of the saved moment that this battle's set-up did not place (one that came later, a
    // reinforcement) is placed first, so it has its looks; the moment then gives its state.
    if (const FortuneRingSnapshotRecord* moment = ring->GetRecord(node->header->recordNumber)) {
        for (int i = 0; i < BattleUnitCount; ++i) {
            const UnitSnapshot& u = moment->body.units[i];
            if (u.inUse == 0 || live.units[i].inUse != 0) continue;
            const PackedCell cell{static_cast<u16>(u.cellX), static_cast<u16>(u.cellY)};
            (void)PlaceBattleUnit(live.units, u.param, cell, u.facing, i, 0, u.entryNumber);
        }
    }
    ring->LoadForward(node, true, live);
    EnterJobPhase(live);
    UpdateBattleHelpText(live, 0);
    live.flowFlags = static_cast<u8>(live.flowFlags | FlowResume | FlowSkipRingSave);
    ApplyLoadedWeather(live);
    nn::diag::LogVerbose(1, "kivo: the suspended battle goes on from the ring's moment %d", node->id);
    return true;
}

void WindDownReplay(Battle& battle) {
    for (TurnContext& lane : battle.lanes) {
        lane.ClearJobs();
        lane.Reset();
    }
    battle.rewindTurnEnded = 0;
}

void StartFlashback(Battle& replay, const FortuneRingNode* node, const TurnStartState* turnStart, u8 unitSlot) {
    if (node == nullptr || node->header == nullptr || g_fortuneRingState == nullptr) return;
    const FortuneRingRoot* ring = g_fortuneRingState->root;
    if (ring == nullptr) return;
    const FortuneRingSnapshotRecord* record = ring->GetRecord(node->header->recordNumber);
    if (record == nullptr || record->inUse == 0) return;
    WindDownReplay(replay);
    RestoreBattleState(replay, *record);
    ApplyLoadedWeather(replay);
    UNIT* unit = UnitOfSlot(replay, unitSlot);
    replay.actingUnit = unit;
    replay.secondUnit = unit;
    if (turnStart != nullptr) replay.turnStart = *turnStart;
    EnterJobPhase(replay);
    replay.flashbackEntry = node->id;
    replay.endState.phase = BattlePhase::Flashback;
}

void StepFlashback(Battle& battle) {
    if (battle.actingUnit != nullptr && BattleJobs::ChooseIdleLane(battle) >= 0) StartReplayTurn(battle);
    for (TurnContext& lane : battle.lanes)
        if (!lane.IsIdle()) lane.jobs.Update();
    if (battle.rewindTurnEnded == 0) return;
    battle.rewindTurnEnded = 0;
    // The entry is looked up again: the tree may have changed since the replay began.
    FortuneRingRoot* ring = g_fortuneRingState != nullptr ? g_fortuneRingState->root : nullptr;
    const FortuneRingNode* node = ring != nullptr ? FindById(ring->rootNode, battle.flashbackEntry) : nullptr;
    if (node == nullptr) {
        WindDownReplay(battle);
        return;
    }
    const UNIT* unit = battle.secondUnit;
    const u8 slot = unit != nullptr && unit >= battle.units && unit < battle.units + BattleUnitCount
                        ? static_cast<u8>(unit - battle.units)
                        : static_cast<u8>(BattleUnitCount);
    StartFlashback(battle, node, nullptr, slot);
}

} // namespace Kivo::Application
