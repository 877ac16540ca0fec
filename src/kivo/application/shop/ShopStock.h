#pragma once
// What a shop sells and what a purchase does: the stock and limited-stock tables of the menu
// data, read for the open shop's kind, value and variant; the item groups and the recipe
// materials the shop windows list; the old coins the top menu offers to buy back.
#include <vector>

#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

// The open shop, set when it opens.
extern i32 ShopKind;
extern i32 ShopValue;
extern u32 ShopVariant;

// The menu-data words of the stock table (byte 0x70 of the header) and the limited table (0x7c).
inline constexpr u32 ShopStockWord = 0x70 / 4;
inline constexpr u32 ShopLimitedWord = 0x7c / 4;
inline constexpr u32 ShopLimitedRows = 64;
inline constexpr u16 ReplenishAllId = 1999;

// Limited-stock counts by limited row (0-99 each); purchases lower them.
extern u8 g_shopLimitedStock[ShopLimitedRows];

// Where the rules read their tables and flags; tests hand in their own.
struct ShopTables {
    DataTable stock;
    DataTable limited;
    bool (*flagSet)(int descriptorRow) = nullptr;
    bool (*isMember)(u16 unitId) = nullptr;
};
// The menu data's tables, the game flags and the army's members.
ShopTables CurrentShopTables();

// The variant of a kind: 16 gives 2 once `later` holds (flag row 1092 or unit 13 in the army),
// else 1; 17-19 give 3-5; any other kind 0.
u32 ShopVariantOfKind(i32 kind, bool later);
// The shopkeeper's text offset and speaker row of a variant.
i32 ShopTextOffset(u32 variant);
i32 ShopSpeakerRow(u32 variant);

i32 ShopAvailabilityLevel(const ShopTables& t, u8 value);
bool IsShopRowUnlocked(const ShopTables& t, u16 id, bool fallback);
// Ids on sale of `category` (255: every category of `tabCategories`), then with `full` the
// army's own ids below 1000 of the category, then the limited rows; with `full` sorted by id.
u32 BuildShopBuyList(const ShopTables& t, std::vector<u16>& out, u8 category, const std::vector<u8>& tabCategories,
                     bool full);
bool IsLimitedShopStockOnly(const ShopTables& t, u16 id);
u32 GetLimitedStockCount(const ShopTables& t, u16 id);
bool IsSoldInShop(const ShopTables& t, u16 id);

// The base price a purchase pays: ability rows at byte 8, item rows at byte 100.
u32 GetItemBuyPrice(u16 id);
// `count` copies acquired and paid; a limited-only id loses `count` from its first limited row
// (not below 0). False for a negative count.
bool BuyItem(const ShopTables& t, ARMY& army, GAME_PROGRESS& progress, u16 id, i32 count);
// A payment (positive) or income (negative) through the army's funds rule.
void PayFunds(ARMY& army, GAME_PROGRESS& progress, i32 amount);

// Restocking what units carry: the offered ids of item category 32 that units carry in hand
// (100), that the army is short of (101: carried, used-up slots counted, beyond the stock) or
// that units carry, used-up slots counted (102); while any offered id is short the restock row
// 1999 leads the list.
inline constexpr u8 RestockCategory = 32;
u32 CollectRestockIds(const ShopTables& t, const ARMY& army, std::vector<u16>& out, bool held, bool shortOnly);
// The copies of an id the units carry beyond the stock.
u32 RestockMissingCount(const ARMY& army, u16 id);
// What buying the missing copies of every offered id costs.
u32 RestockTotal(const ShopTables& t, const ARMY& army);
// Buys the missing copies of every offered id; false when none is short.
bool BuyRestock(const ShopTables& t, ARMY& army, GAME_PROGRESS& progress);

// Buy-list flags of an entry: 0x8003 held 999 or more, 0x83 the funds below the price, 0xA003 a
// one-of-a-kind item already held; 0 otherwise.
u32 ShopBuyFlags(const ARMY& army, u16 id, u32 price);

// The item group of a category (13 for none).
i32 GetItemGroup(u8 category);

// Up to four distinct materials of a recipe with their amounts, in recipe order.
struct RecipeMaterial {
    u16 id = 0;
    u8 amount = 0;
};
u32 CollectRecipeMaterials(RecipeMaterial out[4], const u16 recipe[4]);

// The four material ids of an id's recipe (0: no material): consumable rows at byte 32, item
// rows at byte 122.
void GetBlendRecipe(u16 id, u16 out[4]);
// Copies held and not in use (worn, carried or set as magic by a unit).
i32 GetFreeCount(const ARMY& army, u16 id);
// How many times the recipe of `id` can be made, buying what free copies do not cover at the
// shop's price: the count before the blend that would buy more of a limited-only material than
// is left, take a material's held count past 999 or cost more than the funds; 999 at most and
// for an id without a recipe. `inHand`, when not -1, is one more free copy of that material.
i32 CountAffordableBlends(const ShopTables& t, const ARMY& army, u16 id, i32 inHand);

// Whether the army holds the linked id of any recipe material (materials without one skipped).
bool HasLinkedMaterial(const ARMY& army, u16 id);
// Whether the item can be blended now: no material is held with every copy in use while the
// shop does not sell it, and at least one blend is affordable.
bool CanBlendItem(const ShopTables& t, const ARMY& army, u16 id);
// Why the item cannot be blended into a unit's equipment: 0 it can; 1 a consumable; 2 a
// material short and not sold, or no blend affordable; 3 no unit wears the material (or no
// such material); 4 a material of the item's own category that does not fit, or a consumable
// blended from equipment; 5 a material of another category; 6 more than one equipment
// material.
i32 GetBlendEquipState(const ShopTables& t, const ARMY& army, u16 id);
// The cost of `n` blends using the units' worn `weaponMaterial` (n copies, free): bit 0 the
// purchases pass the funds, bit 1 a missing material cannot be bought.
u32 CheckBlendCost(const ShopTables& t, const ARMY& army, u16 id, u16 weaponMaterial, i32 n);

// The old coins in stock (category 33, ids 1000-1731) in id order, at most five.
struct OldCoinEntry {
    u16 id = 0;
    i32 count = 0;
};
inline constexpr u32 OldCoinKinds = 5;
u32 CollectOldCoins(const ARMY& army, OldCoinEntry out[OldCoinKinds]);

} // namespace Kivo::Application
