#pragma once
// A unit's ten displayed stats (hit points first), recomputed from its growth record, its two
// level values, its equipment and game-wide constants.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

struct UNIT_STAT_BLOCK {
    u16 stats[UnitStatCount];
};

// Four groups of ten: base, rate, curve and bonus, value k for stat k.
struct UNIT_GROWTH_RECORD {
    i32 base[UnitStatCount];
    i32 rate[UnitStatCount];
    i32 curve[UnitStatCount];
    i32 bonus[UnitStatCount];
};
static_assert(sizeof(UNIT_GROWTH_RECORD) == 160);

constexpr u16 HitPointCap = 9999;
constexpr u16 StatCap = 999;

// g is the unit's level value, h its effective level; `scaled` applies constants 182 and 183
// to hit points and stat 1; a class whose row has byte 95 set has no stat 1.
UNIT_STAT_BLOCK* ComputeUnitStats(UNIT_STAT_BLOCK* out, const UNIT_GROWTH_RECORD* growth, bool scaled,
                                  i32 hpPercent, i32 stat1Percent, i32 hpEquip, i32 stat1Equip, u8 classId, u16 g,
                                  u16 h);

} // namespace Kivo::Application
