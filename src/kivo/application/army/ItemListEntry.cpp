#include "kivo/application/army/ItemListEntry.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

constexpr u8 CarriedCategory = 0x20;
constexpr u8 MagicCategory = 0x22;
constexpr u32 PositionCount = 65536;

u8 CategoryOf(u16 id) {
    return GetItemRecord(id).U8(2);
}

u16 BasePrice(u16 id) {
    return GetItemRecord(id).U16(IsAbilityId(id) ? 8 : 100);
}

} // namespace

u32 CountMagicUsers(const ARMY& army, u16 group) {
    u32 n = 0;
    for (const ARMY_UNIT_SLOT& slot : army.roster)
        if (slot.inUse && MatchesAnyOfFour(slot.param.setSpells, group)) ++n;
    return n;
}

void BuildItemList(ItemListEntry* entries, const u16* ids, i32 count, bool fromBattle, bool emptyLabel, u8 option,
                   bool includeMissing) {
    if (entries == nullptr || ids == nullptr || count <= 0) return;
    const ARMY* battleArmy = fromBattle ? GetCurrentBattleArmy() : nullptr;
    const ArmyStock& stock = battleArmy != nullptr ? battleArmy->stock : g_army.stock;
    for (i32 i = 0; i < count; ++i) {
        const u16 id = ids[i];
        ItemListEntry& e = entries[i];
        e.id = id;
        e.flags = 0;
        e.labelText = e.helpText = nullptr;
        e.price = 0;
        e.fromBattle = fromBattle ? 1 : 0;
        e.option = option;
        e.secondId = 0;
        e.beforeFromBattle = 0;
        e.totalPrice = 0;
        if (id == TotalRowId) {
            // The price of every carried copy the stock no longer holds, in 64 bits: a total
            // past 16 bits is still the price asked.
            u64 total = 0;
            for (i32 k = 1; k < count; ++k) {
                const u16 other = ids[k];
                const u32 carried = CountEquipped(g_army, other, true);
                const u32 owned = GetStock(g_army.stock, other);
                if (carried > owned) total += static_cast<u64>(BasePrice(other)) * (carried - owned);
            }
            e.totalPrice = static_cast<u32>(std::min<u64>(total, 0xFFFFFFFFu));
            e.ownedCount = static_cast<u16>(std::min<u64>(total, 0xFFFF));
            if (total > g_army.money) e.flags |= ItemEntryUnaffordable;
            e.labelKind = e.helpKind = 4;
            e.inUseCount = 0;
            e.isEquipment = 0;
            continue;
        }
        e.labelKind = e.helpKind = 0;
        if (id == 0 && emptyLabel && IsMenuTextTableLoaded(EmptyRowMenuText)) {
            const MenuTextLabels texts = FindMenuTextEntry(EmptyRowMenuText);
            e.labelText = texts.first;
            e.helpText = texts.second;
            e.labelKind = e.helpKind = 3;
        }
        const u8 category = CategoryOf(id);
        e.isEquipment = !IsAbilityId(id) || category == CarriedCategory ? 1 : 0;
        e.ownedCount = static_cast<u16>(id / 1000 <= 3 ? GetStock(stock, id) : 0);
        e.price = BasePrice(id);
        if (IsItemFlag81Set(id)) e.flags |= ItemEntryUnlimited;
        u32 compared = 0;
        if (IsAbilityId(id))
            compared = category == MagicCategory ? CountMagicUsers(g_army, static_cast<u16>(GetItemTypeId(id)))
                                                 : CountEquipped(g_army, id, false);
        else
            compared = GetEquippedCount(g_equippedStock, id);
        e.inUseCount = static_cast<u16>(category == CarriedCategory ? CountEquipped(g_army, id, includeMissing)
                                                                    : GetEquippedCount(g_equippedStock, id));
        if (compared >= e.ownedCount) e.flags |= ItemEntryNoSpare;
    }
}

int GetItemIconGroupOfId(int id) {
    const int c = GetItemByte2(static_cast<ITEM_ID>(id & 0xFFFF));
    if (IsCategoryInFirstGroup(c)) return 1;
    switch (c) {
    case 22:
        return 2;
    case 23:
        return 6;
    case 24:
        return 3;
    case 25:
    case 26:
        return 7;
    case 27:
    case 28:
        return 4;
    case 29:
        return 5;
    default:
        return 0;
    }
}

int GetItemIconGroup(const u32* ref) {
    if (ref == nullptr || *ref == 0) return 0;
    return GetItemIconGroupOfId(static_cast<int>(*ref));
}

bool IsCategoryInFirstGroup(int category) {
    return category >= 1 && category <= 20;
}

int CompareIds16(const void* a, const void* b) {
    i16 x = 0, y = 0;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return static_cast<i32>(x) - static_cast<i32>(y);
}

void SortItemIds(const ORDER_LISTS& lists, int kind, u16* ids, int count) {
    if (ids == nullptr || count <= 1) return;
    auto* position = static_cast<u16*>(Ov::Memory::Allocate(PositionCount * sizeof(u16), 16, Ov::Memory::MS_temp,
                                                            "Application/Menu/MenuSaveData", __LINE__));
    if (position == nullptr) return; // no room: the list keeps its order
    std::memset(position, 0, PositionCount * sizeof(u16));
    const u16* list = kind == 1 ? lists.list2 : lists.list1;
    const int places = kind == 1 ? ORDER_LISTS::List2Size : ORDER_LISTS::List1Size;
    for (int k = 0; k < places; ++k)
        position[list[k]] = static_cast<u16>(k);
    std::sort(ids, ids + count, [position](u16 a, u16 b) { return position[a] < position[b]; });
    Ov::Memory::Free(position);
}

} // namespace Kivo::Application
