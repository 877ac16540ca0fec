#include "kivo/application/unit/UnitStats.h"

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {
i32 Clamp16(i64 v) { return v < 0 ? 0 : v > 65535 ? 65535 : static_cast<i32>(v); }
} // namespace

UNIT_STAT_BLOCK* ComputeUnitStats(UNIT_STAT_BLOCK* out, const UNIT_GROWTH_RECORD* growth, bool scaled,
                                  i32 hpPercent, i32 stat1Percent, i32 hpEquip, i32 stat1Equip, u8 classId, u16 g,
                                  u16 h) {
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
        const i32 y = growth->rate[k];
        const i32 z = growth->curve[k];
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

} // namespace Kivo::Application
