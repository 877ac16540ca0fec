#include "kivo/application/shop/ShopBlend.h"

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/unit/UnitEquipment.h"

namespace Kivo::Application {

u32 CollectEquipmentHolders(const ARMY& army, u16 item, EquipmentHolder out[ArmyRosterSlots]) {
    u32 n = 0;
    if (item == 0) {
        return 0;
    }
    for (u32 r = 0; r < ArmyRosterSlots; ++r) {
        const ARMY_UNIT_SLOT& s = army.roster[r];
        if (s.inUse == 0) {
            continue;
        }
        for (u8 k = 0; k < 7; ++k) {
            if (s.param.equipment.itemIds[k] == item) {
                out[n++] = EquipmentHolder{static_cast<i16>(r), k};
                break;
            }
        }
    }
    return n;
}

void BuyMissingMaterials(const ShopTables& t, ARMY& army, GAME_PROGRESS& progress, u16 product, i32 n, i32 excluded,
                         BlendReport* report) {
    u16 recipe[4];
    GetBlendRecipe(product, recipe);
    RecipeMaterial m[4];
    const u32 count = CollectRecipeMaterials(m, recipe);
    for (u32 k = 0; k < count; ++k) {
        if (report != nullptr) {
            report->material[k] = m[k].id;
            report->materials = count;
        }
        if (excluded >= 0 && m[k].id == static_cast<u32>(excluded)) {
            continue;
        }
        const i32 missing = n * m[k].amount - GetFreeCount(army, m[k].id);
        if (missing > 0 && BuyItem(t, army, progress, m[k].id, missing) && report != nullptr) {
            report->bought[k] = missing;
        }
    }
}

BlendReport CarryOutBlend(const ShopTables& t, ARMY& army, GAME_PROGRESS& progress, u16 product, i32 n, i16 owner,
                          i32 equipped) {
    BlendReport report;
    BuyMissingMaterials(t, army, progress, product, n, equipped, &report);
    EquipmentHolder holders[ArmyRosterSlots];
    u32 holderCount = 0;
    if (owner == BlendEveryHolder && equipped > 0) {
        holderCount = CollectEquipmentHolders(army, static_cast<u16>(equipped), holders);
    } else if (owner >= 0 && owner < static_cast<i16>(ArmyRosterSlots) && equipped > 0) {
        const ARMY_UNIT_SLOT& s = army.roster[owner];
        for (u8 k = 0; k < 7 && s.inUse != 0; ++k) {
            if (s.param.equipment.itemIds[k] == equipped) {
                holders[holderCount++] = EquipmentHolder{owner, k};
                break;
            }
        }
    }
    for (u32 h = 0; h < holderCount; ++h) {
        (void)UnequipItem(army.roster[holders[h].rosterIndex].param, holders[h].slot, false);
    }
    report.holders = holderCount;
    u16 recipe[4];
    GetBlendRecipe(product, recipe);
    RecipeMaterial m[4];
    const u32 count = CollectRecipeMaterials(m, recipe);
    for (i32 i = 0; i < n; ++i) {
        // Each product takes q of every material, as the cost preview counted them.
        for (u32 k = 0; k < count; ++k) {
            for (u8 q = 0; q < m[k].amount; ++q) {
                ConsumeItem(army, m[k].id);
                ++report.used[k];
            }
        }
        (void)AcquireItemMoney(army, product);
        ++report.made;
    }
    for (u32 h = 0; h < holderCount; ++h) {
        (void)EquipItem(army.roster[holders[h].rosterIndex].param, holders[h].slot, product, false, nullptr);
    }
    return report;
}

} // namespace Kivo::Application
