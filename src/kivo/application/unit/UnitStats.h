#pragma once
// A unit's ten displayed stats (hit points first), recomputed from its growth record, its two
// level values, its equipment and game-wide constants.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

struct UNIT_STAT_BLOCK {
    u16 stats[UnitStatCount];
};

class DataRow;

// The work record of every change to stats 0-9: four rows of contributions in tenths (base,
// level growth, random growth, bonus), element k for stat k. Additions saturate from above at
// 0x7FFFFFFF for stat 0 and 0xFFFF for the others, the widths they are stored with.
struct StatGrowth {
    static constexpr u32 Base = 0;
    static constexpr u32 LevelGrowth = 1;
    static constexpr u32 RandomGrowth = 2;
    static constexpr u32 Bonus = 3;

    i32 base[UnitStatCount];
    i32 levelGrowth[UnitStatCount];
    i32 randomGrowth[UnitStatCount];
    i32 bonus[UnitStatCount];

    i32* Row(u32 r) { return r == 0 ? base : r == 1 ? levelGrowth : r == 2 ? randomGrowth : bonus; }
    const i32* Row(u32 r) const { return const_cast<StatGrowth*>(this)->Row(r); }
    // Saturating addition to element k of row r.
    void Add(u32 r, u32 k, i32 value);

    // From a record's stat block and stat-0 rows.
    static void Init(StatGrowth& g, const UNIT_PARAM& param);
    // Back into the record: stat 0 as it is, stats 1-9 clamped to 0-65535.
    static void Store(const StatGrowth& g, UNIT_PARAM& param);
    // Row 0 from the unit-table bases, plus the class bases, plus (with a random state) one
    // normal draw per stat.
    static void SetBase(StatGrowth& g, u32* random, u16 unitId, u8 classId);
    static void AddClassBase(StatGrowth& g, u8 classId);
    // Level growth from `fromLevel` to `toLevel`, the flat growth once; with a random state and
    // a rise, one random growth per level.
    static void GrowLevels(StatGrowth& g, int toLevel, int fromLevel, u8 classId, u16 unitId, u32* random);
    // One level's random growth from the class's spread.
    static void AddRandomGrowth(StatGrowth& g, const DataRow& classRow, u32* random);
};
static_assert(sizeof(StatGrowth) == 160);
using UNIT_GROWTH_RECORD = StatGrowth;

// The effective stat k (0-9): the four rows summed, in whole points, 0 below -9, at most 9999
// for stat 0 and 999 for the others.
int GetUnitStat(const StatGrowth& g, int k);
// Stats 0-9 through the record's stat block, 10 and 11 its two bytes (at most 100).
int GetUnitStat(const UNIT_PARAM& param, int k);
// Makes the stat block of a record at `level` from nothing, as a new unit gets it.
void BuildUnitStats(UNIT_PARAM& param, int level, u32* random);

constexpr u16 HitPointCap = 9999;
constexpr u16 StatCap = 999;

// g is the unit's level value, h its effective level; `scaled` applies constants 182 and 183
// to hit points and stat 1; a class whose row has byte 95 set has no stat 1.
UNIT_STAT_BLOCK* ComputeUnitStats(UNIT_STAT_BLOCK* out, const UNIT_GROWTH_RECORD* growth, bool scaled, i32 hpPercent,
                                  i32 stat1Percent, i32 hpEquip, i32 stat1Equip, u8 classId, u16 g, u16 h);

} // namespace Kivo::Application
