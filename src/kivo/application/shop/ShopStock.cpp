#include "kivo/application/shop/ShopStock.h"

#include <algorithm>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuDataManager.h"

namespace Kivo::Application {

i32 ShopKind = 0;
i32 ShopValue = 0;
u32 ShopVariant = 0;
u8 g_shopLimitedStock[ShopLimitedRows] = {};

namespace {

constexpr u32 AvailabilityAt = 18;
constexpr u32 FlagConditionAt[4] = {10, 12, 14, 16};
constexpr i32 TextOffsets[6] = {0, 1, 2, 2, 0, 0};
constexpr i32 SpeakerRows[6] = {49, 13, 151, 47, 46, 48};

// The item record's category byte.
u8 CategoryOf(u16 id) {
    return GetItemRecord(static_cast<ITEM_ID>(id)).U8(2);
}

bool FlagOfRow(int row) {
    return GetVariable(GameFlagWorkStore(), row) != 0;
}

bool MemberOfArmy(u16 unitId) {
    return FindMember(g_army, unitId) != nullptr;
}

bool Flag(const ShopTables& t, int row) {
    return t.flagSet != nullptr && t.flagSet(row);
}

bool Member(const ShopTables& t, u16 unit) {
    return t.isMember != nullptr && t.isMember(unit);
}

u32 RowCount(const DataTable& table) {
    return table.present() && table.RowsInside() ? static_cast<u32>(table.Count()) : 0u;
}

// The ownership condition: an id the army must hold; a thousands digit of 4 or more never holds.
bool OwnershipMet(const DataRow& row) {
    const u16 need = row.U16(2);
    if (need == 0) {
        return true;
    }
    if (need / 1000 >= 4) {
        return false;
    }
    return HasItem(g_army, need);
}

bool Listed(const ShopTables& t, const DataRow& row) {
    if (row.U16(0) == 0 || !OwnershipMet(row)) {
        return false;
    }
    const i32 level = ShopAvailabilityLevel(t, row.U8(AvailabilityAt + static_cast<u32>(ShopKind)));
    if (ShopVariant == 1 || ShopVariant == 2) {
        if (level == 0) {
            return IsShopRowUnlocked(t, row.U16(0), false);
        }
        return level <= ShopValue;
    }
    return level >= 1 && level <= ShopValue;
}

bool LimitedListed(const ShopTables& t, u32 i) {
    const u16 id = t.limited.Row(i).U16(0);
    if (id == 0 || g_shopLimitedStock[i] == 0) {
        return false;
    }
    return !(ShopVariant == 1 || ShopVariant == 2) || IsShopRowUnlocked(t, id, true);
}

bool PassesFilter(u16 id, u8 category, const std::vector<u8>& tabCategories) {
    const u8 c = CategoryOf(id);
    if (category != 255) {
        return c == category;
    }
    return std::find(tabCategories.begin(), tabCategories.end(), c) != tabCategories.end();
}

i32 FirstLimitedRow(const ShopTables& t, u16 id) {
    const u32 n = std::min(RowCount(t.limited), ShopLimitedRows);
    for (u32 i = 0; i < n; ++i) {
        if (t.limited.Row(i).U16(0) == id) {
            return static_cast<i32>(i);
        }
    }
    return -1;
}

} // namespace

ShopTables CurrentShopTables() {
    ShopTables t;
    t.stock = MenuDataManager::Section(ShopStockWord);
    t.limited = MenuDataManager::Section(ShopLimitedWord);
    t.flagSet = FlagOfRow;
    t.isMember = MemberOfArmy;
    return t;
}

u32 ShopVariantOfKind(i32 kind, bool later) {
    if (kind == 16) {
        return later ? 2u : 1u;
    }
    if (kind >= 17 && kind <= 19) {
        return static_cast<u32>(kind - 14);
    }
    return 0;
}

i32 ShopTextOffset(u32 variant) {
    return variant < 6 ? TextOffsets[variant] : 0;
}

i32 ShopSpeakerRow(u32 variant) {
    return variant < 6 ? SpeakerRows[variant] : SpeakerRows[0];
}

i32 ShopAvailabilityLevel(const ShopTables& t, u8 v) {
    if (v < 100) {
        return v;
    }
    if (v < 200) {
        return ShopVariant == 2 ? v - 100 : 0;
    }
    if (ShopVariant != 2) {
        return 0;
    }
    switch (v) {
    case 201:
    case 205:
        return Flag(t, 1881) ? 1 : 0;
    case 202:
        return Member(t, 4) ? 1 : 0;
    case 203:
        return Member(t, 5) ? 1 : 0;
    case 204:
        return Flag(t, 2118) ? 1 : 0;
    default:
        return 0;
    }
}

bool IsShopRowUnlocked(const ShopTables& t, u16 id, bool fallback) {
    const u32 n = RowCount(t.stock);
    for (u32 i = 0; i < n; ++i) {
        const DataRow row = t.stock.Row(i);
        if (row.U16(0) != id) {
            continue;
        }
        bool result = true, anyFlag = false;
        for (u32 at : FlagConditionAt) {
            if (const u16 f = row.U16(at); f != 0) {
                anyFlag = true;
                result = result && Flag(t, f);
            }
        }
        const u16 member = row.U16(4);
        if (member != 0) {
            result = result && Member(t, member);
        }
        if (anyFlag) {
            return result;
        }
        return member != 0 ? result : fallback;
    }
    return fallback;
}

u32 BuildShopBuyList(const ShopTables& t, std::vector<u16>& out, u8 category, const std::vector<u8>& tabCategories,
                     bool full) {
    out.clear();
    const u32 n = RowCount(t.stock);
    for (u32 i = 0; i < n; ++i) {
        const DataRow row = t.stock.Row(i);
        if (Listed(t, row) && PassesFilter(row.U16(0), category, tabCategories)) {
            out.push_back(row.U16(0));
        }
    }
    if (full) {
        for (u16 id = 1; id < 1000; ++id) {
            if (HasItem(g_army, id) && PassesFilter(id, category, tabCategories) &&
                std::find(out.begin(), out.end(), id) == out.end()) {
                out.push_back(id);
            }
        }
    }
    const u32 limited = std::min(RowCount(t.limited), ShopLimitedRows);
    for (u32 i = 0; i < limited; ++i) {
        if (LimitedListed(t, i) && PassesFilter(t.limited.Row(i).U16(0), category, tabCategories)) {
            out.push_back(t.limited.Row(i).U16(0));
        }
    }
    if (full) {
        std::stable_sort(out.begin(), out.end());
    }
    return static_cast<u32>(out.size());
}

bool IsLimitedShopStockOnly(const ShopTables& t, u16 id) {
    const u32 n = RowCount(t.stock);
    for (u32 i = 0; i < n; ++i) {
        if (t.stock.Row(i).U16(0) == id) {
            return false;
        }
    }
    return FirstLimitedRow(t, id) >= 0;
}

u32 GetLimitedStockCount(const ShopTables& t, u16 id) {
    const i32 i = FirstLimitedRow(t, id);
    return i < 0 ? 0u : g_shopLimitedStock[i];
}

bool IsSoldInShop(const ShopTables& t, u16 id) {
    const u32 n = RowCount(t.stock);
    for (u32 i = 0; i < n; ++i) {
        const DataRow row = t.stock.Row(i);
        if (row.U16(0) != id || !OwnershipMet(row)) {
            continue;
        }
        const i32 level = ShopAvailabilityLevel(t, row.U8(AvailabilityAt + static_cast<u32>(ShopKind)));
        if (level >= 1 && level <= ShopValue) {
            return true;
        }
        if (level == 0 && (ShopVariant == 1 || ShopVariant == 2) && IsShopRowUnlocked(t, id, false)) {
            return true;
        }
        break;
    }
    const i32 i = FirstLimitedRow(t, id);
    if (i < 0 || g_shopLimitedStock[i] == 0) {
        return false;
    }
    return !(ShopVariant == 1 || ShopVariant == 2) || IsShopRowUnlocked(t, id, true);
}

u32 GetItemBuyPrice(u16 id) {
    const DataRow row = GetItemRecord(static_cast<ITEM_ID>(id));
    return IsAbilityId(static_cast<ITEM_ID>(id)) ? row.U16(8) : row.U16(100);
}

namespace {

std::vector<u16> OfferedRestockIds(const ShopTables& t) {
    std::vector<u16> ids;
    (void)BuildShopBuyList(t, ids, RestockCategory, {}, false);
    std::vector<u16> out;
    for (u16 id : ids) {
        if (GetItemRecord(static_cast<ITEM_ID>(id)).U8(2) == RestockCategory) {
            out.push_back(id);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

u32 RestockMissingCount(const ARMY& army, u16 id) {
    const u32 carried = CountEquipped(army, id, true), stock = GetStock(army.stock, id);
    return carried > stock ? carried - stock : 0;
}

u32 CollectRestockIds(const ShopTables& t, const ARMY& army, std::vector<u16>& out, bool held, bool shortOnly) {
    out.clear();
    bool anyShort = false;
    for (u16 id : OfferedRestockIds(t)) {
        const bool isShort = RestockMissingCount(army, id) > 0;
        anyShort = anyShort || isShort;
        const bool wanted = shortOnly ? isShort : CountEquipped(army, id, held) > 0;
        if (wanted) {
            out.push_back(id);
        }
    }
    if (anyShort) {
        out.insert(out.begin(), ReplenishAllId);
    }
    return static_cast<u32>(out.size());
}

u32 RestockTotal(const ShopTables& t, const ARMY& army) {
    u64 total = 0;
    for (u16 id : OfferedRestockIds(t)) {
        total += u64(RestockMissingCount(army, id)) * GetItemBuyPrice(id);
    }
    return static_cast<u32>(std::min<u64>(total, ArmyMoneyCap));
}

bool BuyRestock(const ShopTables& t, ARMY& army, GAME_PROGRESS& progress) {
    bool any = false;
    for (u16 id : OfferedRestockIds(t)) {
        const u32 missing = RestockMissingCount(army, id);
        if (missing > 0) {
            (void)BuyItem(t, army, progress, id, static_cast<i32>(missing));
            any = true;
        }
    }
    return any;
}

bool BuyItem(const ShopTables& t, ARMY& army, GAME_PROGRESS& progress, u16 id, i32 count) {
    if (count < 0) {
        return false;
    }
    for (i32 k = 0; k < count; ++k) {
        (void)AcquireItemMoney(army, static_cast<ITEM_ID>(id));
        PayFunds(army, progress, static_cast<i32>(GetItemBuyPrice(id)));
    }
    if (IsLimitedShopStockOnly(t, id)) {
        const i32 i = FirstLimitedRow(t, id);
        g_shopLimitedStock[i] = static_cast<u8>(std::max(0, g_shopLimitedStock[i] - count));
    }
    return true;
}

void PayFunds(ARMY& army, GAME_PROGRESS& progress, i32 amount) {
    // A payment lowers the funds, income raises them: one rule with the army's own.
    (void)AddFunds(army, progress, amount == INT32_MIN ? INT32_MAX : -amount);
}

u32 ShopBuyFlags(const ARMY& army, u16 id, u32 price) {
    const u32 held = GetStock(army.stock, id);
    if (held > 998) {
        return 0x8003u;
    }
    if (army.money < price) {
        return 0x83u;
    }
    const DataRow row = GetItemRecord(static_cast<ITEM_ID>(id));
    const bool single = IsAbilityId(static_cast<ITEM_ID>(id)) ? row.U8(12) != 0 : row.U8(80) != 0;
    if (held > 0 && single) {
        return 0xA003u;
    }
    return 0;
}

i32 GetItemGroup(u8 category) {
    if (category >= 1 && category <= 16 && category != 6 && category != 9 && category != 13) {
        return 0;
    }
    if (category >= 17 && category <= 21) {
        return 1;
    }
    if (category >= 22 && category <= 29) {
        return 2;
    }
    if (category == 34) {
        return 3;
    }
    if (category == 32 || category == 33 || (category >= 35 && category <= 37)) {
        return 4;
    }
    return 13;
}

u32 CollectRecipeMaterials(RecipeMaterial out[4], const u16 recipe[4]) {
    u32 n = 0;
    for (u32 s = 0; s < 4; ++s) {
        const u16 id = recipe[s];
        if (id == 0) {
            continue;
        }
        bool merged = false;
        for (u32 k = 0; k < n; ++k) {
            if (out[k].id == id) {
                ++out[k].amount;
                merged = true;
            }
        }
        if (!merged) {
            out[n++] = RecipeMaterial{id, 1};
        }
    }
    return n;
}

void GetBlendRecipe(u16 id, u16 out[4]) {
    const DataRow row = GetItemRecord(static_cast<ITEM_ID>(id));
    const u32 at = IsAbilityId(static_cast<ITEM_ID>(id)) ? 32 : 122;
    for (u32 k = 0; k < 4; ++k) {
        out[k] = row.U16(at + 2 * k);
    }
}

i32 GetFreeCount(const ARMY& army, u16 id) {
    return static_cast<i32>(SellableCount(army, static_cast<ITEM_ID>(id)));
}

i32 CountAffordableBlends(const ShopTables& t, const ARMY& army, u16 id, i32 inHand) {
    constexpr i32 Most = 999;
    u16 recipe[4];
    GetBlendRecipe(id, recipe);
    RecipeMaterial m[4];
    const u32 n = CollectRecipeMaterials(m, recipe);
    if (n == 0) {
        return Most;
    }
    i64 freeCopies[4] = {}, held[4] = {}, price[4] = {}, limited[4] = {}, bought[4] = {};
    bool limitedOnly[4] = {};
    for (u32 k = 0; k < n; ++k) {
        const bool extra = inHand >= 0 && m[k].id == static_cast<u16>(inHand);
        freeCopies[k] = GetFreeCount(army, m[k].id) + (extra ? 1 : 0);
        held[k] = static_cast<i64>(GetStock(army.stock, m[k].id)) + (extra ? 1 : 0);
        // A material the shop does not sell can never be bought: its price is beyond the funds.
        price[k] = IsSoldInShop(t, m[k].id) ? static_cast<i64>(GetItemBuyPrice(m[k].id)) : i64(army.money) + 1;
        limitedOnly[k] = IsLimitedShopStockOnly(t, m[k].id);
        limited[k] = GetLimitedStockCount(t, m[k].id);
    }
    i64 money = 0;
    for (i32 blends = 0; blends < Most; ++blends) {
        for (u32 k = 0; k < n; ++k) {
            const i64 take = std::min<i64>(freeCopies[k], m[k].amount);
            freeCopies[k] -= take;
            const i64 buy = m[k].amount - take;
            if (buy == 0) {
                continue;
            }
            if (limitedOnly[k] && bought[k] + buy > limited[k]) {
                return blends;
            }
            bought[k] += buy;
            if (held[k] + bought[k] > Most) {
                return blends;
            }
            money += buy * price[k];
        }
        if (money > static_cast<i64>(army.money)) {
            return blends;
        }
    }
    return Most;
}

namespace {

bool IsConsumableId(u16 id) {
    return id >= 1000 && id < 2000;
}

u32 RecipeOf(u16 id, RecipeMaterial m[4]) {
    u16 recipe[4];
    GetBlendRecipe(id, recipe);
    return CollectRecipeMaterials(m, recipe);
}

} // namespace

bool HasLinkedMaterial(const ARMY& army, u16 id) {
    RecipeMaterial m[4];
    const u32 n = RecipeOf(id, m);
    for (u32 k = 0; k < n; ++k) {
        const u16 linked = GetItemAttr120(static_cast<ITEM_ID>(m[k].id));
        if (linked != 0 && HasItem(army, linked)) {
            return true;
        }
    }
    return false;
}

bool CanBlendItem(const ShopTables& t, const ARMY& army, u16 id) {
    RecipeMaterial m[4];
    const u32 n = RecipeOf(id, m);
    for (u32 k = 0; k < n; ++k) {
        if (HasItem(army, m[k].id) && GetFreeCount(army, m[k].id) == 0 && !IsSoldInShop(t, m[k].id)) {
            return false;
        }
    }
    return CountAffordableBlends(t, army, id, -1) != 0;
}

i32 GetBlendEquipState(const ShopTables& t, const ARMY& army, u16 id) {
    RecipeMaterial m[4];
    const u32 n = RecipeOf(id, m);
    const bool consumable = IsConsumableId(id);
    const DataRow item = GetItemRecord(static_cast<ITEM_ID>(id));
    i32 state = 0, outside = 0, remembered = -1;
    for (u32 k = 0; k < n; ++k) {
        const u16 mid = m[k].id;
        if (IsConsumableId(mid)) {
            if (state == 0 && GetFreeCount(army, mid) == 0) {
                state = IsSoldInShop(t, mid) ? 0 : 2;
            }
            continue;
        }
        ++outside;
        if (consumable) {
            if (state == 0) {
                state = 4;
            }
            continue;
        }
        if (state != 0) {
            continue;
        }
        const DataRow material = GetItemRecord(static_cast<ITEM_ID>(mid));
        const bool sameCategory = material.U8(2) == item.U8(2);
        state = sameCategory ? 4 : 5;
        // The material must fit every class the item fits, and a unit must wear it.
        if (sameCategory && (material.U64(88) & ~item.U64(88)) == 0) {
            if (GetEquippedCount(g_equippedStock, mid) > 0) {
                state = 0;
                remembered = mid;
            } else {
                state = 3;
            }
        }
    }
    if (outside > 1) {
        return 6;
    }
    if (state != 0) {
        return state;
    }
    if (consumable) {
        return 1;
    }
    if (outside > 0) {
        return CountAffordableBlends(t, army, id, remembered) != 0 ? 0 : 2;
    }
    return 3;
}

u32 CheckBlendCost(const ShopTables& t, const ARMY& army, u16 id, u16 weaponMaterial, i32 n) {
    RecipeMaterial m[4];
    const u32 count = RecipeOf(id, m);
    i64 available[4] = {}, price[4] = {};
    bool buyable[4] = {};
    for (u32 k = 0; k < count; ++k) {
        // The worn weapons are the units' own: n copies that cost nothing.
        const bool weapon = m[k].id == weaponMaterial;
        available[k] = weapon ? n : GetFreeCount(army, m[k].id);
        buyable[k] = weapon || IsSoldInShop(t, m[k].id);
        price[k] = !weapon && buyable[k] ? static_cast<i64>(GetItemBuyPrice(m[k].id)) : 0;
    }
    u32 state = 0;
    i64 money = 0;
    for (i32 b = 0; b < n; ++b) {
        for (u32 k = 0; k < count; ++k) {
            for (u32 a = 0; a < m[k].amount; ++a) {
                if (available[k] > 0) {
                    --available[k];
                } else if (buyable[k]) {
                    money += price[k];
                } else {
                    state |= 2u;
                }
            }
        }
        if (money > static_cast<i64>(army.money)) {
            state |= 1u;
        }
    }
    return state;
}

u32 CollectOldCoins(const ARMY& army, OldCoinEntry out[OldCoinKinds]) {
    u32 n = 0;
    for (u16 id = 1000; id <= 1731 && n < OldCoinKinds; ++id) {
        if (CategoryOf(id) != 33) {
            continue;
        }
        const u32 held = GetStock(army.stock, id);
        if (held != 0) {
            out[n++] = OldCoinEntry{id, static_cast<i32>(held)};
        }
    }
    return n;
}

} // namespace Kivo::Application
