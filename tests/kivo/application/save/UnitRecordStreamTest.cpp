#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/UnitRecordStream.h"
#include "kivo/application/text/TextLanguage.h"
#include "writers/UnitRecordWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;

namespace {

constexpr u32 Current = GameImageVersions::Current;

template <class F> Bytes Written(F&& write) {
    Bytes buf(16384, 0xCC);
    SaveWriteStream out(buf.data(), buf.size());
    write(out);
    EXPECT_FALSE(out.failed);
    buf.resize(GetSaveStreamSize(out));
    return buf;
}

// A record whose stored fields all differ from zero; the fields the stream does not carry
// and the padding stay zero, so a record read back equals the original byte for byte.
UNIT_PARAM FilledRecord(u32 cards) {
    UNIT_PARAM p;
    u8* b = reinterpret_cast<u8*>(&p);
    for (u32 i = 0; i < sizeof p; ++i)
        b[i] = static_cast<u8>(i * 7 + 3);
    std::memset(p.other174, 0, sizeof p.other174);
    std::memset(p.phasePair, 0, sizeof p.phasePair);
    std::memset(p.other180, 0, sizeof p.other180);
    std::memset(p.other420, 0, sizeof p.other420);
    p.status.bytes[31] = 0;
    p.status.bytes[46] = 1;
    p.deity = 0;
    p.side1Share = 0;
    p.pad279 = 0;
    p.pad403 = 0;
    std::memset(&p.ring, 0, sizeof p.ring);
    for (u32 i = 0; i < cards; ++i)
        p.ring.entries[i] = static_cast<u16>(0x100 + i);
    p.ring.tail = static_cast<u8>(cards);
    return p;
}

bool SameRecord(const UNIT_PARAM& a, const UNIT_PARAM& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class UnitRecordStreamTest : public kivo_test::GameDataTest {};

TEST_F(UnitRecordStreamTest, CurrentRecordsRoundTripAndMatchTheWriter) {
    for (u32 cards : {0u, 1u, 4u}) {
        const UNIT_PARAM p = FilledRecord(cards);
        const Bytes bytes = Written([&](SaveWriteStream& out) { WriteUnitRecord(p, out); });
        EXPECT_EQ(bytes.size(), 398u + 2 * cards);
        EXPECT_EQ(UnitRecordSize(p), bytes.size());
        EXPECT_EQ(bytes, kivo::tools::WriteUnitRecordAt(p, Current)) << cards;
        // Bytes 79, 158, 160 and 268-269 are written as zeros.
        EXPECT_EQ(bytes[79], 0);
        EXPECT_EQ(bytes[158], 0);
        EXPECT_EQ(bytes[160], 0);
        EXPECT_EQ(bytes[270], cards);

        UNIT_PARAM back{};
        SaveReadCursor in(bytes.data(), bytes.size());
        ASSERT_TRUE(ReadUnitRecord(back, Current, in));
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_TRUE(SameRecord(back, p)) << cards;
    }
}

TEST_F(UnitRecordStreamTest, EachOldVersionConsumesItsBytesAndFillsItsDefaults) {
    // Class 3 has base values 1..10 for the row-0 conversion of old records.
    kivo::tools::GameDataWriter w;
    auto& cls = w.table(16, 200);
    cls.ensureRows(4);
    for (u32 k = 0; k < 10; ++k)
        cls.setI16(3, 2 + 6 * k, static_cast<i16>(k + 1));
    LoadGameData(w);

    UNIT_PARAM src = FilledRecord(2);
    src.classId = 3;
    src.level = 9;
    src.statBlock[0][4] = 65530; // overflows 16 bits with its base added
    struct Case {
        u32 version;
        u32 size;
    };
    const Case cases[] = {
        {0x81000095, 402}, {0x81000094, 402}, {0x81000077, 402}, {0x81000076, 402}, {0x81000063, 386},
        {0x81000062, 386}, {0x81000061, 386}, {0x81000059, 386}, {0x81000058, 386}, {0x81000081, 402},
        {0x81000080, 402}, {0x81000079, 402}, {0x81000078, 402}, {0x81000075, 402}, {0x81000074, 402},
        {0x81000073, 386}, {0x81000055, 386}, {0x81000054, 386}, {0x81000053, 386}, {0x81000052, 386},
        {0x81000050, 386}, {0x8100004F, 370}, {0x81000044, 370}, {0x81000043, 362}, {0x81000040, 362},
        {0x8100003F, 361}, {0x81000038, 361}, {0x81000037, 281}, {0x81000036, 259}, {0x81000035, 258},
        {0x81000034, 258}, {0x81000033, 254}, {0x81000032, 246}, {0x81000030, 246}, {0x8100002F, 242},
        {0x81000027, 242}, {0x81000026, 240}, {0x81000025, 240}, {0x81000024, 265}, {0x81000017, 265},
        {0x81000016, 260}, {0x81000015, 252}, {0x81000013, 252}, {0x81000012, 248}, {0x81000001, 248},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        const Bytes bytes = kivo::tools::WriteUnitRecordAt(src, c.version);
        EXPECT_EQ(bytes.size(), c.size);
        UNIT_PARAM dst;
        std::memset(&dst, 0xA5, sizeof dst);
        const UNIT_PARAM prepared = dst;
        SaveReadCursor in(bytes.data(), bytes.size());
        ASSERT_TRUE(ReadUnitRecord(dst, c.version, in));
        EXPECT_EQ(in.Remaining(), 0u);
        const u32 v = c.version;

        EXPECT_EQ(dst.pool1, src.pool1);
        EXPECT_EQ(dst.variantFlags, src.variantFlags);
        EXPECT_EQ(dst.abilities.slots[9].c, src.abilities.slots[9].c);
        // Offsets 20-31.
        EXPECT_EQ(dst.other20, v >= 0x81000059 ? src.other20 : 0);
        EXPECT_EQ(dst.defaultSkill, v >= 0x81000062 ? src.defaultSkill : 0);
        EXPECT_EQ(dst.other24, v >= 0x81000063 ? src.other24 : 0);
        EXPECT_EQ(dst.linkClass, v >= 0x81000077 ? src.linkClass : 0);
        EXPECT_EQ(dst.linkMarker, v >= 0x81000077 ? src.linkMarker : 255);
        EXPECT_EQ(dst.reportFlag, v >= 0x81000095 ? src.reportFlag : 0);
        // Offsets 32-67.
        EXPECT_EQ(dst.facing, v >= 0x81000081 ? src.facing : v >= 0x81000050 ? 0 : prepared.facing);
        EXPECT_EQ(dst.other34[5], v >= 0x81000081 ? src.other34[5] : prepared.other34[5]);
        EXPECT_EQ(dst.effectFlag, v >= 0x81000053 ? src.effectFlag : v >= 0x81000050 ? 0 : prepared.effectFlag);
        EXPECT_EQ(dst.tableColumnB, v >= 0x81000079 ? src.tableColumnB : v >= 0x81000050 ? 0 : prepared.tableColumnB);
        EXPECT_EQ(dst.other42[9], v >= 0x81000079 ? src.other42[9] : prepared.other42[9]);
        EXPECT_EQ(dst.heldArts[3], v >= 0x81000050 ? src.heldArts[3] : 0);
        EXPECT_EQ(dst.heldArts[7], v >= 0x81000055 ? src.heldArts[7] : 0);
        // Equipment, statuses and the battle block.
        EXPECT_EQ(dst.equipment.itemIds[4], v >= 0x81000033 ? src.equipment.itemIds[4] : 0);
        EXPECT_EQ(dst.equipment.itemIds[6], src.equipment.itemIds[6]);
        EXPECT_EQ(dst.equipment.second[6], v >= 0x81000075 ? src.equipment.second[6] : 0);
        EXPECT_EQ(dst.status.bytes[11], v >= 0x81000036 ? src.status.bytes[11] : prepared.status.bytes[11]);
        EXPECT_EQ(dst.status.bytes[45], src.status.bytes[45]);
        EXPECT_EQ(dst.points, v >= 0x81000027 ? src.points : prepared.points);
        // Offsets 237-269.
        EXPECT_EQ(dst.setSpells[3], v >= 0x81000025 ? src.setSpells[3] : prepared.setSpells[3]);
        EXPECT_EQ(dst.linkedIds[3], v >= 0x81000016 ? src.linkedIds[3] : 0);
        EXPECT_EQ(dst.linkedIdFlags[3], v >= 0x81000044   ? src.linkedIdFlags[3]
                                        : v >= 0x81000016 ? prepared.linkedIdFlags[3]
                                                          : 0);
        EXPECT_EQ(dst.other280, v >= 0x81000013 ? src.other280 : 0);
        // The tail.
        EXPECT_EQ(dst.ring.tail, v >= 0x81000017 ? 2 : 0);
        EXPECT_EQ(dst.traits[3], v >= 0x81000030 ? src.traits[3] : 0);
        EXPECT_EQ(dst.traitValues[3], v >= 0x81000034   ? src.traitValues[3]
                                      : v >= 0x81000030 ? prepared.traitValues[3]
                                                        : 0);
        EXPECT_EQ(dst.growthLevel, v >= 0x81000037 ? src.growthLevel : src.level);
        EXPECT_EQ(dst.levelBonus, v >= 0x81000037 ? src.levelBonus : 0);
        EXPECT_EQ(dst.derived[9], v >= 0x81000037 ? src.derived[9] : 0);
        EXPECT_EQ(dst.finalByte, v >= 0x81000040 ? src.finalByte : 0);
        if (v < 0x81000038) {
            EXPECT_EQ(dst.statBlock[3][9], prepared.statBlock[3][9]);
            EXPECT_EQ(dst.stat0Rows[3], prepared.stat0Rows[3]);
            continue;
        }
        EXPECT_EQ(dst.statBlock[3][9], src.statBlock[3][9]);
        const bool bases = v <= 0x81000059;
        EXPECT_EQ(dst.statBlock[0][2], src.statBlock[0][2] + (bases ? 30 : 0));
        EXPECT_EQ(dst.statBlock[0][4], bases ? 65535 : 65530);
        for (u32 r = 0; r < 4; ++r)
            EXPECT_EQ(dst.stat0Rows[r], v >= 0x81000074 ? src.stat0Rows[r] : dst.statBlock[r][0]);
    }
}

TEST_F(UnitRecordStreamTest, TruncatedRecordsAndTooManyCardsFailAndChangeNothing) {
    const UNIT_PARAM p = FilledRecord(3);
    const Bytes bytes = Written([&](SaveWriteStream& out) { WriteUnitRecord(p, out); });
    for (u32 cut : {0u, 1u, 100u, 270u, 271u, 300u, static_cast<u32>(bytes.size() - 1)}) {
        UNIT_PARAM dst;
        std::memset(&dst, 0x5C, sizeof dst);
        const UNIT_PARAM before = dst;
        SaveReadCursor in(bytes.data(), cut);
        EXPECT_FALSE(ReadUnitRecord(dst, Current, in)) << cut;
        EXPECT_TRUE(in.failed);
        ASSERT_NE(in.error, nullptr);
        EXPECT_NE(std::string(in.error).find("past the end"), std::string::npos);
        EXPECT_TRUE(SameRecord(dst, before)) << cut;
    }
    Bytes five = bytes;
    five[270] = 5;
    UNIT_PARAM dst{};
    SaveReadCursor in(five.data(), five.size());
    EXPECT_FALSE(ReadUnitRecord(dst, Current, in));
    ASSERT_NE(in.error, nullptr);
    EXPECT_NE(std::string(in.error).find("four cards"), std::string::npos);
    EXPECT_TRUE(SameRecord(dst, UNIT_PARAM{}));
}

TEST_F(UnitRecordStreamTest, NameBlocksByVersion) {
    const Bytes current = Written([](SaveWriteStream& out) { WriteNameBlock(out, "Orsa", 57, 31, 3); });
    EXPECT_EQ(current, kivo::tools::WriteNameBlockAt("Orsa", 57, 31, 3, Current));
    EXPECT_EQ(current.size(), 60u);
    char text[57];
    u16 id = 9;
    u8 language = 9;
    SaveReadCursor in(current.data(), current.size());
    ASSERT_TRUE(ReadNameBlock(Current, in, text, 57, id, language));
    EXPECT_STREQ(text, "Orsa");
    EXPECT_EQ(id, 31);
    EXPECT_EQ(language, 3);

    // Before 0x81000068 only the text is stored; a full field is cut to stay terminated.
    const Bytes old = kivo::tools::WriteNameBlockAt(std::string(57, 'x'), 57, 31, 3, 0x81000067);
    SaveReadCursor oin(old.data(), old.size());
    ASSERT_TRUE(ReadNameBlock(0x81000067, oin, text, 57, id, language));
    EXPECT_EQ(oin.Remaining(), 0u);
    EXPECT_EQ(std::strlen(text), 56u);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(language, 0);

    // The writer never lets a text run past its field.
    const std::string longName(80, 'y');
    const Bytes bounded = Written([&](SaveWriteStream& out) { WriteNameBlock(out, longName.c_str(), 57, 0, 0); });
    EXPECT_EQ(bounded.size(), 60u);
    EXPECT_EQ(bounded[56], 0);
}

TEST_F(UnitRecordStreamTest, OldNamesDecodeToUtf8) {
    char out[57];
    struct Case {
        Bytes bytes;
        const char* text;
    };
    const Case cases[] = {
        {{'O', 'r', 's', 'a', 0}, "Orsa"},
        {{0}, ""},
        {{0x00, 'A'}, ""},
        {{0x01, 0x00, 'b'},
         "\xC4\xA0"
         "b"},                      // code 255: entry 223, U+0120
        {{0x01, 0x2B}, "\xC5\x8B"}, // code 298: the last entry, U+014B
        {{0x01, 0x2C}, " "},        // code 299 is outside the table: entry 0
        {{0xFC, 'a', 'b', 'c', 'd', 'e', 'Z'}, "abcdeZ"},
    };
    for (const Case& c : cases) {
        Bytes b = c.bytes;
        b.resize(37, 0);
        DecodeOldName(b.data(), 37, out, 56);
        EXPECT_STREQ(out, c.text);
    }
    // A long text stops at the cut without splitting a character.
    Bytes many(37, 0);
    for (u32 i = 0; i + 1 < 36; i += 2) {
        many[i] = 0x01;
        many[i + 1] = 0x00;
    }
    DecodeOldName(many.data(), 37, out, 7);
    EXPECT_EQ(std::strlen(out), 6u);
}

TEST_F(UnitRecordStreamTest, ItemSlotTablesByVersion) {
    SetLanguage(2);
    CUSTOM_ITEM_SLOT slots[CustomItemSlots] = {};
    i32 order[CustomItemSlots] = {};
    for (u32 i : {2u, 5u, 16u, 40u}) {
        slots[i].inUse = static_cast<u8>(i);
        std::snprintf(slots[i].name.text, sizeof slots[i].name.text, "Blade %u", i);
        slots[i].name.defaultNameId = static_cast<u16>(100 + i);
        slots[i].name.languageTag = 1;
        slots[i].rest[19] = static_cast<u8>(i);
        order[i] = static_cast<i32>(i * 10);
    }
    struct Case {
        u32 version;
        u32 size;
    };
    const Case cases[] = {{Current, 85 * 81 + 344}, {0x81000098, 85 * 81 + 344}, {0x81000097, 85 * 81},
                          {0x81000068, 85 * 81},    {0x81000067, 85 * 78},       {0x81000028, 85 * 78},
                          {0x81000027, 17 * 78},    {0x81000020, 17 * 78},       {0x8100001F, 17 * 58}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        const Bytes bytes = kivo::tools::WriteItemSlotsAt(slots, order, 77, c.version);
        EXPECT_EQ(bytes.size(), c.size);
        if (c.version == Current) {
            ITEM_SLOTS_TAIL tail{};
            std::memcpy(tail.order, order, sizeof order);
            tail.value = 77;
            EXPECT_EQ(bytes, Written([&](SaveWriteStream& out) { WriteItemSlots(slots, tail, out); }));
        }
        CUSTOM_ITEM_SLOT back[CustomItemSlots];
        std::memset(static_cast<void*>(back), 0x33, sizeof back);
        ITEM_SLOTS_TAIL tail;
        std::memset(&tail, 0x33, sizeof tail);
        SaveReadCursor in(bytes.data(), bytes.size());
        ASSERT_TRUE(ReadItemSlots(back, tail, c.version, in));
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(back[5].inUse, 1);
        EXPECT_STREQ(back[5].name.text, "Blade 5");
        EXPECT_EQ(back[5].rest[19], 5);
        EXPECT_EQ(back[5].name.defaultNameId, c.version >= 0x81000068 ? 105 : 0);
        EXPECT_EQ(back[5].name.languageTag, c.version >= 0x81000068 ? 1 : c.version >= 0x81000020 ? 0 : 3);
        EXPECT_EQ(back[40].inUse, c.version >= 0x81000028 ? 1 : 0);
        if (c.version >= 0x81000098) {
            EXPECT_EQ(tail.order[40], 400);
            EXPECT_EQ(tail.value, 77);
        } else {
            // Numbered in slot order among slots 0-16 only.
            EXPECT_EQ(tail.order[2], 1);
            EXPECT_EQ(tail.order[5], 2);
            EXPECT_EQ(tail.order[16], 3);
            EXPECT_EQ(tail.order[40], 0);
            EXPECT_EQ(tail.order[0], 0);
            EXPECT_EQ(tail.value, 3);
        }
    }
    // A table cut short changes nothing.
    const Bytes bytes = kivo::tools::WriteItemSlotsAt(slots, order, 77, Current);
    CUSTOM_ITEM_SLOT back[CustomItemSlots] = {};
    ITEM_SLOTS_TAIL tail{};
    SaveReadCursor in(bytes.data(), bytes.size() - 1);
    EXPECT_FALSE(ReadItemSlots(back, tail, Current, in));
    EXPECT_EQ(back[5].inUse, 0);
    EXPECT_EQ(tail.value, 0);
}

TEST_F(UnitRecordStreamTest, RawRosterBlocks) {
    u8 block[128];
    for (u32 i = 0; i < 128; ++i)
        block[i] = static_cast<u8>(i + 1);
    const Bytes b128 = Written([&](SaveWriteStream& out) { WriteBlock128(out, block); });
    EXPECT_EQ(b128.size(), 128u);
    // Up to 0x81000031 the block held 57 bytes, of which 54 are kept.
    u8 back[128];
    std::memset(back, 0xEE, sizeof back);
    SaveReadCursor old(b128.data(), 57);
    ASSERT_TRUE(ReadBlock128(0x81000031, old, back));
    EXPECT_EQ(old.Remaining(), 0u);
    EXPECT_EQ(back[53], 54);
    EXPECT_EQ(back[54], 0);
    SaveReadCursor cur(b128.data(), b128.size());
    ASSERT_TRUE(ReadBlock128(0x81000032, cur, back));
    EXPECT_EQ(back[127], 128);

    SAVE_VALUE_PAIR table[100] = {};
    table[99] = {7, 0x01020304};
    const Bytes b800 = Written([&](SaveWriteStream& out) { WriteBlock800(out, table); });
    ASSERT_EQ(b800.size(), 800u);
    EXPECT_EQ(b800[792], 7);
    EXPECT_EQ(b800[793], 0);
    SAVE_VALUE_PAIR table2[100] = {};
    SaveReadCursor in800(b800.data(), b800.size());
    ASSERT_TRUE(ReadBlock800(in800, table2));
    EXPECT_EQ(table2[99].word, 0x01020304u);
    SaveReadCursor short800(b800.data(), 799);
    table2[0].value = 9;
    EXPECT_FALSE(ReadBlock800(short800, table2));
    EXPECT_EQ(table2[0].value, 9);

    u8 big[256] = {};
    big[255] = 3;
    const Bytes b256 = Written([&](SaveWriteStream& out) { WriteBlock256(out, big); });
    u8 big2[256] = {};
    SaveReadCursor in256(b256.data(), b256.size());
    ASSERT_TRUE(ReadBlock256(in256, big2));
    EXPECT_EQ(big2[255], 3);
}

} // namespace
