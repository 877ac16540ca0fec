#include "kivo/application/battle/TurnReplay.h"

#include "kivo/application/battle/DropItems.h"

#include "kivo/application/ai/AiBackgroundThink.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/ai/AiTurnPrep.h"
#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/ActionCommit.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/ActionOutcome.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/WaitTime.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/battle/job/PickupJobs.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStatRules.h"

namespace Kivo::Application {

namespace {

constexpr u32 PathCapacity = 32;
constexpr u32 NextActorPasses = 40;
constexpr u32 LootPassLimit = 128;
constexpr u8 MoveEntry = 1;
constexpr u8 ItemEntry = 4;
constexpr u8 FacingEntry = 6;

// Loot entry bytes: 0-1 id, 2 taken-bit index, 3 owner id, 4 not yet owned, 5 hold, 6 count.
constexpr u32 LootTakenBit = 2;
constexpr u32 LootOwner = 3;
constexpr u32 LootNotOwned = 4;
constexpr u32 LootHold = 5;
constexpr u32 LootCount = 6;

bool LootTaken(const LootEntry& e, const u8* takenBits) {
    const u8 bit = e.bytes[LootTakenBit];
    return takenBits != nullptr && ((takenBits[bit >> 3] >> (bit & 7)) & 1) != 0;
}

void MarkSlot(ReplaySummary& summary, const UNIT& unit) {
    summary.words[0] |= 1u << (unit.slot & 31);
}

// Every result of the evaluated step on the battle at once, without anything shown.
void ApplyStepResults(ActionEvaluation& e, const ActionExecEnv& env) {
    ApplyResultObjectParts(e, env);
    ApplyResultsInstantly(e, env);
    if (env.battle != nullptr) DiscardPendingPopups(env.battle->units);
}

// An action aimed at its user's own cell (range classes 4 and 5).
bool IsSelfAction(const UNIT& unit, const ACTION_REF& action) {
    const u8 rangeClass = GetRangeClass(GetActionReachWord(unit, action) & 0xFF);
    return rangeClass == 4 || rangeClass == 5;
}

} // namespace

bool InstantMove(Battle& battle, UNIT& unit, PackedCell destination, u32* random) {
    const PackedCell start = unit.cell;
    if (destination == start) return false;
    if (random != nullptr) *random += static_cast<u32>(destination.y * 32 + destination.x);
    MoveStep path[PathCapacity];
    const u32 n = FindUnitMovePath(battle.grid, path, PathCapacity, unit, destination, 255, nullptr, 0);
    u8 facing = static_cast<u8>(unit.facing & 3);
    // The facing of the last step walked, as the move's performance leaves it.
    if (n >= 2) {
        facing = GetDirectionTo(PackedCell{static_cast<u16>(path[n - 2].x), static_cast<u16>(path[n - 2].y)},
                                PackedCell{static_cast<u16>(path[n - 1].x), static_cast<u16>(path[n - 1].y)}, facing);
    } else if (n == 1) {
        facing = GetDirectionTo(start, PackedCell{static_cast<u16>(path[0].x), static_cast<u16>(path[0].y)}, facing);
    }
    unit.SetGridPosition(destination);
    unit.SetDirection(facing);
    RebuildUnitGrid(battle.grid, battle);

    const i32 index = BattleJobs::FindDropAtCell(battle, destination, BattleJobs::DropMaskItems);
    if (index < 0) return true;
    DROP_ITEM& drop = battle.dropItems[index];
    switch (drop.displayKind) {
    case DropKind::Card:
        ApplyCardToUnit(drop, unit, random);
        AfterCardPickup(unit.param.ring);
        break;
    case DropKind::Treasure:
        if (drop.lootOwner != 0) {
            if (unit.param.side == 1)
                CollectOwnerLoot(battle, LootCollectToArmy, drop.lootOwner, 1, nullptr);
            else
                ReassignLoot(battle, unit.lootOwner, drop.lootOwner, nullptr);
        }
        break;
    default:
        GiveFoundItem(unit, drop.itemId, random);
        break;
    }
    drop.SetInUse(0, &unit);
    return true;
}

ReplaySummary InstantAction(ActionContext& context, ActionExecEnv& env, UNIT* unit, const ACTION_REF& action,
                            PackedCell target, TurnPendingRecord* pending) {
    ReplaySummary summary;
    if (unit == nullptr || env.battle == nullptr) return summary;
    Battle& battle = *env.battle;
    COMMAND_ID command;
    command.action = action;
    command.target = target;
    BeginCommand(battle, unit, nullptr, context, nullptr, command, true);
    if (pending != nullptr) {
        const u32 pair = action.kind == ItemEntry ? 2 : 0;
        pending->counters[pair] += 1;
        pending->counters[pair + 1] += CalcActionCost(unit, action);
    }
    ActionRun& run = context.run;
    while (RunInstantAction(run, env, context.followUps, unit, &action, 0)) {
        ActionEvaluation& e = run.evaluation;
        ApplyStepResults(e, env);
        u32 masks[8];
        BuildResultMasks(e, battle, masks);
        for (u32 i = 0; i < 8; ++i)
            summary.words[i] |= masks[i];
        // What the use costs the unit, closed as at the end of a shown step, without its pop-ups.
        CommitActionUse(e, battle, false);
    }
    return summary;
}

void RunPlannedAction(Battle& battle, UNIT& unit, u32* random, const ACTION_REF& action, PackedCell cell) {
    ActionExecEnv env{&battle, random, &battle.lastTurnLog, nullptr, 0};
    (void)InstantAction(battle.lanes[0].action, env, &unit, action, cell, nullptr);
}

void ApplyPendingRecord(UNIT& unit, const TurnPendingRecord& pending) {
    // The usage and move counters are kept for the rules that read them; the wait the turn's end
    // gives starts from the equipment sum alone.
    SetWaitValue(unit.param, static_cast<i32>(pending.counters[PendingEquipSum]));
}

ReplaySummary ReplayTurn(Battle& battle, UNIT* unit, const AiCommand& record, const TurnPendingRecord* costs,
                         u32* random) {
    ReplaySummary summary;
    if (unit == nullptr) return summary;
    TurnPendingRecord pending;
    pending.counters[PendingEquipSum] = static_cast<u32>(CalcUnitEquipSum(unit->param));
    if (costs != nullptr)
        for (u32 i = 0; i < 6; ++i)
            pending.counters[i] += costs->counters[i];
    ActionLog log;
    ActionExecEnv env{&battle, random, &log, nullptr, 0};
    RebuildUnitGrid(battle.grid, battle);
    const u32 count = record.stepCount < 4 ? record.stepCount : 4;
    u8 previous = 0;
    for (u32 i = 0; i < count && previous != FacingEntry && IsUnitAbleToMove(unit); ++i) {
        const ACTION_REF& entry = record.steps[i];
        previous = entry.kind;
        switch (entry.kind) {
        case MoveEntry:
            InstantMove(battle, *unit, record.moveCell, random);
            MarkSlot(summary, *unit);
            break;
        case FacingEntry:
            unit->SetDirection(static_cast<u8>(record.facing & 3));
            MarkSlot(summary, *unit);
            break;
        case 2:
        case 3:
        case 4:
        case 5: {
            // As the command's own steps: one the situation no longer allows is passed over.
            if (CheckActionUsable(entry, *unit, &battle, true, true) != 0) break;
            PackedCell target = entry.kind == ItemEntry ? record.tacticCell : record.targetCell;
            if (IsSelfAction(*unit, entry)) target = unit->cell;
            if (CheckActionTargetCell(battle, target, entry, true, *unit, unit->cell) != 0) break;
            // The replay runs no lane of its own battle: the first lane's context holds its steps.
            const ReplaySummary step = InstantAction(battle.lanes[0].action, env, unit, entry, target, &pending);
            for (u32 w = 0; w < 8; ++w)
                summary.words[w] |= step.words[w];
            break;
        }
        default:
            break;
        }
    }
    ApplyPendingRecord(*unit, pending);
    return summary;
}

UNIT* FindNextUnitToAct(Battle& battle, u32* random) {
    for (u32 pass = 0;; ++pass) {
        if (UNIT* unit = ChooseNextActingUnit(battle, random, battle.entryCells, battle.entryCellCount, nullptr)) {
            if (random != nullptr) BattleRandom(random);
            PrepareUnitTurn(battle, *unit, random);
            return unit;
        }
        if (pass == NextActorPasses) return nullptr;
        WaitList list;
        BuildWaitList(battle, list);
        if (list.count == 0) return nullptr;
        const i32 tick = list.entries[0].sortValue;
        battle.totalTicks += static_cast<u32>(tick);
        battle.tickCounter = static_cast<u16>(battle.tickCounter + static_cast<u32>(tick));
        for (u32 i = 0; i < list.count; ++i) {
            const WaitListEntry& e = list.entries[i];
            if (e.id < WaitListMapObject)
                AdvanceUnitWait(battle.units[e.id % BattleUnitCount], tick, random, 1);
            else
                CountDownMapObjectTimer(battle.mapObjects[(e.id - WaitListMapObject) % MapObjectCount], tick);
        }
    }
}

u32 CollectOwnerLoot(Battle& battle, u32 mode, u8 owner, u32 side, const u8* takenBits) {
    if (mode != LootCollectToArmy || owner == 0) return 0;
    const LootGrant grant = GetOutcomeLootGrant();
    struct Taken {
        u16 id;
        u32 count;
    };
    u32 total = 0;
    for (;;) {
        Taken list[LootPassLimit];
        u32 n = 0;
        bool visited = false;
        for (LootEntry& e : battle.loot.entries) {
            const u16 id = e.Id();
            if (id == 0 || e.bytes[LootOwner] != owner || e.bytes[LootHold] != 0) continue;
            if (!LootTaken(e, takenBits)) {
                u32 i = 0;
                while (i < n && list[i].id != id)
                    ++i;
                // A full pass leaves the rest for the next one.
                if (i == n && n == LootPassLimit) continue;
                if (i == n) list[n++] = Taken{id, 0};
                list[i].count += e.bytes[LootCount];
            }
            visited = true;
            e = LootEntry{};
        }
        if (!visited) return total;
        BattleSideRecord& force = battle.sides[side < BattleForceCount ? side : 1];
        for (u32 i = 0; i < n; ++i) {
            for (u32 k = 0; k < list[i].count; ++k) {
                if (grant == nullptr || !grant(battle, side, list[i].id)) continue;
                const u32 value = GetItemMoneyValue(list[i].id);
                total += value;
                const u64 money = static_cast<u64>(force.money) + value;
                force.money = money > BattleMoneyCap ? BattleMoneyCap : static_cast<u32>(money);
            }
        }
    }
}

void ReassignLoot(Battle& battle, u8 newOwner, u8 oldOwner, const u8* takenBits) {
    for (LootEntry& e : battle.loot.entries) {
        if (e.Id() == 0 || e.bytes[LootOwner] != oldOwner) continue;
        e.bytes[LootOwner] = newOwner;
        e.bytes[LootNotOwned] = 0;
    }
    LootEntry* entries = battle.loot.entries;
    for (u32 i = 0; i < LootEntryCount; ++i) {
        LootEntry& a = entries[i];
        if (a.Id() == 0 || a.bytes[LootOwner] != newOwner || LootTaken(a, takenBits)) continue;
        for (u32 j = i + 1; j < LootEntryCount; ++j) {
            LootEntry& b = entries[j];
            if (b.Id() != a.Id() || b.bytes[LootOwner] != newOwner || LootTaken(b, takenBits)) continue;
            const u32 sum = static_cast<u32>(a.bytes[LootCount]) + b.bytes[LootCount];
            a.bytes[LootCount] = static_cast<u8>(sum > 255 ? 255 : sum);
            b = LootEntry{};
        }
    }
}

i32 PrecedeThinking(Battle& live, u8 slot, const AiCommand* record, const TurnPendingRecord* pending, u32 random) {
    AiThinkContext& context = g_aiThinkContext;
    // The scratch battle is the think's until it has ended.
    CancelAiThink(context);
    Battle* scratch = GetScratchBattle();
    if (scratch == nullptr || scratch == &live || slot >= BattleUnitCount) return NoThinkAhead;
    if (!InitAiThinkContext(scratch, &live)) return NoThinkAhead;
    RebuildUnitGrid(scratch->grid, *scratch);
    UNIT& unit = scratch->units[slot];
    scratch->currentUnit = &unit;
    scratch->actingUnit = &unit;
    // The turn draws from its own random state, as the live turn does; the scratch battle's
    // state stays the live one's.
    u32 turnRandom = random;
    if (record != nullptr) {
        ReplayTurn(*scratch, &unit, *record, pending, &turnRandom);
    } else {
        TurnPendingRecord applied = pending != nullptr ? *pending : TurnPendingRecord{};
        if (pending == nullptr) applied.counters[PendingEquipSum] = static_cast<u32>(CalcUnitEquipSum(unit.param));
        ApplyPendingRecord(unit, applied);
    }
    u32 searchRandom = scratch->random;
    UNIT* next = FindNextUnitToAct(*scratch, &searchRandom);
    if (next == nullptr) return NoThinkAhead;
    LastingStatusFlags lasting;
    GetLastingStatusFlags(lasting, *next);
    if (lasting.computerControlled == 0 && !HasLastingStatus5(*next)) return NoThinkAhead;
    RequestAiThink(context, next->slot);
    return next->slot;
}

} // namespace Kivo::Application
