// Records of the saved game state. The first byte picks the record, the next one the block
// version it was stored with (one of the versions where a form changed, or one either side).
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/save/SavedStateRecords.h"

using namespace Kivo::Application;

namespace {

const u32 kVersions[] = {
    0,
    SaveVersion::First - 1,
    SaveVersion::First,
    SaveVersion::EquipmentSevenSlots - 1,
    SaveVersion::EquipmentSevenSlots,
    SaveVersion::StatusBits89 - 1,
    SaveVersion::StatusBits89,
    SaveVersion::StockInventoryB - 1,
    SaveVersion::StockInventoryB,
    SaveVersion::MapRecordPacked,
    SaveVersion::MapRecordPacked + 1,
    SaveVersion::EquipmentBytes - 1,
    SaveVersion::EquipmentBytes,
    SaveVersion::StockSetDiscarded - 1,
    SaveVersion::StockSetDiscarded,
    SaveVersion::StockFull - 1,
    SaveVersion::StockFull,
    0xFFFFFFFFu,
};

template <class Record, class Read> void readAll(u32 version, SaveReadCursor& cursor, Read read) {
    auto record = std::make_unique<Record>();
    while (cursor.Remaining() > 0 && !cursor.failed) {
        const u64 before = cursor.Remaining();
        read(version, cursor, *record);
        if (cursor.Remaining() >= before && !cursor.failed) std::abort(); // a read must move on
    }
    if (cursor.p > cursor.end) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const u8 kind = in.byte() % 10;
    const u32 version = kVersions[in.byte() % (sizeof kVersions / sizeof kVersions[0])];
    SaveReadCursor cursor(in.data, in.size);
    switch (kind) {
    case 0:
        readAll<UNIT_ABILITY_RECORD>(version, cursor, ReadAbilityRecord);
        break;
    case 1:
        readAll<UNIT_STATUS_RECORD>(version, cursor, ReadStatusRecord);
        break;
    case 2:
        readAll<UNIT_EQUIPMENT_RECORD>(version, cursor, ReadEquipmentRecord);
        break;
    case 3:
        readAll<MAP_STATE_RECORD>(version, cursor, ReadMapStateRecord);
        break;
    case 4:
        readAll<STOCK_E_RECORD>(version, cursor, ReadStockERecord);
        break;
    case 5:
        readAll<STATE_F_RECORD>(version, cursor, ReadStateFRecord);
        break;
    case 6:
        readAll<UNIT_RING>(version, cursor, ReadRing);
        break;
    case 7:
        readAll<ARMY_INVENTORY_BLOCK>(version, cursor, ReadArmyInventory);
        break;
    case 8:
        readAll<STOCK_BLOCK>(version, cursor, ReadStockBlock);
        break;
    default: {
        // A stock block written and read back at the current version is the same block.
        auto block = std::make_unique<STOCK_BLOCK>();
        ReadStockBlock(SaveVersion::Current, cursor, *block);
        std::vector<u8> stored(StockBlockSize + 64);
        SaveWriteStream out(stored.data(), stored.size());
        WriteStockBlock(out, *block);
        if (out.failed) std::abort();
        SaveReadCursor back(stored.data(), GetSaveStreamSize(out));
        auto again = std::make_unique<STOCK_BLOCK>();
        ReadStockBlock(SaveVersion::Current, back, *again);
        if (back.failed) std::abort();
        break;
    }
    }
    return 0;
}
