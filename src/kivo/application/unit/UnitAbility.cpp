#include "kivo/application/unit/UnitAbility.h"

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UnitParam.h"

namespace Kivo::Application {

namespace {

constexpr u32 AbilityTableEntry = 13; // the ability table, by ability number
constexpr u32 ClassTableEntry = 21;
constexpr u32 UnitTableEntry = 22;
constexpr u32 AbilityLevelled = 7;       // ability row, byte; 0: no levels
constexpr u32 AbilityMastery = 16;       // ability row, byte per class group from here
constexpr u32 AbilityRankGroup = 88;     // ability row, u16; 0: a single ability
constexpr u32 AbilityNoMastery = 94;     // ability row, byte; non-zero: not learnt by mastery
constexpr u32 AbilityRestriction = 101;  // ability row, byte; 0: any unit
constexpr u32 ClassGroup = 83;           // class row, byte
constexpr u32 UnitRestriction = 83;      // unit row, byte
constexpr u32 ItemGrantedAbility = 71;   // item record, byte
constexpr u32 ItemGrantedAbility2 = 136; // item record, u16
constexpr i64 AbilityLevelCap = 24;      // constant row
constexpr u8 MasteryNever = 255;
constexpr u8 LearnedListClass = 51; // its roster units use only abilities they learnt
constexpr u16 SetBonusAbilities[7] = {0, 190, 195, 277, 200, 675, 169};

RosterAbilitySource g_rosterAbilitySource = nullptr;

DataTable Abilities() { return g_battleDataManager.Entry(AbilityTableEntry); }
u8 ClassGroupOf(u32 classId) { return g_battleDataManager.Entry(ClassTableEntry).RowOrFirst(classId).U8(ClassGroup); }
u8 RestrictionOf(u16 unitId) { return g_battleDataManager.Entry(UnitTableEntry).RowOrFirst(unitId).U8(UnitRestriction); }
u8 RequiredMastery(const DataRow& row, u32 group) { return row.U8(AbilityMastery + group); }

u32 Pack(u32 level, u32 ability) { return (level << 16) | (ability & 0xFFFF); }
u32 LevelOf(u32 packed) { return packed >> 16; }

bool RecordGrants(const DataRow& record, u16 ability) {
    return record.valid() && (record.U8(ItemGrantedAbility) == ability || record.U16(ItemGrantedAbility2) == ability);
}

bool IsSetBonus(u8 setId, u16 ability) {
    const u16 bonus = GetSetBonusAbility(setId);
    return bonus != 0 && bonus == ability;
}

struct RosterView {
    RosterAbilityData data;
    u8 ClassLevel(u32 classId) const { return data.classLevels != nullptr && classId < 256 ? data.classLevels[classId] : 0; }
    bool Learned(u16 ability) const {
        const u32 byte = ability / 8u;
        return data.learnedBits != nullptr && byte < data.learnedBytes && ((data.learnedBits[byte] >> (ability % 8)) & 1);
    }
};

// The answer with the highest rank over every class the entry has a level in; ties keep the
// earlier class.
u32 MasteryCheck(u16 ability, const RosterView& roster, u16 unitId, u16 linkClass, u8 linkLevel) {
    const DataRow row = Abilities().RowOrFirst(ability);
    const u16 group = row.U16(AbilityRankGroup);
    u32 best = 0;
    for (u32 i = 1; i < 256; ++i) {
        u8 level = roster.ClassLevel(i);
        if (i == linkClass && linkLevel > level) level = linkLevel;
        if (level == 0) continue;
        if (group == 0) {
            const u8 q = RequiredMastery(row, ClassGroupOf(i));
            if (q != 0 && q != MasteryNever && q <= level) return Pack(1, ability);
            continue;
        }
        u32 answer[8];
        if (GetRankGroupAnswer(group, {static_cast<u8>(i), level, unitId}, answer) > 0 &&
            LevelOf(answer[0]) > LevelOf(best))
            best = answer[0];
    }
    return best;
}

u32 ClassCheck(u16 ability, const RosterView& roster, const UNIT_PARAM& entry, const AbilityCheckContext& context) {
    const DataTable abilities = Abilities();
    const u16 group = abilities.RowOrFirst(ability).U16(AbilityRankGroup);
    u32 candidates[8];
    int count = 1;
    if (group == 0)
        candidates[0] = Pack(1, ability);
    else
        count = GetRankGroupAnswer(group, context, candidates);
    const u8 unitCode = RestrictionOf(context.unitId);
    const u8 contextGroup = ClassGroupOf(context.classId);
    const bool learnedOnly = entry.classId == LearnedListClass;
    for (int n = 0; n < count; ++n) {
        const u16 h = static_cast<u16>(candidates[n] & 0xFFFF);
        const DataRow row = abilities.RowOrFirst(h);
        if (IsSetBonus(entry.EquipSetId(), h)) return candidates[n];
        if (row.U8(AbilityNoMastery) == 0) {
            for (u32 i = 0; i < 256; ++i) {
                // A class group that may never learn the ability does not unlock it either.
                const u8 q = RequiredMastery(row, ClassGroupOf(i));
                if (q != 0 && q != MasteryNever && q <= roster.ClassLevel(i)) return candidates[n];
            }
        }
        if (learnedOnly && !roster.Learned(h)) continue;
        const u8 restriction = row.U8(AbilityRestriction);
        if ((unitCode == 0 || restriction == 0 || restriction == unitCode) &&
            RequiredMastery(row, contextGroup) != MasteryNever)
            return candidates[n];
    }
    return 0;
}

} // namespace

u16 GetSetBonusAbility(u8 setId) {
    return setId < 7 ? SetBonusAbilities[setId] : 0;
}

void SetRosterAbilitySource(RosterAbilitySource source) {
    g_rosterAbilitySource = source;
}

int GetRankGroupAnswer(u16 group, const AbilityCheckContext& context, u32 out[8]) {
    if (group == 0) return 0;
    const DataTable abilities = Abilities();
    const i64 rows = static_cast<u32>(abilities.Count());
    const u8 unitCode = RestrictionOf(context.unitId);
    u16 collected[8];
    int count = 0;
    for (i64 r = group; r < rows && count < 8; ++r) {
        const DataRow row = abilities.Row(r);
        if (row.U16(AbilityRankGroup) != group) {
            if (count > 0) break;
            continue;
        }
        const u8 restriction = row.U8(AbilityRestriction);
        if (restriction != 0 && unitCode != 0 && restriction != unitCode) continue;
        collected[count++] = static_cast<u16>(r);
    }
    const u8 classGroup = ClassGroupOf(context.classId);
    int written = 0;
    for (int rank = count; rank >= 1; --rank) {
        const u16 id = collected[rank - 1];
        const u8 q = RequiredMastery(abilities.Row(id), classGroup);
        if (q != MasteryNever && q <= context.growthLevel)
            out[written++] = Pack(static_cast<u32>(rank), id);
    }
    return written;
}

u32 CheckUnitCanUseAbility(u8 setId, u16 ability, const AbilityCheckContext& context, i8 rosterIndex, u16 linkClass,
                           u8 linkLevel) {
    if (ability == 0) return 0;
    if (IsSetBonus(setId, ability)) return Pack(1, ability);
    const u16 group = Abilities().RowOrFirst(ability).U16(AbilityRankGroup);
    if (rosterIndex < 0 || static_cast<u32>(rosterIndex) >= ArmyRosterSlots) {
        if (group == 0) return Pack(1, ability);
        u32 answer[8];
        if (GetRankGroupAnswer(group, context, answer) > 0) return answer[0];
        if (linkClass == 0) return 0;
        const AbilityCheckContext linked{static_cast<u8>(linkClass), linkLevel, context.unitId};
        return GetRankGroupAnswer(group, linked, answer) > 0 ? answer[0] : 0;
    }
    RosterView roster;
    if (g_rosterAbilitySource != nullptr) roster.data = g_rosterAbilitySource(rosterIndex);
    const UNIT_PARAM& entry = g_army.roster[rosterIndex].param;
    const u32 m = MasteryCheck(ability, roster, context.unitId, linkClass, linkLevel);
    const u32 c = ClassCheck(ability, roster, entry, context);
    if (m == 0) return c;
    return c != 0 && LevelOf(c) > LevelOf(m) ? c : m;
}

u32 GetUnitParamAbilityValue(const UNIT_PARAM& param, u16 ability) {
    return CheckUnitCanUseAbility(param.EquipSetId(), ability, {param.classId, param.growthLevel, param.unitId},
                                  param.rosterIndex, param.linkClass, param.linkLevel);
}

u8 GetUnitAbilityLevel(const UNIT_PARAM& param, u16 ability) {
    if (ability == 0) return 0;
    for (u32 i = 0; i < 4; ++i) {
        const UNIT_ABILITY_SLOT& slot = param.abilities.slots[i];
        if (slot.id != ability || GetUnitParamAbilityValue(param, ability) == 0) continue;
        const DataRow row = Abilities().RowOrFirst(ability);
        if (row.U8(AbilityLevelled) == 0) return 1;
        const i32 cap = g_battleDataManager.Constant(AbilityLevelCap);
        i32 level = static_cast<i32>(slot.a) + static_cast<i32>(slot.b);
        if (level > cap) level = cap;
        const u8 held = static_cast<u8>(level);
        if (held != 0) return held;
        break;
    }
    for (u16 id : param.equipment.itemIds)
        if (id != 0 && RecordGrants(GetItemRecord(id), ability)) return 1;
    const u16 innate = GetUnitClassValue50(param);
    if (innate != 0 && RecordGrants(GetItemRecord(innate), ability)) return 1;
    return IsSetBonus(param.EquipSetId(), ability) ? 1 : 0;
}

i32 FindAbilitySlotIndex(const UNIT_PARAM& param, u16 ability) {
    for (i32 k = 0; k < 4; ++k) {
        const u16 id = param.abilities.slots[k].id;
        const u16 usable = id != 0 && (GetUnitParamAbilityValue(param, id) & 0xFFFFu) != 0 ? id : 0;
        if (usable == ability) return k;
    }
    return -1;
}

} // namespace Kivo::Application
