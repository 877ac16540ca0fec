#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/ITEM_ID.h"

namespace Kivo::Application {

namespace {

bool BitSet(const u8* bits, u32 i) {
    return ((bits[i / 8] >> (i % 8)) & 1u) != 0;
}

} // namespace

bool ARMY::HasStockInCategory(const ARMY* army, u16 category, bool skipUnconsumed) {
    if (army == nullptr) return false;
    // Categories are bytes: one above 255 names none.
    const u32 wanted = category;
    const ArmyStock& s = army->stock;
    auto matches = [&](ITEM_ID id) { return GetItemByte2(id) == wanted; };
    if (category >= 32) {
        for (u32 i = 0; i < ArmyAbilityCounts; ++i) {
            const ITEM_ID id = static_cast<ITEM_ID>(1000 + i);
            if (s.spellCount[i] == 0 || !matches(id)) continue;
            if (skipUnconsumed && IsItemFlag81Set(id)) continue;
            return true;
        }
        return false;
    }
    for (u32 id = 0; id < ArmyItemCounts; ++id) {
        if (s.itemCount[id] == 0 || !matches(static_cast<ITEM_ID>(id))) continue;
        if (skipUnconsumed && IsItemFlag81Set(static_cast<ITEM_ID>(id))) continue;
        return true;
    }
    for (u32 i = 0; i < 1000; ++i)
        if (BitSet(s.secondBlockOwned, i) && matches(static_cast<ITEM_ID>(3000 + i))) return true;
    for (u32 i = 0; i < 85; ++i)
        if (BitSet(s.instanceOwned, i) && matches(static_cast<ITEM_ID>(2000 + i))) return true;
    return false;
}

bool HasArmyStockInCategory(u16 category) {
    return ARMY::HasStockInCategory(&g_army, category, false);
}

} // namespace Kivo::Application
