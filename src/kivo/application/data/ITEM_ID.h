#pragma once
// The shared 16-bit id space of items (1-760), abilities (1000-1999), custom items and item
// variants (2000-2754) and individual items (3000-3999), and the look-ups of an id's record,
// name, help text, category, icon and flags.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

constexpr u32 ItemTableLastId = 760;
constexpr u32 VariantBaseRow = 610;
constexpr u32 VariantLastOffset = 754;
constexpr u32 AbilityTextRowBase = 2463;

bool IsAbilityId(ITEM_ID id);

// The item-table row of an item or variant id by the id rules alone (custom slots aside).
i64 ItemTableRowOf(ITEM_ID id);
// The record of an id: an ability row, a custom or individual record of the item-record
// object, or an item-table row (row 0 for ids without a row of their own). Invalid when the
// table or the item-record object is missing.
DataRow GetItemRecord(ITEM_ID id);
// The same rule over the given item-record object (none: custom ids read their item-table row,
// second-block ids the empty row 0).
DataRow GetItemRecord(ITEM_ID id, const ItemRecords* records);

const char* GetItemName(ITEM_ID id, bool fromPlayerArmy, bool fromEntryArmy);
const char* GetItemNameFromRecords(const ItemRecords* records, ITEM_ID id);
const char* GetItemText(const ItemRecords* records, ITEM_ID id);
const char* GetItemData(ITEM_ID id);
u8 GetItemByte2(ITEM_ID id);
bool IsItemCategory34(ITEM_ID id);
bool IsItemFlag81Set(ITEM_ID id);
u32 GetItemIconId(ITEM_ID id);
bool MatchesAnyOfFour(const u16 abilities[4], u16 group);
const char* ResolveStoredName(const STORED_NAME* name);
// Hands out the first free of the five variant ids of base row 610-760 and marks it taken in
// the bit set of variant offsets; 0 when all five are taken (or the row or set is too small).
ITEM_ID AllocateVariantId(u8* bitset, u32 bitsetBytes, int baseRow);
bool MatchesUnitAbilityCategory(const UNIT_PARAM& unit, ITEM_ID id);

// The money an id is worth: price x price percentage / 100, from the spell row for spells and
// from the record for everything else.
u32 GetItemMoneyValue(ITEM_ID id);
// Byte 2 or 3 of the item category row of the record's category (0 for id 0 and spells).
bool IsItemCategoryFlagA(ITEM_ID id);
bool IsItemCategoryFlagB(ITEM_ID id);
// Either of the two (0 for spells; id 0 is looked up as item row 0).
bool IsItemCategoryFlagged(ITEM_ID id);
// The type pair (type group << 16) | type number: 0 for instance ids whose slot is in use.
u32 GetItemValue68(ITEM_ID id);
// The second value pair (byte +114 << 16) | u16 +108: 0 for spells; an instance whose slot is
// in use reads item row 627 + slot / 5 (row 0 past 760).
u32 GetItemValue108(ITEM_ID id);
// A spell's action number, otherwise the type pair.
u32 GetItemTypeId(ITEM_ID id);
// The linked id (spells from the spell row).
u16 GetItemAttr120(ITEM_ID id);
// Takes one of an id out of the army: item and spell counts go down (never below 0), custom
// and second-block ids lose their owned bit; ids without a stock place change nothing.
void RemoveStock(ARMY& army, ITEM_ID id);
// Whether some item (rows 0-760) or spell (1000-1731) of `category` links to a spell of
// category 37 that the army owns.
bool HasLinkedOwnedSpell(const ARMY& army, u8 category);
// Into result[1]: the equipment set (1-6) that at least three of the seven ids belong to, the
// highest such set when several do, 0 when none; result[0] is left alone.
void GetEquipSetBonusId(u8 result[2], const ITEM_ID ids[7]);
// Puts `id` into equipment slot 0-6 with its value and wear bytes cleared and the equipment
// set recomputed; other slots are refused.
void SetEquipSlot(UNIT_PARAM& unit, int slot, ITEM_ID id);
// The owned ids of list category `category` (255: of every category whose bit `filter` sets,
// none selected giving 0), into `out` (room for OwnedIdBitCount ids). In id order; with
// `sort` in the player's saved order of their kind: the obtained-id list of abilities for
// 1000-1999, of category 34 for those, of everything else otherwise (ids missing from it
// last). Answers the count.
u32 CollectOwnedItems(u16* out, u8 category, u64 filter, bool sort);
// The army's owned ids of `category` for item lists, written from out[0] and closed by a 0 (at
// most capacity - 1 ids): for a category of 32 or more the abilities with a count (none with
// `skipStock`); otherwise the owned item instances, then, unless `skipStock`, the stocked items
// and the owned custom items. `skipFlagged` leaves out the stock ids whose item flag is set.
// Each group ascends. Answers the count.
u32 CollectOwnedByCategory(const ARMY& army, u16* out, u32 capacity, u8 category, bool skipStock, bool skipFlagged);
// The same for each of `count` categories in turn, one after another; answers the total.
u32 CollectOwnedByCategories(const ARMY& army, u16* out, u32 capacity, const u8* categories, u32 count, bool skipStock,
                             bool skipFlagged);
// "item_icon_%04d_%02d" of (icon number, icon variant), in a buffer shared with the next call.
char* GetItemIconName(const u16 pair[2]);
// The buffer every icon name is formatted into (the menus' icon names too) and its size.
char* GetIconNameBuffer(u64* size);

// A small reference to an action: what kind of thing it names and the action it comes to.
struct ACTION_REF {
    u8 kind;
    u8 spare;
    u16 id;
    u16 parameter;
    u16 derived;

    // Kind 2 (item) derives from the parameter when it is non-zero, else the id; kind 5 from
    // the id (both the item's type id); kind 3 is the id itself; kind 4 the ability row's
    // action number; other kinds derive nothing.
    void Set(u8 kind, u16 id, u16 parameter);
};
static_assert(sizeof(ACTION_REF) == 8);

// Status-set look-ups over the 89 status bits of a unit's status record.
bool HasNoStatusWithFlag19(const UNIT_STATUS_RECORD& statuses);
int CountStatusesWithFlag11(const UNIT_STATUS_RECORD& statuses);
struct STATUS_LIST {
    struct Entry {
        u8 status;
        const u8* row;
    };
    Entry entries[89];
    u32 count;
    u32 state; // 3 while filling, 0 when done
};
void ListStatusesWithFlag10(const UNIT_STATUS_RECORD& statuses, STATUS_LIST& out);

} // namespace Kivo::Application
