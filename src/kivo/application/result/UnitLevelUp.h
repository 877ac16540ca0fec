#pragma once
// Brings an army unit up to the level its experience reaches: each level grows its stats by its
// class and personal growth, opens the abilities its class gives at that level, raises its
// learning gauge, and writes the growth records the result and status screens play back.
#include "common/Types.h"

namespace Kivo::Application {

struct ARMY_UNIT_SLOT;
struct UNIT_PARAM;
struct GrowthRecord;

// Growth record kinds.
constexpr i32 GrowthKindLearned = 0; // value 1: something became available on that level
constexpr i32 GrowthKindGauge = 1;   // value: the level's learning flag
constexpr i32 GrowthKindLevel = 2;   // value: the level's threshold, or the final experience

// Constant row added to the gauge on every level, and what each learned slot adds.
constexpr int LevelGaugeConstantRow = 171;
constexpr i32 LevelGaugePerLearned = 15;

// The number of levels: one per row of the level table, plus level 1.
i32 LevelCount();
// The first level whose threshold is above the experience; the last level when none is.
i32 GetLevelFromExp(u32 experience);

// Sets the unit's reached (growth) and current level, each held to the unit's level limit; a
// requested level 0 counts as 1.
void SetUnitLevel(UNIT_PARAM& param, i32 reached, i32 current);

// Adds one level's growth: the class row's growth plus the unit row's personal growth for each
// of the ten stats, saturating at the stats' widths. A unit id past the table reads row 0.
void AddGrowth(UNIT_PARAM& param, u8 classRow, u16 unitRow);

struct LevelUpGain {
    i32 count = 0; // set skills learned on this level
    u8 flag = 0;
};
// The set-skill slots (0-3) whose ability the unit can use and whose row carries the learning
// flag.
LevelUpGain LearnAbilities(const UNIT_PARAM& param);
// One level's growth, learning and gauge (kept in 0-100).
LevelUpGain LevelUpGrowth(UNIT_PARAM& param);

// The unit's levels from its reached level up to `newLevel`, the records of each, then the final
// record of its experience. `records` may be null (nothing is written).
void ApplyUnitLevels(ARMY_UNIT_SLOT& unit, GrowthRecord* records, i32 newLevel);
void ApplyUnitExp(ARMY_UNIT_SLOT& unit, GrowthRecord* records);

// A bonus pair of a unit: a slot id and two values the slot's table word holds.
struct UnitBonusPair {
    u16 id = 0;
    i32 first = 0;
    i32 second = 0;
};
constexpr u32 UnitBonusSlots = 100;
// Every pair with a slot id 1-99 sets its slot to (second << 32) | first.
void CopyBonusPairs(u64 table[UnitBonusSlots], const UnitBonusPair pairs[4]);

// The army's level-up step (its `processLevelUp`): the report is the entry's growth record.
void ProcessUnitLevelUp(ARMY_UNIT_SLOT& entry, void* report, void* work);
// Installs ProcessUnitLevelUp into the army's services, leaving the others as they are.
void InstallLevelUpService();

} // namespace Kivo::Application
