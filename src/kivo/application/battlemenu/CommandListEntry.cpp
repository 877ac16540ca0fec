#include "kivo/application/battlemenu/CommandListEntry.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/battlemenu/CommandRows.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/text/TEXT_MANAGER.h"

namespace Kivo::Application {

using Framework::ContextMenuInfo;

namespace {

constexpr u8 RefSkill = 4;
constexpr u8 RefAction = 3;
constexpr u8 FreeCostTrait = 10;

DataRow SkillRow(int id) {
    return g_battleDataManager.Entry(SkillTableEntry).RowOrFirst(id);
}

DataRow ActionRow(int id) {
    return g_battleDataManager.Table(GameDataWord::actionTable).RowOrFirst(id);
}

const char* SkillName(int id) {
    return GetBattleTextByIndex(SkillRow(id).U16(SkillColumn::TextRow) + static_cast<i32>(SkillTextRowBase));
}

const char* ActionText2(int action) {
    return g_battleDataManager.GetActionText2(static_cast<u16>(action));
}

bool Usable(const ACTION_REF& ref, const UNIT& unit) {
    const u32 code = CheckActionUsable(ref, unit, nullptr, false, false);
    return code == 0 || code == 12;
}

int DefaultSkillIds(const UNIT* unit, u16* out, int capacity) {
    int n = 0;
    for (i16 art : unit->param.heldArts)
        if (art > 0 && n < capacity) out[n++] = static_cast<u16>(art);
    return n;
}

int DefaultTraitIds(const UNIT* unit, u16* out, int capacity) {
    int n = 0;
    for (u8 t : unit->param.traits)
        if (t != 0 && n < capacity) out[n++] = t;
    return n;
}

int DefaultCarriedItems(const UNIT* unit, u16* out, int capacity) {
    int n = 0;
    for (u16 id : unit->param.equipment.itemIds)
        if (id != 0 && n < capacity) out[n++] = id;
    return n;
}

int SkillIds(const UNIT* unit, u16* out, int capacity) {
    return g_commandListQueries.skillIds ? g_commandListQueries.skillIds(unit, out, capacity)
                                         : DefaultSkillIds(unit, out, capacity);
}

int TraitIds(const UNIT* unit, u16* out, int capacity) {
    return g_commandListQueries.traitIds ? g_commandListQueries.traitIds(unit, out, capacity)
                                         : DefaultTraitIds(unit, out, capacity);
}

int CarriedItems(const UNIT* unit, u16* out, int capacity) {
    return g_commandListQueries.carriedItems ? g_commandListQueries.carriedItems(unit, out, capacity)
                                             : DefaultCarriedItems(unit, out, capacity);
}

// Remaining uses of an equipment slot: the slot's first byte unless the battle says otherwise.
int RemainingUses(const UNIT* unit, int slot) {
    if (g_commandListQueries.remainingUses) return g_commandListQueries.remainingUses(unit, slot);
    return unit->param.equipment.first[slot];
}

int Clamp(int n, int capacity) {
    return std::clamp(n, 0, std::max(capacity, 0));
}

} // namespace

u8 CountKindOf(int costKind) {
    switch (costKind) {
    case 2:
        return 1;
    case 3:
    case 4:
        return 2;
    default:
        return 0;
    }
}

void CommandListEntry::Set(i32 k, i32 i, i32 idx, const char* name) {
    kind = k;
    id = i;
    index = idx;
    nameText = name;
    displayKind = 0;
    flags = 0;
    count = 0;
    countKind = 0;
    uses[0] = uses[1] = 0;
}

int BuildSkillList(const UNIT* unit, CommandListEntry out[], int capacity) {
    if (unit == nullptr || out == nullptr || capacity <= 0) return 0;
    u16 ids[SkillIdLimit];
    const int listed = Clamp(SkillIds(unit, ids, SkillIdLimit), SkillIdLimit);
    SortIdsByGameOrder(ids, listed);
    int n = 0;
    for (int k = 0; k < listed && n < capacity; ++k) {
        const u16 c = ids[k];
        if (c == 0) continue;
        CommandListEntry& e = out[n++];
        e.Set(CommandListEntry::KindSkill, c, 0, SkillName(c));
        const u16 a = SkillRow(c).U16(SkillColumn::Action);
        const DataRow action = ActionRow(a);
        const u8 g = action.U8(ActionCostColumn::Kind);
        const i16 h = g == 4 ? 0 : action.I16(ActionCostColumn::Cost);
        const int l = h != 0 ? g : 0;
        e.count = h;
        e.countKind = l == 1 ? 0 : l == 2 ? 1 : l == 3 ? 2 : 0;
        if (l == 0) continue;
        ACTION_REF ref{};
        ref.Set(RefSkill, c, 0);
        const bool refused = !CheckUnitRequirement(unit->param, action) || !Usable(ref, *unit);
        e.SetDisabled(refused);
    }
    return n;
}

int BuildSpellList(const UNIT* unit, CommandListEntry out[], int capacity, int school) {
    if (unit == nullptr || out == nullptr || capacity <= 0) return 0;
    u16 actions[4] = {};
    const u32 found = CollectItemActions(unit->param.setSpells, actions, false);
    u16 kept[4] = {};
    const int n = std::min(FilterActionsByCategory(kept, actions, static_cast<u16>(std::min<u32>(found, 4)), school),
                           std::min(capacity, SpellIdLimit));
    FillActionEntries(unit, out, kept, n);
    return n;
}

int BuildTraitList(const UNIT* unit, CommandListEntry out[], int capacity) {
    if (unit == nullptr || out == nullptr || capacity <= 0) return 0;
    u16 ids[SkillIdLimit];
    const int listed = Clamp(TraitIds(unit, ids, SkillIdLimit), SkillIdLimit);
    std::sort(ids, ids + listed);
    int n = 0;
    for (int k = 0; k < listed && n < capacity; ++k) {
        const u16 b = ids[k];
        const u16 c = SkillRow(b).U16(SkillColumn::Action);
        if (c >= 878 && c <= 881) continue;
        CommandListEntry& e = out[n++];
        e.Set(CommandListEntry::KindSpell, c, b, SkillName(b));
        e.displayKind = 26;
        const DataRow action = ActionRow(c);
        const u8 m = action.U8(ActionCostColumn::Kind);
        ACTION_REF ref{};
        ref.Set(RefAction, c, 0);
        const bool free = m == 4 || (m == 2 && HasTraitAndAllowed(unit->param.traits, FreeCostTrait, ref));
        e.count = free ? 0 : action.I16(ActionCostColumn::Cost);
        e.countKind = CountKindOf(m);
        const u8 terrain = action.U8(ActionCostColumn::Terrain);
        const bool wrongTerrain = terrain != 0 && terrain != GetUnitTerrainAt(*unit, unit->cell);
        e.SetDisabled(!CheckUnitRequirement(unit->param, action) || wrongTerrain || !Usable(ref, *unit));
    }
    // The ability-779 command stands for the item-use actions the trait rows leave out.
    if (n < capacity && HasAbility779(unit))
        if (const CommandListEntry row = MakeAbility779Command(unit); row.kind != 0) out[n++] = row;
    return n;
}

int BuildAbilitySlotList(const UNIT* unit, CommandListEntry out[], int capacity) {
    if (unit == nullptr || out == nullptr || capacity <= 0) return 0;
    int n = 0;
    for (int slot = 0; slot < 4 && n < capacity; ++slot) {
        const UNIT_ABILITY_SLOT& s = unit->param.abilities.slots[slot];
        if (s.id < 1000 || s.id > 1999 || !g_battleDataManager.abilityTable().Row(s.id % 1000).valid()) continue;
        CommandListEntry& e = out[n++];
        e.Set(CommandListEntry::KindItem, s.id, slot, GetItemName(s.id, false, false));
        e.displayKind = 28;
        e.SetDisabled(s.a != 0 || !Usable(MakeItemUseRef(s.id), *unit));
    }
    return n;
}

int BuildSpecialList(const UNIT* unit, CommandListEntry out[], int capacity) {
    if (unit == nullptr || out == nullptr || capacity <= 0) return 0;
    i32 values[8] = {};
    if (g_commandListQueries.specialValues) g_commandListQueries.specialValues(unit, values);
    int count = 0;
    for (int k = 0; k < 7; ++k)
        if (values[k] != 0) count = k + 1;
    if (values[7] != 0) ++count;
    u16 ids[8] = {};
    const int n = std::min(count, capacity);
    for (int k = 0; k < n; ++k)
        ids[k] = static_cast<u16>(k < count - 1 || values[7] == 0 ? values[k] : values[7]);
    FillActionEntries(unit, out, ids, n);
    return n;
}

int BuildItemList(const UNIT* unit, CommandListEntry out[], int capacity, int mode) {
    if (unit == nullptr || out == nullptr || capacity <= 0) return 0;
    int n = 0;
    if (mode == 1 || mode == 2) {
        u16 carried[CommandListCapacity];
        const int listed = Clamp(CarriedItems(unit, carried, CommandListCapacity), CommandListCapacity);
        std::sort(carried, carried + listed);
        bool matched[7] = {};
        for (int k = 0; k < listed && n < capacity; ++k) {
            const u16 w = carried[k];
            for (int slot = 0; slot < 7; ++slot) {
                if (matched[slot] || unit->param.equipment.itemIds[slot] != w) continue;
                const DataRow record = GetItemRecord(w);
                const u16 battleAction = record.U16(ItemColumn::BattleAction);
                if (battleAction == 0) continue;
                matched[slot] = true;
                CommandListEntry& e = out[n++];
                e.Set(CommandListEntry::KindItem, w, slot, GetItemName(w, false, false));
                int remaining = 1;
                if (record.U8(ItemColumn::CountsUses) != 0)
                    remaining = RemainingUses(unit, slot);
                else
                    e.flags |= CommandListEntry::FlagUsesNotCounted;
                e.countKind = 1;
                e.count = static_cast<i16>(remaining);
                e.uses[0] = 1;
                e.uses[1] = static_cast<i16>(remaining);
                e.displayKind = 28;
                e.descriptionKind = 3;
                e.descriptionText = ActionText2(battleAction);
                e.SetDisabled(remaining <= 0 || !Usable(MakeItemUseRef(w), *unit));
                break;
            }
        }
    }
    if (mode == 0 || mode == 2) {
        for (int slot = 0; slot < 4 && n < capacity; ++slot) {
            const UNIT_ABILITY_SLOT& s = unit->param.abilities.slots[slot];
            if (s.id == 0) continue;
            CommandListEntry& e = out[n++];
            e.Set(CommandListEntry::KindItem, s.id, slot, GetItemName(s.id, false, false));
            e.displayKind = 28;
            e.SetDisabled(s.a != 0);
        }
    }
    return n;
}

int BuildActionList(const UNIT* unit, CommandListEntry out[], int capacity) {
    if (unit == nullptr || out == nullptr || capacity <= 0) return 0;
    CommandListEntry rows[CommandRow::WeaponRowLimit];
    const int n = std::min(FillWeaponCommandEntries(unit, rows), capacity);
    for (int k = 0; k < n; ++k)
        out[k] = rows[k];
    return n;
}

bool GetHeldValue(const UNIT* unit, HeldValue& out) {
    out = HeldValue{};
    return unit != nullptr && g_commandListQueries.heldValue && g_commandListQueries.heldValue(unit, out);
}

const char* GetActionNameText(int action) {
    // Action names sit at the text table's action rows, not at the name word itself.
    const char* name = g_battleDataManager.GetActionName(static_cast<u16>(action));
    return name != nullptr ? name : "";
}

void InitEntry(ContextMenuInfo& entry, int index, const char* labelText, bool subMark, const char* iconName, int,
               bool enabled) {
    entry.Clear();
    entry.value = static_cast<u16>(index);
    entry.label = labelText;
    entry.hasSubMenu = subMark ? 1 : 0;
    entry.enabled = enabled ? 1 : 0;
    entry.textId = entry.disabledTextId = entry.helpTextId = -1;
    entry.itemIconId = 0xFFFF;
    entry.number = -1;
    entry.marker = 0;
    entry.helpText = nullptr;
    entry.disabledText = nullptr;
    entry.kind = ContextMenuInfo::KindMenuText;
    entry.SetIconName(iconName);
}

const char* GetCategoryIconName(int category, int id) {
    switch (category) {
    case 6:
    case 7:
    case 8:
    case 9:
        return GetSpellIconName(static_cast<u32>(id));
    case 12:
    case 20:
    case 23:
        return GetItemIconNameForId(static_cast<u32>(id));
    case 26:
        return GetSkillIconName(static_cast<u32>(id));
    case 27:
        return GetFinishBlowIconName(static_cast<u32>(id));
    default:
        return "";
    }
}

bool IsNamedSkill(int id) {
    return SkillRow(id).U8(SkillColumn::Named) == 2;
}

const char* GetSkillHintText(int id) {
    if (id < 57 || id > 69) return nullptr;
    const i32 text = id == 69 ? 7267 : 7216 + (id - 57);
    return GetMenuText(text, 1);
}

namespace {

// Counts shown as remaining uses, with the record's description as the second text.
void ApplyCountRule(ContextMenuInfo& e, const CommandListEntry& r) {
    if (r.countKind == 0) return;
    e.helpText = r.descriptionText;
    e.number = r.count;
    e.marker = 2;
}

} // namespace

int ConvertRecords(std::vector<ContextMenuInfo>& group, const CommandListEntry records[], int a, int count,
                   void* helpOwner, bool unitIsCurrent) {
    if (a == 14) {
        int appended = 0;
        for (int i = 0; i < count && i < ModeCount; ++i) {
            ContextMenuInfo e;
            Framework::SetContextMenuInfoFromCommand(e, ModeTable[i].labelRow);
            e.kind = ContextMenuInfo::KindCommand;
            e.textId = ModeTable[i].labelRow;
            e.value = static_cast<u16>(ModeTable[i].mode);
            e.enabled = 1;
            e.decideSound = unitIsCurrent ? 0 : 1;
            group.push_back(e);
            ++appended;
        }
        return appended;
    }
    if (records == nullptr || a < 5 || a > 27) return 0;
    int appended = 0;
    for (int i = 0; i < count; ++i) {
        const CommandListEntry& r = records[i];
        ContextMenuInfo e;
        switch (a) {
        case 5:
            InitEntry(e, i, r.nameText, false, GetSkillIconName(static_cast<u32>(r.id)), 0, !r.Disabled());
            e.number = r.count;
            e.marker = 1;
            if (IsNamedSkill(r.id))
                e.helpText = ActionText2(SkillRow(r.id).U16(SkillColumn::Action));
            else if (helpOwner != nullptr)
                MenuHelp::SetText(helpOwner, 0, GetSkillHintText(r.id), 255, true);
            break;
        case 6:
        case 7:
        case 8:
        case 9:
        case 26:
        case 27:
            InitEntry(e, i, r.nameText, false, "", 0, !r.Disabled());
            e.helpText = ActionText2(r.id);
            e.number = r.count;
            e.marker = 1;
            e.SetIconName(a == 26   ? GetSkillIconName(static_cast<u32>(r.index))
                          : a == 27 ? GetFinishBlowIconName(static_cast<u32>(r.id))
                                    : GetSpellIconName(static_cast<u32>(r.id)));
            break;
        case 12:
        case 19:
            InitEntry(e, i, r.nameText, false, "", 0, !r.Disabled());
            e.itemIconId = static_cast<u16>(r.id);
            e.helpText = GetItemText(GetItemRecords(), static_cast<ITEM_ID>(r.id));
            ApplyCountRule(e, r);
            break;
        case 20: {
            InitEntry(e, i, r.nameText, false, "", 0, !r.Disabled());
            e.helpText = GetItemText(GetItemRecords(), static_cast<ITEM_ID>(r.id));
            const DataRow item = GetItemRecord(static_cast<ITEM_ID>(r.id));
            if (const u8 k = item.U8(ItemColumn::Skill); k != 0) {
                e.label = SkillName(k);
                e.SetIconName(GetSkillIconName(k));
            }
            if (const u16 g = item.U16(ItemColumn::LinkedSkill); g != 0) {
                const DataRow skill = SkillRow(g);
                if (skill.U8(SkillColumn::OwnName) != 0) {
                    e.label = r.nameText;
                    e.SetIconName(GetCategoryIconName(20, r.id));
                } else {
                    e.label = SkillName(g);
                    char status[32];
                    if (const u8 icon = skill.U8(SkillColumn::StatusIcon); icon != 0) {
                        std::snprintf(status, sizeof status, "st_icon01_%04d_00", icon);
                        e.SetIconName(status);
                    } else {
                        e.SetIconName(GetSkillIconName(g));
                    }
                }
            }
            if (item.U16(ItemColumn::BattleAction) != 0) {
                e.SetIconName(GetCategoryIconName(20, r.id));
                e.itemIconId = static_cast<u16>(r.id);
            }
            ApplyCountRule(e, r);
            break;
        }
        case 23:
            if (r.kind != CommandListEntry::KindAction) {
                InitEntry(e, i, r.nameText, false, "", 0, !r.Disabled());
                e.itemIconId = static_cast<u16>(r.id);
                e.helpText = GetItemText(GetItemRecords(), static_cast<ITEM_ID>(r.id));
                break;
            }
            [[fallthrough]];
        case 11:
            InitEntry(e, i, r.nameText, false, "", 0, !r.Disabled());
            e.SetIconName(GetSkillIconName(192));
            e.helpText = GetMenuText(7231, 1);
            break;
        default:
            continue;
        }
        group.push_back(e);
        ++appended;
    }
    return appended;
}

} // namespace Kivo::Application
