#include "kivo/application/data/ItemUpgrade.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/army/ArmyStock.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/item/IndividualItem.h"
#include "kivo/application/save/GameImage.h"
#include "nn/diag/Log.h"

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

DataRow GetUpgradeLimitRow(const DataTable& table, u16 baseId) {
    if (baseId > 760) return table.Row(0);
    return FindUpgradeRow(table, baseId);
}

DataRow GetUpgradeLimitRow(u16 baseId) {
    return GetUpgradeLimitRow(g_battleDataManager.Table(UpgradeTableWord), baseId);
}

u32 UpgradeLimitAt(const DataRow& limitRow, u32 recordByte) {
    if (!limitRow.valid()) return 0;
    for (const IndividualBonusPlace& place : IndividualBonusPlaces) {
        if (place.recordByte != recordByte) continue;
        for (u32 j = 0; j < UpgradePropertyCount; ++j)
            if (UpgradePropertyWords[j] == place.descAt / 2) return limitRow.U16(2 + 6 * j);
    }
    return 0;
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

namespace {

bool SecondBlock(u16 id) {
    return id >= 3000 && id <= 3999;
}

} // namespace

UpgradeRecord GetUpgradeRecord(const ITEM_INSTANCES& upgrades, u32 index) {
    UpgradeRecord r;
    const u8* p = upgrades.instances[index];
    for (u32 w = 0; w < UpgradeRecord::Words; ++w) {
        r.words[w] = static_cast<u16>(p[2 * w] | (p[2 * w + 1] << 8));
    }
    return r;
}

void SetUpgradeRecord(ITEM_INSTANCES& upgrades, u32 index, const UpgradeRecord& record) {
    u8* p = upgrades.instances[index];
    for (u32 w = 0; w < UpgradeRecord::Words; ++w) {
        p[2 * w] = static_cast<u8>(record.words[w] & 0xFF);
        p[2 * w + 1] = static_cast<u8>(record.words[w] >> 8);
    }
}

namespace {

INDIVIDUAL_ITEM_DESC AsDesc(const UpgradeRecord& r) {
    INDIVIDUAL_ITEM_DESC d{};
    for (u32 w = 0; w < UpgradeRecord::Words; ++w) {
        d.fields[w] = r.words[w];
    }
    return d;
}

} // namespace

bool ApplyUpgrade(ItemRecords* records, ITEM_INSTANCES& upgrades, u16 a, u16 b, u16 target, const DataRow& row) {
    if (!SecondBlock(a) || !SecondBlock(b) || !SecondBlock(target) || !row.valid()) {
        return false;
    }
    const UpgradeRecord combined =
        CombineUpgradeLevels(GetUpgradeRecord(upgrades, a % 1000u), GetUpgradeRecord(upgrades, b % 1000u), row);
    SetUpgradeRecord(upgrades, target % 1000u, combined);
    if (records != nullptr) {
        const INDIVIDUAL_ITEM_DESC d = AsDesc(combined);
        BuildItemParam(&d, &records->individualRecords[target % 1000u]);
    }
    return true;
}

bool UpgradeSecondBlockItem(ARMY&, u16 a, u16 b, u16 target) {
    if (!SecondBlock(target)) {
        return false;
    }
    ITEM_INSTANCES& upgrades = GetGameImageState().armyPart->items;
    const DataRow row = FindUpgradeRow(GetUpgradeRecord(upgrades, target % 1000u).words[0]);
    return ApplyUpgrade(GetItemRecords(), upgrades, a, b, target, row);
}

bool PreviewUpgrade(const ITEM_INSTANCES& upgrades, u16 a, u16 b, const DataRow& row, ITEM_RECORD* out) {
    if (!SecondBlock(a) || !SecondBlock(b) || !row.valid() || out == nullptr) {
        return false;
    }
    const UpgradeRecord combined =
        CombineUpgradeLevels(GetUpgradeRecord(upgrades, a % 1000u), GetUpgradeRecord(upgrades, b % 1000u), row);
    const INDIVIDUAL_ITEM_DESC d = AsDesc(combined);
    BuildItemParam(&d, out);
    return true;
}

u16 GetBaseItemId(u16 id) {
    if (SecondBlock(id)) {
        const ARMY_SAVE_PART* part = GetGameImageState().armyPart;
        return part != nullptr ? GetUpgradeRecord(part->items, id - 3000u).words[0] : 0;
    }
    return id;
}

bool IsUpgradableWeaponBase(u16 id) {
    return id != 0 && id < 1000 && FindUpgradeRow(id).valid();
}

void FillUpgradedItemRecord(ARMY&, u32 index, u16 base, const void* data, i32 serial) {
    if (index >= IndividualItemCount || data == nullptr) return;
    UpgradeRecord r;
    std::memcpy(r.words, data, sizeof r.words);
    r.words[0] = base;
    if (ARMY_SAVE_PART* part = GetGameImageState().armyPart; part != nullptr) {
        SetUpgradeRecord(part->items, index, r);
        part->items.numbers[index] = part->items.next++;
    }
    if (ItemRecords* records = GetItemRecords(); records != nullptr) {
        const INDIVIDUAL_ITEM_DESC d = AsDesc(r);
        BuildItemParam(&d, &records->individualRecords[index]);
    }
    nn::diag::LogVerbose(0, "kivo: item %u placed as upgraded item %u (serial %d)", unsigned(base), 3000u + index,
                         static_cast<int>(serial));
}

void InstallCustomItemData() {
    CustomItemData data;
    data.isCustomWeaponBase = [](ITEM_ID id) { return IsUpgradableWeaponBase(static_cast<u16>(id)); };
    data.fillCustomRecord = FillUpgradedItemRecord;
    SetCustomItemData(data);
}

} // namespace Kivo::Application
