#pragma once
// The rules that change a unit's stats, level and wait value: every change of stats 0-9 goes
// through a StatGrowth work record and ends with the derived values recalculated.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitStats.h"

namespace Kivo::Application {

// Caps of the twelve stats: hit points, the nine stats in whole points, the two percentages.
extern const i32 StatCapTable[12];

// Stat k changes by `delta` (tenths for 0-9, whole points for the percentages 10 and 11);
// answers the change of the effective stat. An increase saturates at the stored width; a
// decrease of stat 0 falls (the saturation test is made in 64 bits).
i32 AddStat(UNIT_PARAM& param, int k, i32 delta);
// The second entry the unit object uses; the same rule.
i32 AddStatDirect(UNIT_PARAM& param, int k, i32 delta);

// Ten stats in whole points, each held to 0-65535 and then its cap; hit points at least 1.
void CalcStatSummary(const StatGrowth& g, u16 out[UnitStatCount]);
// Ten bytes: each effective stat scaled by its percentage, held to 0-255.
void CalcScaledStatBytes(const StatGrowth& g, const i32 percent[UnitStatCount], u8 out[UnitStatCount]);

// The 160-byte work record of the unit followed by its two percentage stats.
struct StatSnapshot {
    static constexpr u32 GrowthBytes = sizeof(StatGrowth);
    u8 bytes[GrowthBytes + 2];
};
static_assert(sizeof(StatSnapshot) == 162);
void SaveStatSnapshot(const UNIT_PARAM& param, StatSnapshot& out);
void RestoreStatSnapshot(UNIT_PARAM& param, const StatSnapshot& snapshot);
void ClearStatSnapshot(StatSnapshot& snapshot);

// Adds bonus k whole points to the base row of stat k (hit points saturate at 0x7FFFFFFF, the
// others at 65535).
void AddStatBonusRecord(UNIT_PARAM& param, const i32 bonus[UnitStatCount]);

struct StatEffect {
    i32 kind; // 3: raise stat `value` by its constant; 4: choose class option `value`
    i32 value;
};
void ApplyStatEffect(UNIT_PARAM& param, const StatEffect& effect);

// The level bonus is b, plus a spread draw of v with a random state.
void SetLevelBonus(UNIT_PARAM& param, i32 base, i32 spread, u32* random);
void ClearLevelBonus(UNIT_PARAM& param);

// The wait value from `a`, scaled by statuses 0, 23 and 24, plus the carry (consumed); never
// negative. Answers the scaled a.
i32 SetWaitValue(UNIT_PARAM& param, i32 a);

// The two values a unit draws when it is employed: first the one at byte 72, then byte 41.
void DrawEmployValues(UNIT_PARAM& param, u32* random);

// The default option of a class: the first of its nine option bytes equal to 2, else 0.
u8 GetDefaultClassOption(u8 classId);
// False when the class has a default option above 0; else whether option type `type` of the
// option bytes reads 0 (types 9-12 read constants 243-246 when the current option's byte is
// 255; other types read nothing and give 0).
bool IsClassOptionUsable(const u8 optionBytes[9], u8 classId, u8 option, u32 type);

// The level, at most the level cap; then recalculated with hit points full.
void SetUnitLevel(UNIT_PARAM& param, u8 level);
// Back to the state a unit enters a battle in: hit points full (0 when not alive); magic
// points, wait values, traits, the battle bytes, the equipment's first bytes and every status
// cleared; flag bit 7 and flag word bit 9 cleared.
void ResetUnitBattleState(UNIT_PARAM& param);
// Traits and statuses cleared, hit points full, and every equipped item whose second byte has
// bit 0 set taken off.
void ResetUnitForSortie(UNIT_PARAM& param);
// A unit made from a unit template (an entry or stage record) with one random state feeding
// both the name and stat draws and the stat growth.
void SetUpUnitFromRecord(UNIT_PARAM& param, const u8* record, u32* random);
// The character's and class's bases with one random draw per stat into the base row.
void RandomizeUnitGrowth(UNIT_PARAM& param, u32* random);
// The stats of a new unit grown from nothing to `partyLevel`; entries 7 and 8 of every stat
// row keep their values; level and level cap become the party level (at least 1), held to the
// unit's level limit.
void InitNewUnitStats(UNIT_PARAM& param, i32 partyLevel, u32* random);
// Takes the class's bases out of the base row (never below 0).
void RemoveClassBase(StatGrowth& g, u8 classId);
void ClearStatGrowth(StatGrowth& g);
void ClearStatRows(UNIT_PARAM& param);
void ClearHpRows(UNIT_PARAM& param);
// Entries 7 and 8 of each of the four stat rows, between two records.
void SwapStatEntries7And8(UNIT_PARAM& a, UNIT_PARAM& b);
// The first four ability slots, between two records.
void SwapAbilityValues(UNIT_ABILITY_RECORD& a, UNIT_ABILITY_RECORD& b);

} // namespace Kivo::Application
