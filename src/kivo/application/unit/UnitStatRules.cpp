#include "kivo/application/unit/UnitStatRules.h"

#include <cstring>

#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitGeneration.h"
#include "kivo/application/unit/UnitParam.h"

namespace Kivo::Application {

const i32 StatCapTable[12] = {9999, 999, 999, 999, 999, 999, 999, 999, 999, 999, 100, 100};

namespace {
constexpr u32 BonusRow = StatGrowth::Bonus;
constexpr u32 ClassOptionBytes = 169;
constexpr u32 ClassOptionCount = 9;
constexpr u32 StatEffectConstant = 288;
constexpr u32 WaitConstantStatus0 = 38;
constexpr u32 WaitConstantStatus23 = 36;
constexpr u32 WaitConstantStatus24 = 37;

i32 Clamp(i64 v, i64 lo, i64 hi) {
    return static_cast<i32>(v < lo ? lo : v > hi ? hi : v);
}

i32 RowSum(const StatGrowth& g, u32 k) {
    i64 s = 0;
    for (u32 r = 0; r < 4; ++r)
        s += g.Row(r)[k];
    return Clamp(s, INT32_MIN, INT32_MAX);
}

// The percentage stats change as bytes and are never recalculated.
i32 AddPercentStat(u8& byte, i32 delta) {
    const i32 old = byte;
    byte = static_cast<u8>(Clamp(static_cast<i64>(old) + delta, 0, 100));
    return byte - old;
}

i32 AddGrowthStat(UNIT_PARAM& param, u32 k, i32 delta) {
    StatGrowth g;
    StatGrowth::Init(g, param);
    const i32 before = GetUnitStat(g, static_cast<int>(k));
    // Add saturates at the stored width with the test made in 64 bits.
    g.Add(BonusRow, k, delta);
    const i32 after = GetUnitStat(g, static_cast<int>(k));
    StatGrowth::Store(g, param);
    RecalcUnitParam(param);
    return after - before;
}
} // namespace

i32 AddStat(UNIT_PARAM& param, int k, i32 delta) {
    if (k == 10) return AddPercentStat(param.stat10, delta);
    if (k == 11) return AddPercentStat(param.stat11, delta);
    if (k < 0 || k >= static_cast<int>(UnitStatCount)) return 0;
    return AddGrowthStat(param, static_cast<u32>(k), delta);
}

i32 AddStatDirect(UNIT_PARAM& param, int k, i32 delta) {
    return AddStat(param, k, delta);
}

void CalcStatSummary(const StatGrowth& g, u16 out[UnitStatCount]) {
    for (u32 k = 0; k < UnitStatCount; ++k) {
        i32 v = Clamp(RowSum(g, k) / 10, 0, 65535);
        if (v > StatCapTable[k]) v = StatCapTable[k];
        out[k] = static_cast<u16>(v);
    }
    if (out[0] == 0) out[0] = 1;
}

void CalcScaledStatBytes(const StatGrowth& g, const i32 percent[UnitStatCount], u8 out[UnitStatCount]) {
    for (u32 k = 0; k < UnitStatCount; ++k) {
        const i64 s = RowSum(g, k);
        const i64 v = s < -9 ? 0 : (s / 10 < StatCapTable[k] ? s / 10 : StatCapTable[k]);
        out[k] = static_cast<u8>(Clamp(v * percent[k] / 100, 0, 255));
    }
}

void SaveStatSnapshot(const UNIT_PARAM& param, StatSnapshot& out) {
    StatGrowth g;
    StatGrowth::Init(g, param);
    std::memcpy(out.bytes, &g, StatSnapshot::GrowthBytes);
    out.bytes[StatSnapshot::GrowthBytes] = param.stat10;
    out.bytes[StatSnapshot::GrowthBytes + 1] = param.stat11;
}

void RestoreStatSnapshot(UNIT_PARAM& param, const StatSnapshot& snapshot) {
    StatGrowth g;
    std::memcpy(&g, snapshot.bytes, StatSnapshot::GrowthBytes);
    StatGrowth::Store(g, param);
    param.stat10 = snapshot.bytes[StatSnapshot::GrowthBytes];
    param.stat11 = snapshot.bytes[StatSnapshot::GrowthBytes + 1];
    RecalcUnitParam(param);
}

void ClearStatSnapshot(StatSnapshot& snapshot) {
    std::memset(&snapshot, 0, sizeof(snapshot));
}

void AddStatBonusRecord(UNIT_PARAM& param, const i32 bonus[UnitStatCount]) {
    StatGrowth g;
    StatGrowth::Init(g, param);
    for (u32 k = 0; k < UnitStatCount; ++k)
        g.Row(StatGrowth::Base)[k] =
            Clamp(static_cast<i64>(g.Row(StatGrowth::Base)[k]) + static_cast<i64>(bonus[k]) * 10, INT32_MIN,
                  k == 0 ? INT32_MAX : 65535);
    StatGrowth::Store(g, param);
    RecalcUnitParam(param);
}

void ApplyStatEffect(UNIT_PARAM& param, const StatEffect& effect) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    if (effect.kind == 4) {
        // Only the nine option bytes of the class row name options.
        if (effect.value >= 0 && effect.value < static_cast<i32>(ClassOptionCount) &&
            data.classTable().RowOrFirst(param.classId).U8(ClassOptionBytes + static_cast<u32>(effect.value)) == 1)
            param.classAttribute = static_cast<u8>(effect.value);
    } else if (effect.kind == 3) {
        const i32 k = effect.value;
        const i32 c = data.Constant(StatEffectConstant + static_cast<i64>(k));
        if (k >= 0 && k < static_cast<i32>(UnitStatCount)) {
            StatGrowth g;
            StatGrowth::Init(g, param);
            g.Add(BonusRow, static_cast<u32>(k), Clamp(static_cast<i64>(c) * 10, INT32_MIN, INT32_MAX));
            StatGrowth::Store(g, param);
        } else if (k == 11) {
            param.stat11 = static_cast<u8>(Clamp(static_cast<i64>(param.stat11) + static_cast<i16>(c), 0, 100));
        } else if (k == 10) {
            const i32 room = 100 - param.stat10;
            // A negative constant would take the byte below 0: the percentage stays 0..100.
            param.stat10 = static_cast<u8>(Clamp(static_cast<i64>(param.stat10) + (c < room ? c : room), 0, 100));
        }
    }
    RecalcUnitParam(param);
    if (effect.kind == 3 && effect.value == 0) param.pool0 = param.derived[0];
}

void SetLevelBonus(UNIT_PARAM& param, i32 base, i32 spread, u32* random) {
    i32 b = base;
    if (random != nullptr) b = DrawSpread(random, base, spread);
    param.levelBonus = static_cast<i8>(b);
    RecalcUnitParam(param);
}

void ClearLevelBonus(UNIT_PARAM& param) {
    param.levelBonus = 0;
    RecalcUnitParam(param);
}

i32 SetWaitValue(UNIT_PARAM& param, i32 a) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    // The bits are read directly: a status hidden from the computer side still counts here.
    if (param.HasStatusBit(0)) a = static_cast<i32>(static_cast<i64>(a) * data.Constant(WaitConstantStatus0) / 100);
    if (param.HasStatusBit(23)) a = static_cast<i32>(static_cast<i64>(a) * data.Constant(WaitConstantStatus23) / 100);
    if (param.HasStatusBit(24)) a = static_cast<i32>(static_cast<i64>(a) * data.Constant(WaitConstantStatus24) / 100);
    const i64 w = static_cast<i64>(static_cast<i16>(param.other20)) + a;
    param.other20 = 0;
    const u16 stored = static_cast<u16>(Clamp(w, 0, 65535));
    param.equipSum = stored;
    param.equipSum2 = stored;
    return a;
}

void DrawEmployValues(UNIT_PARAM& param, u32* random) {
    const u32 t = (param.flags >> 3) & 3;
    const bool d = g_battleDataManager.UnitRow(GetUnitId(param)).U8(3) == 0;
    // Low ends of the two-value ranges by kind 1-3; kind 0 draws from the one value 0.
    static constexpr i32 LowIfD[4] = {0, 65, 67, 69};
    static constexpr i32 LowOtherwise[4] = {0, 71, 73, 75};
    const i32 low = d ? LowIfD[t] : LowOtherwise[t];
    const i32 width = t == 0 ? 1 : 2;
    param.tableColumnA = static_cast<u8>(DrawRange(random, low, low + width));
    param.tableColumnB = static_cast<u8>(DrawRange(random, low, low + width));
}

u8 GetDefaultClassOption(u8 classId) {
    const DataRow row = g_battleDataManager.classTable().RowOrFirst(classId);
    for (u32 i = 0; i < ClassOptionCount; ++i)
        if (row.U8(ClassOptionBytes + i) == 2) return static_cast<u8>(i);
    return 0;
}

bool IsClassOptionUsable(const u8 optionBytes[9], u8 classId, u8 option, u32 type) {
    if (GetDefaultClassOption(classId) > 0) return false;
    static constexpr u32 FirstOptionType = 9, LastOptionType = 12, OptionConstant = 243;
    i32 value = 0;
    if (option < ClassOptionCount && optionBytes[option] == 255 && type >= FirstOptionType && type <= LastOptionType)
        value = g_battleDataManager.Constant(OptionConstant + (type - FirstOptionType));
    return value == 0;
}

void SetUnitLevel(UNIT_PARAM& param, u8 level) {
    param.level = level < param.growthLevel ? level : param.growthLevel;
    RecalcUnitParam(param);
    param.pool0 = param.derived[0];
}

void ResetUnitBattleState(UNIT_PARAM& param) {
    RecalcUnitParam(param);
    param.pool0 = param.templateMarker != 0 ? param.derived[0] : 0;
    param.pool1 = 0;
    param.withdrawn = 0;
    param.equipSum = 0;
    param.equipSum2 = 0;
    param.other70 = 0;
    param.other71 = 0;
    std::memset(param.traits, 0, sizeof param.traits);
    std::memset(param.traitValues, 0, sizeof param.traitValues);
    std::memset(param.other165, 0, sizeof param.other165);
    std::memset(param.equipment.first, 0, sizeof param.equipment.first);
    std::memset(&param.status, 0, sizeof param.status);
    param.flags = static_cast<u8>(param.flags & ~0x80u);
    param.variantFlags = static_cast<u16>(param.variantFlags & ~(1u << 9));
}

void ResetUnitForSortie(UNIT_PARAM& param) {
    std::memset(param.traits, 0, sizeof param.traits);
    std::memset(param.traitValues, 0, sizeof param.traitValues);
    std::memset(&param.status, 0, sizeof param.status);
    param.pool0 = param.derived[0];
    UNIT_EQUIPMENT_RECORD& e = param.equipment;
    for (u32 i = 0; i < 7; ++i)
        if ((e.second[i] & 1) != 0) {
            e.itemIds[i] = 0;
            e.first[i] = 0;
            e.second[i] = 0;
        }
}

void SetUpUnitFromRecord(UNIT_PARAM& param, const u8* record, u32* random) {
    MakeUnitParamFromTemplate(param, record, nullptr, nullptr, random, random);
}

void RandomizeUnitGrowth(UNIT_PARAM& param, u32* random) {
    StatGrowth g;
    StatGrowth::Init(g, param);
    StatGrowth::SetBase(g, random, param.unitId, param.classId);
    StatGrowth::Store(g, param);
}

void InitNewUnitStats(UNIT_PARAM& param, i32 partyLevel, u32* random) {
    u16 kept[4][2];
    for (u32 r = 0; r < 4; ++r) {
        kept[r][0] = param.statBlock[r][7];
        kept[r][1] = param.statBlock[r][8];
    }
    const i32 level = partyLevel < 1 ? 1 : partyLevel;
    StatGrowth g;
    ClearStatGrowth(g);
    StatGrowth::SetBase(g, random, param.unitId, param.classId);
    StatGrowth::GrowLevels(g, level, 1, param.classId, param.unitId, random);
    StatGrowth::Store(g, param);
    for (u32 r = 0; r < 4; ++r) {
        param.statBlock[r][7] = kept[r][0];
        param.statBlock[r][8] = kept[r][1];
    }
    const i32 limit = GetUnitLevelLimit(param);
    const i32 held = limit > 0 && level > limit ? limit : level;
    param.level = static_cast<u8>(Clamp(held, 0, 255));
    param.growthLevel = param.level;
    RecalcUnitParam(param);
}

void RemoveClassBase(StatGrowth& g, u8 classId) {
    const DataRow row = g_battleDataManager.classTable().RowOrFirst(classId);
    for (u32 k = 0; k < UnitStatCount; ++k) {
        const i32 b = row.I16(2 + 6 * k) * 10;
        const i32 v = g.base[k] > b ? g.base[k] : b;
        g.base[k] = static_cast<u16>(v - b);
    }
}

void ClearStatGrowth(StatGrowth& g) {
    std::memset(&g, 0, sizeof g);
}

void ClearStatRows(UNIT_PARAM& param) {
    std::memset(param.statBlock, 0, sizeof param.statBlock);
}

void ClearHpRows(UNIT_PARAM& param) {
    std::memset(param.stat0Rows, 0, sizeof param.stat0Rows);
}

void SwapStatEntries7And8(UNIT_PARAM& a, UNIT_PARAM& b) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 k : {7u, 8u}) {
            const u16 t = a.statBlock[r][k];
            a.statBlock[r][k] = b.statBlock[r][k];
            b.statBlock[r][k] = t;
        }
}

void SwapAbilityValues(UNIT_ABILITY_RECORD& a, UNIT_ABILITY_RECORD& b) {
    // Each entry's 32-bit part (id and two bytes) and 16-bit part.
    for (u32 i = 0; i < 4; ++i) {
        const UNIT_ABILITY_SLOT t = a.slots[i];
        a.slots[i] = b.slots[i];
        b.slots[i] = t;
    }
}

} // namespace Kivo::Application
