#pragma once
// What a finished battle gives: the gained items and bonuses, the experience and point shares,
// the carried pools, the boost items the pool turns into and one result record per unit. The
// results are written into the army at once; the records stay for the result windows.
#include <vector>

#include "common/Types.h"
#include "kivo/application/data/GameVariable.h"

namespace Kivo::Application {

class UNIT;
class Battle;
struct ARMY;
struct UNIT_PARAM;

constexpr u32 ResultItemCapacity = 450;
constexpr u32 ResultBonusCapacity = 640;
constexpr u32 ResultUnitCapacity = 14;
constexpr u32 ResultRosterSlots = 105;
constexpr u32 ResultBattleSlots = 30;
constexpr u32 ResultFormationSlots = 12;
constexpr u32 GrowthRecordEntries = 300;
constexpr u32 ChangeRecordEntries = 8;
constexpr i32 RosterPointCap = 99999;

// Game-data rows the results read beyond the level table: the level-gap weights (first byte
// of row n: the weight of a gap of n levels), the point bonus table (row 23: points per
// participant of a cleared stage) and the boost rows by level cap (u16 item id at 0, i32 pool
// cost at 4).
constexpr u32 LevelGapWeightTableWord = 52;
constexpr u32 PointBonusTableWord = 57;
constexpr u32 BoostConversionTableWord = 58;
constexpr int PointBonusRow = 23;
// Flag descriptor row of "a boost item was made once".
constexpr int BoostConvertedFlagRow = 2181;

struct ResultItemEntry {
    u16 itemId = 0;
    u16 count = 0;
    u8 mark = 0;
};

struct ResultBonusEntry {
    u16 itemId = 0;
    u16 count = 0;
    i32 value = 0; // bonus experience
    u8 extra[3] = {};
    u8 achieved = 0;
};

struct ExperienceDistribution {
    i32 share[ResultRosterSlots] = {};
    i32 total = 0;
    i32 poolIn = 0;
    i32 guestCount = 0;
    i32 perUnitShare = 0;
    i32 leftover = 0;
    i32 rosterAmount = 0;
};

struct PointDistribution {
    i32 share[ResultBattleSlots] = {};
    i32 total = 0;
    i32 carriedIn = 0;
    i32 remainder = 0;
};

struct ResultTotals {
    i32 experienceWithoutBonuses = 0;
    i32 experienceTotal = 0;
    i32 experienceForRoster = 0;
    i32 newPool = 0;
    i32 poolAfterConversion = 0;
    i32 bonusExperience = 0;
    u8 firstConversion = 0;
    u8 convertedBoostItem = 0;
};

struct BoostItemRecord {
    i32 itemId = 0;
    i32 count = 0;
};

// Growth of one unit as the level-up writes it: kind 2 a level's threshold (the last entry the
// unit's experience), 0 whether that level opened abilities, 1 its learning flag.
struct GrowthEntry {
    i32 kind = 0;
    i32 value = 0;
};
struct GrowthRecord {
    GrowthEntry entries[GrowthRecordEntries];
    i32 count = 0;
};

struct LearnedEntry {
    u32 id = 0;
    u8 kind = 0; // 0 an ability, 1 a class ability
    u8 zero = 0;
};

struct UnitResultRecord {
    UNIT* unit = nullptr;
    i32 rosterIndex = -1;
    i32 experienceBefore = 0;
    i32 experienceGained = 0;
    i16 levelBefore = 0;
    i16 levelAfter = 0;
    GrowthRecord growth;
    std::vector<LearnedEntry> learned;
    std::vector<u32> arts;
};

// A listed unit of the battle: {slot, roster index, level, flag}; the flag marks a roster entry
// whose experience has not been set from its level yet.
struct ResultUnitListEntry {
    u8 slot = 0;
    i8 rosterIndex = -1;
    u8 level = 0;
    u8 flag = 0;
};
struct ResultUnitList {
    ResultUnitListEntry entries[ResultBattleSlots];
    u32 count = 0;
};

// What a roster entry had at one moment: the entry's ability and class-ability ids and its
// held arts, for the learned comparison.
struct RosterSnapshot {
    i32 rosterIndex = -1;
    u16 abilities[10] = {};
    u16 classAbilities[127] = {};
    u16 classAbilityCount = 0;
    i16 arts[8] = {};
    u8 available[100] = {}; // the entry's available-ability bits
};
struct RosterChangeRecord {
    i32 rosterIndex = -1;
    LearnedEntry learned[ChangeRecordEntries];
    u32 learnedCount = 0;
    u32 arts[ChangeRecordEntries] = {};
    u32 artCount = 0;
};

// The army's carried accounts: the experience pool and point remainder carried between
// battles and the growth output of the last experience given per roster slot. Items and money
// go through the army's own stock (ARMY::AddItem) and `money`.
struct ArmyResultState {
    i32 experiencePool = 0;
    i32 pointRemainder = 0;
    GrowthRecord growth[ResultRosterSlots];
};
extern ArmyResultState g_armyResultState;

// The battle's logs of what it gave (kept by the battle as it plays).
struct BattleItemLogEntry {
    u16 itemId = 0;
    u16 count = 0;
    u8 passesFilter = 1; // the battle's filter keeps the entry
};
struct BattleDropLogEntry {
    u8 unitSlot = 0; // the side-2 unit that dropped it
    u16 itemId = 0;
    u16 count = 0;
    u8 passesFilter = 1;
};
struct BattleResultLogs {
    std::vector<BattleItemLogEntry> items;
    std::vector<BattleDropLogEntry> drops;
    std::vector<ResultBonusEntry> bonuses;
    i32 baseExperience = 0;
    i32 pointValue = 0;
    u8 bonusesCommitted = 0;
    void Clear() { *this = BattleResultLogs{}; }
};
extern BattleResultLogs g_battleResultLogs;

// The current stage record of the event progress: clear experience (in hundreds), the
// no-point-bonus byte and the formation of 12 slots.
struct StageFormationSlot {
    u8 inUse = 0;
    i8 rosterIndex = -1;
};
struct StageResultInfo {
    i32 clearExperience = 0;
    u8 noPointBonus = 0;
    u8 cardDropsAllowed = 0;
    StageFormationSlot formation[ResultFormationSlots];
};
extern StageResultInfo g_stageResultInfo;

class BattleResultRecords;

// Operations of subsystems the results call; an absent one is left out (weapon types read as
// none, so no art counts as using a held weapon).
struct BattleResultServices {
    // Takes the battle's units back into the roster and adds each non-guest's point share to
    // its roster points (at most RosterPointCap).
    void (*commitBattleUnits)(Battle& battle, ARMY& army, const i32 pointShare[ResultBattleSlots],
                              const BattleResultRecords& results) = nullptr;
    void (*updateHeldWeaponArts)(UNIT_PARAM& param) = nullptr;
    // Weapon type of an art's action row and of an item; 0 none.
    i32 (*artWeaponType)(u32 artId) = nullptr;
    i32 (*itemWeaponType)(u32 itemId) = nullptr;
};
void SetBattleResultServices(const BattleResultServices& services);
const BattleResultServices& GetBattleResultServices();

struct BattleResultInput {
    Battle* battle = nullptr;
    ARMY* army = nullptr;
    ArmyResultState* accounts = nullptr;
    BattleResultLogs* logs = nullptr;
    const StageResultInfo* stage = nullptr;
    FlagStore flags;
    u8 battleMode = 0; // 1: removal state 2 still counts as taking part
    bool cleared = true;
};

// The battle's own experience for the distribution: its units, base experience plus the
// achieved bonus values, and the level cap.
struct BattleExperienceRecord {
    const UNIT* units = nullptr; // ResultBattleSlots units
    i32 experience = 0;
    i32 levelCap = 1;
    u8 battleMode = 0;
};

namespace BattleResult {
// The art's weapon type equals that of the unit's first or last equipment slot item.
bool UsesHeldWeapon(u32 artId, const UNIT_PARAM& param);
// A side-1 unit in use and on the field (in battle mode 1 also taken off in removal state 2).
bool IsParticipant(const UNIT& unit, u8 battleMode);
// Bit 5 of the unit's status byte.
bool IsGuest(const UNIT& unit);
} // namespace BattleResult

// The manager's result records, zeroed at construction, and the computation that fills them.
class BattleResultRecords {
public:
    BattleResultRecords() = default;

    // Runs the whole computation and applies it to the army, the flags and the pools.
    void ComputeResults(const BattleResultInput& input);

    void CollectBattleItems(const BattleResultInput& input);
    // Present, not removed side-1 units in the low 16 bits, the guests among them in the high.
    static u32 CountBattleSides(const UNIT* units);
    void DistributeExperience(const BattleExperienceRecord& record, const ResultUnitList& list, i32 stageExperience,
                              i32 pool);
    void DistributePoints(const UNIT* units, u8 battleMode, bool notCleared, const StageResultInfo& stage,
                          i32 carriedRemainder, i32 pointValue);
    void SortUnitResults(const StageResultInfo& stage);
    static ResultUnitList BuildUnitList(const UNIT* units, u8 battleMode);

    ResultItemEntry items[ResultItemCapacity];
    i32 itemWord = 0;
    u8 convertedItemBits[(ResultItemCapacity + 7) / 8] = {};
    i32 itemCount = 0;

    ResultBonusEntry bonuses[ResultBonusCapacity];
    i32 bonusCount = 0;
    u8 convertedBonus = 0;

    ExperienceDistribution experience;
    PointDistribution points;
    ResultTotals totals;
    std::vector<BoostItemRecord> boostItems;

    UnitResultRecord unitResults[ResultUnitCapacity];
    UnitResultRecord* displayOrder[ResultUnitCapacity] = {};
    i32 unitResultCount = 0;
    u8 learnedSkill = 0;
    i32 levelCap = 1;

    bool IsItemConverted(u32 entry) const {
        return entry < ResultItemCapacity && ((convertedItemBits[entry >> 3] >> (entry & 7)) & 1);
    }
};

} // namespace Kivo::Application
