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

} // namespace Kivo::Application
