#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/save/SavedStateRecords.h"
#include "ks/util/LittleEndian.h"

using namespace Kivo::Application;
using Bytes = std::vector<u8>;

namespace {

void PutU16(Bytes& b, u16 v) {
    b.resize(b.size() + 2);
    ks::util::storeLE16(b.data() + b.size() - 2, v);
}

// Writes with `write` into a roomy buffer and returns the bytes written.
template <class F> Bytes Written(F&& write) {
    Bytes buf(16384, 0xCC);
    SaveWriteStream out(buf.data(), buf.size());
    write(out);
    EXPECT_FALSE(out.failed);
    buf.resize(GetSaveStreamSize(out));
    return buf;
}

class SavedStateTest : public kivo_test::GameDataTest {};

TEST_F(SavedStateTest, EquipmentRecordByVersion) {
    struct Case {
        u32 version;
        u32 stored;
    };
    // Old form: five ids (slots 0-3 and 6) and five 16-bit bytes, clamped.
    Bytes old;
    for (u16 id : {11, 12, 13, 14, 17})
        PutU16(old, id);
    for (u16 v : {300, 255, 7, 256, 0})
        PutU16(old, v);
    UNIT_EQUIPMENT_RECORD r;
    std::memset(&r, 0xEE, sizeof(r));
    SaveReadCursor in(old.data(), old.size());
    ReadEquipmentRecord(0x81000032, in, r);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_FALSE(in.failed);
    const u16 ids[7] = {11, 12, 13, 14, 0, 0, 17};
    const u8 first[7] = {255, 255, 7, 255, 0, 0, 0};
    for (u32 i = 0; i < 7; ++i) {
        EXPECT_EQ(r.itemIds[i], ids[i]) << i;
        EXPECT_EQ(r.first[i], first[i]) << i;
        EXPECT_EQ(r.second[i], 0) << i;
    }

    // Middle form: seven ids, seven 16-bit bytes clamped, second bytes zero.
    Bytes mid;
    for (u16 i = 0; i < 7; ++i)
        PutU16(mid, static_cast<u16>(100 + i));
    for (u16 i = 0; i < 7; ++i)
        PutU16(mid, static_cast<u16>(i * 100));
    std::memset(&r, 0xEE, sizeof(r));
    SaveReadCursor in2(mid.data(), mid.size());
    ReadEquipmentRecord(0x81000033, in2, r);
    EXPECT_EQ(in2.Remaining(), 0u);
    EXPECT_EQ(r.itemIds[6], 106);
    EXPECT_EQ(r.first[2], 200);
    EXPECT_EQ(r.first[3], 255);
    EXPECT_EQ(r.second[0], 0);

    // Current form round-trips.
    UNIT_EQUIPMENT_RECORD cur{};
    for (u32 i = 0; i < 7; ++i) {
        cur.itemIds[i] = static_cast<u16>(700 + i);
        cur.first[i] = static_cast<u8>(i + 1);
        cur.second[i] = static_cast<u8>(200 + i);
    }
    const Bytes stored = Written([&](SaveWriteStream& s) { WriteEquipmentRecord(s, cur); });
    ASSERT_EQ(stored.size(), 28u);
    SaveReadCursor in3(stored.data(), stored.size());
    ReadEquipmentRecord(SaveVersion::Current, in3, r);
    EXPECT_EQ(std::memcmp(&r, &cur, sizeof(r)), 0);
}

TEST_F(SavedStateTest, MapStateRecordByVersion) {
    kivo::tools::GameDataWriter w;
    w.table(54, 4).setI32(302, 0, 4321);
    LoadGameData(w);

    struct Case {
        u8 byte4, byte5;
        u16 value;
    };
    for (const Case c : {Case{0, 1, 0}, Case{1, 0, 0}, Case{1, 1, 4321}, Case{2, 1, 4321}}) {
        Bytes old;
        PutU16(old, 3);
        PutU16(old, 2);
        old.push_back(c.byte4);
        old.push_back(c.byte5);
        for (u8 i = 0; i < 8; ++i)
            old.push_back(i);
        MAP_STATE_RECORD r{};
        SaveReadCursor in(old.data(), old.size());
        ReadMapStateRecord(0x81000070, in, r);
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(r.position, 67);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.bytes[9], 7);
    }
    MAP_STATE_RECORD rec{};
    rec.position = 700;
    rec.value = 9;
    rec.bytes[0] = 1;
    rec.bytes[1] = 1;
    rec.bytes[9] = 0x44;
    const Bytes stored = Written([&](SaveWriteStream& s) { WriteMapStateRecord(s, rec); });
    ASSERT_EQ(stored.size(), 14u);
    MAP_STATE_RECORD back{};
    SaveReadCursor in(stored.data(), stored.size());
    ReadMapStateRecord(0x81000071, in, back);
    EXPECT_EQ(std::memcmp(&back, &rec, sizeof(rec)), 0);
}

TEST_F(SavedStateTest, RingKeepsTheLastFour) {
    UNIT_RING ring{};
    for (u16 v : {5, 6, 7, 8})
        PushRing(ring, v);
    EXPECT_EQ(RingCount(ring), 4u);
    const Bytes stored = Written([&](SaveWriteStream& s) { WriteRing(s, ring); });
    EXPECT_EQ(stored, (Bytes{4, 5, 0, 6, 0, 7, 0, 8, 0}));
    UNIT_RING back;
    std::memset(&back, 0xEE, sizeof(back));
    SaveReadCursor in(stored.data(), stored.size());
    ReadRing(0x81000040, in, back);
    EXPECT_EQ(Written([&](SaveWriteStream& s) { WriteRing(s, back); }), stored);

    // Five stored values (never written, but possible in a file): the oldest is dropped.
    const Bytes five{5, 1, 0, 2, 0, 3, 0, 4, 0, 9, 0};
    SaveReadCursor in5(five.data(), five.size());
    ReadRing(0x81000040, in5, back);
    EXPECT_EQ(in5.Remaining(), 0u);
    EXPECT_EQ(Written([&](SaveWriteStream& s) { WriteRing(s, back); }), (Bytes{4, 2, 0, 3, 0, 4, 0, 9, 0}));

    // An empty ring is one count byte.
    EXPECT_EQ(Written([&](SaveWriteStream& s) { WriteRing(s, UNIT_RING{}); }), Bytes{0});
}

TEST_F(SavedStateTest, StatusRecordByVersion) {
    UNIT_STATUS_RECORD rec{};
    for (u32 i = 0; i < 46; ++i)
        rec.bytes[i] = static_cast<u8>(i + 1);
    rec.bytes[31] = 0; // not stored
    rec.bytes[46] = 1;
    const Bytes stored = Written([&](SaveWriteStream& s) { WriteStatusRecord(s, rec); });
    ASSERT_EQ(stored.size(), 47u);
    UNIT_STATUS_RECORD back{};
    SaveReadCursor in(stored.data(), stored.size());
    ReadStatusRecord(SaveVersion::StatusBits89, in, back);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(std::memcmp(&back, &rec, sizeof(rec)), 0);

    // 88 status bits in old blocks: 11 bytes, byte 11 untouched, 46 bytes in all.
    Bytes old(46, 0);
    for (u32 i = 0; i < 46; ++i)
        old[i] = static_cast<u8>(0x80 + i);
    old[44] = 7; // a non-zero boolean
    UNIT_STATUS_RECORD o{};
    o.bytes[11] = 0x5C;
    SaveReadCursor oin(old.data(), old.size());
    ReadStatusRecord(0x81000035, oin, o);
    EXPECT_EQ(oin.Remaining(), 0u);
    EXPECT_EQ(o.bytes[10], 0x8A);
    EXPECT_EQ(o.bytes[11], 0x5C);
    EXPECT_EQ(o.bytes[12], 0x8B);
    EXPECT_EQ(o.bytes[46], 1);
}

TEST_F(SavedStateTest, FixedRecordsRoundTrip) {
    UNIT_ABILITY_RECORD a{};
    a.head[0] = 3;
    a.head[1] = 4;
    for (u32 i = 0; i < 10; ++i)
        a.slots[i] = {static_cast<u16>(1000 + i), static_cast<u8>(i), static_cast<u8>(9 - i), static_cast<u16>(0xAB00 + i)};
    const Bytes sa = Written([&](SaveWriteStream& s) { WriteAbilityRecord(s, a); });
    ASSERT_EQ(sa.size(), 62u);
    EXPECT_EQ(sa[2], 0xE8); // first slot id, little-endian
    EXPECT_EQ(sa[3], 0x03);
    UNIT_ABILITY_RECORD ab{};
    SaveReadCursor ina(sa.data(), sa.size());
    ReadAbilityRecord(SaveVersion::Current, ina, ab);
    EXPECT_EQ(std::memcmp(&a, &ab, sizeof(a)), 0);

    STOCK_E_RECORD e{{-1, 2, 0x7FFFFFFF, -0x7FFFFFFF}, {1, 2, 3}, 0};
    const Bytes se = Written([&](SaveWriteStream& s) { WriteStockERecord(s, e); });
    ASSERT_EQ(se.size(), 20u);
    EXPECT_EQ(se[19], 0);
    STOCK_E_RECORD eb{};
    SaveReadCursor ine(se.data(), se.size());
    ReadStockERecord(SaveVersion::Current, ine, eb);
    EXPECT_EQ(std::memcmp(&e, &eb, sizeof(e)), 0);

    STATE_F_RECORD f{0xBEEF, 7, {1, 2, 3, 4}, 0};
    const Bytes sf = Written([&](SaveWriteStream& s) { WriteStateFRecord(s, f); });
    ASSERT_EQ(sf.size(), 8u);
    STATE_F_RECORD fb{};
    SaveReadCursor inf(sf.data(), sf.size());
    ReadStateFRecord(SaveVersion::Current, inf, fb);
    EXPECT_EQ(std::memcmp(&f, &fb, sizeof(f)), 0);
}

TEST_F(SavedStateTest, TruncatedInputFailsWithoutReadingPastIt) {
    const Bytes shortBytes(10, 0x11);
    UNIT_ABILITY_RECORD a;
    SaveReadCursor in(shortBytes.data(), shortBytes.size());
    ReadAbilityRecord(SaveVersion::Current, in, a);
    EXPECT_TRUE(in.failed);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(a.slots[1].id, 0x1111);
    EXPECT_EQ(a.slots[9].id, 0);
    STOCK_BLOCK block{};
    SaveReadCursor in2(shortBytes.data(), shortBytes.size());
    ReadStockBlock(SaveVersion::Current, in2, block);
    EXPECT_TRUE(in2.failed);

    // A write that does not fit is refused whole.
    u8 small[5];
    SaveWriteStream out(small, sizeof(small));
    WriteStockERecord(out, STOCK_E_RECORD{});
    EXPECT_TRUE(out.failed);
    EXPECT_LE(GetSaveStreamSize(out), 5u);
}

class StockBlockTest : public kivo_test::GameDataTest {
protected:
    STOCK_BLOCK Sample() {
        STOCK_BLOCK b;
        std::memset(&b, 0, sizeof(b));
        b.records[4].values[3] = 44;
        b.inventory.itemCounts[760] = 9;
        b.inventory.abilityCounts[999] = 3;
        b.inventory.individualBits[124] = 0x80;
        b.inventory.customBits[10] = 0x10;
        std::memset(b.inventory.block3226, 0x33, sizeof(b.inventory.block3226));
        std::memset(b.inventory.block32, 0x32, sizeof(b.inventory.block32));
        b.customSlotSet[0] = 0xA5;
        return b;
    }
};

TEST_F(StockBlockTest, CurrentBlockRoundTripsExceptTheUnreadBlock) {
    const STOCK_BLOCK b = Sample();
    const Bytes stored = Written([&](SaveWriteStream& s) { WriteStockBlock(s, b); });
    ASSERT_EQ(stored.size(), StockBlockSize);
    STOCK_BLOCK back;
    std::memset(&back, 0, sizeof(back));
    std::memset(back.inventory.block3226, 0x77, sizeof(back.inventory.block3226));
    SaveReadCursor in(stored.data(), stored.size());
    ReadStockBlock(SaveVersion::StockFull, in, back);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_FALSE(in.failed);
    EXPECT_EQ(back.records[4].values[3], 44);
    EXPECT_EQ(back.inventory.itemCounts[760], 9);
    EXPECT_EQ(back.inventory.abilityCounts[999], 3);
    EXPECT_EQ(back.inventory.individualBits[124], 0x80);
    EXPECT_EQ(back.inventory.customBits[10], 0x10);
    EXPECT_EQ(back.inventory.block3226[100], 0x77); // written but not read back
    EXPECT_EQ(back.inventory.block32[31], 0x32);
    EXPECT_EQ(back.customSlotSet[0], 0xA5);
}

TEST_F(StockBlockTest, OlderBlocksByVersion) {
    // Custom slots 1 and 9 are in use: the set is rebuilt from them where the block lacks it.
    g_army.customSlots[1].inUse = 1;
    g_army.customSlots[9].inUse = 1;
    struct Case {
        u32 version;
        u64 stored;     // bytes the reader consumes
        u8 setByte0;    // custom-slot set byte 0 afterwards
        bool block32Kept;
    };
    const Case cases[] = {
        {0x81000102, StockBlockSize, 0xA5, true},
        {0x81000101, StockBlockSize, 0xA5, false},           // set read, 32-byte block cleared
        {0x81000094, StockBlockSize, 0xA5, false},
        {0x81000093, StockBlockSize, 0x02, false},           // set read and discarded
        {0x81000092, StockBlockSize - 11, 0x02, false},      // no set in the stream
        {0x81000066, StockBlockSize - 11, 0x02, false},
        {0x81000065, 100 + ArmyInventoryReadSize + 3458, 0x02, false},
        {0x81000020, 100 + ArmyInventoryReadSize + 3458, 0x02, false},
    };
    const STOCK_BLOCK b = Sample();
    Bytes stored = Written([&](SaveWriteStream& s) { WriteStockBlock(s, b); });
    stored.resize(stored.size() + 400, 0xEE); // what follows the block in the state
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        STOCK_BLOCK back;
        std::memset(&back, 0x55, sizeof(back));
        SaveReadCursor in(stored.data(), stored.size());
        ReadStockBlock(c.version, in, back);
        EXPECT_FALSE(in.failed);
        EXPECT_EQ(stored.size() - in.Remaining(), c.stored);
        EXPECT_EQ(back.inventory.itemCounts[760], 9);
        EXPECT_EQ(back.customSlotSet[0], c.setByte0);
        EXPECT_EQ(back.customSlotSet[1], c.setByte0 == 0x02 ? 0x02 : 0);
        EXPECT_EQ(back.inventory.block32[0], c.block32Kept ? 0x32 : 0);
    }
}

TEST_F(SavedStateTest, StatBlockConversions) {
    kivo::tools::GameDataWriter w;
    auto& classes = w.table(16, 100);
    classes.setI16(3, 2, 5);        // stat 0: +50
    classes.setI16(3, 2 + 6, 7000); // stat 1: +70000, saturates
    classes.setI16(3, 2 + 54, -3);  // stat 9: -30
    LoadGameData(w);
    u16 stats[UnitStatCount] = {100, 100, 0, 0, 0, 0, 0, 0, 0, 40};
    ApplyGrowthCatchUp(stats, 3);
    EXPECT_EQ(stats[0], 150);
    EXPECT_EQ(stats[1], 65535);
    EXPECT_EQ(stats[2], 0);
    EXPECT_EQ(stats[9], 10);

    const u16 block[UnitStatCount] = {12000, 1000, 999, 5, 0, 0, 0, 0, 0, 65535};
    UNIT_PARAM p{};
    ClampStatBlock(block, p);
    const u16 want[UnitStatCount] = {9999, 999, 999, 5, 0, 0, 0, 0, 0, 999};
    for (u32 k = 0; k < UnitStatCount; ++k)
        EXPECT_EQ(p.derived[k], want[k]) << k;
}

} // namespace
