#pragma once
// The battle's spoils list: the items the units take in a battle, 450 entries kept in the
// battle record's loot table, and the display lists the item windows show them from.
#include <vector>

#include "common/Types.h"
#include "kivo/application/battle/DropPlacement.h"

namespace Kivo::Application {

// One spoils entry as the loot table keeps it (eight bytes).
namespace SpoilsByte {
constexpr u32 IdLow = 0, IdHigh = 1, Category = 2, Owner = 3, FlagA = 4, Collected = 5, Quantity = 6;
} // namespace SpoilsByte

namespace SpoilsList {

// One row of a display list. (The menus' 112-byte list row is another record of the same name
// one namespace up.)
struct ItemListEntry {
    u16 id = 0;
    u16 quantity = 0;
    u8 category = 0;

    // Adds the spoils entry to the list: its quantity joins an entry of the same id, else it
    // is appended; nothing once the list holds `capacity` entries.
    static void Merge(ItemListEntry* list, u32& length, u32 capacity, const LootEntry& entry);
};

// Save versions of the saved form.
constexpr u32 QuantityVersion = 0x81000025; // after it: each entry carries its quantity
constexpr u32 FullListVersion = 0x81000032; // after it: 450 entries, before 390
constexpr u32 RaisedVersion = 0x81000096;   // below it: category and owner are stored one lower
constexpr u32 CurrentVersion = RaisedVersion;
constexpr u32 OldEntryCount = 390;

u16 EntryId(const LootEntry& e);
// Whether an item with that id may be stored: ability ids 1000-1999 only once the flag their
// row names is set.
bool CanCollect(u16 id);
// The first free entry takes the id with category and owner `value`, quantity 1.
bool Add(LootTable& list, u16 id, u8 value);
// The collected entries of `owner`, merged by id; returns the display length.
u32 CollectForOwner(const LootTable& list, u8 owner, ItemListEntry* out, u32 capacity);
// The uncollected entries whose owner and category bits are set in the two sets, merged by id
// and cleared from the list; returns the display length.
u32 TakeMatching(LootTable& list, u64 ownerSet, u64 categorySet, ItemListEntry* out, u32 capacity);

// The saved form. Read takes the form of `version`; false (and an empty list) when the data
// ends early. `used` gets the bytes read.
bool Read(LootTable& list, u32 version, const u8* data, u64 size, u64* used);
void Write(const LootTable& list, std::vector<u8>& out);
u64 SavedSize(u32 version);

// Where the ability rows' flag numbers are looked up; until the battle manager's flag set is
// built every flag reads clear.
void SetFlagSource(bool (*isFlagSet)(u16 flag));

} // namespace SpoilsList

} // namespace Kivo::Application
