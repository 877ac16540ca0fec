#include "kivo/application/unit/UnitStats.h"

#include <cstdint>

#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {
i32 Clamp16(i64 v) {
    return v < 0 ? 0 : v > 65535 ? 65535 : static_cast<i32>(v);
}
} // namespace

UNIT_STAT_BLOCK* ComputeUnitStats(UNIT_STAT_BLOCK* out, const UNIT_GROWTH_RECORD* growth, bool scaled, i32 hpPercent,
                                  i32 stat1Percent, i32 hpEquip, i32 stat1Equip, u8 classId, u16 g, u16 h) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    const i32 s182 = data.Constant(182);
    const i32 s183 = data.Constant(183);
    const i32 f = data.Constant(262);
    const i32 j = data.Constant(264) + data.Constant(263) * (static_cast<i32>(g) - static_cast<i32>(h));
    const bool same = g == h;

    // 32-bit signed arithmetic with truncating division, wrapping as the stored values would.
    auto mul = [](i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) * static_cast<u32>(b)); };
    auto add = [](i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); };
    i32 t[UnitStatCount];
    for (u32 k = 0; k < UnitStatCount; ++k) {
        const i32 y = growth->levelGrowth[k];
        const i32 z = growth->randomGrowth[k];
        const i32 r = same ? 0 : mul(f, y) / 100;
        const i32 p = same ? z : mul(j, z) / 1000;
        const i32 q = g != 0 ? mul(static_cast<i32>(h), y) / static_cast<i32>(g) : y;
        t[k] = add(add(add(add(growth->base[k], growth->bonus[k]), r), p), q);
    }

    const i32 hpBase = t[0] / 10;
    i32 hp = add(add(hpEquip, hpBase), mul(hpPercent, hpBase) / 100);
    const i32 s1Base = t[1] / 10;
    i32 s1 = add(add(stat1Equip, s1Base), mul(stat1Percent, s1Base) / 100);
    if (scaled) {
        hp = mul(hp, s182) / 100;
        s1 = mul(s1, s183) / 100;
    }
    if (data.classTable().Row(classId).U8(95) != 0) s1 = 0;

    i32 v[UnitStatCount];
    v[0] = Clamp16(hp);
    v[1] = Clamp16(s1);
    for (u32 k = 2; k < UnitStatCount; ++k)
        v[k] = Clamp16(t[k] / 10);

    out->stats[0] = static_cast<u16>(v[0] > HitPointCap ? HitPointCap : v[0] == 0 ? 1 : v[0]);
    for (u32 k = 1; k < UnitStatCount; ++k)
        out->stats[k] = static_cast<u16>(v[k] > StatCap ? StatCap : v[k]);
    return out;
}

namespace {
constexpr u32 BaseSpreadConstant01 = 180;
constexpr u32 BaseSpreadConstant = 181;

i32 Saturate(u32 k, i64 v) {
    const i64 cap = k == 0 ? 0x7FFFFFFF : 0xFFFF;
    if (v > cap) return static_cast<i32>(cap);
    return v < INT32_MIN ? INT32_MIN : static_cast<i32>(v);
}

// Unit-table columns: the base and growth bonus of stats 0 and 1, then byte pairs for 2-9.
u32 UnitBase(const DataRow& row, u32 k) {
    if (k == 0) return row.U16(24);
    if (k == 1) return row.U16(26);
    return row.U8(30 + 2 * (k - 2));
}
u32 UnitGrowthBonus(const DataRow& row, u32 k) {
    if (k < 2) return row.U8(28 + k);
    return row.U8(31 + 2 * (k - 2));
}
} // namespace

void StatGrowth::Add(u32 r, u32 k, i32 value) {
    i32* row = Row(r);
    row[k] = Saturate(k, static_cast<i64>(row[k]) + value);
}

void StatGrowth::Init(StatGrowth& g, const UNIT_PARAM& param) {
    for (u32 r = 0; r < 4; ++r) {
        i32* row = g.Row(r);
        row[0] = static_cast<i32>(param.stat0Rows[r]);
        for (u32 k = 1; k < UnitStatCount; ++k)
            row[k] = param.statBlock[r][k];
    }
}

void StatGrowth::Store(const StatGrowth& g, UNIT_PARAM& param) {
    for (u32 r = 0; r < 4; ++r) {
        const i32* row = g.Row(r);
        param.stat0Rows[r] = static_cast<u32>(row[0]);
        for (u32 k = 1; k < UnitStatCount; ++k)
            param.statBlock[r][k] = static_cast<u16>(Clamp16(row[k]));
    }
}

void StatGrowth::SetBase(StatGrowth& g, u32* random, u16 unitId, u8 classId) {
    const DataRow unit = g_battleDataManager.UnitRow(unitId);
    // Stats 0 and 1 are 16-bit bases whose tenths are kept to 16 bits.
    g.base[0] = static_cast<u16>(UnitBase(unit, 0) * 10);
    g.base[1] = static_cast<u16>(UnitBase(unit, 1) * 10);
    for (u32 k = 2; k < UnitStatCount; ++k)
        g.base[k] = static_cast<i32>(UnitBase(unit, k) * 10);
    AddClassBase(g, classId);
    if (random == nullptr) return;
    const double m01 = 5.0 * g_battleDataManager.Constant(BaseSpreadConstant01);
    const double m = 5.0 * g_battleDataManager.Constant(BaseSpreadConstant);
    for (u32 k = 0; k < UnitStatCount; ++k)
        g.Add(Base, k, DrawNormalBonus(k < 2 ? m01 : m, random));
}

void StatGrowth::AddClassBase(StatGrowth& g, u8 classId) {
    const DataRow cls = g_battleDataManager.classTable().RowOrFirst(classId);
    for (u32 k = 0; k < UnitStatCount; ++k)
        g.Add(Base, k, static_cast<i32>(cls.U16(2 + 6 * k)) * 10);
}

void StatGrowth::GrowLevels(StatGrowth& g, int toLevel, int fromLevel, u8 classId, u16 unitId, u32* random) {
    const DataRow cls = g_battleDataManager.classTable().RowOrFirst(classId);
    const DataRow unit = g_battleDataManager.UnitRow(unitId);
    const i64 n = static_cast<i64>(toLevel) - fromLevel;
    for (u32 k = 0; k < UnitStatCount; ++k) {
        const i64 perLevel = static_cast<i64>(cls.U16(4 + 6 * k)) + UnitGrowthBonus(unit, k);
        const i64 add = cls.U16(6 + 6 * k) + perLevel * n;
        g.levelGrowth[k] = Saturate(k, g.levelGrowth[k] + add);
    }
    if (random == nullptr || n <= 0) return;
    for (i64 i = 0; i < n; ++i)
        AddRandomGrowth(g, cls, random);
}

void StatGrowth::AddRandomGrowth(StatGrowth& g, const DataRow& classRow, u32* random) {
    const u32 spread = classRow.U16(62);
    for (u32 k = 0; k < UnitStatCount; ++k)
        g.Add(RandomGrowth, k, DrawNormalBonus(static_cast<double>(spread >> 1), random));
}

int GetUnitStat(const StatGrowth& g, int k) {
    if (k < 0 || k >= static_cast<int>(UnitStatCount)) return 0;
    i64 s = 0;
    for (u32 r = 0; r < 4; ++r)
        s += g.Row(r)[k];
    if (s < -9) return 0;
    const i64 v = s / 10;
    const i64 cap = k == 0 ? HitPointCap : StatCap;
    return static_cast<int>(v < cap ? v : cap);
}

int GetUnitStat(const UNIT_PARAM& param, int k) {
    if (k == 10 || k == 11) {
        const u8 v = k == 10 ? param.stat10 : param.stat11;
        return v < 100 ? v : 100;
    }
    StatGrowth g;
    StatGrowth::Init(g, param);
    return GetUnitStat(g, k);
}

void BuildUnitStats(UNIT_PARAM& param, int level, u32* random) {
    StatGrowth g;
    StatGrowth::Init(g, param);
    StatGrowth::SetBase(g, random, param.unitId, param.classId);
    StatGrowth::Store(g, param);
    StatGrowth::Init(g, param);
    StatGrowth::GrowLevels(g, level, 1, param.classId, param.unitId, random);
    StatGrowth::Store(g, param);
}

} // namespace Kivo::Application
