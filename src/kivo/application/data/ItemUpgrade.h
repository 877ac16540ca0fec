#pragma once
// Upgrading a second-block item: two upgrade records combine into a third, each upgradeable
// property one level above the higher of the two, held to the cap of the item upgrade table's
// row for the item's base id.
#include "common/Types.h"
#include "kivo/application/save/StageSnapshot.h"

namespace Kivo::Application {

class DataRow;
class DataTable;

constexpr u32 UpgradePropertyCount = 23;
// The record words of the properties, in the order of the table row's cap groups.
extern const u8 UpgradePropertyWords[UpgradePropertyCount];

// The first row of the upgrade table (or of game-data table 66) whose item id is `baseId`; an
// invalid row when there is none or the id is 0.
DataRow FindUpgradeRow(const DataTable& table, u16 baseId);
DataRow FindUpgradeRow(u16 baseId);
// The upgrade limit row of a base id: its upgrade row; ids above 760 read row 0.
DataRow GetUpgradeLimitRow(const DataTable& table, u16 baseId);
DataRow GetUpgradeLimitRow(u16 baseId);
// How far the record value at `recordByte` may rise above the base item's: the limit row's cap
// of the property that raises that byte; 0 for a byte no property raises or an invalid row.
u32 UpgradeLimitAt(const DataRow& limitRow, u32 recordByte);
// Word 0 and every word outside the properties come from `a`; property j is
// min(cap j, max(a, b) + 1), unsigned. The cap of property j is the row's u16 at 2 + 6j.
UpgradeRecord CombineUpgradeLevels(const UpgradeRecord& a, const UpgradeRecord& b, const DataRow& row);
// The combination for a target whose base id (its own word 0) has an upgrade row; false, with
// `out` untouched, when the base id is 0 or no row carries it (there are no caps to hold to).
bool CombineForTarget(const UpgradeRecord& a, const UpgradeRecord& b, const UpgradeRecord& target, UpgradeRecord& out);

struct ItemRecords;
struct ITEM_INSTANCES;
struct ITEM_RECORD;
struct ARMY;

// The upgrade record kept for second-block item `index` (0-999) of the instance block.
UpgradeRecord GetUpgradeRecord(const ITEM_INSTANCES& upgrades, u32 index);
void SetUpgradeRecord(ITEM_INSTANCES& upgrades, u32 index, const UpgradeRecord& record);
// The combination of items a and b (ids 3000-3999) stored as the target's upgrade record and
// the target's item record rebuilt from it; false, with nothing changed, for an id outside the
// second block or an invalid row (no caps to hold to).
bool ApplyUpgrade(ItemRecords* records, ITEM_INSTANCES& upgrades, u16 a, u16 b, u16 target, const DataRow& row);
// ApplyUpgrade with the upgrade table's row of the target's base id, over the item-record
// object and the army's upgrade records.
bool UpgradeSecondBlockItem(ARMY& army, u16 a, u16 b, u16 target);
// The item record the combination of a and b would give; false for ids outside the second
// block or an invalid row. Nothing is stored.
bool PreviewUpgrade(const ITEM_INSTANCES& upgrades, u16 a, u16 b, const DataRow& row, ITEM_RECORD* out);

// The item an id stands for: a second-block item (3000-3999) the base id of its upgrade record
// in the army's records (0 without one), any other id itself.
u16 GetBaseItemId(u16 id);

// The custom-item data of the army: the custom-weapon bases are the items that have an upgrade
// row, and a record placed for one takes the description handed with it (its word 0 the base).
bool IsUpgradableWeaponBase(u16 id);
void FillUpgradedItemRecord(ARMY& army, u32 index, u16 base, const void* data, i32 serial);
void InstallCustomItemData();

} // namespace Kivo::Application
