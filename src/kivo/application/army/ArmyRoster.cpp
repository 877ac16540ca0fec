#include "kivo/application/army/ArmyRoster.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/RosterSkills.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/unit/AbilityAvailability.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u16 TitleMask = 0x1F;
constexpr u16 TitleUnionName = 19;
constexpr u16 FlagWordUnmarkable = 0x20;
constexpr u8 MagicCategory = 34;
constexpr u32 ConsumableRows = 732;
constexpr u32 ConsumableEffectByte = 44;
constexpr u32 ConsumableEffectValue = 46;
constexpr u32 ActionMagicRequirement = 144;
constexpr u32 ClassMagicColumn = 81;
constexpr u32 ClassSkillColumn = 83;
constexpr u32 UnitSkillGroup = 83;
constexpr u32 SkillUnitGroup = 101;
constexpr u32 SkillSpecialByte = 94;
constexpr u32 SkillRequirementBase = 16;
constexpr int RestrictingClassRow = 51;
constexpr u16 DefaultSkills[] = {0, 190, 195, 277, 200, 675, 169};

bool SlotInUse(const ARMY& army, int slot) {
    return slot >= 0 && slot < static_cast<int>(ArmyRosterSlots) && army.roster[slot].inUse != 0;
}


u16 DefaultSkillOf(const UNIT_PARAM& unit) {
    const i8 k = unit.defaultSkill;
    return k >= 0 && k < static_cast<i8>(std::size(DefaultSkills)) ? DefaultSkills[k] : 0;
}

bool LearnedBit(const u8* bits, u32 bytes, u16 skill) {
    return skill / 8u < bytes && ((bits[skill >> 3] >> (skill & 7)) & 1) != 0;
}

// The magic requirement table has no game-data word of its own; without it no class is kept
// from any magic.
DataTable MagicRequirementTable() {
    return DataTable{};
}

} // namespace

ROSTER_SAVE_PART* RosterProgress(int slot) {
    if (slot < 0 || slot >= static_cast<int>(ArmyRosterSlots)) return nullptr;
    return &GetGameImageState().armyPart->roster[slot];
}

void SetLevelCapped(UNIT_PARAM& unit, i32 level) {
    const i32 own = unit.level;
    const i32 effective = std::min(level, own);
    unit.levelBonus = static_cast<i8>(std::clamp(effective - own, -128, 0));
    RecalcUnitParam(unit);
    unit.pool0 = unit.derived[0];
}

void ApplyLevelSync(ARMY& army, i32 level) {
    if (level < 1) return;
    for (ARMY_UNIT_SLOT& slot : army.roster) {
        if (slot.inUse == 0) continue;
        SetLevelCapped(slot.param, level);
        slot.param.levelSync = 1;
    }
}

void RestoreOwnLevels(ARMY& army) {
    for (ARMY_UNIT_SLOT& slot : army.roster) {
        if (slot.inUse == 0) continue;
        SetLevelCapped(slot.param, slot.param.level);
        slot.param.levelSync = 0;
    }
}

bool IsUnitMarkable(const UNIT_PARAM& unit) {
    return (unit.variantFlags & FlagWordUnmarkable) == 0;
}

namespace {

void MarkSlots(ARMY& army, bool restore) {
    for (u32 i = 0; i < ArmyRosterSlots; ++i) {
        ARMY_UNIT_SLOT& slot = army.roster[i];
        if (slot.inUse == 0 || !IsUnitMarkable(slot.param)) continue;
        army.entryBytesA[i] = restore ? army.entryBytesB[i] : 0;
    }
    for (u32 i = 0; i < ArmyRosterSlots; ++i) {
        ARMY_UNIT_SLOT& slot = army.roster[i];
        if (slot.inUse != 0 && IsUnitMarkable(slot.param)) slot.param.slotMark = army.entryBytesA[i];
    }
}

} // namespace

void ResetSlotMarks(ARMY& army) {
    MarkSlots(army, false);
}

void RestoreSlotMarks(ARMY& army) {
    MarkSlots(army, true);
}

void SetClassLevel(ARMY& army, int slot, int classRow, u8 value) {
    if (!SlotInUse(army, slot) || classRow < 0 || classRow >= 256) return;
    RosterProgress(slot)->part256[classRow] = value;
}

void InheritMemberProgress(ARMY& army, int dst, int src) {
    if (!SlotInUse(army, dst) || !SlotInUse(army, src)) return;
    ARMY_UNIT_SLOT& to = army.roster[dst];
    to.points = std::max(to.points, army.roster[src].points);
    ROSTER_SAVE_PART& a = *RosterProgress(dst);
    const ROSTER_SAVE_PART& b = *RosterProgress(src);
    a.value1 = b.value1;
    std::memcpy(a.part128, b.part128, sizeof a.part128);
    std::memcpy(a.table, b.table, sizeof a.table);
    RecalcUnitParam(to.param);
}

bool CanUnitUseSkill(const ARMY& army, int slot, u16 skill, const UNIT_PARAM* other) {
    if (!SlotInUse(army, slot)) return false;
    const UNIT_PARAM& unit = army.roster[slot].param;
    const ROSTER_SAVE_PART& part = *RosterProgress(slot);
    RosterSkillUnit who;
    who.data = {part.part256, part.part128, sizeof part.part128};
    who.unitId = GetUnitId(unit);
    who.classId = unit.classId;
    const u16 defaultSkill = DefaultSkillOf(unit);
    if (defaultSkill != 0 && skill == defaultSkill) return true;
    const DataRow row = g_battleDataManager.abilityKindTable().RowOrFirst(skill);
    if (skill != 0 && row.U8(SkillSpecialByte) == 0 && IsSkillReachedByClassLevels(who, skill)) return true;
    bool usable = LearnedBit(part.part128, sizeof part.part128, skill);
    if (!usable && other != nullptr && other->classId != unit.classId) {
        u8 copy[AbilityRows / 8];
        std::memcpy(copy, part.part128, sizeof copy);
        u16 listed[AvailableListLimit];
        CollectAvailableEntries(copy, {other->classId, unit.level, who.unitId}, listed);
        usable = LearnedBit(copy, sizeof copy, skill);
    }
    if (!usable) return false;
    const u8 unitGroup = g_battleDataManager.UnitRow(who.unitId).U8(UnitSkillGroup);
    const u8 skillGroup = row.U8(SkillUnitGroup);
    if (unitGroup != 0 && skillGroup != 0 && unitGroup != skillGroup) return false;
    const u8 column = g_battleDataManager.classTable().RowOrFirst(RestrictingClassRow).U8(ClassSkillColumn);
    return row.U8(SkillRequirementBase + column) != 255;
}

bool CanLeaderUseSkill(const ARMY& army, u16 skill, const UNIT_PARAM* other) {
    for (u32 i = 0; i < ArmyRosterSlots; ++i)
        if (army.roster[i].inUse != 0 && army.roster[i].param.unitId == 1)
            return CanUnitUseSkill(army, static_cast<int>(i), skill, other);
    return false;
}

const char* GetUnionNameText(const ARMY& army) {
    static ARMY_NAME_SHORT shown;
    static char text[sizeof shown.text + 1];
    for (const ARMY_UNIT_SLOT& slot : army.roster) {
        if (slot.inUse == 0 || slot.param.unitId != 1) continue;
        const u16 title = slot.param.variantFlags & TitleMask;
        if (title == TitleUnionName) break;
        const char* label = g_battleDataManager.GetAffiliationName(title);
        return label != nullptr ? label : "";
    }
    shown = GetNameRecord(army.firstName);
    std::memcpy(text, shown.text, sizeof shown.text);
    text[sizeof shown.text] = '\0';
    return text;
}

void AutoAssignMagic(ARMY& army, int slot) {
    if (!SlotInUse(army, slot)) return;
    UNIT_PARAM& unit = army.roster[slot].param;
    std::fill(std::begin(unit.setSpells), std::end(unit.setSpells), u16{0});
    u32 owned[ConsumableRows] = {}, used[ConsumableRows] = {};
    const DataTable consumables = g_battleDataManager.abilityTable();
    for (u32 i = 0; i < ConsumableRows; ++i)
        if (consumables.Row(i).U8(2) == MagicCategory) owned[i] = GetStock(army.stock, 1000 + i);
    for (u32 s = 0; s < ArmyRosterSlots; ++s) {
        if (static_cast<int>(s) == slot || army.roster[s].inUse == 0) continue;
        for (u16 id : army.roster[s].param.setSpells)
            if (id >= 1000 && id < 1000 + ConsumableRows && consumables.Row(id - 1000u).U8(2) == MagicCategory)
                ++used[id - 1000u];
    }
    const u8 column = g_battleDataManager.classTable().RowOrFirst(unit.classId).U8(ClassMagicColumn);
    const DataTable actions = g_battleDataManager.Table(GameDataWord::actionTable);
    const DataTable requirements = MagicRequirementTable();
    const i32 cap = GetUnitLevelLimit(unit);
    u32 next = 0;
    for (u32 i = 0; i < ConsumableRows; ++i) {
        const u16 group = consumables.Row(i).U16(4);
        if (owned[i] == 0 || group == 0) continue;
        const DataRow need = requirements.Row(actions.RowOrFirst(group).U16(ActionMagicRequirement));
        const u8 level = need.U8(column);
        if (need.valid() && (level == 255 || level > cap)) owned[i] = 0;
        // The free copies go to the member from the lowest id on, one magic a slot.
        const u32 free = std::max(owned[i], used[i]) - used[i];
        if (free != 0 && next < std::size(unit.setSpells)) unit.setSpells[next++] = static_cast<u16>(1000 + i);
    }
    g_gameProgress.dirty = 1;
}

bool ApplyConsumableToUnit(ARMY& army, int slot, const UNIT_PARAM* target, u16 id, u32 mode) {
    (void)army;
    const DataTable consumables = g_battleDataManager.abilityTable();
    if (!consumables.present()) return false;
    const DataRow row = consumables.RowOrFirst(id % 1000);
    // No effect kind is given a meaning yet: the effect is named, the unit is left as it is.
    nn::diag::LogVerbose(1, "kivo: army: consumable %u (effect %u, value %u, mode %u) used on roster slot %d%s", id,
                         row.U8(ConsumableEffectByte), row.U16(ConsumableEffectValue), mode, slot,
                         target != nullptr ? "" : " (no target)");
    return true;
}

bool UseConsumable(ARMY& army, const UNIT_PARAM* target, int slot, u32 mode, u16 id) {
    if (id == 0 || !HasItem(army, id)) return false;
    if (ApplyConsumableToUnit(army, slot, target, id, mode)) ConsumeItem(army, id);
    return true;
}

bool ApplyAbilityItem(ARMY_UNIT_SLOT& entry, AbilityItemEffect& effect, u16 id, i32 levelCap) {
    effect = AbilityItemEffect{};
    const DataRow row = g_battleDataManager.abilityTable().RowOrFirst(id % 1000);
    effect.kind = row.U8(ConsumableEffectByte);
    const u16 value = row.U16(ConsumableEffectValue);
    UNIT_PARAM& unit = entry.param;
    switch (effect.kind) {
    case 1:
    case 2: {
        const u8 before = unit.level;
        AddUnitPoints(entry, nullptr, value, static_cast<u32>(std::max(levelCap, 1)), nullptr);
        effect.levelsGained = static_cast<u8>(unit.level > before ? unit.level - before : 0);
        effect.applied = true;
        break;
    }
    case 3:
        // Stats 0-11 take the raise its constant gives; the stat's value at its cap is refused
        // before the use, not here.
        if (value < UnitStatCount + 2) {
            ApplyStatEffect(unit, StatEffect{3, value});
            effect.applied = true;
        }
        break;
    case 4:
        if (value >= 1 && value <= 6 && unit.classAttribute != value) {
            unit.classAttribute = static_cast<u8>(value);
            effect.applied = true;
        }
        break;
    default:
        break;
    }
    if (effect.applied) RecalcUnitParam(unit);
    return effect.applied;
}

bool UseItemOnRosterUnit(ARMY& army, AbilityItemEffect& effect, int slot, i32 levelCap, u16 id) {
    effect = AbilityItemEffect{};
    if (!SlotInUse(army, slot) || id == 0 || !HasItem(army, id)) return false;
    if (ApplyAbilityItem(army.roster[slot], effect, id, levelCap)) ConsumeItem(army, id);
    return true;
}

} // namespace Kivo::Application
