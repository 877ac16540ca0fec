#pragma once
// What kinds of things a stock holds: the item categories present in it and the base items it
// owns, for the screens that list the army's stock or what a battle brought.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"

namespace Kivo::Application {

// Distinct categories in order of first appearance.
struct CategoryList {
    static constexpr u32 Capacity = 39;
    u16 values[Capacity] = {};
    u32 count = 0;
    // Nothing when the value is present already or the list is full.
    void Add(u16 value);
};

// Base item ids in order of addition; an id may come twice (counted and the base of a custom
// or second-block item).
struct OwnedItemList {
    static constexpr u32 Capacity = 1846;
    u16 ids[Capacity] = {};
    u32 count = 0;
    void Append(u16 id);
};

// The category (record byte 2) of every counted item 0-760, owned custom item, owned
// second-block item and counted spell 1000-1731, in that order.
CategoryList CollectStockCategories(const ArmyStock& stock);
// The same, leaving out counted items and spells that are never consumed.
CategoryList CollectStockCategoriesConsumable(const ArmyStock& stock);
// The categories of items 0-760 and spells 1000-1731 whose linked index k is not 0 and whose
// values[k - 232] is not 0 (`values` holds `count` entries).
CategoryList CollectCategoriesByLinkedIndex(const u16* values, u32 count);

// The upgrade record of second-block item i: its first word is the item's base id.
using UpgradeBaseOf = u16 (*)(u32 index);
// Counted items 0-760 (id 0 too when counted), then the base rows (610 + slot / 5) of owned
// custom items, then the bases of owned second-block items, each set ascending. Without
// `upgradeBase` the second-block step adds nothing.
OwnedItemList ListOwnedBaseItems(const ArmyStock& stock, UpgradeBaseOf upgradeBase);
void ListCountedItems(const ArmyStock& stock, OwnedItemList& out);
void MarkCustomItemBases(const ArmyStock& stock, OwnedItemList& out);
void MarkSecondBlockBases(const ArmyStock& stock, UpgradeBaseOf upgradeBase, OwnedItemList& out);

} // namespace Kivo::Application
