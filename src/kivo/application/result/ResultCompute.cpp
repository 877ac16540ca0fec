#include "kivo/application/result/ResultCompute.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/RosterSkills.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/AbilityAvailability.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

ArmyResultState g_armyResultState;
BattleResultLogs g_battleResultLogs;
StageResultInfo g_stageResultInfo;

namespace {

BattleResultServices g_services;

constexpr u8 GuestStatusBit = 0x20;
constexpr u8 CarryingState = 2; // the unit state whose carried items join the gained items

void SetConvertedBit(u8* bits, u32 entry) {
    bits[entry >> 3] = static_cast<u8>(bits[entry >> 3] | (1u << (entry & 7)));
}

// Weighted share with a 64-bit product: an amount near 2^31 times a byte weight would
// overflow 32 bits. The result equals the 32-bit form wherever that one fits.
i32 WeightedShare(i32 amount, u32 weight, u32 totalWeight) {
    return static_cast<i32>(static_cast<i64>(amount) * static_cast<i64>(weight) / static_cast<i64>(totalWeight));
}

u32 LevelGapWeight(i32 gap) {
    const DataTable table = g_battleDataManager.Table(LevelGapWeightTableWord);
    i64 row = std::min<i64>(gap, static_cast<i64>(table.Count()) - 1);
    if (row < 0) row = 0;
    return table.Row(row).U8(0);
}

RosterSnapshot TakeSnapshot(const ARMY& army, i32 rosterIndex) {
    RosterSnapshot s;
    s.rosterIndex = rosterIndex;
    if (rosterIndex < 0 || rosterIndex >= static_cast<i32>(ArmyRosterSlots)) return s;
    const ARMY_UNIT_SLOT& slot = army.roster[rosterIndex];
    for (u32 i = 0; i < 10; ++i)
        s.abilities[i] = slot.param.abilities.slots[i].id;
    s.classAbilityCount = std::min<u16>(slot.classAbilities.count, 127);
    std::memcpy(s.classAbilities, slot.classAbilities.ids, sizeof(s.classAbilities));
    std::memcpy(s.arts, slot.param.heldArts, sizeof(s.arts));
    static_assert(sizeof(s.available) == sizeof(slot.availableAbilities));
    std::memcpy(s.available, slot.availableAbilities, sizeof(s.available));
    return s;
}

template <class T> bool Contains(const T* list, u32 n, T v) {
    return std::find(list, list + n, v) != list + n;
}

RosterChangeRecord CompareSnapshots(const RosterSnapshot& before, const RosterSnapshot& after) {
    RosterChangeRecord c;
    c.rosterIndex = after.rosterIndex;
    auto learn = [&](u32 id, u8 kind) {
        if (c.learnedCount < ChangeRecordEntries) c.learned[c.learnedCount++] = {id, kind, 0};
    };
    for (u16 id : after.abilities)
        if (id != 0 && !Contains(before.abilities, 10, id)) learn(id, 0);
    // A level reached opens abilities of the class; the ones the table lists (byte +5) are
    // learned.
    const DataTable abilities = g_battleDataManager.abilityKindTable();
    for (u32 i = 1; i < AbilityRows; ++i) {
        const bool was = ((before.available[i >> 3] >> (i & 7)) & 1) != 0;
        const bool is = ((after.available[i >> 3] >> (i & 7)) & 1) != 0;
        if (is && !was && abilities.Row(i).U8(AbilityListedColumn) != 0) learn(i, 0);
    }
    for (u32 i = 0; i < after.classAbilityCount; ++i) {
        const u16 id = after.classAbilities[i];
        if (id != 0 && !Contains(before.classAbilities, before.classAbilityCount, id)) learn(id, 1);
    }
    for (i16 art : after.arts)
        if (art > 0 && !Contains(before.arts, 8, art) && c.artCount < ChangeRecordEntries)
            c.arts[c.artCount++] = static_cast<u32>(art);
    return c;
}

// The skills the roster unit learned in the battle (its learned set and skill groups) join the
// learned entries the comparison found, each once.
void AddSkillGains(RosterChangeRecord& c, const SkillGainSummary& gain) {
    std::string listed;
    for (u32 i = 0; i < gain.skillCount; ++i) {
        const u32 id = gain.skills[i] & 0xFFFF;
        listed += (listed.empty() ? "" : " ") + std::to_string(gain.skills[i]);
        if (const char* name = g_battleDataManager.GetAbilityName(static_cast<u16>(id)); name != nullptr && name[0] != 0)
            listed += std::string(" (") + name + ")";
        bool known = false;
        for (u32 k = 0; k < c.learnedCount; ++k)
            known = known || (c.learned[k].id == id && c.learned[k].kind == 0);
        if (!known && c.learnedCount < ChangeRecordEntries) c.learned[c.learnedCount++] = {id, 0, 0};
    }
    nn::diag::LogVerbose(1, "kivo: battle results: roster %d skill gains: %u abilities, skills %s", c.rosterIndex,
                         gain.abilityCount, listed.empty() ? "none" : listed.c_str());
}

// Experience sums stay in 0..INT32_MAX however large the data's values or the carried pool.
i32 SaturatingExperience(i64 value) {
    return static_cast<i32>(std::clamp<i64>(value, 0, std::numeric_limits<i32>::max()));
}

// Gives a roster entry experience up to the level cap; the army's level-up step raises its
// levels and writes the growth record. Answers what the entry could not take.
i32 GiveExperience(ARMY& army, u32 rosterIndex, GrowthRecord& growth, i32 amount, i32 levelCap) {
    growth.count = 0;
    if (amount <= 0) return 0;
    ARMY_UNIT_SLOT& entry = army.roster[rosterIndex];
    return static_cast<i32>(
        AddUnitPoints(entry, &growth, static_cast<u32>(amount), static_cast<u32>(levelCap), nullptr));
}

struct BeforeAfter {
    u8 slot;
    i8 rosterIndex;
    i32 level;
    i32 experience;
};

// The units' levels and experience at one moment; as many as the unit list holds.
struct BeforeAfterList {
    BeforeAfter entries[ResultBattleSlots];
    u32 count = 0;
};

BeforeAfterList SnapshotList(const ARMY& army, const ResultUnitList& list) {
    BeforeAfterList out;
    for (u32 i = 0; i < list.count && i < ResultBattleSlots; ++i) {
        const ResultUnitListEntry& e = list.entries[i];
        const ARMY_UNIT_SLOT& slot = army.roster[e.rosterIndex];
        out.entries[out.count++] = {e.slot, e.rosterIndex, slot.param.level, static_cast<i32>(slot.points)};
    }
    return out;
}

} // namespace

void SetBattleResultServices(const BattleResultServices& services) {
    g_services = services;
}

const BattleResultServices& GetBattleResultServices() {
    return g_services;
}

namespace BattleResult {

bool UsesHeldWeapon(u32 artId, const UNIT_PARAM& param) {
    if (!g_services.artWeaponType || !g_services.itemWeaponType) return false;
    const i32 type = g_services.artWeaponType(artId);
    const u16 first = param.equipment.itemIds[0];
    const u16 last = param.equipment.itemIds[6];
    return (first != 0 && g_services.itemWeaponType(first) == type) ||
           (last != 0 && g_services.itemWeaponType(last) == type);
}

bool IsParticipant(const UNIT& unit, u8 battleMode) {
    if (unit.inUse == 0 || unit.param.side != 1) return false;
    return unit.param.withdrawn == 0 || (battleMode == 1 && unit.param.withdrawn == 2);
}

bool IsGuest(const UNIT& unit) {
    return (unit.stateByte & GuestStatusBit) != 0;
}

} // namespace BattleResult

u32 BattleResultRecords::CountBattleSides(const UNIT* units) {
    u32 present = 0, guests = 0;
    for (u32 i = 0; i < ResultBattleSlots; ++i) {
        const UNIT& u = units[i];
        if (u.inUse == 0 || u.param.side != 1 || u.param.withdrawn != 0) continue;
        ++present;
        if (BattleResult::IsGuest(u)) ++guests;
    }
    return (guests << 16) | present;
}

ResultUnitList BattleResultRecords::BuildUnitList(const UNIT* units, u8 battleMode) {
    ResultUnitList list;
    for (u32 i = 0; i < ResultBattleSlots; ++i) {
        const UNIT& u = units[i];
        if (!BattleResult::IsParticipant(u, battleMode) || BattleResult::IsGuest(u)) continue;
        if (u.param.rosterIndex < 0 || u.param.rosterIndex >= static_cast<i8>(ArmyRosterSlots)) continue;
        list.entries[list.count++] = {static_cast<u8>(i), u.param.rosterIndex, u.param.level, 0};
    }
    return list;
}

void BattleResultRecords::DistributeExperience(const BattleExperienceRecord& record, const ResultUnitList& list,
                                               i32 stageExperience, i32 pool) {
    experience = ExperienceDistribution{};
    experience.poolIn = pool;
    // Large carried pools saturate rather than wrap into a negative total.
    experience.total = SaturatingExperience(static_cast<i64>(pool) + stageExperience + record.experience);
    const u32 sides = CountBattleSides(record.units);
    const u32 a = sides & 0xFFFF;
    const u32 b = sides >> 16;
    if (a == 0) return;
    experience.guestCount = static_cast<u8>(b);
    const u32 perUnit = static_cast<u32>(experience.total) / a;
    experience.perUnitShare = static_cast<i32>(perUnit);
    experience.rosterAmount = static_cast<i32>(static_cast<u32>(experience.total) - perUnit * b);

    u32 weights[ResultRosterSlots] = {};
    u32 totalWeight = 0;
    bool anyTakesPart = false;
    for (u32 i = 0; i < list.count; ++i) {
        const ResultUnitListEntry& e = list.entries[i];
        if (e.level >= record.levelCap) continue;
        anyTakesPart = true;
        const u32 w = LevelGapWeight(record.levelCap - e.level);
        totalWeight -= weights[e.rosterIndex];
        weights[e.rosterIndex] = w;
        totalWeight += w;
    }
    if (!anyTakesPart) {
        experience.leftover = experience.rosterAmount;
        return;
    }
    // No weight at all shares nothing (and divides by nothing).
    if (totalWeight == 0) return;
    i64 given = 0;
    for (u32 r = 0; r < ResultRosterSlots; ++r) {
        if (weights[r] == 0) continue;
        experience.share[r] = WeightedShare(experience.rosterAmount, weights[r], totalWeight);
        given += experience.share[r];
    }
    experience.leftover = static_cast<i32>(experience.rosterAmount - given);
}

void BattleResultRecords::DistributePoints(const UNIT* units, u8 battleMode, bool notCleared,
                                           const StageResultInfo& stage, i32 carriedRemainder, i32 pointValue) {
    points = PointDistribution{};
    u32 slots[ResultBattleSlots];
    u32 m = 0;
    for (u32 i = 0; i < ResultBattleSlots; ++i)
        if (BattleResult::IsParticipant(units[i], battleMode)) slots[m++] = i;
    if (m == 0) return;
    points.carriedIn = carriedRemainder;
    u32 total = static_cast<u32>(carriedRemainder) + static_cast<u32>(pointValue);
    if (!notCleared && stage.noPointBonus == 0) {
        const i32 bonus = g_battleDataManager.Table(PointBonusTableWord).Row(PointBonusRow).I32(0);
        total += m * static_cast<u32>(bonus);
    }
    points.total = static_cast<i32>(total);
    const u32 each = total / m;
    for (u32 i = 0; i < m; ++i)
        points.share[slots[i]] = static_cast<i32>(each);
    points.remainder = static_cast<i32>(total - each * m);
}

void BattleResultRecords::SortUnitResults(const StageResultInfo& stage) {
    struct Keyed {
        UnitResultRecord* record;
        i32 key; // formation slot or record position
    };
    // At most one entry per result record, so neither list can fill up.
    Keyed members[ResultUnitCapacity], others[ResultUnitCapacity];
    u32 memberCount = 0, otherCount = 0;
    for (i32 i = 0; i < unitResultCount && i < static_cast<i32>(ResultUnitCapacity); ++i) {
        UnitResultRecord& r = unitResults[i];
        i32 formationSlot = -1;
        for (u32 s = 0; s < ResultFormationSlots; ++s)
            if (stage.formation[s].inUse && stage.formation[s].rosterIndex == r.rosterIndex) {
                formationSlot = static_cast<i32>(s);
                break;
            }
        if (formationSlot >= 0)
            members[memberCount++] = {&r, formationSlot};
        else
            others[otherCount++] = {&r, i};
    }
    auto order = [](const Keyed& x, const Keyed& y) {
        const u32 gx = static_cast<u32>(x.record->experienceGained);
        const u32 gy = static_cast<u32>(y.record->experienceGained);
        return gx != gy ? gx > gy : x.key < y.key;
    };
    // A handful of records: an insertion sort (the keys are distinct, so the order is total).
    auto sortKeyed = [&order](Keyed* keyed, u32 count) {
        for (u32 i = 1; i < count; ++i)
            for (u32 j = i; j > 0 && order(keyed[j], keyed[j - 1]); --j)
                std::swap(keyed[j], keyed[j - 1]);
    };
    sortKeyed(members, memberCount);
    sortKeyed(others, otherCount);
    std::fill(std::begin(displayOrder), std::end(displayOrder), nullptr);
    u32 n = 0;
    for (u32 i = 0; i < memberCount; ++i)
        displayOrder[n++] = members[i].record;
    for (u32 i = 0; i < otherCount; ++i)
        displayOrder[n++] = others[i].record;
}

void BattleResultRecords::CollectBattleItems(const BattleResultInput& in) {
    BattleResultLogs& logs = *in.logs;
    const Battle& battle = *in.battle;

    // Drops of side-2 units that are still on the field join the gained items.
    u8 dropSet[32] = {};
    for (u32 i = 0; i < ResultBattleSlots; ++i) {
        const UNIT& u = battle.units[i];
        if (u.inUse && u.param.side == 2 && u.param.withdrawn == 0)
            dropSet[u.slot >> 3] |= static_cast<u8>(1u << (u.slot & 7));
    }
    for (const BattleDropLogEntry& d : logs.drops)
        if (d.passesFilter && ((dropSet[d.unitSlot >> 3] >> (d.unitSlot & 7)) & 1))
            logs.items.push_back({d.itemId, d.count, 1});
    logs.drops.clear();
    // Side-2 units still on the field in state 2 hand over the items they carry.
    for (u32 i = 0; i < ResultBattleSlots; ++i) {
        const UNIT& u = battle.units[i];
        if (!u.inUse || u.param.side != 2 || u.param.withdrawn != 0) continue;
        if ((u.stateByte & ~GuestStatusBit) != CarryingState) continue;
        for (u16 id : u.param.linkedIds)
            if (id != 0) logs.items.push_back({id, 1, 1});
    }

    itemCount = 0;
    for (const BattleItemLogEntry& e : logs.items) {
        if (itemCount >= static_cast<i32>(ResultItemCapacity)) break;
        items[itemCount++] = {e.itemId, e.count, 0};
    }

    bonusCount = 0;
    for (const ResultBonusEntry& b : logs.bonuses) {
        if (bonusCount >= static_cast<i32>(ResultBonusCapacity)) break;
        bonuses[bonusCount] = b;
        if (!in.cleared) bonuses[bonusCount].achieved = 0;
        ++bonusCount;
    }

    logs.bonusesCommitted = 1;
    u32 read = 0;
    for (const BattleItemLogEntry& e : logs.items) {
        if (!e.passesFilter) continue;
        if (read++ >= ResultItemCapacity) break;
        u64 money = 0;
        for (u32 c = 0; c < e.count; ++c)
            money += in.army->AddItem(static_cast<ITEM_ID>(e.itemId));
        if (money < 1) continue;
        for (i32 i = 0; i < itemCount; ++i)
            if (items[i].itemId == e.itemId) {
                SetConvertedBit(convertedItemBits, static_cast<u32>(i));
                break;
            }
    }

    for (i32 i = 0; i < bonusCount; ++i) {
        const ResultBonusEntry& b = bonuses[i];
        if (b.itemId == 0 || b.achieved == 0 || b.count == 0) continue;
        for (u32 c = 0; c < b.count; ++c)
            if (in.army->AddItem(b.itemId) > 0) convertedBonus = 1;
    }
    // Committed: the next battle's result must not pay these out again.
    logs.items.clear();
    logs.bonuses.clear();
}

void BattleResultRecords::ComputeResults(const BattleResultInput& in) {
    Battle& battle = *in.battle;
    ARMY& army = *in.army;
    ArmyResultState& accounts = *in.accounts;
    const StageResultInfo& stage = *in.stage;

    CollectBattleItems(in);

    const i32 cap = GetClampedVariable2178(in.flags);
    const i32 stageExperience = in.cleared ? SaturatingExperience(static_cast<i64>(stage.clearExperience) * 100) : 0;
    const i32 bonusCountUsed = in.cleared ? bonusCount : 0;

    ResultUnitList list = BuildUnitList(battle.units, in.battleMode);
    for (u32 i = 0; i < list.count; ++i) {
        ARMY_UNIT_SLOT& slot = army.roster[list.entries[i].rosterIndex];
        list.entries[i].flag = slot.points == 0 && slot.param.level >= 2;
    }
    for (u32 i = 0; i < list.count; ++i)
        if (list.entries[i].flag) {
            ARMY_UNIT_SLOT& slot = army.roster[list.entries[i].rosterIndex];
            slot.points = LevelPoints(slot.param.level);
            break;
        }

    const i32 pool = accounts.experiencePool;
    const i32 poolIn = in.cleared ? pool : 0;
    const i32 setAside = in.cleared ? 0 : pool;

    BattleExperienceRecord record;
    record.units = battle.units;
    record.levelCap = cap;
    levelCap = cap;
    record.battleMode = in.battleMode;
    i64 gained = in.logs->baseExperience;
    for (i32 i = 0; i < bonusCountUsed; ++i)
        if (bonuses[i].achieved) gained += bonuses[i].value;
    record.experience = SaturatingExperience(gained);

    DistributeExperience(record, list, stageExperience, poolIn);
    const BeforeAfterList before = SnapshotList(army, list);
    DistributePoints(battle.units, in.battleMode, !in.cleared, stage, accounts.pointRemainder, in.logs->pointValue);

    totals = ResultTotals{};
    i64 bonusSum = 0;
    for (i32 i = 0; i < bonusCount; ++i)
        if (bonuses[i].achieved) bonusSum += bonuses[i].value;
    totals.bonusExperience = SaturatingExperience(bonusSum);
    totals.experienceWithoutBonuses = experience.total - totals.bonusExperience;
    totals.experienceTotal = experience.total;
    totals.experienceForRoster = experience.rosterAmount;

    // The temporaries hold at most one entry per battle slot.
    i32 roster[ResultBattleSlots];
    u32 rosterCount = 0;
    for (u32 i = 0; i < ResultBattleSlots; ++i) {
        const i8 r = battle.units[i].param.rosterIndex;
        if (battle.units[i].inUse && r >= 0 && r < static_cast<i8>(ArmyRosterSlots)) roster[rosterCount++] = r;
    }

    if (g_services.commitBattleUnits) g_services.commitBattleUnits(battle, army, points.share, *this);

    RosterSnapshot snapBefore[ResultBattleSlots];
    // Kept on the heap: a summary holds the whole learned set and skill-group table.
    std::vector<RosterSkillSummary> skillsBefore(rosterCount);
    for (u32 i = 0; i < rosterCount; ++i) {
        snapBefore[i] = TakeSnapshot(army, roster[i]);
        skillsBefore[i] = BuildRosterSkillSummary(roster[i], 0);
    }

    i64 returned = 0;
    for (u32 r = 0; r < ResultRosterSlots; ++r) {
        // A unit without a share this battle keeps no level-ups from the last one.
        accounts.growth[r].count = 0;
        if (experience.share[r] == 0 || !army.roster[r].inUse) continue;
        returned += GiveExperience(army, r, accounts.growth[r], experience.share[r], cap);
    }
    const i32 newPool = SaturatingExperience(returned + setAside + experience.leftover);
    experience.leftover = newPool;
    accounts.experiencePool = newPool;
    totals.experienceWithoutBonuses += setAside;
    totals.experienceTotal += setAside;
    totals.experienceForRoster += setAside;
    totals.newPool = newPool;

    RosterChangeRecord changes[ResultBattleSlots];
    for (u32 i = 0; i < rosterCount; ++i) {
        changes[i] = CompareSnapshots(snapBefore[i], TakeSnapshot(army, roster[i]));
        AddSkillGains(changes[i], BuildSkillGainSummary(skillsBefore[i], BuildRosterSkillSummary(roster[i], 0)));
    }

    accounts.pointRemainder = points.remainder;

    // Boost conversion: the pool buys boost items at the level cap's cost. A cost of 0 or
    // less buys nothing (it would never use the pool up).
    const DataRow boost = g_battleDataManager.Table(BoostConversionTableWord).RowOrFirst(cap);
    const u16 boostItem = boost.U16(0);
    const i32 cost = boost.I32(4);
    if (boostItem != 0 && cost > 0 && accounts.experiencePool >= cost) {
        const i32 bought = accounts.experiencePool / cost;
        BoostItemRecord made{boostItem, bought};
        bool toFunds = false;
        // Once the stock is full every further item is money: that part is paid in one step,
        // so a small cost over a large pool does not loop item by item.
        i32 stocked = 0;
        while (stocked < bought) {
            ++stocked;
            if (army.AddItem(boostItem) > 0) {
                toFunds = true;
                break;
            }
        }
        if (stocked < bought) army.SellCopies(boostItem, static_cast<u32>(bought - stocked));
        accounts.experiencePool -= bought * cost;
        boostItems.push_back(made);
        if (GetVariable(in.flags, BoostConvertedFlagRow) == 0) {
            totals.firstConversion = 1;
            SetVariable(in.flags, BoostConvertedFlagRow, 1);
        }
        if (toFunds) totals.convertedBoostItem = 1;
    }

    const BeforeAfterList after = SnapshotList(army, list);
    totals.poolAfterConversion = accounts.experiencePool;

    unitResultCount = 0;
    for (u32 i = 0; i < before.count && unitResultCount < static_cast<i32>(ResultUnitCapacity); ++i) {
        const BeforeAfter& b = before.entries[i];
        UnitResultRecord& r = unitResults[unitResultCount++];
        r = UnitResultRecord{};
        r.unit = &battle.units[b.slot];
        r.rosterIndex = b.rosterIndex;
        r.experienceBefore = b.experience;
        r.experienceGained = after.entries[i].experience - b.experience;
        r.levelBefore = static_cast<i16>(b.level);
        r.levelAfter = static_cast<i16>(after.entries[i].level);
        r.growth = accounts.growth[b.rosterIndex];
    }

    SortUnitResults(stage);

    for (u32 k = 0; k < rosterCount; ++k) {
        const RosterChangeRecord& c = changes[k];
        UnitResultRecord* r = nullptr;
        for (i32 i = 0; i < unitResultCount; ++i)
            if (unitResults[i].rosterIndex == c.rosterIndex) r = &unitResults[i];
        if (!r) continue;
        if (c.learnedCount != 0 || c.artCount != 0) learnedSkill = 1;
        for (u8 kind = 0; kind < 2; ++kind)
            for (u32 i = 0; i < c.learnedCount; ++i)
                if (c.learned[i].kind == kind) r->learned.push_back({c.learned[i].id, kind, 0});
        const UNIT_PARAM& param = army.roster[c.rosterIndex].param;
        for (int held = 1; held >= 0; --held)
            for (u32 i = 0; i < c.artCount; ++i)
                if (BattleResult::UsesHeldWeapon(c.arts[i], param) == (held == 1)) r->arts.push_back(c.arts[i]);
    }

    for (u32 k = 0; k < rosterCount; ++k) {
        const RosterChangeRecord& c = changes[k];
        UNIT_PARAM& param = army.roster[c.rosterIndex].param;
        for (u32 i = 0; i < c.artCount; ++i)
            if (BattleResult::UsesHeldWeapon(c.arts[i], param)) {
                if (g_services.updateHeldWeaponArts) g_services.updateHeldWeaponArts(param);
                break;
            }
    }
}

} // namespace Kivo::Application
