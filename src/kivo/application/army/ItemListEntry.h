#pragma once
// Rows of the organize and shop item lists built from item ids, the icon groups of items and
// the acquisition-order sort of id lists.
#include <cstddef>

#include "common/Types.h"
#include "kivo/application/army/ARMY.h"

namespace Kivo::Application {

constexpr u16 TotalRowId = 1999; // the replenish-all row: what the missing carried copies cost
constexpr u32 ItemEntryNoSpare = 0x4000;
constexpr u32 ItemEntryUnlimited = 0x2000;
constexpr u32 ItemEntryUnaffordable = 0x83; // the total row costs more than the funds
constexpr u32 EmptyRowMenuText = 5085;

// One row of an item list (112 bytes); the lists add their own flags and fields.
struct ItemListEntry {
    u32 id;
    const char* labelText; // with labelKind 3
    const char* helpText;  // with helpKind 3
    u16 secondId;
    u16 inUseCount;
    u8 isEquipment;
    u8 reserved27;
    u16 ownedCount; // for the total row its price, held at 65,535 (totalPrice is exact)
    u16 price;
    u16 reserved34;
    u32 flags;
    u8 beforeFromBattle;
    u8 fromBattle;
    u8 option;
    u8 reserved43;
    i32 labelKind; // 0 from the id, 3 the stored texts, 4 the total row's fixed texts
    i32 helpKind;
    u32 totalPrice; // the total row's price
    u8 listBytes[56];
};
static_assert(sizeof(ItemListEntry) == 112);
static_assert(offsetof(ItemListEntry, flags) == 36);

// Fills `count` rows from the ids (nothing for a count of 0 or less). Owned copies come from
// the army, or with fromBattle from the current battle's copy of it; emptyLabel gives id 0 the
// texts of menu text 5085; includeMissing goes to the carried-copy counts.
void BuildItemList(ItemListEntry* entries, const u16* ids, i32 count, bool fromBattle, bool emptyLabel, u8 option,
                   bool includeMissing);

// Roster units that have, among their four magic ids, one whose group word is `group`.
u32 CountMagicUsers(const ARMY& army, u16 group);

// The icon group of an item by its category: 1-20 -> 1, 22 -> 2, 23 -> 6, 24 -> 3, 25-26 -> 7,
// 27-28 -> 4, 29 -> 5, any other -> 0.
int GetItemIconGroupOfId(int id);
// The group of a reference whose first word is the id (0 for none or id 0).
int GetItemIconGroup(const u32* ref);
bool IsCategoryInFirstGroup(int category);
// Ascending comparator of two signed 16-bit ids.
int CompareIds16(const void* a, const void* b);

// Sorts ids in place by their place in the obtained-id list (kind 1: the ability list, else the
// general list); an id the list does not hold has place 0.
void SortItemIds(const ORDER_LISTS& lists, int kind, u16* ids, int count);

} // namespace Kivo::Application
