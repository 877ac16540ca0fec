#include "kivo/application/result/UnitLevelUp.h"

#include <algorithm>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/RosterSkills.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/result/ResultCompute.h"
#include "kivo/application/unit/AbilityAvailability.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStats.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

// The ability-kind row byte that marks an ability a unit learns by levelling.
constexpr u32 LearnFlagColumn = 5;

void AddRecord(GrowthRecord* records, i32 kind, i32 value) {
    if (records == nullptr || records->count < 0 || records->count >= static_cast<i32>(GrowthRecordEntries)) return;
    records->entries[records->count++] = {kind, value};
}

// The class row's growth per level of stat k, and the unit row's personal byte for it.
i64 ClassGrowth(const DataRow& cls, u32 k) {
    return cls.U16(4 + 6 * k);
}
i64 PersonalGrowth(const DataRow& unit, u32 k) {
    return k < 2 ? unit.U8(28 + k) : unit.U8(31 + 2 * (k - 2));
}

} // namespace

i32 LevelCount() {
    return static_cast<i32>(g_battleDataManager.levelTable().Count()) + 1;
}

i32 GetLevelFromExp(u32 experience) {
    const DataTable table = g_battleDataManager.levelTable();
    const i32 rows = static_cast<i32>(table.Count());
    for (i32 i = 1; i <= rows; ++i)
        if (table.Row(i - 1).U32(0) > experience) return i;
    return rows + 1;
}

void SetUnitLevel(UNIT_PARAM& param, i32 reached, i32 current) {
    const i32 cap = std::max(1, GetUnitLevelLimit(param));
    auto held = [cap](i32 level) { return static_cast<u8>(std::clamp(level < 1 ? 1 : level, 1, std::min(cap, 255))); };
    param.growthLevel = held(reached);
    param.level = held(current);
}

void AddGrowth(UNIT_PARAM& param, u8 classRow, u16 unitRow) {
    const DataRow cls = g_battleDataManager.classTable().RowOrFirst(classRow);
    const DataRow unit = g_battleDataManager.UnitRow(unitRow);
    StatGrowth g;
    StatGrowth::Init(g, param);
    for (u32 k = 0; k < UnitStatCount; ++k) {
        const i64 add = ClassGrowth(cls, k) + PersonalGrowth(unit, k);
        g.Add(StatGrowth::LevelGrowth, k, static_cast<i32>(std::min<i64>(add, 0x7FFFFFFF)));
    }
    StatGrowth::Store(g, param);
}

LevelUpGain LearnAbilities(const UNIT_PARAM& param) {
    LevelUpGain gain;
    const DataTable kinds = g_battleDataManager.abilityKindTable();
    for (u32 slot = 0; slot < 4; ++slot) {
        const u16 id = param.abilities.slots[slot].id;
        if (id == 0) continue;
        if (GetUnitParamAbilityValue(param, id) == 0) continue;
        const DataRow row = kinds.Row(id);
        if (!row.valid() || row.U8(LearnFlagColumn) == 0) continue;
        nn::diag::LogVerbose(2, "kivo: level-up: unit %u learns in slot %u (ability %u)", GetUnitId(param), slot, id);
        ++gain.count;
        gain.flag = 1;
    }
    return gain;
}

LevelUpGain LevelUpGrowth(UNIT_PARAM& param) {
    AddGrowth(param, param.classId, GetUnitId(param));
    const LevelUpGain gain = LearnAbilities(param);
    i64 gauge = param.stat10;
    if (gain.count > 0) gauge = std::min<i64>(gauge + static_cast<i64>(LevelGaugePerLearned) * gain.count, 100);
    gauge += g_battleDataManager.Constant(LevelGaugeConstantRow);
    param.stat10 = static_cast<u8>(std::clamp<i64>(gauge, 0, 100));
    return gain;
}

void ApplyUnitLevels(ARMY_UNIT_SLOT& unit, GrowthRecord* records, i32 newLevel) {
    UNIT_PARAM& p = unit.param;
    // An accumulator behind the unit's level (a unit whose points were never set from its
    // level) must not take levels away.
    newLevel = std::max(newLevel, static_cast<i32>(p.growthLevel));
    if (records != nullptr) records->count = 0;
    const i32 count = LevelCount();
    const i32 from = p.growthLevel;
    for (i32 level = from + 1; level <= newLevel; ++level) {
        const i32 at = std::min(count, level);
        AddRecord(records, GrowthKindLevel, at < 2 ? 0 : static_cast<i32>(LevelPoints(at)));
        const LevelUpGain gain = LevelUpGrowth(p);
        AbilityQuery q;
        q.classId = p.classId;
        q.level = static_cast<u8>(std::min(level, 255));
        q.unitId = GetUnitId(p);
        u16 listed[AvailableListLimit];
        const bool available = UpdateLearnableAbilities(unit, q, listed);
        // The class skills the level opens are learned: the skill window and the gain summary
        // read the one learned set.
        int opened = 0;
        while (opened < AvailableListLimit && listed[opened] != 0xFFFF)
            ++opened;
        const std::ptrdiff_t slot = &unit - g_army.roster;
        if (slot >= 0 && slot < static_cast<std::ptrdiff_t>(ArmyRosterSlots))
            LearnListedSkills(static_cast<int>(slot), listed, opened);
        AddRecord(records, GrowthKindLearned, available ? 1 : 0);
        if (gain.count > 0) AddRecord(records, GrowthKindGauge, gain.flag ? 1 : 0);
    }
    AddRecord(records, GrowthKindLevel, static_cast<i32>(std::min<u32>(unit.points, 0x7FFFFFFF)));
    if (newLevel > from)
        nn::diag::LogVerbose(1, "kivo: level-up: unit %u from level %d to %d (%u points, %d records)", GetUnitId(p),
                             from, newLevel, unit.points, records != nullptr ? records->count : 0);
    SetUnitLevel(p, newLevel, newLevel);
    RecalcUnitParam(p);
}

void ApplyUnitExp(ARMY_UNIT_SLOT& unit, GrowthRecord* records) {
    ApplyUnitLevels(unit, records, GetLevelFromExp(unit.points));
}

void CopyBonusPairs(u64 table[UnitBonusSlots], const UnitBonusPair pairs[4]) {
    for (u32 i = 0; i < 4; ++i) {
        const UnitBonusPair& pair = pairs[i];
        if (pair.id == 0 || pair.id >= UnitBonusSlots) continue;
        table[pair.id] = (static_cast<u64>(static_cast<u32>(pair.second)) << 32) | static_cast<u32>(pair.first);
    }
}

void ProcessUnitLevelUp(ARMY_UNIT_SLOT& entry, void* report, void*) {
    ApplyUnitExp(entry, static_cast<GrowthRecord*>(report));
}

void InstallLevelUpService() {
    ArmyServices s = GetArmyServices();
    s.processLevelUp = ProcessUnitLevelUp;
    SetArmyServices(s);
}

} // namespace Kivo::Application
