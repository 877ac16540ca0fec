#include "kivo/application/unit/UnitGeneration.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/EffectEstimate.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStats.h"
#include "kivo/application/unit/WeaponArts.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

namespace {
namespace C = UnitTemplateColumn;

constexpr u32 LevelColumnTableA = 68;
constexpr u32 LevelColumnTableB = 87;
constexpr u32 SpellRowCount = 732;
constexpr u16 DualHandAbility = 192;
constexpr u32 CandidateCapacity = 1846;

namespace ItemByte {
constexpr u32 category = 2;
constexpr u32 twoHanded = 13;
constexpr u32 excluded = 14; // non-zero: never offered without a stock
constexpr u32 restriction = 15;
constexpr u32 rank = 26;
constexpr u32 chargeValue = 70;
constexpr u32 classMask = 88; // u64
constexpr u32 requiredLevel = 96;
} // namespace ItemByte
constexpr u32 ClassMaskBitColumn = 96; // class row, u16: low 6 bits pick the mask bit
constexpr u32 UnitLevelColumnRow = 4;  // unit row, byte
constexpr u32 UnitLevelColumnRowB = 81;
constexpr u8 ShieldCategory = 22;

u16 At16(const u8* t, u32 at) {
    return ks::util::loadLE16(t + at);
}

DataRow ItemRow(u16 item) {
    return GetItemRecord(item);
}

u8 CategoryOf(u16 item) {
    return ItemRow(item).U8(ItemByte::category);
}

DataRow CategoryRow(u8 category) {
    return g_battleDataManager.Table(GameDataWord::itemCategoryTable).Row(category);
}

bool HasWeaponMark(u8 category) {
    return category != ShieldCategory && CategoryRow(category).U8(2) != 0;
}

bool HasOffHandMark(u8 category) {
    return CategoryRow(category).U8(3) != 0;
}

bool IsHandCategory(u8 category) {
    return HasWeaponMark(category) || HasOffHandMark(category);
}

bool IsTwoHanded(u16 item) {
    return ItemRow(item).U8(ItemByte::twoHanded) != 0;
}

bool TemplateKeepsEmpty(const u8* t, int slot) {
    return t != nullptr && At16(t, C::equipment + 4u * static_cast<u32>(slot)) == TemplateSlotNeverFilled;
}

struct CandidateList {
    u16 ids[CandidateCapacity];
    u32 count = 0;
    void Add(u16 id) {
        if (count < CandidateCapacity) ids[count++] = id;
    }
};

void BuildCandidates(CandidateList& out, const UNIT_PARAM& unit, const ArmyStock* stock) {
    out.count = 0;
    if (stock == nullptr) {
        const i32 e = GetEffectiveLevel(unit);
        for (u16 id = 1; id <= ItemTableLastId; ++id) {
            const DataRow r = ItemRow(id);
            if (r.U8(ItemByte::excluded) == 0 && r.U8(ItemByte::requiredLevel) <= e) out.Add(id);
        }
        return;
    }
    for (u16 id = 0; id <= ItemTableLastId; ++id)
        if (stock->itemCount[id] != 0) out.Add(id);
    for (u16 id = 2000; id <= 2084; ++id)
        if ((stock->instanceOwned[(id - 2000) >> 3] >> ((id - 2000) & 7)) & 1) out.Add(id);
    for (u16 id = 3000; id <= 3999; ++id)
        if ((stock->secondBlockOwned[(id - 3000) >> 3] >> ((id - 3000) & 7)) & 1) out.Add(id);
}

void TakeFromStock(ArmyStock* stock, u16 item) {
    if (stock != nullptr && item != 0) RemoveStockItem(*stock, item);
}

void PutOn(UNIT_PARAM& unit, int slot, u16 item, ArmyStock* stock) {
    SetEquipSlot(unit, slot, item);
    TakeFromStock(stock, item);
}

// The class's set-spell estimate (class row byte 182) is not made yet; every class is scored by
// the item's own estimate.
i32 WeaponScore(const UNIT_PARAM& unit, int slot, u16 item) {
    UNIT_PARAM copy = unit;
    SetEquipSlot(copy, slot, item);
    RecalcUnitParam(copy);
    return EstimateItemEffect(copy, item, nullptr);
}

// The best admissible candidate for the slot; categories outside `mask` (bit per category,
// 0 = any) are skipped; `byRank` compares item byte 26 instead of the weapon score.
u16 BestFor(const UNIT_PARAM& unit, const CandidateList& list, int slot, u32 mask, bool byRank, bool oneHandedOnly,
            i32 wantCategory = -1) {
    u16 best = 0;
    i32 bestScore = 0;
    bool found = false;
    for (u32 i = 0; i < list.count; ++i) {
        const u16 id = list.ids[i];
        if (!IsItemAdmissible(unit, id, slot)) continue;
        const u8 category = CategoryOf(id);
        if (wantCategory >= 0 && category != wantCategory) continue;
        if (mask != 0 && (category >= 32 || ((mask >> category) & 1) == 0)) continue;
        if (oneHandedOnly && (IsTwoHanded(id) || !IsItemCategoryFlagA(id))) continue;
        if (wantCategory < 0 && !IsHandCategory(category)) continue;
        const i32 score = byRank ? ItemRow(id).U8(ItemByte::rank) : WeaponScore(unit, slot, id);
        if (!found || score > bestScore) {
            best = id;
            bestScore = score;
            found = true;
        }
    }
    return best;
}

// The hand of the dual-hand choice: one-handed marked weapons by score, else the best by score.
u16 DualHandPick(const UNIT_PARAM& unit, const CandidateList& list, int slot) {
    const u16 pick = BestFor(unit, list, slot, 0, false, true);
    return pick != 0 ? pick : BestFor(unit, list, slot, 0, false, false);
}

} // namespace

u8 NamedUnitClassAttribute(u16 unitId) {
    (void)unitId;
    return 0;
}

bool CanItemGoInSlot(u16 item, int slot) {
    if (IsAbilityId(item) || slot < 0 || slot > 6) return false;
    const u8 category = CategoryOf(item);
    if (category == 30 || category == 31) return false;
    if (IsHandCategory(category)) {
        if (IsTwoHanded(item)) return slot == 0;
        return slot == 0 || slot == 1;
    }
    if (category == ShieldCategory) return slot == 1;
    if (slot >= 2 && slot <= 5) return category >= 23 && category <= 28;
    return slot == 6 && category == 29;
}

bool IsCategoryWornElsewhere(const UNIT_PARAM& unit, u8 category, int slot) {
    for (int s = 2; s <= 5; ++s) {
        const u16 id = unit.equipment.itemIds[s];
        if (s != slot && id != 0 && CategoryOf(id) == category) return true;
    }
    return false;
}

bool IsItemAdmissible(const UNIT_PARAM& unit, u16 item, int slot) {
    if (!CanItemGoInSlot(item, slot)) return false;
    const DataRow r = ItemRow(item);
    const u32 bit = g_battleDataManager.classTable().Row(unit.classId).U16(ClassMaskBitColumn) & 63u;
    if (((r.U64(ItemByte::classMask) >> bit) & 1) == 0) return false;
    if (r.U8(ItemByte::requiredLevel) == 255) return false;
    const u8 restriction = r.U8(ItemByte::restriction);
    const u8 value = GetUnitClassValue(unit);
    if (!(restriction == 0 || (restriction == 1 && value == 0) || (restriction == 2 && value == 1))) return false;
    return !IsCategoryWornElsewhere(unit, r.U8(ItemByte::category), slot);
}

u32 GetProficiencyMask(const UNIT_PARAM& unit) {
    u32 mask = 0;
    for (u32 k = 0; k < 4; ++k) {
        const u16 h = unit.abilities.slots[k].id;
        if (h >= 1 && h <= 21 && GetUnitParamAbilityValue(unit, h) != 0) mask |= 1u << h;
    }
    return mask;
}

void AddSpellByAction(u16 spells[4], u16 action) {
    if (action == 0) return;
    const DataTable table = g_battleDataManager.abilityTable();
    const u32 rows = std::min<u32>(SpellRowCount, static_cast<u32>(std::max(0, table.Count())));
    for (u32 row = 0; row < rows; ++row) {
        if (table.Row(row).U16(4) != action) continue;
        for (u32 k = 0; k < 4; ++k)
            if (spells[k] == 0) {
                spells[k] = static_cast<u16>(1000 + row);
                return;
            }
        return;
    }
}

namespace {

constexpr u32 ClassActionMatrixWord = 53;
constexpr u32 SpellSetTableWord = 74;
constexpr u32 SpellFamilyTableWord = 75;
constexpr u8 SpellCategory = 34;
constexpr i32 NeverLearnt = 255;

struct SpellChoice {
    const UNIT_PARAM& unit;
    i32 level; // effective
    u8 classColumn;
    u16 counts[SpellRowCount];

    explicit SpellChoice(const UNIT_PARAM& u)
        : unit(u), level(GetEffectiveLevel(u)),
          classColumn(g_battleDataManager.classTable().Row(u.classId).U8(UnitLevelColumnRowB)) {
        std::fill(std::begin(counts), std::end(counts), u16{999});
    }
    static DataRow Spell(u32 row) { return g_battleDataManager.abilityTable().Row(row); }
    static DataRow Action(u32 a) { return g_battleDataManager.Table(GameDataWord::actionTable).Row(a); }
    i32 ActionLevel(u32 a) const {
        return g_battleDataManager.Table(ClassActionMatrixWord).Row(Action(a).U16(144)).U8(classColumn);
    }
    i32 Requirement(u32 row) const {
        const DataRow r = Spell(row);
        const u16 action = r.U16(4);
        return r.U8(2) == SpellCategory && action != 0 ? ActionLevel(action) : 0;
    }
    bool Available(u32 row) const {
        if (row >= SpellRowCount || counts[row] == 0) return false;
        const i32 need = Requirement(row);
        return need != NeverLearnt && need <= level;
    }
    static i32 SpellRowOf(u16 action) {
        for (u32 row = 0; row < SpellRowCount; ++row)
            if (Spell(row).U16(4) == action) return static_cast<i32>(row);
        return -1;
    }
    bool IsSet(u16 action) const {
        const i32 row = SpellRowOf(action);
        if (row < 0) return false;
        for (u16 s : unit.setSpells)
            if (s == 1000 + row) return true;
        return false;
    }
    // The highest variant of the action's group at or below it that the unit can learn.
    u16 LearnableVariant(u16 a) const {
        if (a == 0) return 0;
        const u16 group = Action(a).U16(26);
        for (i32 r = a, walked = 0; r >= group && walked < 16; --r, ++walked) {
            if (Action(static_cast<u32>(r)).U16(26) != group) continue;
            const i32 need = ActionLevel(static_cast<u32>(r));
            const i32 row = SpellRowOf(static_cast<u16>(r));
            if (need != NeverLearnt && need <= level && row >= 0 && Available(static_cast<u32>(row)))
                return static_cast<u16>(r);
        }
        return 0;
    }
    // Adds the variant when it is new and available; the availability drops either way.
    bool Take(UNIT_PARAM& out, u16 variant) {
        const i32 row = SpellRowOf(variant);
        if (variant == 0 || row < 0 || IsSet(variant) || !Available(static_cast<u32>(row))) return false;
        AddSpellByAction(out.setSpells, variant);
        --counts[row];
        return true;
    }
};

} // namespace

void AddAutomaticSpells(UNIT_PARAM& unit, u8 selector, u32* random) {
    for (u16 s : unit.setSpells)
        if (s != 0) return;
    const DataTable sets = g_battleDataManager.Table(SpellSetTableWord);
    DataRow set;
    for (i32 r = 0; r < sets.Count() && !set.valid(); ++r)
        if (sets.Row(r).U8(0) == unit.classId && sets.Row(r).U8(1) == selector) set = sets.Row(r);
    if (!set.valid()) return;
    auto choice = std::make_unique<SpellChoice>(unit);
    u32 limit = 0;
    for (u32 k = 0; k < 4; ++k)
        if (set.U16(2 + 2 * k) != 0) ++limit;
    const DataTable families = g_battleDataManager.Table(SpellFamilyTableWord);
    u32 picks = 0;
    for (u32 k = 0; k < 7 && picks < limit; ++k) {
        u16 action = set.U16(2 + 2 * k);
        if (action == 0) continue;
        for (i32 r = 0; r < families.Count(); ++r)
            if (families.Row(r).U16(0) == action) {
                action = families.Row(r).U16(2u * (unit.classAttribute + 1u));
                break;
            }
        if (action != 0 && choice->Take(unit, choice->LearnableVariant(action))) ++picks;
    }
    u16 groups[4];
    for (u32 k = 0; k < 4; ++k)
        groups[k] = set.U16(16 + 2 * k);
    std::vector<u32> pool;
    for (u32 row = 0; row < SpellRowCount; ++row) {
        const u16 action = SpellChoice::Spell(row).U16(4);
        const u16 g = SpellChoice::Action(action).U16(164);
        if (action != 0 && g != 0 && std::find(std::begin(groups), std::end(groups), g) != std::end(groups))
            pool.push_back(row);
    }
    while (picks < 4 && !pool.empty()) {
        std::vector<u32> open;
        for (u32 row : pool)
            if (choice->Available(row)) open.push_back(row);
        if (open.empty()) break;
        const u32 pick = open[(random != nullptr ? BattleRandom(random) : 0) % open.size()];
        if (choice->Take(unit, choice->LearnableVariant(SpellChoice::Spell(pick).U16(4)))) ++picks;
        pool.erase(std::find(pool.begin(), pool.end(), pick));
    }
}

void AutoEquipUnit(UNIT_PARAM& unit, ArmyStock* stock, bool fromStock, const u8* t) {
    ArmyStock* from = fromStock ? stock : nullptr;
    static CandidateList list; // large; generation runs on the game thread only
    const bool dualHands = GetUnitAbilityLevel(unit, DualHandAbility) != 0;
    constexpr u8 ArmourCategories[4] = {23, 24, 25, 27};
    for (int slot = 2; slot <= 5; ++slot) {
        if (unit.equipment.itemIds[slot] != 0 || TemplateKeepsEmpty(t, slot)) continue;
        BuildCandidates(list, unit, from);
        const u16 pick = BestFor(unit, list, slot, 0, true, false, ArmourCategories[slot - 2]);
        if (pick != 0) PutOn(unit, slot, pick, from);
    }
    const u32 proficiency = GetProficiencyMask(unit);
    u16* hands = unit.equipment.itemIds;
    if (dualHands && hands[0] == 0 && hands[1] == 0 && !TemplateKeepsEmpty(t, 0)) {
        BuildCandidates(list, unit, from);
        const u16 first = DualHandPick(unit, list, 0);
        if (first != 0) PutOn(unit, 0, first, from);
        if (!TemplateKeepsEmpty(t, 1)) {
            BuildCandidates(list, unit, from);
            const u16 second = DualHandPick(unit, list, 1);
            if (second != 0) PutOn(unit, 1, second, from);
        }
    }
    u32 weapons = 0, offHands = 0;
    for (u8 c = 1; c <= 20; ++c) {
        if (((proficiency >> c) & 1) == 0) continue;
        if (HasWeaponMark(c))
            weapons |= 1u << c;
        else if (HasOffHandMark(c))
            offHands |= 1u << c;
    }
    u32 allowed = weapons != 0 ? weapons : offHands;
    if (hands[0] == 0 && !TemplateKeepsEmpty(t, 0)) {
        BuildCandidates(list, unit, from);
        u16 pick = allowed != 0 ? BestFor(unit, list, 0, allowed, false, false) : 0;
        if (pick == 0) pick = BestFor(unit, list, 0, 0, false, false);
        if (pick != 0) {
            PutOn(unit, 0, pick, from);
            allowed &= ~(1u << CategoryOf(pick));
        }
    }
    if (hands[1] == 0 && !TemplateKeepsEmpty(t, 1) && hands[0] != 0 && !IsTwoHanded(hands[0])) {
        BuildCandidates(list, unit, from);
        u16 pick = 0;
        if (allowed != 0) {
            pick = BestFor(unit, list, 1, allowed, false, false);
            if (pick == 0) pick = BestFor(unit, list, 1, 0, false, false);
        } else {
            pick = BestFor(unit, list, 1, 0, true, false, ShieldCategory);
        }
        if (pick != 0) PutOn(unit, 1, pick, from);
    }
    if (hands[0] == 0 && hands[1] != 0 && CategoryOf(hands[1]) != ShieldCategory) {
        const u16 moved = hands[1];
        SetEquipSlot(unit, 1, 0);
        SetEquipSlot(unit, 0, moved);
    }
    RecalcUnitParam(unit);
}

void MakeUnitParamFromTemplate(UNIT_PARAM& out, const u8* t, const u32* usedNames, const u8* defaultLevel, u32* randomA,
                               u32* randomB) {
    InitUnitParam(out);
    if (t == nullptr) return;
    if (t[C::variantBit7] & 1) out.variantFlags |= 1u << 7;
    if (t[C::variantBit5] & 1) out.variantFlags |= 1u << 5;
    out.blockCHead = t[C::blockCHead];
    out.poolC = out.poolC2 = At16(t, C::poolC);
    out.classId = t[C::classId];

    const u8 base = t[C::level] != 0 ? t[C::level] : defaultLevel != nullptr ? *defaultLevel : 0;
    u8 level = static_cast<u8>(base + t[C::levelOffset]);
    if (level == 0) level = 1;
    const u8 cap = static_cast<u8>(LevelCaps.second & 0xFF);
    if (cap < level) level = cap;
    out.level = out.growthLevel = level;

    const u16 unitId = At16(t, C::unitId);
    out.classAttribute =
        t[C::classAttribute] == CompanionDeityMarker ? NamedUnitClassAttribute(unitId) : t[C::classAttribute];
    out.unitId = unitId;

    StatGrowth g;
    StatGrowth::Init(g, out);
    StatGrowth::SetBase(g, randomB, unitId, out.classId);
    StatGrowth::Store(g, out);
    StatGrowth::Init(g, out);
    StatGrowth::GrowLevels(g, level, 1, out.classId, unitId, randomB);
    StatGrowth::Store(g, out);

    const i32 spread = g_battleDataManager.Constant(131) / 2;
    // Without a state nothing is drawn, as for the stat growth and the name.
    const i32 bonus = randomA != nullptr ? DrawNormalBonus(spread, randomA) : 0;
    out.stat10 = static_cast<u8>(g_battleDataManager.Constant(130) + bonus);
    out.stat11 = t[C::stat11];

    out.nameId = At16(t, C::nameId);
    if (out.nameId == 0) {
        auto used = [&](u16 name) {
            for (u32 i = 0; usedNames != nullptr && i < UsedNameCount; ++i)
                if (usedNames[i] == name) return true;
            return false;
        };
        // A group has 256 names and the list holds at most 30, so the draw always ends.
        u32 tries = 0;
        do {
            const u32 r = randomA != nullptr ? BattleRandom(randomA) : 0;
            out.nameId = static_cast<u16>((t[C::nameGroup] << 8) | (r & 0xFF));
        } while (used(out.nameId) && randomA != nullptr && ++tries < 4096);
    }

    out.origin = 2;
    out.templateMarker = 1;
    out.flags = static_cast<u8>(((t[C::columnSelector] & 3) << 3) | (t[C::lowFlags] & 7) | ((t[C::flagBit5] & 1) << 5));
    out.side = t[C::side];
    out.variantFlags = static_cast<u16>((out.variantFlags & ~31u) | (t[C::variantRow] & 31));

    for (u32 k = 0; k < 7; ++k) {
        u16 item = At16(t, C::equipment + 4 * k);
        if (item == TemplateSlotNeverFilled) item = 0;
        out.equipment.itemIds[k] = item;
        out.equipment.first[k] = item != 0 ? ItemRow(item).U8(ItemByte::chargeValue) : 0;
        out.equipment.second[k] = 0;
    }
    for (u32 k = 0; k < 4; ++k)
        AddSpellByAction(out.setSpells, At16(t, C::spells + 2 * k));
    for (u32 k = 0; k < 4; ++k) {
        const u16 id = At16(t, C::linkedIds + 4 * k);
        if (id == 0) continue;
        out.linkedIds[k] = id;
        out.linkedIdBytes[k] = t[C::linkedIds + 4 * k + 2];
        out.linkedIdFlags[k] = 0;
    }
    std::memset(&out.abilities, 0, sizeof out.abilities);
    u32 next = 0;
    for (u32 k = 0; k < 4; ++k) {
        const u16 id = At16(t, C::abilities + 4 * k);
        if (id == 0) continue;
        UNIT_ABILITY_SLOT& s = out.abilities.slots[next++];
        s.id = id;
        s.a = static_cast<u8>(std::min<u32>(level, At16(t, C::abilities + 4 * k + 2)));
        s.b = 0;
    }
    if (t[C::autoEquip] != 0) AutoEquipUnit(out, nullptr, false, t);
    if (t[C::spellSet] != 0) AddAutomaticSpells(out, t[C::spellSet], randomA);
    out.equipSum = out.equipSum2 = static_cast<u16>(CalcUnitEquipSum(out));
    const ArmyServices& services = GetArmyServices();
    out.graphicsVariant = services.graphicsVariant != nullptr ? services.graphicsVariant() : 0;

    const u8 column = static_cast<u8>((out.flags >> 3) & 3) != 0 ? static_cast<u8>((out.flags >> 3) & 3) : 2;
    const DataRow unitRow = g_battleDataManager.UnitRow(unitId);
    const u8 rowA = t[C::levelColumnRow] != 0 ? t[C::levelColumnRow] : unitRow.U8(UnitLevelColumnRow);
    out.tableColumnA = static_cast<u8>(g_battleDataManager.Table(LevelColumnTableA).Row(rowA).U32(4u * (column - 1u)));
    out.tableColumnB = static_cast<u8>(
        g_battleDataManager.Table(LevelColumnTableB).Row(unitRow.U8(UnitLevelColumnRowB)).U32(4u * (column - 1u)));

    std::memset(out.heldArts, 0, sizeof out.heldArts);
    if (t[C::heldArtsFromEquipment] == 0) {
        u32 n = 0;
        for (u32 k = 0; k < 8; ++k) {
            const u16 art = At16(t, C::heldArts + 2 * k);
            if (art != 0) out.heldArts[n++] = static_cast<i16>(art);
        }
    } else {
        u16 arts[8] = {};
        const u32 n = std::min<u32>(CollectHeldArts(arts, 8, out), 8);
        for (u32 k = 0; k < n; ++k)
            out.heldArts[k] = static_cast<i16>(arts[k]);
    }
    out.graphicId = CalcGraphicIdByClass(unitId, out.classId, out.graphicsVariant,
                                         static_cast<u8>(out.variantFlags & 31), out.side);
    RecalcUnitParam(out);
}

void MakeUnitParam(UNIT_PARAM& out, const u8* t, const u32* usedNames, const u8* defaultLevel, u32* random) {
    MakeUnitParamFromTemplate(out, t, usedNames, defaultLevel, random, random);
}

} // namespace Kivo::Application
