#include "kivo/application/army/RosterSkills.h"

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {

constexpr u32 ClassRows = 256;

DataRow SkillRow(u16 skill) {
    const DataTable t = g_battleDataManager.abilityKindTable();
    return skill < static_cast<u32>(t.Count()) ? t.Row(skill) : DataRow{};
}

} // namespace

u16 GetSkillAlias(u16 skill) {
    const u16 alias = SkillRow(skill).U16(88);
    return alias != 0 ? alias : skill;
}

void SetLearnedBit(u8* learned, u32 skill) {
    if (learned == nullptr || skill == 0 || skill >= SkillCount) return;
    learned[skill / 8] = static_cast<u8>(learned[skill / 8] | 1u << (skill % 8));
}

bool IsSkillLearned(const RosterAbilityData& data, u32 skill) {
    const u32 byte = skill / 8;
    return data.learnedBits != nullptr && byte < data.learnedBytes &&
           ((data.learnedBits[byte] >> (skill % 8)) & 1) != 0;
}

bool IsSkillOfKind(u16 skill) {
    const DataRow row = SkillRow(skill);
    const u16 alias = row.U16(88);
    return row.U8(2) != 0 && row.U8(69) == 0 && (alias == 0 || alias == skill);
}

bool IsValueListed(const u32* values, u32 count, u32 value) {
    for (u32 i = 0; values != nullptr && i < count; ++i)
        if (values[i] == value) return true;
    return false;
}

bool IsSkillReachedByClassLevels(const RosterSkillUnit& unit, u16 skill) {
    const DataRow row = SkillRow(GetSkillAlias(skill));
    if (row.U8(94) != 0 || unit.data.classLevels == nullptr) return false;
    const DataTable classes = g_battleDataManager.classTable();
    const u32 n = static_cast<u32>(classes.Count()) < ClassRows ? static_cast<u32>(classes.Count()) : ClassRows;
    for (u32 i = 0; i < n; ++i) {
        const u8 column = classes.Row(i).U8(83);
        if (column == 0) continue;
        const u8 needed = row.U8(16u + column);
        if (needed != 0 && needed <= unit.data.classLevels[i]) return true;
    }
    return false;
}

u32 GetSkillAvailabilityCode(const RosterSkillUnit& unit, u16 skill) {
    if ((unit.specialSkill != 0 && skill == unit.specialSkill) || IsSkillReachedByClassLevels(unit, skill))
        return SkillAvailable;
    const DataRow row = SkillRow(GetSkillAlias(skill));
    const u8 kind = g_battleDataManager.UnitRow(unit.unitId).U8(83), own = row.U8(101);
    if (kind != 0 && own != 0 && kind != own) return SkillRefused;
    const u8 column = g_battleDataManager.classTable().RowOrFirst(unit.classId).U8(83);
    const u8 v = row.U8(16u + column);
    if (v == 0) return SkillUntaught;
    return v == 255 ? SkillRefused : SkillByClass;
}

bool IsSkillAvailableTo(const RosterSkillUnit& unit, u16 skill) {
    const u32 code = GetSkillAvailabilityCode(unit, skill);
    if (code == SkillAvailable) return true;
    return IsSkillLearned(unit.data, skill) && code != SkillRefused;
}

} // namespace Kivo::Application
