#pragma once
// What organize, the shop, the sortie, battle results and the event scripts do to the army:
// funds and sales, stock counts by id range that keep the obtained-id lists, equipped and
// carried copies, the roster order table and the union name.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"

namespace Kivo::Application {

// Funds: a gain stops at ArmyMoneyCap, a cost at 0; what was actually added or taken goes to
// the progress record's funds gained / funds spent (both saturating). Answers the funds after.
u32 AddFunds(ARMY& army, GAME_PROGRESS& progress, i32 delta);

// (base value x first rate) / 100 of the id's row: ability base at byte 8 and rate at 52, item
// base at byte 100 and rate at 146.
u32 GetItemValue(ITEM_ID id);
// Copies of an id that a sale may take: the stock less what the roster has equipped.
u32 SellableCount(const ARMY& army, ITEM_ID id);
// Sells `count` copies at the first rate (GetItemValue) or the second (GetItemMoneyValue).
// A negative count, or one above SellableCount, changes nothing and answers false; 0 answers
// true. Each sold copy leaves the stock and its full value is credited through AddFunds.
bool SellItems(ARMY& army, GAME_PROGRESS& progress, ITEM_ID id, i32 count);
bool SellItemsAtSecondRate(ARMY& army, GAME_PROGRESS& progress, ITEM_ID id, i32 count);

// Stock by id range: counts of items 1-760 and abilities 1000-1999, the owned bits of custom
// items 2000-2087 and records 3000-3999; ids 761-999 and from 4000 hold nothing.
bool HasItem(const ARMY& army, u32 id);
// The cap of a count: 1 for single-copy rows, else 999 (id 0 uses 999).
u16 ItemCountCap(u32 id);
// Stores min(n, cap) for ids 0-760 and 1000-1999 and answers the overflow (n - cap, or 0);
// every other id changes nothing and answers 0.
i32 StoreItemCount(ARMY& army, u32 id, i32 n);
// StoreItemCount with the obtained-id lists following: an id that became owned goes to the end
// of its lists, one that stopped being owned leaves them. Sets the dirty byte.
void SetItemCount(ARMY& army, u32 id, i32 n);
// One copy less (whatever the item's unlimited-use flag, unlike ConsumeItem); the last copy
// also leaves the obtained-id lists.
void RemoveOneItem(ARMY& army, u32 id);
// A count of 1 for item 535, which joins its obtained-id lists; answers the overflow.
i32 GrantSpecialItem(ARMY& army);

// Equipped and carried copies.
u32 CountIdInEquipment(const u16 equipment[7], u32 id);
u32 CountEquippedArms(const ARMY& army, u32 id);
// One unit's four carried slots holding the id; slots marked missing only with includeMissing.
u32 CountCarriedItem(const UNIT_PARAM& unit, u32 id, bool includeMissing);
u32 CountMissingCarriedItem(const UNIT_PARAM& unit, u32 id);
u32 CountMissingCarried(const ARMY& army, u32 id);
// The roster carries more of the id (missing slots included) than the stock holds.
bool IsCarriedOverStock(const ARMY& army, u32 id);
// Empties the first carried slot holding the id that is not marked missing, from roster slot 0.
void RemoveCarriedItem(ARMY& army, u32 id);
void ClearCarriedMissing(UNIT_PARAM& unit, int n);
// One more of an id in a stock-shaped block, each count held at its cap (1 for single-copy
// rows, else 999), the owned bit of custom items and records; ids 761-999 count nothing.
void AddCappedStock(ArmyStock& block, u16 id);
// AddCappedStock into the record's first block, for an ability into its second.
void AddStockOfKind(EquippedStock& record, u16 id);
// The equipment of every used roster slot but `exceptSlot` added to `counts`.
void CountOthersEquipment(const ARMY& army, ArmyStock& counts, int exceptSlot);
// Sort comparator of two class ids (bytes): their class rows' display-order bytes (168).
int CompareClassOrder(const void* a, const void* b);
// After copies were taken away: units lose worn copies beyond what the stock holds, the lowest
// roster slots first.
void ReleaseSurplusEquipment(ARMY& army, u32 id);

// Enters a roster slot in the first free entry of the roster order table with the smallest
// display number (1-105) no other entry holds; a slot already entered keeps its entry. A
// negative slot enters nothing. The unit's class is marked available in its class record.
// Sets the dirty byte.
void AddRosterOrderEntry(GAME_PROGRESS_WORK& order, GAME_PROGRESS& progress, int slot, const UNIT_PARAM& unit);
// The roster order table's entry of a slot; a saved slot byte of 105 or more is an empty entry.
const ROSTER_ORDER_ENTRY* FindRosterOrderEntry(const GAME_PROGRESS_WORK& order, int slot);

// The army's inventory as a sortie or a battle carries it: the stock and the custom-item slots
// with the data behind them (the funds are not part of it).
struct ARMY_INVENTORY {
    ArmyStock stock;
    CUSTOM_ITEM_SLOT customSlots[CustomItemSlots];
    u8 customTail[sizeof(ARMY::customTail)];
};
void CopyInventory(ARMY_INVENTORY& dst, const ARMY& src);
// The snapshot back into the army; the obtained-id lists gain the ids it owns that the army
// did not, and lose those it no longer owns.
void RestoreInventory(ARMY& army, const ARMY_INVENTORY& snapshot);

// The sortie team carried into a battle: the union name, twelve units (name part, roster slot,
// order byte and a copy of the parameters), the inventory, the funds and the sortie limit.
constexpr u32 SortieUnits = 12;
struct SORTIE_UNIT {
    u8 inUse;
    u8 reserved1;
    u8 name[61]; // the roster slot's name part
    u8 reserved63[455];
    i8 rosterSlot;
    u8 order;
    UNIT_PARAM param;
};
static_assert(sizeof(SORTIE_UNIT) == 960);
static_assert(offsetof(SORTIE_UNIT, rosterSlot) == 518);
struct SORTIE_RECORD {
    ARMY_NAME_SHORT unionName;
    u8 reserved[112 - sizeof(ARMY_NAME_SHORT)];
    SORTIE_UNIT units[SortieUnits];
    ARMY_INVENTORY inventory;
    u32 funds;
    u8 limit;
};
static_assert(offsetof(SORTIE_RECORD, units) == 112);
// Fills the record from the army: every unit i whose slots[i] is not -1 (a slot past the roster
// or not in use is left out) goes in on side 1 with its index i; the rest of the record is 0.
void BuildSortieRecord(SORTIE_RECORD& record, const ARMY& army, const i8 slots[SortieUnits],
                       const u8 orders[SortieUnits], u8 limit);

// The name record of a roster unit: for the leader (unit 1) the player's name of the system
// save data (at most 56 bytes, never cut inside a character), name id 1 and the text language
// + 1 as variant; for any other unit a copy of its slot's name record. Empty for a slot not in
// use.
STORED_NAME GetMemberNameData(const ARMY& army, u32 slot);

// The union name: cleared; a text keeps at most 48 bytes and the text language + 1 as variant.
const ARMY_NAME_SHORT& SetUnionName(ARMY& army, const char* text);
const ARMY_NAME_SHORT& CopyUnionName(ARMY& army, const ARMY_NAME_SHORT& record);

// The record whose text is the name to show: the record itself, unless it was typed under
// another text language; then the fixed name of its name id (at most 48 bytes).
ARMY_NAME_SHORT GetNameRecord(const ARMY_NAME_SHORT& record);

// The reward of a grade: the last row of the reward table (game data word 69, rows of {u16
// threshold, u16 item, i32 cost} by threshold) whose threshold is at most `grade`. Copies of its
// item are acquired while the point pool covers the cost; `total` sums what the acquisitions
// answered (the money of copies the stock had no room for). False, with nothing given, without
// such a row, for a cost of 0 or below, or when the pool does not cover one copy.
struct ExchangeResult {
    u16 id = 0;
    u32 count = 0;
};
bool ExchangePoints(ARMY& army, ExchangeResult& out, u32& total, u8 grade);

// One copy acquired as the game acquires items (marked as ever obtained, stocked, or sold
// when the stock has no room); answers the money that was credited, held to 16 bits.
u16 AcquireItemMoney(ARMY& army, ITEM_ID id);
// A unit made from a unit template (174 bytes) joins with its equipment taken into the stock;
// its carried items start with the value byte 100. Null when the roster is full.
ARMY_UNIT_SLOT* AddMemberFromTemplate(ARMY& army, const u8* unitTemplate, u32* random);

// After a battle, every used slot in slot order: the unit is recomputed, then its hit points
// are full when it is alive (state byte set) and 0 otherwise, and its battle state is cleared.
void RecoverAfterBattle(ARMY& army);
// The leader (unit 1) back alive at full hit points when it is down.
void ReviveLeader(ARMY& army);

// Points for the roster: each slot i with points[i] not 0 gains them through AddUnitPoints up
// to `level`, with record i of `records` (LevelUpReportBytes each; null: no reports). Answers
// the sum of the points that did not fit.
constexpr u32 LevelUpReportBytes = 2404;
u32 AwardUnitPoints(ARMY& army, u8* records, const u32 points[ArmyRosterSlots], u32 level);

// The unit's random-rolled stat (stat 10): game constant 130 plus a normal draw (two steps of
// the shared generator, Box-Muller) scaled by half of constant 131 around that half and held to
// -100..100. The generator state is the caller's and is written back.
void RerollUnitRandomStat(UNIT_PARAM& unit, u32& randomState);
// The same for every used roster slot, in slot order, on one generator state.
void RerollRandomStats(ARMY& army, u32& randomState);

// Logs (under -v) the roster in roster-order-table order, the funds with their statistics, the
// stock and equipped copies by id range and the obtained-id lists; `when` names the moment.
void LogArmySummary(const ARMY& army, const char* when);

} // namespace Kivo::Application
