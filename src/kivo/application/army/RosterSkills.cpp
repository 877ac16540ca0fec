#include "kivo/application/army/RosterSkills.h"

#include <algorithm>
#include <span>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyRoster.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/unit/AbilityAvailability.h"
#include "kivo/application/unit/EquipmentRules.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 ClassRows = 256;
constexpr u32 SkillGroupByte = 7;
constexpr u32 SkillGroups = 100;
constexpr u16 SpecialSkills[] = {0, 190, 195, 277, 200, 675, 169};

DataRow SkillRow(u16 skill) {
    const DataTable t = g_battleDataManager.abilityKindTable();
    return skill < static_cast<u32>(t.Count()) ? t.Row(skill) : DataRow{};
}

bool SlotInUse(int slot) {
    return slot >= 0 && slot < static_cast<int>(ArmyRosterSlots) && g_army.roster[slot].inUse != 0;
}

u16 SpecialSkillOf(const UNIT_PARAM& unit) {
    const i8 k = unit.defaultSkill;
    return k >= 0 && k < static_cast<i8>(std::size(SpecialSkills)) ? SpecialSkills[k] : 0;
}

bool IsSkillAvailable(const RosterSkillUnit& unit, u16 skill) {
    return (unit.specialSkill != 0 && skill == unit.specialSkill) || IsSkillReachedByClassLevels(unit, skill) ||
           IsSkillLearned(unit.data, skill);
}

void MarkSkillGroup(ROSTER_SAVE_PART& part, u16 skill) {
    const u8 g = SkillRow(skill).U8(SkillGroupByte);
    if (g >= 1 && g < SkillGroups) {
        part.table[g].value = 1;
        part.table[g].word = 0;
    }
}

bool Bit(const u8* bits, u32 n) {
    return ((bits[n >> 3] >> (n & 7)) & 1) != 0;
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

RosterAbilityData GetRosterAbilityData(int slot) {
    const ROSTER_SAVE_PART* part = RosterProgress(slot);
    if (part == nullptr) return {};
    return {part->part256, part->part128, sizeof part->part128};
}

RosterSkillUnit GetRosterSkillUnit(int slot) {
    RosterSkillUnit unit;
    if (!SlotInUse(slot)) return unit;
    const UNIT_PARAM& param = g_army.roster[slot].param;
    unit.data = GetRosterAbilityData(slot);
    unit.unitId = GetUnitId(param);
    unit.classId = param.classId;
    unit.specialSkill = SpecialSkillOf(param);
    return unit;
}

void InstallRosterAbilitySource() {
    SetRosterAbilitySource(GetRosterAbilityData);
}

int ListAvailableSkills(int slot, u16* out, int capacity, u8 kind) {
    if (!SlotInUse(slot) || out == nullptr) return 0;
    const RosterSkillUnit unit = GetRosterSkillUnit(slot);
    const UNIT_PARAM& param = g_army.roster[slot].param;
    const DataTable skills = g_battleDataManager.abilityKindTable();
    const u32 rows = std::min<u32>(SkillCount, static_cast<u32>(std::max<i64>(skills.Count(), 0)));
    int n = 0;
    for (u32 s = 1; s < rows && n < capacity; ++s) {
        const u16 skill = static_cast<u16>(s);
        if (kind != 0 && skills.Row(s).U8(2) != kind) continue;
        if (!IsSkillAvailable(unit, skill)) continue;
        const u16 variant =
            skill == unit.specialSkill ? skill : static_cast<u16>(GetUnitParamAbilityValue(param, skill) & 0xFFFF);
        out[n++] = variant != 0 ? variant : skill;
    }
    return n;
}

int ListBattleUnitTraits(const UNIT* unit, u16* out, int capacity) {
    if (unit == nullptr || out == nullptr) return 0;
    int n = 0;
    for (u8 t : unit->param.traits)
        if (t != 0 && n < capacity) out[n++] = t;
    const i8 slot = unit->param.rosterIndex;
    if (slot < 0 || n >= capacity) return n;
    u16 skills[SkillCount];
    const int listed = ListAvailableSkills(slot, skills, static_cast<int>(SkillCount), TraitSkillKind);
    const int held = n;
    for (int k = 0; k < listed && n < capacity; ++k)
        if (std::find(out, out + held, skills[k]) == out + held) out[n++] = skills[k];
    return n;
}

bool RegisterUnitAbilities(int slot) {
    if (!SlotInUse(slot)) return false;
    ROSTER_SAVE_PART& part = *RosterProgress(slot);
    const UNIT_PARAM& unit = g_army.roster[slot].param;
    for (const UNIT_ABILITY_SLOT& s : std::span(unit.abilities.slots).first(4)) {
        if (s.id == 0) continue;
        SetLearnedBit(part.part128, s.id);
        MarkSkillGroup(part, s.id);
    }
    // The class grants are marked straight into the learned set.
    u16 listed[AvailableListLimit];
    const u16 unitId = GetUnitId(unit);
    const int granted = CollectAvailableEntries(part.part128, {unit.classId, unit.growthLevel, unitId}, listed);
    std::string ids;
    for (u32 s = 1; s < SkillCount; ++s) {
        if (!Bit(part.part128, s)) continue;
        MarkSkillGroup(part, static_cast<u16>(s));
        ids += (ids.empty() ? "" : " ") + std::to_string(s);
    }
    nn::diag::LogVerbose(1, "kivo: army: unit %u (class %u, growth level %u) registers %d class skills; learned: %s",
                         unitId, unsigned{unit.classId}, unsigned{unit.growthLevel}, granted,
                         ids.empty() ? "none" : ids.c_str());
    return true;
}

RosterSkillSummary BuildRosterSkillSummary(int slot, u32 value) {
    RosterSkillSummary summary;
    summary.value = value;
    const ROSTER_SAVE_PART* part = RosterProgress(slot);
    if (!SlotInUse(slot) || part == nullptr) return summary;
    for (const UNIT_ABILITY_SLOT& s : g_army.roster[slot].param.abilities.slots)
        if (s.id != 0 && summary.abilityCount < std::size(summary.abilities))
            summary.abilities[summary.abilityCount++] = s.id;
    std::copy(std::begin(part->part128), std::end(part->part128), summary.learned);
    for (u32 g = 0; g < SkillGroups; ++g) {
        summary.groupValues[g] = part->table[g].value;
        summary.groupWords[g] = part->table[g].word;
    }
    return summary;
}

SkillGainSummary BuildSkillGainSummary(const RosterSkillSummary& before, const RosterSkillSummary& after) {
    SkillGainSummary gain;
    const auto listed = [](const u16* ids, u32 n, u16 id) { return std::find(ids, ids + n, id) != ids + n; };
    for (u32 i = 0; i < after.abilityCount && gain.abilityCount < SkillGainLimit; ++i) {
        const u16 id = after.abilities[i];
        if (!listed(before.abilities, before.abilityCount, id) && !listed(after.abilities, i, id))
            gain.abilities[gain.abilityCount++] = id;
    }
    for (u32 s = 1; s < SkillCount && gain.skillCount < SkillGainLimit; ++s)
        if (Bit(after.learned, s) && !Bit(before.learned, s))
            gain.skills[gain.skillCount++] = GetSkillAlias(static_cast<u16>(s)) != s ? s | SkillGainAliased : s;
    const DataTable skills = g_battleDataManager.abilityKindTable();
    const u32 rows = std::min<u32>(SkillCount, static_cast<u32>(std::max<i64>(skills.Count(), 0)));
    for (u32 s = 1; s < rows && gain.skillCount < SkillGainLimit; ++s) {
        const u8 g = skills.Row(s).U8(SkillGroupByte);
        if (g == 0 || g >= SkillGroups) continue;
        const bool grew = after.groupValues[g] > before.groupValues[g] || after.groupWords[g] > before.groupWords[g];
        if (grew) gain.skills[gain.skillCount++] = s | SkillGainAliased;
    }
    std::sort(gain.abilities, gain.abilities + gain.abilityCount);
    std::sort(gain.skills, gain.skills + gain.skillCount);
    return gain;
}

namespace {

u16 BestVariant(const UNIT_PARAM& param, u16 skill) {
    if (skill != 0 && skill == SpecialSkillOf(param)) return skill;
    return static_cast<u16>(GetUnitParamAbilityValue(param, skill) & 0xFFFF);
}

bool IsSpecialSkillId(u16 skill) {
    return skill != 0 && std::find(std::begin(SpecialSkills), std::end(SpecialSkills), skill) != std::end(SpecialSkills);
}

} // namespace

u32 GetSkillMasteryState(int slot, u16 skill) {
    const ROSTER_SAVE_PART* part = RosterProgress(slot);
    if (!SlotInUse(slot) || part == nullptr) return 2;
    const u16 v = BestVariant(g_army.roster[slot].param, skill);
    if (v == 0) return 2;
    const u8 g = SkillRow(v).U8(SkillGroupByte);
    const u32 n = g >= 1 && g < SkillGroups ? part->table[g].value : 0;
    const bool mastered = v < SkillCount && Bit(part->part128b, v);
    if (mastered) return 2;
    return n >= 1 && n != 1 ? 1 : 0;
}

void MarkSkillMastered(int slot, u16 skill) {
    ROSTER_SAVE_PART* part = RosterProgress(slot);
    if (!SlotInUse(slot) || part == nullptr) return;
    const u16 v = BestVariant(g_army.roster[slot].param, skill);
    SetLearnedBit(part->part128b, v);
}

u32 RemoveUnavailableAbilities(int slot) {
    if (!SlotInUse(slot)) return 0;
    const RosterSkillUnit unit = GetRosterSkillUnit(slot);
    UNIT_ABILITY_RECORD& abilities = g_army.roster[slot].param.abilities;
    u32 cleared = 0;
    for (u32 k = 0; k < 4; ++k) {
        UNIT_ABILITY_SLOT& s = abilities.slots[k];
        if (s.id == 0 || IsSkillAvailableTo(unit, s.id)) continue;
        s = UNIT_ABILITY_SLOT{};
        ++cleared;
    }
    return cleared;
}

void RefreshRosterUnit(int slot, const UNIT_PARAM& param) {
    if (slot < 0 || slot >= static_cast<int>(ArmyRosterSlots)) return;
    ARMY_UNIT_SLOT& entry = g_army.roster[slot];
    entry.param = param;
    entry.inUse = 1;
    ROSTER_SAVE_PART* part = RosterProgress(slot);
    const RosterSkillUnit unit = GetRosterSkillUnit(slot);
    for (UNIT_ABILITY_SLOT& s : std::span(entry.param.abilities.slots).first(4)) {
        if (s.id == 0) continue;
        const bool kept = s.id == unit.specialSkill || IsSkillReachedByClassLevels(unit, s.id) ||
                          IsSkillLearned(unit.data, s.id);
        if (!kept) {
            const u8 g = SkillRow(s.id).U8(SkillGroupByte);
            if (part != nullptr && g >= 1 && g < SkillGroups) part->table[g] = SAVE_VALUE_PAIR{};
            s = UNIT_ABILITY_SLOT{};
            continue;
        }
        if (SkillRow(s.id).U8(2) == 0) s = UNIT_ABILITY_SLOT{};
    }
    u16 ids[4];
    for (u32 k = 0; k < 4; ++k)
        ids[k] = entry.param.abilities.slots[k].id;
    RemoveFlaggedAbilities(ids);
    for (u32 k = 0; k < 4; ++k)
        if (ids[k] == 0) entry.param.abilities.slots[k] = UNIT_ABILITY_SLOT{};
    RecalcUnitParam(entry.param);
}

u32 GetAbilitySlotId(const UNIT_ABILITY_RECORD& abilities, u32 i) {
    if (i > 3) return 0;
    const UNIT_ABILITY_SLOT& s = abilities.slots[i];
    if (s.id == 0) return 0;
    return static_cast<u32>(s.id) | static_cast<u32>(s.a) << 16 | static_cast<u32>(s.b) << 24;
}

void GetSkillAvailabilityRecord(int slot, const u16 skills[4], u32 out[4]) {
    const RosterSkillUnit unit = GetRosterSkillUnit(slot);
    for (u32 k = 0; k < 4; ++k) {
        const u16 s = GetSkillAlias(skills[k]);
        if (IsSpecialSkillId(s))
            out[k] = GetSkillAvailabilityCode(unit, s);
        else if (s != 0 && s == unit.specialSkill)
            out[k] = 1;
        else
            out[k] = IsSkillReachedByClassLevels(unit, s) || IsSkillLearned(unit.data, s) ? 1 : 0;
    }
}

void SetRosterLevel(int slot, i32 level) {
    if (!SlotInUse(slot) || level < 2) return;
    ARMY_UNIT_SLOT& entry = g_army.roster[slot];
    entry.points = LevelPoints(std::min(std::max(LevelCaps.first, 1), level));
    const u8 l = static_cast<u8>(std::clamp(level, 1, 255));
    entry.param.growthLevel = l;
    SetUnitLevel(entry.param, l);
}

void ChangeClassAndLearn(int slot, u8 classId) {
    if (!SlotInUse(slot)) return;
    UNIT_PARAM& p = g_army.roster[slot].param;
    p.classId = classId;
    ROSTER_SAVE_PART* part = RosterProgress(slot);
    if (part != nullptr) {
        u16 listed[AvailableListLimit];
        const int granted = CollectAvailableEntries(part->part128, {p.classId, p.growthLevel, GetUnitId(p)}, listed);
        nn::diag::LogVerbose(1, "kivo: army: unit %u takes class %u and learns %d of its skills", GetUnitId(p),
                             unsigned{classId}, granted);
    }
    RemoveUnavailableAbilities(slot);
}

void ApplyRosterEffect(int slot, void* report, const RosterEffect& effect) {
    if (!SlotInUse(slot)) return;
    ARMY_UNIT_SLOT& entry = g_army.roster[slot];
    UNIT_PARAM& p = entry.param;
    switch (effect.kind) {
    case 1: {
        const u8 cap = static_cast<u8>(std::min(255, p.growthLevel + (effect.value & 0xFF)));
        p.growthLevel = cap;
        RecalcUnitParam(p);
        entry.points = std::max(entry.points, LevelPoints(std::min<i32>(std::max(LevelCaps.first, 1), cap)));
        break;
    }
    case 2:
        (void)AddUnitPoints(entry, report, static_cast<u32>(std::max(effect.value, 0)),
                            static_cast<u32>(std::max(LevelCaps.first, 1)), nullptr);
        break;
    default:
        ApplyStatEffect(p, StatEffect{effect.kind, effect.value});
        break;
    }
}

void LearnListedSkills(int slot, const u16* listed, int count) {
    ROSTER_SAVE_PART* part = RosterProgress(slot);
    if (part == nullptr || listed == nullptr) return;
    for (int i = 0; i < count; ++i)
        SetLearnedBit(part->part128, listed[i]);
}

} // namespace Kivo::Application
