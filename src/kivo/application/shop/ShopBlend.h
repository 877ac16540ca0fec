#pragma once
// Carrying out a blend: the missing materials bought at the shop's price, the worn material
// taken off its holders, the materials used up, the products stocked and put on again.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/shop/ShopStock.h"

namespace Kivo::Application {

// A roster unit wearing an item and the equipment slot (0-6) it is in.
struct EquipmentHolder {
    i16 rosterIndex = -1;
    u8 slot = 0;
};
// Owner value of a blend into every unit that wears the material.
inline constexpr i16 BlendEveryHolder = 1000;

// The used roster slots in order whose unit wears `item`, each with its first slot holding it.
u32 CollectEquipmentHolders(const ARMY& army, u16 item, EquipmentHolder out[ArmyRosterSlots]);

// What a blend did, for its log line.
struct BlendReport {
    u16 material[4] = {};
    i32 bought[4] = {};
    i32 used[4] = {};
    u32 materials = 0;
    i32 made = 0;
    u32 holders = 0;
};

// For each material {id, q} of the product's recipe but `excluded` (none when negative), buys
// n x q less the free copies when that is positive.
void BuyMissingMaterials(const ShopTables& t, ARMY& army, GAME_PROGRESS& progress, u16 product, i32 n, i32 excluded,
                         BlendReport* report);

// `n` products: missing materials bought, the worn material `equipped` taken off unit `owner`
// (BlendEveryHolder: off every holder; negative: none), q of each material used up per product
// (q from the recipe, so what was bought is what is used), the products stocked, and put on
// again in the slots the material was taken from.
BlendReport CarryOutBlend(const ShopTables& t, ARMY& army, GAME_PROGRESS& progress, u16 product, i32 n, i16 owner,
                          i32 equipped);

} // namespace Kivo::Application
