#include "kivo/application/save/SavedStateRecords.h"

#include <cstring>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {


namespace {
u8 Clamp255(u16 v) { return v > 255 ? 255 : static_cast<u8>(v); }
} // namespace

void ReadAbilityRecord(u32, SaveReadCursor& in, UNIT_ABILITY_RECORD& out) {
    out.head[0] = in.U8();
    out.head[1] = in.U8();
    for (UNIT_ABILITY_SLOT& s : out.slots) {
        s.id = in.U16();
        s.a = in.U8();
        s.b = in.U8();
        s.c = in.U16();
    }
}

void WriteAbilityRecord(SaveWriteStream& out, const UNIT_ABILITY_RECORD& record) {
    out.U8(record.head[0]);
    out.U8(record.head[1]);
    for (const UNIT_ABILITY_SLOT& s : record.slots) {
        out.U16(s.id);
        out.U8(s.a);
        out.U8(s.b);
        out.U16(s.c);
    }
}

void ReadStatusRecord(u32 version, SaveReadCursor& in, UNIT_STATUS_RECORD& out) {
    // Before StatusBits89 only 88 status bits were stored; byte 11 keeps its value.
    in.Read(out.bytes, version < SaveVersion::StatusBits89 ? 11 : 12);
    in.Read(out.bytes + 12, 19);
    in.Read(out.bytes + 32, 10);
    in.Read(out.bytes + 42, 4);
    out.bytes[46] = in.U8() != 0 ? 1 : 0;
    in.Skip(1);
}

void WriteStatusRecord(SaveWriteStream& out, const UNIT_STATUS_RECORD& record) {
    out.Write(record.bytes, 12);
    out.Write(record.bytes + 12, 19);
    out.Write(record.bytes + 32, 10);
    out.Write(record.bytes + 42, 4);
    out.U8(record.bytes[46] != 0 ? 1 : 0);
    out.U8(0);
}

void ReadEquipmentRecord(u32 version, SaveReadCursor& in, UNIT_EQUIPMENT_RECORD& out) {
    std::memset(&out, 0, sizeof(out));
    if (version >= SaveVersion::EquipmentBytes) {
        for (u16& id : out.itemIds)
            id = in.U16();
        in.Read(out.first, 7);
        in.Read(out.second, 7);
    } else if (version < SaveVersion::EquipmentSevenSlots) {
        // Five slots were stored: slots 0-3 and 6.
        static const u8 slots[5] = {0, 1, 2, 3, 6};
        for (u8 s : slots)
            out.itemIds[s] = in.U16();
        for (u32 i = 0; i < 5; ++i)
            out.first[i] = Clamp255(in.U16());
    } else {
        for (u16& id : out.itemIds)
            id = in.U16();
        for (u8& b : out.first)
            b = Clamp255(in.U16());
    }
}

void WriteEquipmentRecord(SaveWriteStream& out, const UNIT_EQUIPMENT_RECORD& record) {
    for (u16 id : record.itemIds)
        out.U16(id);
    out.Write(record.first, 7);
    out.Write(record.second, 7);
}

void ReadMapStateRecord(u32 version, SaveReadCursor& in, MAP_STATE_RECORD& out) {
    if (version > SaveVersion::MapRecordPacked) {
        out.position = in.U16();
        out.value = in.U16();
        in.Read(out.bytes, 10);
        return;
    }
    const u16 x = in.U16();
    const u16 y = in.U16();
    out.position = static_cast<u16>(x + 32 * y);
    out.value = 0;
    in.Read(out.bytes, 10);
    if (out.bytes[0] != 0 && out.bytes[1] == 1)
        out.value = static_cast<u16>(g_battleDataManager.gameConstantTable().Row(302).I32(0));
}

void WriteMapStateRecord(SaveWriteStream& out, const MAP_STATE_RECORD& record) {
    out.U16(record.position);
    out.U16(record.value);
    out.Write(record.bytes, 10);
}

void ReadStockERecord(u32, SaveReadCursor& in, STOCK_E_RECORD& out) {
    for (i32& v : out.values)
        v = static_cast<i32>(in.U32());
    in.Read(out.bytes, 3);
    in.Skip(1);
}

void WriteStockERecord(SaveWriteStream& out, const STOCK_E_RECORD& record) {
    for (i32 v : record.values)
        out.U32(static_cast<u32>(v));
    out.Write(record.bytes, 3);
    out.U8(0);
}

void ReadStateFRecord(u32, SaveReadCursor& in, STATE_F_RECORD& out) {
    out.word = in.U16();
    out.byte2 = in.U8();
    in.Read(out.bytes, 4);
    in.Skip(1);
}

void WriteStateFRecord(SaveWriteStream& out, const STATE_F_RECORD& record) {
    out.U16(record.word);
    out.U8(record.byte2);
    out.Write(record.bytes, 4);
    out.U8(0);
}

namespace {
constexpr u8 RingSlots = 5;
u8 RingIndex(u8 i) { return static_cast<u8>(i % RingSlots); }
} // namespace

void PushRing(UNIT_RING& ring, u16 value) {
    const u8 tail = RingIndex(ring.tail);
    ring.entries[tail] = value;
    ring.tail = RingIndex(static_cast<u8>(tail + 1));
    if (ring.tail == RingIndex(ring.head)) ring.head = RingIndex(static_cast<u8>(ring.head + 1));
}

u32 RingCount(const UNIT_RING& ring) { return (RingIndex(ring.tail) + RingSlots - RingIndex(ring.head)) % RingSlots; }

void ReadRing(u32, SaveReadCursor& in, UNIT_RING& out) {
    std::memset(&out, 0, sizeof(out));
    const u8 count = in.U8();
    for (u32 i = 0; i < count && !in.failed; ++i)
        PushRing(out, in.U16());
}

void WriteRing(SaveWriteStream& out, const UNIT_RING& ring) {
    const u32 count = RingCount(ring);
    out.U8(static_cast<u8>(count));
    for (u32 i = 0; i < count; ++i)
        out.U16(ring.entries[(RingIndex(ring.head) + i) % RingSlots]);
}

void ReadArmyInventory(u32, SaveReadCursor& in, ARMY_INVENTORY_BLOCK& out) {
    for (u16& c : out.itemCounts)
        c = in.U16();
    for (u16& c : out.abilityCounts)
        c = in.U16();
    in.Read(out.individualBits, sizeof(out.individualBits));
    in.Read(out.customBits, sizeof(out.customBits));
}

void ReadStockBlock(u32 version, SaveReadCursor& in, STOCK_BLOCK& out) {
    for (STOCK_E_RECORD& e : out.records)
        ReadStockERecord(version, in, e);
    ReadArmyInventory(version, in, out.inventory);

    bool setRead = false;
    if (version >= SaveVersion::StockFull) {
        // The 3226-byte block is written but not read back: it keeps its value.
        in.Skip(3226);
        in.Read(out.inventory.block32, 32);
        in.Read(out.customSlotSet, 11);
        setRead = true;
    } else if (version >= SaveVersion::StockInventoryB) {
        in.Skip(3226 + 32);
        std::memset(out.inventory.block32, 0, 32);
        if (version > SaveVersion::StockSetDiscarded) {
            in.Read(out.customSlotSet, 11);
            setRead = true;
        } else if (version == SaveVersion::StockSetDiscarded) {
            in.Skip(11);
        }
    } else {
        in.Skip(3458);
        std::memset(out.inventory.block32, 0, 32);
    }

    if (!setRead) {
        std::memset(out.customSlotSet, 0, sizeof(out.customSlotSet));
        for (u32 i = 0; i < CustomItemSlots; ++i)
            if (g_army.customSlots[i].inUse) out.customSlotSet[i >> 3] = static_cast<u8>(out.customSlotSet[i >> 3] | (1u << (i & 7)));
    }
}

void WriteStockBlock(SaveWriteStream& out, const STOCK_BLOCK& block) {
    for (const STOCK_E_RECORD& e : block.records)
        WriteStockERecord(out, e);
    for (u16 c : block.inventory.itemCounts)
        out.U16(c);
    for (u16 c : block.inventory.abilityCounts)
        out.U16(c);
    out.Write(block.inventory.individualBits, sizeof(block.inventory.individualBits));
    out.Write(block.inventory.customBits, sizeof(block.inventory.customBits));
    out.Write(block.inventory.block3226, sizeof(block.inventory.block3226));
    out.Write(block.inventory.block32, sizeof(block.inventory.block32));
    out.Write(block.customSlotSet, sizeof(block.customSlotSet));
}

void ApplyGrowthCatchUp(u16 stats[UnitStatCount], u8 classId) {
    const DataRow row = g_battleDataManager.classTable().Row(classId);
    for (u32 k = 0; k < UnitStatCount; ++k) {
        const i32 v = static_cast<i32>(stats[k]) + 10 * static_cast<i32>(row.I16(2 + 6 * k));
        stats[k] = static_cast<u16>(v > 65535 ? 65535 : v < 0 ? 0 : v);
    }
}

void ClampStatBlock(const u16 stats[UnitStatCount], UNIT_PARAM& out) {
    out.derived[0] = stats[0] > 9999 ? 9999 : stats[0];
    for (u32 k = 1; k < UnitStatCount; ++k)
        out.derived[k] = stats[k] > 999 ? 999 : stats[k];
}

} // namespace Kivo::Application
