#include "kivo/application/result/BattleEndRoutine.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyStock.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/battle/SpoilsRecord.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/battleflow/BattleCommandMenus.h"
#include "kivo/application/battlewin/BattleSmallWindows.h"
#include "kivo/application/menu/MenuUnitList.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/data/GameStatistics.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/StageCompletion.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/hud/StatusMotion.h"
#include "kivo/application/result/BattleResultFlow.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/WeaponArts.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

BattleEndRoutineState g_battleEndRoutine;

namespace {

BattleEndServices g_endServices;

constexpr u8 GuestStateBit = 0x20; // gains no experience total

void RecalcParam(UNIT_PARAM& param) {
    RecalcUnitParam(param);
}

void CommitBattleUnits(Battle& battle, ARMY& army, const i32 pointShare[ResultBattleSlots],
                       const BattleResultRecords& results) {
    // What lasts only for the battle does not go back to the army with its units.
    for (UNIT& u : battle.units) {
        if (u.inUse == 0) continue;
        if (const int n = ClearEndOfBattleStatuses(u.param.status, &u); n != 0)
            nn::diag::LogVerbose(1, "kivo: %d statuses of unit %u end with the battle", n, u.slot);
    }
    std::vector<u16> ids;
    const BattleCommitRecord record = BuildBattleCommitRecord(battle, results, ids, g_battleManager.battleMode);
    CommitBattleResults(army, g_gameProgress, record, pointShare, GetBattleCommitServices());
    // The battle's tallies join the game's statistics: the units downed and lost, then those
    // defeated by each of the eight unit classes.
    u8 bonus[BonusRowBytes] = {battle.downedCount, battle.lostCount};
    std::memcpy(bonus + 2, battle.defeatedByClass, sizeof battle.defeatedByClass);
    GameStatistics& stats = GetGameStatistics();
    AddBonusBytes(bonus, stats.counters, UnitIdListHasEntries());
    nn::diag::LogVerbose(1, "kivo: game statistics take the battle's tallies: downed %u, lost %u, defeated %u",
                         stats.counters[3], stats.counters[4], stats.counters[5]);
}

void LogCommittedArmy(const BattleResultManager& m) {
    nn::diag::LogVerbose(1, "kivo: battle result committed: money %u, stage %u, %d items, pool %d", g_army.money,
                         g_army.battleStageId, m.itemCount, g_armyResultState.experiencePool);
    for (i32 i = 0; i < m.itemCount && i < static_cast<i32>(ResultItemCapacity); ++i) {
        const ResultItemEntry& e = m.items[i];
        if (e.itemId == 0) continue;
        const u32 held = e.itemId < StockItemSlots ? g_army.stock.itemCount[e.itemId] : 0;
        nn::diag::LogVerbose(1, "kivo: battle result item %u x%u (the army holds %u)", e.itemId, e.count, held);
    }
    LogArmySummary(g_army, "after the battle");
    for (i32 i = 0; i < m.unitResultCount; ++i) {
        const UnitResultRecord* u = m.displayOrder[i] != nullptr ? m.displayOrder[i] : &m.unitResults[i];
        if (u->rosterIndex < 0 || u->rosterIndex >= static_cast<i32>(ArmyRosterSlots)) continue;
        const ARMY_UNIT_SLOT& slot = g_army.roster[u->rosterIndex];
        nn::diag::LogVerbose(1, "kivo: battle result unit %d: experience %u (+%d), level %d", u->rosterIndex,
                             slot.points, u->experienceGained, slot.param.level);
    }
}

// A won battle sets its stage's bit in the battle manager's stage bit set; the completion counts
// it feeds are logged as they stand after it.
void MarkStageCleared(i32 stageId) {
    BattleManager& bm = g_battleManager;
    if (stageId >= 0 && static_cast<u32>(stageId) < BattleManager::ClearedStageBits)
        bm.clearedStages[stageId >> 3] = static_cast<u8>(bm.clearedStages[stageId >> 3] | 1u << (stageId & 7));
    char text[160];
    int at = 0;
    for (int c = 1; c <= 8 && at >= 0 && static_cast<u64>(at) < sizeof text; ++c) {
        const u64 r = CountCompletionCategory(bm.clearedStages, sizeof bm.clearedStages, c);
        at += std::snprintf(text + at, sizeof text - static_cast<u64>(at), "%s%u/%u", c == 1 ? "" : " ",
                            static_cast<u32>(r), static_cast<u32>(r >> 32));
    }
    const u64 total = CountCompletionTotal(bm.clearedStages, sizeof bm.clearedStages);
    nn::diag::LogVerbose(1, "kivo: completion after stage %d: categories 1-8 met %s, total %u of %u", stageId, text,
                         static_cast<u32>(total), static_cast<u32>(total >> 32));
}

} // namespace

void SetBattleEndServices(const BattleEndServices& services) {
    g_endServices = services;
}

BattleCommitRecord BuildBattleCommitRecord(const Battle& battle, const BattleResultRecords& results,
                                           std::vector<u16>& ids, u32 battleMode) {
    BattleCommitRecord r;
    for (u32 i = 0; i < BattleCommitUnits && i < BattleUnitCount; ++i) {
        const UNIT& u = battle.units[i];
        BattleCommitUnit& c = r.units[i];
        c.inUse = u.inUse != 0 ? 1 : 0;
        const bool onField = u.param.withdrawn == 0 || (battleMode == 1 && u.param.withdrawn == 2);
        c.present = u.inUse != 0 && onField ? 1 : 0;
        c.state = 0;
        c.flags = (u.stateByte & GuestStateBit) != 0 ? 0x20u : 0u;
        c.param = &u.param;
        c.battleUnit = &u;
    }
    ids.clear();
    for (i32 i = 0; i < results.itemCount && i < static_cast<i32>(ResultItemCapacity); ++i)
        if (results.items[i].itemId != 0) ids.push_back(results.items[i].itemId);
    r.obtainedIds = ids.empty() ? nullptr : ids.data();
    r.obtainedCount = static_cast<u32>(ids.size());
    r.stageId = static_cast<u16>(battle.stageId);
    // What the spoils record took as money instead of items.
    r.money = g_spoilsRecord.moneyTotal;
    return r;
}

BattleCommitServices GetBattleCommitServices() {
    BattleCommitServices s;
    s.recalcUnitParam = RecalcParam;
    return s;
}

void InstallBattleCommit() {
    BattleResultServices s = GetBattleResultServices();
    s.commitBattleUnits = CommitBattleUnits;
    s.updateHeldWeaponArts = UpdateHeldWeaponArts;
    s.artWeaponType = ArtWeaponType;
    s.itemWeaponType = ItemWeaponType;
    SetBattleResultServices(s);
}

bool BonusFromReward(const ChallengeReward& r, ResultBonusEntry& out) {
    out = ResultBonusEntry{};
    if (r.kind == 1) {
        out.itemId = r.a;
        out.count = r.b;
    } else if (r.kind == 2) {
        out.value = r.a;
    } else {
        return false;
    }
    // The bonus kind names the description line: the challenge's own.
    out.extra[0] = static_cast<u8>(r.challenge);
    out.achieved = r.met;
    return true;
}

void AddChallengeBonuses(BattleResultLogs& logs, Battle& battle) {
    ChallengeReward rewards[ChallengeLimit];
    const int n = FinishBattleChallenges(battle, rewards);
    for (int i = 0; i < n; ++i) {
        ResultBonusEntry e;
        if (BonusFromReward(rewards[i], e)) logs.bonuses.push_back(e);
    }
}

bool StartBattleEnd(Battle& battle, u8 stopMusic, u8 endInBlack) {
    BattleEndRoutineState& r = g_battleEndRoutine;
    if (r.running != 0 || BattleResultManager::Get() != nullptr) return false;
    InstallBattleCommit();
    const bool won = r.withdrawal == 0;
    BattleResultInput& in = r.input;
    in = BattleResultInput{};
    in.battle = &battle;
    in.army = &g_army;
    in.accounts = &g_armyResultState;
    in.logs = &g_battleResultLogs;
    in.stage = &g_stageResultInfo;
    in.flags = GameFlagWorkStore();
    in.battleMode = static_cast<u8>(g_battleManager.battleMode);
    in.cleared = won;
    BattleResultParams params;
    params.resultKind = won ? 0 : 1;
    params.stopMusic = stopMusic;
    params.endInBlack = endInBlack;
    // The spoils still lying on the map come to the winner with the rest.
    if (won) {
        SpoilsList::ItemListEntry open[ResultItemCapacity];
        const u32 n = g_battleManager.CollectOpenItems(open, ResultItemCapacity);
        for (u32 i = 0; i < n; ++i) {
            g_battleResultLogs.items.push_back({open[i].id, open[i].quantity, 1});
            nn::diag::LogVerbose(1, "kivo: spoils: item %u x%u left on the map joins the result", open[i].id,
                                 open[i].quantity);
        }
    }
    // The challenges are judged before the result is computed: their rewards are its bonuses.
    if (won) AddChallengeBonuses(g_battleResultLogs, battle);
    // Held aside so the log can say what the commit gave the army.
    const auto stockBefore = std::make_unique<ArmyStock>(g_army.stock);
    BattleResultManager* m = OpenBattleResult(params, in);
    if (m == nullptr) return false;
    // Only once the result has counted the field: the units still standing for side 2 leave it.
    g_battleManager.ClearFinishedObjects();
    LogStockDifference(StockDifference(g_army.stock, *stockBefore), "the army gained");
    r.running = 1;
    if (g_endServices.countBattle) g_endServices.countBattle(won);
    if (won && g_endServices.markStageCleared) g_endServices.markStageCleared(battle.stageId);
    if (won) MarkStageCleared(battle.stageId);
    LogCommittedArmy(*m);
    return true;
}

bool PollBattleEnd() {
    BattleEndRoutineState& r = g_battleEndRoutine;
    if (r.running == 0) return true;
    if (BattleResultManager::Get() == nullptr) {
        // Taken down by someone else (a teardown of the menu windows): nothing to poll.
        r.running = 0;
        r.flagBytes[0] &= static_cast<u8>(~1u);
        r.flagBytes[1] &= static_cast<u8>(~1u);
        return true;
    }
    if (!BattleResultManager::IsFinished()) return false;
    BattleResultManager::DestroyManager();
    r.flagBytes[0] &= static_cast<u8>(~1u);
    r.flagBytes[1] &= static_cast<u8>(~1u);
    r.running = 0;
    r.withdrawal = 0;
    return true;
}

void StepBattleEnd() {
    BattleEndRoutineState& r = g_battleEndRoutine;
    if (r.running != 0) {
        // Each stage the result enters, for the run's log; the story's battle-end state polls it.
        static u16 loggedStage = 0;
        const BattleResultManager* m = BattleResultManager::Get();
        if (m != nullptr && m->currentId != loggedStage) {
            loggedStage = m->currentId;
            nn::diag::LogVerbose(1, "kivo: battle result stage %u", static_cast<u32>(loggedStage >> 8));
        }
        if (m == nullptr) loggedStage = 0;
        return;
    }
    Battle* battles = g_battleManager.GetBattles();
    if (g_battleManager.setUp != 1 || battles == nullptr) return;
    Battle& battle = battles[g_battleManager.current];
    const BattleEndState& end = battle.endState;
    if (end.phase != BattlePhase::Over) {
        r.handled = 0;
        return;
    }
    if (r.handled != 0) return;
    r.handled = 1;
    // The game over and the result take the screen: the command panel (and its help balloon)
    // and the turn-order list go first, so neither covers their windows.
    CloseCommandMenu();
    if (WaitTurnListMenu* w = g_waitTurnListMenu; w != nullptr && w->unitList != nullptr) w->unitList->Close();
    ReleaseEndEffect(battle);
    const auto ended = static_cast<BattleJobs::BattleEnd>(end.ended);
    // A defeat outside battle mode 1 asks for the game over instead of a result.
    const bool modeOneEnd = ended == BattleJobs::BattleEnd::Defeat && g_battleManager.battleMode == 1;
    EventFlow& flow = g_eventFlow;
    if (ended != BattleJobs::BattleEnd::Victory && !modeOneEnd) {
        flow.gameOverRequest = 1;
        g_gameStateSwitch.sceneKind = 1;
        nn::diag::LogVerbose(0, "kivo: battle lost: the game over is asked of the story");
        return;
    }
    // The story opens the result at its next step start; the option is the withdrawal.
    r.withdrawal = modeOneEnd || end.endArgument == 1 ? 1 : 0;
    flow.battleEndRequest = 1;
    flow.battleEndOption = r.withdrawal;
    g_gameStateSwitch.sceneKind = 1;
    nn::diag::LogVerbose(1, "kivo: battle over: the battle end is handed to the story (option %u)", r.withdrawal);
}

} // namespace Kivo::Application
