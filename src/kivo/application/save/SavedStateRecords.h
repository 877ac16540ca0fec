#pragma once
// Codecs of the small records of the serialised game state. The state is a sequence of blocks
// tagged with a version number; each reader takes the block's version and a cursor and
// advances it by exactly the stored size. All stored forms are packed and little-endian.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

// Block versions at which a stored form changed.
namespace SaveVersion {
constexpr u32 First = 0x81000020;
constexpr u32 EquipmentSevenSlots = 0x81000033;
constexpr u32 StatusBits89 = 0x81000036;
constexpr u32 StockInventoryB = 0x81000066;
constexpr u32 MapRecordPacked = 0x81000070; // above: position and value stored as they are
constexpr u32 EquipmentBytes = 0x81000075;
constexpr u32 StockSetDiscarded = 0x81000093;
constexpr u32 StockFull = 0x81000102;
constexpr u32 Current = StockFull;
} // namespace SaveVersion


// Record A: the ability-slot record of the unit parameters (62 bytes).
void ReadAbilityRecord(u32 version, SaveReadCursor& in, UNIT_ABILITY_RECORD& out);
void WriteAbilityRecord(SaveWriteStream& out, const UNIT_ABILITY_RECORD& record);
// Record B: the status record (46 stored bytes before StatusBits89, 47 from it).
void ReadStatusRecord(u32 version, SaveReadCursor& in, UNIT_STATUS_RECORD& out);
void WriteStatusRecord(SaveWriteStream& out, const UNIT_STATUS_RECORD& record);
// Record C: the equipment record (20 stored bytes before EquipmentSevenSlots, else 28).
void ReadEquipmentRecord(u32 version, SaveReadCursor& in, UNIT_EQUIPMENT_RECORD& out);
void WriteEquipmentRecord(SaveWriteStream& out, const UNIT_EQUIPMENT_RECORD& record);

// Record D: a map record (14 bytes).
struct MAP_STATE_RECORD {
    u16 position; // x + 32 y
    u16 value;
    u8 bytes[10];
};
static_assert(sizeof(MAP_STATE_RECORD) == 14);
void ReadMapStateRecord(u32 version, SaveReadCursor& in, MAP_STATE_RECORD& out);
void WriteMapStateRecord(SaveWriteStream& out, const MAP_STATE_RECORD& record);

// Record E (20 bytes).
struct STOCK_E_RECORD {
    i32 values[4];
    u8 bytes[3];
    u8 pad;
};
static_assert(sizeof(STOCK_E_RECORD) == 20);
void ReadStockERecord(u32 version, SaveReadCursor& in, STOCK_E_RECORD& out);
void WriteStockERecord(SaveWriteStream& out, const STOCK_E_RECORD& record);

// Record F (8 bytes).
struct STATE_F_RECORD {
    u16 word;
    u8 byte2;
    u8 bytes[4];
    u8 pad;
};
static_assert(sizeof(STATE_F_RECORD) == 8);
void ReadStateFRecord(u32 version, SaveReadCursor& in, STATE_F_RECORD& out);
void WriteStateFRecord(SaveWriteStream& out, const STATE_F_RECORD& record);

// The ring of the unit parameters: a count byte, then the entries from head to tail.
void PushRing(UNIT_RING& ring, u16 value);
u32 RingCount(const UNIT_RING& ring);
void ReadRing(u32 version, SaveReadCursor& in, UNIT_RING& out);
void WriteRing(SaveWriteStream& out, const UNIT_RING& ring);

// The inventory part of the army as the stock block stores it.
struct ARMY_INVENTORY_BLOCK {
    u16 itemCounts[ArmyItemCounts];
    u16 abilityCounts[ArmyAbilityCounts];
    u8 individualBits[125];
    u8 customBits[11];
    u8 block3226[3226];
    u8 block32[32];
};
constexpr u32 ArmyInventoryReadSize = 1522 + 2000 + 125 + 11;
// Reads item counts, ability counts and both ownership bit sets.
void ReadArmyInventory(u32 version, SaveReadCursor& in, ARMY_INVENTORY_BLOCK& out);

struct STOCK_BLOCK {
    STOCK_E_RECORD records[5];
    ARMY_INVENTORY_BLOCK inventory;
    u8 customSlotSet[11];
};
constexpr u32 StockBlockSize = 100 + ArmyInventoryReadSize + 3226 + 32 + 11;
void ReadStockBlock(u32 version, SaveReadCursor& in, STOCK_BLOCK& out);
void WriteStockBlock(SaveWriteStream& out, const STOCK_BLOCK& block);

// Adds ten times the class's increments (class row i16 at 2 + 6k) to stat k, saturating.
void ApplyGrowthCatchUp(u16 stats[UnitStatCount], u8 classId);
// Copies a stat block into the unit parameters, hit points capped at 9999 and the rest at 999.
void ClampStatBlock(const u16 stats[UnitStatCount], UNIT_PARAM& out);

} // namespace Kivo::Application
