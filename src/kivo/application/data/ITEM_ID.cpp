#include "kivo/application/data/ITEM_ID.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitRules.h"

namespace Kivo::Application {

namespace {

const BATTLE_DATA_MANAGER& Data() {
    return g_battleDataManager;
}

DataRow RecordBytes(const ITEM_RECORD& record) {
    return DataRow(record.bytes, record.bytes + ItemRecordSize);
}

const ItemRecords* ExistingRecords() {
    return GetItemRecords();
}

bool CustomSlotInUse(const CUSTOM_ITEM_SLOT* slots, u32 n) {
    return slots && n < CustomItemSlots && slots[n].inUse;
}

// The text of a text-table row's label (name at +8, help at +16).
const char* TextOfRow(i64 row, u32 field) {
    const char* label = Data().textTable().Row(row).Label(field);
    if (!label) return nullptr;
    return g_textManager ? g_textManager->GetText(label, false) : label;
}

i64 AbilityTextRow(u16 reference) {
    return static_cast<i64>(reference % 1000) + AbilityTextRowBase;
}

DataRow AbilityRow(ITEM_ID id) {
    return Data().abilityTable().Row(id % 1000);
}

} // namespace

bool IsAbilityId(ITEM_ID id) {
    return id >= 1000 && id <= 1999;
}

i64 ItemTableRowOf(ITEM_ID id) {
    if (id >= 2000 && id <= 2999) {
        const u32 offset = id - 2000u;
        return offset <= VariantLastOffset ? VariantBaseRow + offset / 5 : 0;
    }
    return id <= ItemTableLastId ? id : 0;
}

DataRow GetItemRecord(ITEM_ID id) {
    return GetItemRecord(id, ExistingRecords());
}

DataRow GetItemRecord(ITEM_ID id, const ItemRecords* records) {
    if (IsAbilityId(id)) return AbilityRow(id);
    const u32 n = id % 1000u;
    if (id >= 2000 && id <= 2999) {
        if (records && CustomSlotInUse(records->customSlots, n)) return RecordBytes(records->customRecords[n]);
    } else if (id >= 3000 && id <= 3999) {
        // Without the store a second-block id has no record of its own: the empty row.
        if (records) return RecordBytes(records->individualRecords[n]);
    }
    return Data().itemTable().Row(ItemTableRowOf(id));
}

namespace {

const char* NameWithSlots(const CUSTOM_ITEM_SLOT* slots, ITEM_ID id, bool abilityByReference) {
    if (!Data().itemTable().present()) return nullptr;
    if (IsAbilityId(id)) {
        const i64 row = abilityByReference ? AbilityTextRow(AbilityRow(id).U16(42)) : (id % 1000) + AbilityTextRowBase;
        return TextOfRow(row, 8);
    }
    if (id >= 4000) return "";
    const u32 n = id % 1000u;
    if (id >= 2000 && id <= 2999 && n <= 84 && CustomSlotInUse(slots, n)) return ResolveStoredName(&slots[n].name);
    return TextOfRow(GetItemRecord(id).U16(ItemField::nameRow), 8);
}

} // namespace

const char* GetItemName(ITEM_ID id, bool fromPlayerArmy, bool fromEntryArmy) {
    const ARMY* army = fromEntryArmy ? GetEntryArmy() : fromPlayerArmy ? &g_army : GetCurrentBattleArmy();
    return NameWithSlots(army ? army->customSlots : nullptr, id, true);
}

const char* GetItemNameFromRecords(const ItemRecords* records, ITEM_ID id) {
    return NameWithSlots(records ? records->customSlots : nullptr, id, false);
}

const char* GetItemText(const ItemRecords* records, ITEM_ID id) {
    if (!Data().itemTable().present()) return nullptr;
    if (IsAbilityId(id)) return TextOfRow(AbilityTextRow(AbilityRow(id).U16(10)), 16);
    if (id >= 4000) return "";
    DataRow record;
    if (id >= 2000 && id <= 2999)
        record = Data().itemTable().Row(ItemTableRowOf(id));
    else if (id >= 3000 && id <= 3999)
        record = records ? RecordBytes(records->individualRecords[id - 3000]) : DataRow{};
    else
        record = Data().itemTable().Row(ItemTableRowOf(id));
    return TextOfRow(record.U16(ItemField::helpRow), 16);
}

const char* GetItemData(ITEM_ID id) {
    if (IsAbilityId(id)) {
        if (!Data().itemTable().present()) return nullptr;
        return TextOfRow(AbilityTextRow(AbilityRow(id).U16(10)), 16);
    }
    return GetItemText(ExistingRecords(), id);
}

u8 GetItemByte2(ITEM_ID id) {
    return GetItemRecord(id).U8(ItemField::category);
}

bool IsItemCategory34(ITEM_ID id) {
    return GetItemByte2(id) == 34;
}

bool IsItemFlag81Set(ITEM_ID id) {
    if (id == 0) return false;
    if (IsAbilityId(id)) return AbilityRow(id).U8(13) != 0;
    return GetItemRecord(id).U8(ItemField::flag81) != 0;
}

u32 GetItemIconId(ITEM_ID id) {
    DataRow row;
    if (IsAbilityId(id)) {
        row = AbilityRow(id);
        return row.U16(22) | (static_cast<u32>(row.U8(24)) << 16);
    }
    const ItemRecords* records = ExistingRecords();
    if (id >= 2000 && id <= 2084 && records && CustomSlotInUse(records->customSlots, id - 2000u))
        row = Data().itemTable().Row(627 + (id - 2000) / 5);
    else
        row = GetItemRecord(id);
    return row.U16(ItemField::iconNumber) | (static_cast<u32>(row.U8(ItemField::iconVariant)) << 16);
}

bool MatchesAnyOfFour(const u16 abilities[4], u16 group) {
    if (group == 0) return false;
    for (int i = 0; i < 4; ++i)
        if (abilities[i] != 0 && AbilityRow(abilities[i]).U16(4) == group) return true;
    return false;
}

const char* ResolveStoredName(const STORED_NAME* name) {
    if (!name) return nullptr;
    if (name->languageTag == 0 || name->languageTag == GetLanguage() + 1) return name->text;
    return GetDefaultUnitName(name->defaultNameId);
}

ITEM_ID AllocateVariantId(u8* bitset, u32 bitsetBytes, int baseRow) {
    if (!bitset || baseRow < 610 || baseRow > 760) return 0;
    const u32 first = 5u * static_cast<u32>(baseRow - 610);
    for (u32 offset = first; offset < first + 5; ++offset) {
        if (offset / 8 >= bitsetBytes) return 0;
        u8& byte = bitset[offset / 8];
        const u8 bit = static_cast<u8>(1u << (offset % 8));
        if (byte & bit) continue;
        byte = static_cast<u8>(byte | bit);
        return static_cast<ITEM_ID>(2000 + offset);
    }
    return 0;
}

bool MatchesUnitAbilityCategory(const UNIT_PARAM& unit, ITEM_ID id) {
    if (id == 0) return false; // the id of nothing has no record
    const DataRow record = GetItemRecord(id);
    if (!record.valid()) return false;
    const u8 category = record.U8(ItemField::category);
    for (int k = 0; k < 4; ++k) {
        const u16 slot = unit.abilities.slots[k].id;
        const u16 value = GetUnitParamAbilityValue(unit, slot) != 0 ? slot : 0;
        if (value == category) return true;
    }
    return false;
}

namespace {
bool StatusSet(const UNIT_STATUS_RECORD& statuses, u32 s) {
    return (statuses.bytes[s >> 3] >> (s & 7)) & 1;
}
} // namespace

bool HasNoStatusWithFlag19(const UNIT_STATUS_RECORD& statuses) {
    const DataTable table = Data().statusTable();
    for (u32 s = 0; s < 89; ++s)
        if (StatusSet(statuses, s) && table.Row(s).U8(19)) return false;
    return true;
}

int CountStatusesWithFlag11(const UNIT_STATUS_RECORD& statuses) {
    const DataTable table = Data().statusTable();
    int n = 0;
    for (u32 s = 0; s < 89; ++s)
        if (StatusSet(statuses, s) && table.Row(s).U8(11)) ++n;
    return n;
}

void ListStatusesWithFlag10(const UNIT_STATUS_RECORD& statuses, STATUS_LIST& out) {
    for (STATUS_LIST::Entry& e : out.entries)
        e = STATUS_LIST::Entry{0, nullptr};
    out.count = 0;
    out.state = 3;
    const DataTable table = Data().statusTable();
    for (u32 s = 0; s < 89; ++s) {
        const DataRow row = table.Row(s);
        if (StatusSet(statuses, s) && row.U8(10)) out.entries[out.count++] = {static_cast<u8>(s), row.data()};
    }
    out.state = 0;
}

namespace {

// The record of an id that is not a spell, by the shared rule.
DataRow ItemRecordOf(ITEM_ID id) {
    return IsAbilityId(id) ? DataRow{} : GetItemRecord(id);
}

bool CategoryColumn(ITEM_ID id, u32 column) {
    if (id == 0 || IsAbilityId(id)) return false;
    return Data().Table(43).Row(ItemRecordOf(id).U8(ItemField::category)).U8(column) != 0;
}

char g_iconName[32];

} // namespace

u32 GetItemMoneyValue(ITEM_ID id) {
    if (IsAbilityId(id)) {
        const DataRow spell = AbilityRow(id);
        return static_cast<u32>(spell.U16(8)) * spell.U8(53) / 100u;
    }
    const DataRow record = ItemRecordOf(id);
    return static_cast<u32>(record.U16(100)) * record.U8(147) / 100u;
}

bool IsItemCategoryFlagA(ITEM_ID id) {
    return CategoryColumn(id, 2);
}

bool IsItemCategoryFlagB(ITEM_ID id) {
    return CategoryColumn(id, 3);
}

bool IsItemCategoryFlagged(ITEM_ID id) {
    if (IsAbilityId(id)) return false;
    const DataRow category = Data().Table(43).Row(ItemRecordOf(id).U8(ItemField::category));
    return category.U8(2) != 0 || category.U8(3) != 0;
}

u32 GetItemValue68(ITEM_ID id) {
    if (IsAbilityId(id)) return 0;
    if (id >= 2000 && id <= 2084) {
        const ItemRecords* records = ExistingRecords();
        if (records && CustomSlotInUse(records->customSlots, id - 2000u)) return 0;
    }
    const DataRow record = ItemRecordOf(id);
    return (static_cast<u32>(record.U8(70)) << 16) | record.U16(68);
}

u32 GetItemValue108(ITEM_ID id) {
    if (IsAbilityId(id)) return 0;
    DataRow record;
    const ItemRecords* records = ExistingRecords();
    if (id >= 2000 && id <= 2084 && records && CustomSlotInUse(records->customSlots, id - 2000u))
        record = Data().itemTable().Row(627 + (id - 2000) / 5);
    else
        record = ItemRecordOf(id);
    return (static_cast<u32>(record.U8(114)) << 16) | record.U16(108);
}

void RemoveStock(ARMY& army, ITEM_ID id) { RemoveStockItem(army.stock, id); }

bool HasLinkedOwnedSpell(const ARMY& army, u8 category) {
    constexpr ITEM_ID LastSpell = 1731;
    for (ITEM_ID spell = 1000; spell <= LastSpell; ++spell) {
        if (AbilityRow(spell).U8(2) != 37 || army.stock.spellCount[spell - 1000] == 0) continue;
        for (ITEM_ID item = 0; item <= ItemTableLastId; ++item)
            if (ItemRecordOf(item).U8(ItemField::category) == category && GetItemAttr120(item) == spell) return true;
        for (ITEM_ID other = 1000; other <= LastSpell; ++other)
            if (AbilityRow(other).U8(2) == category && GetItemAttr120(other) == spell) return true;
    }
    return false;
}

u32 GetItemTypeId(ITEM_ID id) {
    if (IsAbilityId(id)) return AbilityRow(id).U16(4);
    return GetItemValue68(id);
}

u16 GetItemAttr120(ITEM_ID id) {
    if (IsAbilityId(id)) return AbilityRow(id).U16(30);
    return ItemRecordOf(id).U16(120);
}

void SetEquipSlot(UNIT_PARAM& unit, int slot, ITEM_ID id) {
    if (slot < 0 || slot >= 7) return;
    unit.equipment.itemIds[slot] = id;
    unit.equipment.first[slot] = 0;
    unit.equipment.second[slot] = 0;
    ITEM_ID ids[7];
    for (int i = 0; i < 7; ++i)
        ids[i] = unit.equipment.itemIds[i];
    GetEquipSetBonusId(unit.abilities.head, ids);
}

void GetEquipSetBonusId(u8 result[2], const ITEM_ID ids[7]) {
    u8 set = 0;
    for (u8 s = 1; s <= 6; ++s) {
        int count = 0;
        for (int i = 0; i < 7; ++i)
            if (ids[i] != 0 && !IsAbilityId(ids[i]) && ItemRecordOf(ids[i]).U8(119) == s) ++count;
        if (count >= 3) set = s;
    }
    result[1] = set;
}

char* GetIconNameBuffer(u64* size) {
    if (size != nullptr) *size = sizeof g_iconName;
    return g_iconName;
}

char* GetItemIconName(const u16 pair[2]) {
    std::snprintf(g_iconName, sizeof g_iconName, "item_icon_%04d_%02d", pair[0], pair[1]);
    return g_iconName;
}

void ACTION_REF::Set(u8 k, u16 i, u16 p) {
    kind = k;
    spare = 0;
    id = i;
    parameter = p;
    derived = 0;
    switch (k) {
    case 2:
        derived = static_cast<u16>(GetItemTypeId(p != 0 ? p : i));
        break;
    case 5:
        derived = static_cast<u16>(GetItemTypeId(i));
        break;
    case 3:
        derived = i;
        break;
    case 4:
        derived = Data().abilityKindTable().Row(i).U16(4);
        break;
    default:
        break;
    }
}

namespace {

// The place of `id` in its kind's saved list; past the list when it is not there.
u32 SavedOrderIndex(const ORDER_LISTS& lists, ITEM_ID id) {
    const u16* list = lists.list1;
    u32 size = ORDER_LISTS::List1Size;
    if (IsAbilityId(id)) {
        list = lists.list2;
        size = ORDER_LISTS::List2Size;
    } else if (IsItemCategory34(id)) {
        list = lists.list3;
        size = ORDER_LISTS::List3Size;
    }
    for (u32 i = 0; i < size && list[i] != 0; ++i)
        if (list[i] == id) return i;
    return size;
}

} // namespace

u32 CollectOwnedItems(u16* out, u8 category, u64 filter, bool sort) {
    constexpr u8 AllSelected = 255;
    if (out == nullptr) return 0;
    if (category == AllSelected && filter == 0) return 0;
    OWNED_ID_BITS owned{};
    CollectOwnedIds(g_army, owned);
    u32 n = 0;
    for (u32 bit = 1; bit < OwnedIdBitCount; ++bit) {
        if (!owned.Test(bit)) continue;
        const ITEM_ID id = OwnedIdOfBit(bit);
        if (id == 0) continue;
        const u8 c = GetItemByte2(id);
        const bool wanted = category == AllSelected ? c < 64 && ((filter >> c) & 1) != 0 : c == category;
        if (wanted) out[n++] = id;
    }
    if (sort && n > 1) {
        const ORDER_LISTS& lists = ObtainedIdLists();
        std::stable_sort(out, out + n, [&](u16 a, u16 b) {
            const u32 ka = a / 1000, kb = b / 1000;
            if (ka != kb) return ka < kb;
            return SavedOrderIndex(lists, a) < SavedOrderIndex(lists, b);
        });
    }
    return n;
}

u32 CollectOwnedByCategory(const ARMY& army, u16* out, u32 capacity, u8 category, bool skipStock, bool skipFlagged) {
    if (out == nullptr || capacity == 0) return 0;
    u32 n = 0;
    out[0] = 0;
    auto take = [&](ITEM_ID id, bool flaggedRule) {
        if (GetItemByte2(id) != category) return;
        if (flaggedRule && skipFlagged && IsItemFlag81Set(id)) return;
        // Room is kept for the closing 0 after the last id.
        if (n + 1 >= capacity) return;
        out[n++] = id;
        out[n] = 0;
    };
    if (category >= 32) {
        if (skipStock) return 0;
        for (ITEM_ID id = 1000; id < 2000; ++id)
            if (GetStock(army.stock, id) != 0) take(id, true);
        return n;
    }
    for (ITEM_ID id = 3000; id < 4000; ++id)
        if (GetStock(army.stock, id) != 0) take(id, false);
    if (skipStock) return n;
    for (ITEM_ID id = 0; id <= 760; ++id)
        if (GetStock(army.stock, id) != 0) take(id, true);
    for (ITEM_ID id = 2000; id <= 2084; ++id)
        if (GetStock(army.stock, id) != 0) take(id, false);
    return n;
}

u32 CollectOwnedByCategories(const ARMY& army, u16* out, u32 capacity, const u8* categories, u32 count, bool skipStock,
                             bool skipFlagged) {
    if (out == nullptr || capacity == 0) return 0;
    out[0] = 0;
    u32 total = 0;
    for (u32 i = 0; i < count && categories != nullptr && total < capacity; ++i)
        total += CollectOwnedByCategory(army, out + total, capacity - total, categories[i], skipStock, skipFlagged);
    return total;
}

} // namespace Kivo::Application
