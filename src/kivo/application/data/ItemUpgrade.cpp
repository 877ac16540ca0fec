#include "kivo/application/data/ItemUpgrade.h"

#include <algorithm>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

namespace {
constexpr u32 UpgradeTableWord = 66;
}

const u8 UpgradePropertyWords[UpgradePropertyCount] = {1,  2,  3,  7,  8,  9,  13, 14, 15, 16, 17, 18,
                                                       19, 20, 21, 31, 32, 33, 34, 35, 36, 37, 38};

DataRow FindUpgradeRow(const DataTable& table, u16 baseId) {
    if (baseId == 0 || !table.RowsInside()) return {};
    const i32 count = table.Count();
    for (i32 i = 0; i < count; ++i) {
        const DataRow row = table.Row(i);
        if (row.valid() && row.U16(0) == baseId) return row;
    }
    return {};
}

DataRow FindUpgradeRow(u16 baseId) {
    return FindUpgradeRow(g_battleDataManager.Table(UpgradeTableWord), baseId);
}

UpgradeRecord CombineUpgradeLevels(const UpgradeRecord& a, const UpgradeRecord& b, const DataRow& row) {
    UpgradeRecord out = a;
    for (u32 j = 0; j < UpgradePropertyCount; ++j) {
        const u32 k = UpgradePropertyWords[j];
        const u32 cap = row.U16(2 + 6 * j);
        const u32 higher = std::max<u32>(a.words[k], b.words[k]);
        out.words[k] = static_cast<u16>(std::min<u32>(cap, higher + 1));
    }
    return out;
}

bool CombineForTarget(const UpgradeRecord& a, const UpgradeRecord& b, const UpgradeRecord& target, UpgradeRecord& out) {
    const DataRow row = FindUpgradeRow(target.words[0]);
    if (!row.valid()) return false;
    out = CombineUpgradeLevels(a, b, row);
    return true;
}

} // namespace Kivo::Application
