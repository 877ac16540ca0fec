#include "kivo/application/army/StockCategories.h"

#include <bitset>

#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemRecords.h"

namespace Kivo::Application {

namespace {
constexpr u32 CountedItems = 761;    // ids 0-760
constexpr u32 CountedSpells = 732;   // ids 1000-1731
constexpr u32 CustomSlotsOwned = 85; // custom items 2000-2084
constexpr u32 SecondBlockItems = 1000;
constexpr u32 LinkedIndexBase = 232;

bool Owned(const u8* bits, u32 i) {
    return ((bits[i >> 3] >> (i & 7)) & 1) != 0;
}

u16 CategoryOf(u32 id) {
    return GetItemRecord(static_cast<ITEM_ID>(id)).U8(ItemField::category);
}

CategoryList Collect(const ArmyStock& stock, bool consumableOnly) {
    CategoryList list;
    for (u32 id = 0; id < CountedItems; ++id)
        if (stock.itemCount[id] != 0 && !(consumableOnly && IsItemFlag81Set(static_cast<ITEM_ID>(id))))
            list.Add(CategoryOf(id));
    for (u32 i = 0; i < CustomSlotsOwned; ++i)
        if (Owned(stock.instanceOwned, i)) list.Add(CategoryOf(2000 + i));
    for (u32 i = 0; i < SecondBlockItems; ++i)
        if (Owned(stock.secondBlockOwned, i)) list.Add(CategoryOf(3000 + i));
    for (u32 i = 0; i < CountedSpells; ++i)
        if (stock.spellCount[i] != 0 && !(consumableOnly && IsItemFlag81Set(static_cast<ITEM_ID>(1000 + i))))
            list.Add(CategoryOf(1000 + i));
    return list;
}

void AppendSet(const std::bitset<SecondBlockItems>& set, OwnedItemList& out) {
    for (u32 b = 0; b < SecondBlockItems; ++b)
        if (set.test(b)) out.Append(static_cast<u16>(b));
}
} // namespace

void CategoryList::Add(u16 value) {
    for (u32 i = 0; i < count; ++i)
        if (values[i] == value) return;
    if (count < Capacity) values[count++] = value;
}

void OwnedItemList::Append(u16 id) {
    if (count < Capacity) ids[count++] = id;
}

CategoryList CollectStockCategories(const ArmyStock& stock) {
    return Collect(stock, false);
}

CategoryList CollectStockCategoriesConsumable(const ArmyStock& stock) {
    return Collect(stock, true);
}

CategoryList CollectCategoriesByLinkedIndex(const u16* values, u32 count) {
    CategoryList list;
    auto visit = [&](u32 id) {
        const u32 k = GetItemAttr120(static_cast<ITEM_ID>(id));
        if (k < LinkedIndexBase || values == nullptr || k - LinkedIndexBase >= count) return;
        if (values[k - LinkedIndexBase] != 0) list.Add(CategoryOf(id));
    };
    for (u32 id = 0; id < CountedItems; ++id)
        visit(id);
    for (u32 i = 0; i < CountedSpells; ++i)
        visit(1000 + i);
    return list;
}

void ListCountedItems(const ArmyStock& stock, OwnedItemList& out) {
    for (u32 id = 0; id < CountedItems; ++id)
        if (stock.itemCount[id] != 0) out.Append(static_cast<u16>(id));
}

void MarkCustomItemBases(const ArmyStock& stock, OwnedItemList& out) {
    std::bitset<SecondBlockItems> bases;
    for (u32 i = 0; i < CustomSlotsOwned; ++i)
        if (Owned(stock.instanceOwned, i)) bases.set(VariantBaseRow + i / 5);
    AppendSet(bases, out);
}

void MarkSecondBlockBases(const ArmyStock& stock, UpgradeBaseOf upgradeBase, OwnedItemList& out) {
    if (upgradeBase == nullptr) return;
    std::bitset<SecondBlockItems> bases;
    for (u32 i = 0; i < SecondBlockItems; ++i) {
        if (!Owned(stock.secondBlockOwned, i)) continue;
        const u16 base = upgradeBase(i);
        if (base != 0 && base < SecondBlockItems) bases.set(base);
    }
    AppendSet(bases, out);
}

OwnedItemList ListOwnedBaseItems(const ArmyStock& stock, UpgradeBaseOf upgradeBase) {
    OwnedItemList out;
    ListCountedItems(stock, out);
    MarkCustomItemBases(stock, out);
    MarkSecondBlockBases(stock, upgradeBase, out);
    return out;
}

} // namespace Kivo::Application
