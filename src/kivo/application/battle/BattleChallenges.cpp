#include "kivo/application/battle/BattleChallenges.h"

#include <cstdlib>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/data/ProgressNotices.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveStream.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 ChallengeWord = 70, ConditionWord = 71, RewardWord = 72;
constexpr u16 AbilityTestParam = 8;
constexpr u16 VariantNotCounted = 0x20, VariantFlaggedAction = 0x80;

u8 Type(const ChallengeEntry& e) {
    return e.condition.U8(0);
}
u16 Param(const ChallengeEntry& e) {
    return e.condition.U16(2);
}

bool Present(const UNIT& u) {
    return u.inUse != 0 && u.param.withdrawn == 0;
}

// A present side-1 unit with a set ability whose ability row byte 95 is `value`.
bool Side1HasAbilityMark(const Battle& battle, u8 value) {
    const DataTable abilities = g_battleDataManager.abilityKindTable();
    for (const UNIT& u : battle.units) {
        if (!Present(u) || u.param.side != 1) continue;
        for (int s = 0; s < 4; ++s) {
            const u16 id = u.param.abilities.slots[s].id;
            if (id != 0 && abilities.RowOrFirst(id).U8(95) == value) return true;
        }
    }
    return false;
}

bool Type12Holds(const ChallengeEntry& e, const BattleStatistics& s, const Battle& battle) {
    const u16 p = Param(e);
    if (p == AbilityTestParam) return Side1HasAbilityMark(battle, e.condition.U8(4));
    switch (e.condition.U8(1)) {
    case 2:
        return s.itemUsed != 0;
    case 3:
        return s.specialUsed != 0;
    case 4:
        return s.lastItemAction == static_cast<i16>(p);
    case 5:
        return s.lastKind3Action == static_cast<i16>(p);
    case 6:
        return s.lastKind4Action == static_cast<i16>(p);
    case 7:
        return s.lastRangedTypeAction == static_cast<i16>(p);
    default:
        return p < 128 && TestBit(s.eventBits, p);
    }
}

bool GameFlagSet(u16 p) {
    return p != 0 && GetVariable(GameFlagWorkStore(), p) != 0;
}

// The tests of the running evaluation (types 2-6, 8, 11, 12, 14).
bool RunningTestHolds(const ChallengeEntry& e, const BattleStatistics& s, const Battle& battle) {
    const i32 p = Param(e);
    switch (Type(e)) {
    case 2:
        return s.bestBlow >= p;
    case 3:
        return s.hits >= p;
    case 4:
        return s.side1Total >= p;
    case 5:
        return s.treasure == 0;
    case 6:
        return s.fullResults >= static_cast<u16>(p);
    case 8:
        return s.markedActions >= p;
    case 11:
        return !Type12Holds(e, s, battle);
    case 12:
        return Type12Holds(e, s, battle);
    case 14:
        return GameFlagSet(Param(e));
    default:
        return false;
    }
}

void Announce(int i) {
    if (AddNotice(GetProgressRecord(), 1, static_cast<u32>(i + 1), 0))
        nn::diag::LogVerbose(1, "kivo: challenge %d is met and announced", i + 1);
}

void Meet(ChallengeEntry& e, int i) {
    e.state = ChallengeMet;
    Announce(i);
}

// The twelve first-group units: one in use whose class row lists `id` among its four u16 at
// bytes 184-190.
bool FirstGroupClassLists(const Battle& battle, u16 id) {
    const DataTable classes = g_battleDataManager.classTable();
    for (int i = 0; i < BattleFirstGroupUnits; ++i) {
        const UNIT& u = battle.units[i];
        if (u.inUse == 0) continue;
        const DataRow row = classes.RowOrFirst(u.param.classId);
        for (u32 k = 0; k < 4; ++k)
            if (row.U16(184 + 2 * k) == id) return true;
    }
    return false;
}

const UNIT* AsUnit(const OBJECT* o) {
    return o != nullptr && o->IsUnit() ? static_cast<const UNIT*>(o) : nullptr;
}

i16 CountTreasure(const Battle& battle) {
    i16 n = 0;
    for (const MAP_OBJECT& m : battle.mapObjects)
        if (m.inUse != 0 && m.expired == 0) ++n;
    return n;
}

i16 CountSide1(const Battle& battle) {
    i16 n = 0;
    for (const UNIT& u : battle.units)
        if (Present(u) && u.param.side == 1) ++n;
    return n;
}

} // namespace

bool TestBit(const u8* bits, u32 n) {
    return ((bits[n >> 3] >> (n & 7)) & 1) != 0;
}

void ClearChallenges(ChallengeBlock& block) {
    block = ChallengeBlock{};
}

void SetChallenges(ChallengeBlock& block, const u16* ids, int count) {
    ClearChallenges(block);
    if (count > ChallengeLimit) count = ChallengeLimit;
    const DataTable challenges = g_battleDataManager.Table(ChallengeWord);
    for (int i = 0; i < count; ++i) {
        ChallengeEntry& e = block.entries[i];
        e.id = ids[i];
        const DataRow row = challenges.RowOrFirst(ids[i]);
        e.condition = g_battleDataManager.Table(ConditionWord).RowOrFirst(row.U8(0));
        e.reward = g_battleDataManager.Table(RewardWord).RowOrFirst(row.U8(1));
        e.state = ChallengePending;
    }
    block.count = static_cast<u8>(count < 0 ? 0 : count);
}

void RestoreChallenges(ChallengeBlock& block, const SavedChallenge* saved, int count, const BattleStatistics& stats) {
    if (count < 0) count = 0;
    if (count > ChallengeLimit) count = ChallengeLimit;
    u16 ids[ChallengeLimit] = {};
    for (int i = 0; i < count; ++i)
        ids[i] = saved[i].id;
    SetChallenges(block, ids, count);
    block.stats = stats;
    GAME_PROGRESS_RECORD& record = GetProgressRecord();
    for (int i = 0; i < count; ++i) {
        block.entries[i].state = saved[i].state;
        if (saved[i].state == ChallengePending) continue;
        const int at = FindNotice(record, {1, static_cast<u32>(i + 1), 0});
        if (at >= 0) RemoveNotice(record, at);
    }
}

void ResetStatistics(BattleStatistics& stats, const Battle& battle) {
    stats = BattleStatistics{};
    stats.side1UnitsAtStart = stats.side1Units = CountSide1(battle);
    stats.treasureAtStart = stats.treasure = CountTreasure(battle);
}

void RefreshStatistics(BattleStatistics& stats, const Battle& battle) {
    i32 total = 0;
    u8 state = 0;
    for (const UNIT& u : battle.units) {
        if (u.inUse == 0 || u.param.side != 1) continue;
        if ((u.param.variantFlags & VariantNotCounted) == 0) total += u.param.side1Share;
        if (u.param.withdrawn != 0) state |= 1;
    }
    stats.side1Total = static_cast<i16>(total);
    stats.side1State = state;
    stats.side1Units = CountSide1(battle);
    stats.treasure = CountTreasure(battle);
    stats.turns = battle.turnCounter;
}

void UpdateStatisticsAfterAction(BattleStatistics& stats, const Battle& battle, const ActionEvaluation& action,
                                 const UNIT* actor) {
    const ACTION_REF& ref = action.action;
    if (IsItemActionRef(ref)) stats.itemUsed = 1;
    if (IsSpecialActionRef(ref)) stats.specialUsed = 1;
    if (actor != nullptr && ref.kind == 1 && actor->param.side == 2 &&
        (actor->param.variantFlags & VariantFlaggedAction) != 0)
        stats.flaggedSide2Action = 1;
    if (ref.kind == 2 || ref.kind == 5) stats.lastItemAction = static_cast<i16>(ref.id);
    if (ref.kind == 3) stats.lastKind3Action = static_cast<i16>(ref.id);
    if (ref.kind == 4) stats.lastKind4Action = static_cast<i16>(ref.id);
    if (IsActionOfTypeRange(ref)) stats.lastRangedTypeAction = static_cast<i16>(ref.id);

    bool fullResult = false;
    const int groups = action.resultCount < 0 ? 0 : action.resultCount;
    for (int g = 0; g < groups && g < ActionResultLimit; ++g) {
        const ActionResult& r = action.results[g];
        const UNIT* attacker = AsUnit(GetBattleObject(battle, r.actorIndex));
        const UNIT* target = AsUnit(GetBattleObject(battle, r.targetIndex));
        // Only the player's own blows against an opposed unit count.
        if (attacker == nullptr || target == nullptr || attacker->param.side != 1 ||
            (attacker->param.variantFlags & VariantNotCounted) != 0 || !AreUnitsHostile(*attacker, *target))
            continue;
        const int entries = r.entryCount < 0 ? 0 : r.entryCount;
        for (int k = 0; k < entries && k < ActionEntryLimit; ++k) {
            const ActionEffectEntry& e = r.entries[k];
            // By the action's end every entry is applied (`used` cleared); the landed ones count.
            if (e.hit == 0) continue;
            const u8 kind = e.targetOutcome.effectKind;
            if (kind == 1) {
                const i32 blow = std::abs(e.appliedValue);
                if (blow > stats.bestBlow) stats.bestBlow = static_cast<i16>(blow > 32767 ? 32767 : blow);
            }
            if (kind >= 1 && kind <= 6 && stats.hits < 32767) ++stats.hits;
            if (e.entryFlags == 1 && e.hitChance == 100) fullResult = true;
        }
    }
    if (fullResult) ++stats.fullResults;
}

int EvaluateChallenges(ChallengeBlock& block, const Battle& battle) {
    int met = 0;
    for (int i = 0; i < block.count; ++i) {
        ChallengeEntry& e = block.entries[i];
        if (e.state != ChallengePending) continue;
        // The ability tests of types 11 and 12 are decided at the end.
        if ((Type(e) == 11 || Type(e) == 12) && Param(e) == AbilityTestParam) continue;
        if (!RunningTestHolds(e, block.stats, battle)) continue;
        Meet(e, i);
        ++met;
    }
    return met;
}

int EvaluateTurnChallenges(ChallengeBlock& block, const Battle& battle, const ChallengeTurnInfo& turn) {
    if (!turn.active) return 0;
    const BattleStatistics& s = block.stats;
    int met = 0;
    for (int i = 0; i < block.count; ++i) {
        ChallengeEntry& e = block.entries[i];
        if (e.state != ChallengePending) continue;
        const u16 p = Param(e);
        bool holds = false;
        switch (Type(e)) {
        case 12:
            if (p != 1) continue;
            if (!FirstGroupClassLists(battle, g_battleDataManager.Table(ChallengeWord).RowOrFirst(e.id).U8(0))) {
                e.state = ChallengeFailed;
                continue;
            }
            holds = true;
            break;
        case 13:
            holds = p >= turn.turn;
            break;
        case 7:
            holds = s.side1State == 0;
            break;
        case 9:
            holds = s.flaggedSide2Action == 0;
            break;
        case 10:
            holds = s.turns < p;
            break;
        case 14:
            holds = GameFlagSet(p);
            break;
        default: // type 1 never holds
            break;
        }
        if (!holds) continue;
        Meet(e, i);
        ++met;
    }
    return met;
}

int EvaluateFinalChallenges(ChallengeBlock& block, const Battle& battle) {
    int met = 0;
    for (int i = 0; i < block.count; ++i) {
        ChallengeEntry& e = block.entries[i];
        if (e.state != ChallengePending || Param(e) != AbilityTestParam) continue;
        const bool holds = Side1HasAbilityMark(battle, e.condition.U8(4));
        if (Type(e) == 11) {
            if (holds) {
                e.state = ChallengeFailed;
                continue;
            }
        } else if (Type(e) == 12) {
            if (!holds) {
                e.state = ChallengeFailed;
                continue;
            }
        } else {
            continue;
        }
        Meet(e, i);
        ++met;
    }
    return met;
}

ChallengeReward GetChallengeReward(const ChallengeEntry& entry, const u8* earnedBits, u32 earnedBitCount) {
    // Reward row: u8 rule, {u8 kind, u16 a, u16 b} at bytes 1-5, the second at 6-11 (aligned).
    const DataRow& r = entry.reward;
    bool second = false;
    switch (r.U8(0)) {
    case 1:
        second = HasStock(g_army.stock, r.U16(2));
        break;
    case 2:
        second = earnedBits != nullptr && entry.id < earnedBitCount && TestBit(earnedBits, entry.id);
        break;
    default:
        break;
    }
    ChallengeReward out;
    out.kind = r.U8(second ? 6 : 1);
    out.a = r.U16(second ? 8 : 2);
    out.b = r.U16(second ? 10 : 4);
    out.challenge = entry.id;
    out.met = entry.state == ChallengeMet ? 1 : 0;
    return out;
}

OBJECT* GetBattleObject(const Battle& battle, int i) {
    if (i < 0 || static_cast<u32>(i) >= battle.objects.count) return nullptr;
    return battle.objects.entries[i];
}

bool IsSpecialActionRef(const ACTION_REF& ref) {
    return (ref.kind == 4 && ref.id >= 779 && ref.id <= 782) || (ref.kind == 3 && ref.id >= 878 && ref.id <= 881) ||
           IsItemActionRef(ref);
}

bool IsActionOfTypeRange(const ACTION_REF& ref) {
    if (ref.kind != 3) return false;
    const u8 type = g_battleDataManager.Table(GameDataWord::actionTable).RowOrFirst(ref.id).U8(2);
    return type >= 22 && type <= 43;
}

bool IsItemActionRef(const ACTION_REF& ref) {
    // The item rules mark an item by its category flags.
    return ref.kind == 2 && IsItemCategoryFlagged(ref.id);
}

void SaveStatistics(SaveWriteStream& w, const BattleStatistics& s) {
    w.Write(s.eventBits, sizeof s.eventBits);
    for (u8 b : {s.spare0, s.itemUsed, s.specialUsed, s.flaggedSide2Action})
        w.U8(b);
    for (i16 v : {s.bestBlow, s.hits, s.side1Total, s.side1UnitsAtStart, s.side1Units, s.treasureAtStart, s.treasure,
                  s.markedActions, s.spare1})
        w.U16(static_cast<u16>(v));
    w.U32(s.turns);
    for (i16 v : {s.lastItemAction, s.lastKind3Action, s.lastKind4Action, s.lastRangedTypeAction})
        w.U16(static_cast<u16>(v));
    w.U8(s.side1State);
    w.U16(s.fullResults);
}

void LoadStatistics(SaveReadCursor& r, u32 version, BattleStatistics& s) {
    s = BattleStatistics{};
    r.Read(s.eventBits, sizeof s.eventBits);
    for (u8* b : {&s.spare0, &s.itemUsed, &s.specialUsed, &s.flaggedSide2Action})
        *b = r.U8();
    for (i16* v : {&s.bestBlow, &s.hits, &s.side1Total, &s.side1UnitsAtStart, &s.side1Units, &s.treasureAtStart,
                   &s.treasure, &s.markedActions, &s.spare1})
        *v = static_cast<i16>(r.U16());
    s.turns = r.U32();
    for (i16* v : {&s.lastItemAction, &s.lastKind3Action, &s.lastKind4Action, &s.lastRangedTypeAction})
        *v = static_cast<i16>(r.U16());
    if (version < StatisticsFullTag) return;
    s.side1State = r.U8();
    s.fullResults = r.U16();
}

void StartBattleChallenges(Battle& battle, const u16* ids, int count) {
    SetChallenges(battle.challenges, ids, count);
    ResetStatistics(battle.challenges.stats, battle);
    for (int i = 0; i < battle.challenges.count; ++i) {
        const ChallengeEntry& e = battle.challenges.entries[i];
        nn::diag::LogVerbose(1, "kivo: challenge %d set: id %u, condition type %u, parameter %u", i + 1, e.id, Type(e),
                             Param(e));
    }
}

void RecordActionForChallenges(Battle& battle, const ActionEvaluation& action, const UNIT* actor) {
    BattleStatistics& s = battle.challenges.stats;
    UpdateStatisticsAfterAction(s, battle, action, actor);
    RefreshStatistics(s, battle);
    nn::diag::LogVerbose(1,
                         "kivo: battle statistics: best blow %d, hits %d, side-1 units %d of %d, treasure %d, "
                         "full results %u, turns %u",
                         s.bestBlow, s.hits, s.side1Units, s.side1UnitsAtStart, s.treasure, s.fullResults, s.turns);
    EvaluateChallenges(battle.challenges, battle);
}

void NoteBattleAction(Battle& battle, const ActionEvaluation& action, const UNIT* actor) {
    if (actor != nullptr && actor->param.side == 1 && (actor->param.flags & 0x20) == 0 &&
        battle.challenges.stats.markedActions < 32767)
        ++battle.challenges.stats.markedActions;
    RecordActionForChallenges(battle, action, actor);
}

void EvaluateBattleTurnChallenges(Battle& battle, bool active) {
    RefreshStatistics(battle.challenges.stats, battle);
    EvaluateChallenges(battle.challenges, battle);
    EvaluateTurnChallenges(battle.challenges, battle, {battle.turnCounter, active});
}

int ListChallengeRewards(const Battle& battle, ChallengeReward* out) {
    const ChallengeBlock& block = battle.challenges;
    for (int i = 0; i < block.count; ++i)
        out[i] =
            GetChallengeReward(block.entries[i], g_battleManager.earnedChallenges, BattleManager::EarnedChallengeBits);
    return block.count;
}

void MarkEarnedChallenges(const Battle& battle) {
    const ChallengeBlock& block = battle.challenges;
    for (int i = 0; i < block.count; ++i) {
        const ChallengeEntry& e = block.entries[i];
        if (e.state == ChallengeMet && e.id < BattleManager::EarnedChallengeBits)
            SetBit(g_battleManager.earnedChallenges, e.id, true);
    }
}

int FinishBattleChallenges(Battle& battle, ChallengeReward* out) {
    EvaluateBattleTurnChallenges(battle, true);
    EvaluateFinalChallenges(battle.challenges, battle);
    // The rewards are listed before the earned marks change which of two rewards is due.
    ChallengeReward rewards[ChallengeLimit];
    const int n = ListChallengeRewards(battle, rewards);
    MarkEarnedChallenges(battle);
    for (int i = 0; i < n; ++i) {
        const ChallengeReward& r = rewards[i];
        nn::diag::LogVerbose(1, "kivo: battle results: challenge %d (id %u) %s, reward kind %u (%u, %u)", i + 1,
                             r.challenge, r.met != 0 ? "met" : "not met", r.kind, r.a, r.b);
        if (out != nullptr) out[i] = r;
    }
    return n;
}

} // namespace Kivo::Application
