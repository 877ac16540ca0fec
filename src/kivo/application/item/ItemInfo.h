#pragma once
// Item information as the battle rules and the organize and shop screens read it: the item
// record an id resolves to, the record as it applies at a level, the sort key of item lists,
// custom items made from a unit and the per-id flag queries.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

// The item record of an id: items 1-760 their row; custom ids 2000-2999 the slot's record
// when slot id % 1000 is in use, else row 610 + (id - 2000) / 5 (row 0 past 2754);
// individual ids 3000-3999 the second block; everything else (abilities too) row 0. A null
// `records` has no slot in use and no second block.
DataRow ResolveItemRecord(const ItemRecords* records, u16 id);

struct ItemLevelValue {
    i32 value;
    bool scaled; // from the level curve rather than the record
};
// Value A (byte 25) and value B (byte 26) of a record at level `level`.
ItemLevelValue CalcItemLevelValueA(const DataRow& record, u8 level);
ItemLevelValue CalcItemLevelValueB(const DataRow& record, u8 level);

constexpr u32 ItemBonusBytes = 11;
struct ItemInfo {
    DataRow source;
    ITEM_RECORD effective; // bytes 25 and 26 at the level, 27-37 the bonuses after capping
    bool belowCap;
    bool valueAScaled;
    bool valueBScaled;
    u8 bonusCapped[12];
};
ItemInfo MakeItemInfo(const ItemRecords* records, u16 id, u8 level);

// The order numbers the army gave its custom and individual items (null: none given).
struct ItemOrderValues {
    const i32* custom;     // CustomItemSlots entries, by slot
    const u32* individual; // IndividualItemCount entries, by id - 3000
};
// The army's own (the game image's army part).
ItemOrderValues GetArmyItemOrderValues();
// Sort value << 32 | order number; all bits set for an individual item without a sort value.
u64 GetItemSortKey(const ItemRecords* records, u16 id, const ItemOrderValues& orders);
// High halves first, then low halves; the difference of the two halves saturated to 32 bits.
i32 CompareItemsForSort(const ItemRecords* records, u16 a, u16 b, const ItemOrderValues& orders);
i32 CompareItemsForSort(const ItemRecords* records, u16 a, u16 b);
// The game's order of a list of ids: by CompareItemsForSort over the army's records (sort value,
// then the order the army got them in); ids that compare equal keep their places.
void SortIdsByGameOrder(u16* ids, int count);
void SortIdsByGameOrder(const ItemRecords* records, u16* ids, int count, const ItemOrderValues& orders);

// Fills a custom item slot from the unit: its name, its scaled stats and two draws (a tiered
// roll, then a weighted pick) from the class's roll row.
void MakeCustomItemFromUnit(CUSTOM_ITEM_SLOT& slot, const UNIT_PARAM& unit, u32* random);

// The name record of a unit: its roster entry's name, else its name id alone.
STORED_NAME GetUnitNameData(const UNIT_PARAM& unit);

// Byte 0 / byte 1 of the item category row of the id's category (0 for id 0 and abilities).
bool IsItemFlagged(u16 id);
bool IsItemFlaggedB(u16 id);
// Byte 39 of the action that the ability row of id % 1000 names.
bool IsItemActionFlagged(u16 id);
// The actions the abilities of four ids name whose action byte 142 is set (`flagged`) or clear.
u32 CollectItemActions(const u16 ids[4], u16 out[4], bool flagged);
// Byte 132 of the id's record (0 for abilities).
u8 GetItemActionBonus(u16 id);
// Byte 10 | byte 7 << 8 | byte 8 << 16 of the id's record.
u32 GetItemKindBytes(u16 id);
// For an ability whose row has byte 18 set: the pair at +7 of category row 32; else 0x2020.
u16 GetAbilityIconPair(u16 id);

} // namespace Kivo::Application
