#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleChallenges.h"
#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ProgressNotices.h"
#include "kivo/application/fortunering/FortuneRingSave.h"
#include "kivo/application/save/GameImage.h"
#include "ks/util/LittleEndian.h"
#include "writers/FortuneRingWriter.h"
#include "writers/SystemDataWriter.h"

using namespace Kivo::Application;

namespace {

constexpr u32 Current = 0x81000102;

std::vector<u8> Bytes(void (*fill)(SaveWriteStream&, const void*), const void* arg, u64 room = 1 << 22) {
    std::vector<u8> buffer(room);
    SaveWriteStream out(buffer.data(), buffer.size());
    fill(out, arg);
    EXPECT_FALSE(out.failed);
    buffer.resize(GetSaveStreamSize(out));
    return buffer;
}

// A dropped item of a battle state is ten bytes; read back in the current form it is the same,
// and an old save's out-of-range display byte becomes 0.
TEST(FortuneRingDropItemTest, TheTenByteRecordReadsBackInEachVersionForm) {
    DropItemSnapshot d{};
    d.itemId = 0x1234;
    d.age = 7;
    d.inUse = 1;
    d.displayKind = 5;
    d.content = 3;
    d.covered = 1;
    d.cellX = 9;
    d.cellY = -2;
    d.aiIgnored = 1; // kept in another section
    const std::vector<u8> bytes = Bytes(
        [](SaveWriteStream& out, const void* a) { WriteDropItemRecord(*static_cast<const DropItemSnapshot*>(a), out); },
        &d);
    ASSERT_EQ(bytes.size(), 10u);
    EXPECT_EQ(ks::util::loadLE32(bytes.data()), 0x00071234u);
    EXPECT_EQ(bytes[8], 9);
    EXPECT_EQ(bytes[9], 0xFE);
    for (const u32 version : {Current, FortuneRingVersion::DropItemUpgrade}) {
        SCOPED_TRACE(version);
        SaveReadCursor in(bytes.data(), bytes.size());
        DropItemSnapshot r{};
        ReadDropItemRecord(r, version, in);
        EXPECT_FALSE(in.failed);
        EXPECT_EQ(r.itemId, d.itemId);
        EXPECT_EQ(r.age, d.age);
        EXPECT_EQ(r.inUse, 1);
        EXPECT_EQ(r.displayKind, version == Current ? 5 : 0);
        EXPECT_EQ(r.content, 3);
        EXPECT_EQ(r.covered, 1);
        EXPECT_EQ(r.cellX, 9);
        EXPECT_EQ(r.cellY, -2);
        EXPECT_EQ(r.aiIgnored, 0);
    }
    SaveReadCursor shortRead(bytes.data(), 9);
    DropItemSnapshot r{};
    ReadDropItemRecord(r, Current, shortRead);
    EXPECT_TRUE(shortRead.failed);
}

// The challenges as the ten-entry record: read back in the current form with their statistics;
// an older save's record is 47 bytes (two leading words, the count and the pairs) and leaves the
// statistics as they were.
TEST(FortuneRingTenEntryTest, TheChallengesReadBackAndAnOldFormSkipsItsLeadingWords) {
    FortuneRingChallenges c{};
    c.count = 2;
    c.entries[0] = {0x0102, 1};
    c.entries[9] = {0xFFFE, 2};
    c.stats.bestBlow = 15;
    c.stats.hits = -3;
    const std::vector<u8> bytes =
        Bytes([](SaveWriteStream& out,
                 const void* a) { WriteTenEntryRecord(*static_cast<const FortuneRingChallenges*>(a), Current, out); },
              &c);
    ASSERT_GE(bytes.size(), 31u);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(ks::util::loadLE16(bytes.data() + 1), 0x0102);
    EXPECT_EQ(bytes[3], 1);
    {
        SaveReadCursor in(bytes.data(), bytes.size());
        FortuneRingChallenges r{};
        ReadTenEntryRecord(r, Current, in);
        EXPECT_FALSE(in.failed);
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(r.count, 2);
        EXPECT_EQ(r.entries[0].id, 0x0102);
        EXPECT_EQ(r.entries[9].id, 0xFFFE);
        EXPECT_EQ(r.entries[9].state, 2);
        EXPECT_EQ(r.stats.bestBlow, 15);
        EXPECT_EQ(r.stats.hits, -3);
    }
    std::vector<u8> old(16, 0xAA);
    old.insert(old.end(), bytes.begin(), bytes.begin() + 31);
    old.push_back(0x77); // what follows the record
    SaveReadCursor in(old.data(), old.size());
    FortuneRingChallenges r{};
    r.stats.bestBlow = 99;
    ReadTenEntryRecord(r, FortuneRingVersion::TenEntrySub - 1, in);
    EXPECT_FALSE(in.failed);
    EXPECT_EQ(in.Remaining(), 1u) << "the old record is 47 bytes";
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.entries[9].id, 0xFFFE);
    EXPECT_EQ(r.stats.bestBlow, 99);
}

TEST(FortuneRingLogTest, EntriesStopAtTheBufferAndOnlyRecordTheOverflow) {
    ActionLogRecord log{};
    for (int i = 0; i < 34; ++i)
        AppendLogEntry2(log, 1, 2, 3, 4, true, 5);
    EXPECT_EQ(log.used, 238);
    EXPECT_EQ(log.overflow, 0);
    AppendLogEntry2(log, 1, 2, 3, 4, true, 5);
    AppendLogEntry1(log, 1, 1);
    EXPECT_EQ(log.used, 238);
    EXPECT_EQ(log.count, 34);
    EXPECT_EQ(log.overflow, 1);

    ActionLogRecord tight{};
    for (int i = 0; i < 47; ++i)
        AppendLogEntry1(tight, 3, static_cast<i16>(i));
    ASSERT_EQ(tight.used, 235);
    AppendLogEntry1(tight, 3, -1); // exactly five bytes left
    EXPECT_EQ(tight.used, 240);
    EXPECT_EQ(tight.overflow, 0);
    const u8 last[5] = {1, 6, 0, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(tight.buffer + 235, last, 5), 0);

    // The kind helpers: b := a, c := b, e := c, value 0, d set.
    ActionLogRecord kinds{};
    AppendLogKind4(kinds, 7, 5, 9);
    const u8 entry[7] = {2, (5 << 2) + 3, 4, 0, 0, 9, 7};
    EXPECT_EQ(std::memcmp(kinds.buffer, entry, 7), 0);
}

// A 248-byte old log: its 240-byte buffer, then the tail of its layout.
std::vector<u8> OldLog(const std::vector<u8>& buffer, u32 count, u8 overflow) {
    std::vector<u8> bytes(248, 0);
    std::copy(buffer.begin(), buffer.end(), bytes.begin());
    ks::util::storeLE32(bytes.data() + 240, count);
    bytes[244] = overflow;
    return bytes;
}

TEST(FortuneRingLogTest, OldLogsConvertIntoTaggedEntries) {
    struct Case {
        const char* name;
        u32 version;
        std::vector<u8> buffer;
        u32 count;
        std::vector<u8> expected;
        u8 overflow;
    };
    const u32 w2 = (300u << 16) | (9u << 8) | (1u << 2) | 2u | 1u; // kind 9, c 1, d set
    const u32 w1 = (0xFFFEu << 16) | (5u << 1);                    // kind 5, value -2
    auto le = [](u32 w) { return std::vector<u8>{u8(w), u8(w >> 8), u8(w >> 16), u8(w >> 24)}; };
    auto cat = [](std::initializer_list<std::vector<u8>> parts) {
        std::vector<u8> v;
        for (const auto& p : parts)
            v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const std::vector<u8> tag2 = {2, 7, 9, 0x2C, 0x01, 0, 30};
    const std::vector<u8> tag1 = {1, 10, 0, 0xFE, 0xFF};
    const Case cases[] = {
        {"four-byte entries", 0x81000056, {0x07, 9, 0x2C, 0x01, 0x0A, 0, 0xFE, 0xFF}, 2, cat({tag2, tag1}), 0},
        {"tagged, four-byte payloads", 0x81000057, cat({{2}, le(w2), {1}, le(w1)}), 0, cat({tag2, tag1}), 0},
        {"tagged, six-byte tag-2 payloads", 0x81000070, cat({{2}, le(w2), {0xAA, 0xBB}, {1}, le(w1)}), 0,
         cat({tag2, tag1}), 0},
        {"an unknown tag ends the log", 0x81000070, cat({{1}, le(w1), {7, 1, 2, 3, 4}}), 0, tag1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> bytes = OldLog(c.buffer, c.count, 0);
        SaveReadCursor in(bytes.data(), bytes.size());
        ActionLogRecord log{};
        ASSERT_TRUE(ReadLog(log, c.version, in));
        EXPECT_EQ(in.Remaining(), 0u);
        ASSERT_EQ(log.used, static_cast<i16>(c.expected.size()));
        EXPECT_EQ(std::memcmp(log.buffer, c.expected.data(), c.expected.size()), 0);
        EXPECT_EQ(log.overflow, c.overflow);
    }
}

TEST(FortuneRingLogTest, AFullOldLogOverflowsWhenConvertedAndAnOverlongCountIsCut) {
    std::vector<u8> buffer;
    for (int i = 0; i < 60; ++i)
        buffer.insert(buffer.end(), {0x01, 3, 0, 0});
    for (u32 count : {60u, 1000u}) {
        SCOPED_TRACE(count);
        const std::vector<u8> bytes = OldLog(buffer, count, 0);
        SaveReadCursor in(bytes.data(), bytes.size());
        ActionLogRecord log{};
        ASSERT_TRUE(ReadLog(log, 0x81000040, in));
        EXPECT_EQ(log.count, 34);
        EXPECT_EQ(log.used, 238);
        EXPECT_EQ(log.overflow, 1);
    }
}

TEST(FortuneRingLogTest, TheCurrentLogRoundTripsAndADamagedOneFails) {
    ActionLogRecord log{};
    AppendLogEntry1(log, 4, 12);
    AppendLogEntry2(log, 6, 1, 2, -3, false, 4);
    log.overflow = 1;
    const std::vector<u8> bytes = Bytes(
        [](SaveWriteStream& out, const void* l) { WriteLog(*static_cast<const ActionLogRecord*>(l), out); }, &log);
    ASSERT_EQ(bytes.size(), FortuneRingLogStreamSize);
    SaveReadCursor in(bytes.data(), bytes.size());
    ActionLogRecord back{};
    ASSERT_TRUE(ReadLog(back, Current, in));
    EXPECT_TRUE(SameLog(back, log));

    std::vector<u8> bad = bytes;
    ks::util::storeLE16(bad.data() + 240, 241);
    SaveReadCursor badIn(bad.data(), bad.size());
    EXPECT_FALSE(ReadLog(back, Current, badIn));
    EXPECT_TRUE(badIn.failed);
    SaveReadCursor shortIn(bytes.data(), 100);
    EXPECT_FALSE(ReadLog(back, Current, shortIn));
}

// A ring over a real heap with a small tree of three moments.
class FortuneRingBlockTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        kivo::tools::VariableTableWriter vars;
        vars.setVariable(2180, kivo::tools::byteVariable(20));
        LoadVariables(vars);
        SetVariable(GameFlagWorkStore(), 2180, 50);
        FortuneRingManager::Setup(state);
        ring = state.root;
        FortuneRingManager::Setup(second);
        battle->mapSize = 5 | (6 << 8);
        UNIT& u = battle.Field(2, 1);
        u.cell = PackedCell{3, 4};
        u.param.pool0 = 77;
        u.world = Vec4{1.5f, 2.0f, 0.0f, 1.0f};
    }
    void TearDown() override {
        FortuneRingManager::Release(second);
        FortuneRingManager::Release(state);
        battle_test::BattleTest::TearDown();
    }
    static FortuneRingLogOwner Step(u8 kind) {
        FortuneRingLogOwner o{};
        ClearUnitWork(o.record);
        o.record.actor = kind;
        AppendLogEntry1(o.log, kind, 1);
        o.words.more[5] = kind;
        return o;
    }
    std::vector<u8> Written(const FortuneRingRoot& r) {
        std::vector<u8> buffer(1 << 22);
        SaveWriteStream out(buffer.data(), buffer.size());
        WriteFortuneRingBlock(r, Current, out);
        EXPECT_FALSE(out.failed);
        buffer.resize(GetSaveStreamSize(out));
        return buffer;
    }

    battle_test::CurrentBattle battle;
    FortuneRingState state;
    FortuneRingState second;
    FortuneRingRoot* ring = nullptr;
};

TEST_F(FortuneRingBlockTest, ABlockRoundTripsTheTreeHeadersAndMoments) {
    battle->random = 1;
    ring->Append(Step(1), *battle);
    battle->random = 2;
    battle->loot.entries[3].bytes[1] = 0x5A;
    ring->Append(Step(2), *battle);
    battle->random = 3;
    battle->eventObjectBits = 0x05;
    ring->Append(Step(3), *battle);
    ring->currentNode = ring->rootNode;
    battle->random = 4;
    ring->Append(Step(4), *battle);
    ring->rewindCount = 9;
    const std::vector<u8> bytes = Written(*ring);

    FortuneRingRoot& back = *second.root;
    SaveReadCursor in(bytes.data(), bytes.size());
    ASSERT_TRUE(ReadFortuneRingBlock(back, Current, in)) << (in.error ? in.error : "");
    EXPECT_EQ(in.Remaining(), 0u);
    ASSERT_NE(back.rootNode, nullptr);
    EXPECT_EQ(back.rootNode->id, ring->rootNode->id);
    EXPECT_EQ(CountDescendants(back.rootNode), 3);
    EXPECT_EQ(back.rootNode->childCount, 2);
    EXPECT_EQ(back.currentNode->id, ring->currentNode->id);
    EXPECT_EQ(back.total, ring->total);
    EXPECT_EQ(back.rewindCount, 9);
    EXPECT_EQ(back.started, 1);
    for (int id = 1; id <= 4; ++id) {
        SCOPED_TRACE(id);
        const FortuneRingNode* a = FindById(ring->rootNode, static_cast<i16>(id));
        const FortuneRingNode* b = FindById(back.rootNode, static_cast<i16>(id));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->parent != nullptr ? b->parent->id : 0, a->parent != nullptr ? a->parent->id : 0);
        const FortuneRingSlotHeader& ha = *a->header;
        const FortuneRingSlotHeader& hb = *b->header;
        EXPECT_EQ(hb.depth, ha.depth);
        EXPECT_EQ(hb.value, ha.value);
        EXPECT_EQ(hb.flags, ha.flags);
        EXPECT_TRUE(SameLog(hb.log, ha.log));
        EXPECT_TRUE(CompareSideRecord36(hb.side, ha.side));
        EXPECT_EQ(hb.words.more[5], ha.words.more[5]);
        const FortuneRingSnapshotRecord& ra = *ring->GetRecord(ha.recordNumber);
        const FortuneRingSnapshotRecord& rb = *back.GetRecord(hb.recordNumber);
        EXPECT_EQ(rb.inUse, 1);
        EXPECT_EQ(rb.body.random, ra.body.random);
        EXPECT_EQ(rb.body.mapSize, ra.body.mapSize);
        EXPECT_EQ(rb.body.units[2].cellX, 3);
        EXPECT_EQ(rb.body.units[2].param.pool0, 77);
        EXPECT_EQ(rb.body.units[2].world[0], 1.5f);
        EXPECT_EQ(rb.body.loot[3 * 8 + 1], ra.body.loot[3 * 8 + 1]);
        EXPECT_EQ(rb.tail.eventObjectBits, ra.tail.eventObjectBits);
    }
    // Writing the read ring gives the same bytes.
    EXPECT_EQ(Written(back), bytes);
}

// A body written, read and written again gives the same bytes, its four-byte record with them.
TEST_F(FortuneRingBlockTest, ABodyKeepsItsFourByteRecordThroughAReadAndTheNextWrite) {
    ring->Append(Step(1), *battle);
    FortuneRingSnapshotRecord& record = *ring->GetRecord(ring->currentNode->header->recordNumber);
    record.tail.fourByte = FortuneRingFourByteRecord{0x5A, -1234, 0xC3};
    auto body = [](const FortuneRingSnapshotRecord& r) {
        std::vector<u8> buffer(1 << 20);
        SaveWriteStream out(buffer.data(), buffer.size());
        WriteBattleSnapshot(r, Current, out);
        EXPECT_FALSE(out.failed);
        buffer.resize(GetSaveStreamSize(out));
        return buffer;
    };
    const std::vector<u8> first = body(record);
    auto back = std::make_unique<FortuneRingSnapshotRecord>();
    SaveReadCursor in(first.data(), first.size());
    ASSERT_TRUE(ReadBattleSnapshot(*back, Current, in)) << (in.error ? in.error : "");
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(back->tail.fourByte.first, 0x5A);
    EXPECT_EQ(back->tail.fourByte.value, -1234);
    EXPECT_EQ(back->tail.fourByte.last, 0xC3);
    EXPECT_EQ(body(*back), first);

    // The record's own bytes, in each version's form.
    struct Case {
        u32 version;
        std::vector<u8> bytes;
        FortuneRingFourByteRecord expected;
        u64 read;
    };
    const Case cases[] = {
        {FortuneRingVersion::FourByteHalf - 1, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0}, 0},
        {FortuneRingVersion::FourByteHalf, {1, 0x34, 0x12, 4, 5, 6, 7, 8}, {1, 0x1234, 0}, 5},
        {FortuneRingVersion::FourByteWhole, {1, 0x34, 0x12, 4, 5, 6, 7, 8}, {1, 0x1234, 4}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SaveReadCursor rin(c.bytes.data(), c.bytes.size());
        FortuneRingFourByteRecord r{9, 9, 9};
        ReadFourByteRecord(r, c.version, rin);
        EXPECT_EQ(r.first, c.expected.first);
        EXPECT_EQ(r.value, c.expected.value);
        EXPECT_EQ(r.last, c.expected.last);
        EXPECT_EQ(c.bytes.size() - rin.Remaining(), c.read);
    }
}

TEST(FortuneRingSavedUnitsTest, TheCountRunsToTheLastPresentRecord) {
    struct Case {
        std::vector<int> present;
        u8 count;
    };
    const Case cases[] = {
        {{}, 1}, {{1}, 2}, {{2}, 3}, {{1, 2}, 3}, {{17}, 18}, {{1, 2, 17}, 18}, {{0, 29}, 30}, {{3}, 4},
    };
    auto state = std::make_unique<BattleSnapshot>();
    for (const Case& c : cases) {
        std::memset(static_cast<void*>(state.get()), 0, sizeof *state);
        for (int i : c.present)
            state->units[i].inUse = 1;
        EXPECT_EQ(CountSavedUnits(*state), c.count) << "first present " << (c.present.empty() ? -1 : c.present[0]);
    }
}

TEST_F(FortuneRingBlockTest, TheViewFlagsTakeRow2197AndTheMetChallenges) {
    kivo::tools::VariableTableWriter vars;
    vars.setVariable(2197, kivo::tools::byteVariable(21));
    LoadVariables(vars);
    ChallengeBlock block;
    block.count = 3;
    static const u8 row[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    for (ChallengeEntry& e : block.entries)
        e.condition = DataRow(row, row + sizeof row, row);
    block.entries[0].state = ChallengeMet;
    block.entries[1].state = ChallengeFailed;
    block.entries[2].state = ChallengeMet;
    EXPECT_EQ(ComputeViewFlags(&block), 0b1011);
    SetVariable(GameFlagWorkStore(), 2197, 1);
    EXPECT_EQ(ComputeViewFlags(&block), 0b1010);
    block.entries[2].condition = DataRow{}; // an entry without its condition row
    EXPECT_EQ(ComputeViewFlags(&block), 0b0010);
    EXPECT_EQ(ComputeViewFlags(nullptr), 0);
}

TEST_F(FortuneRingBlockTest, ASingleNodeTreeWritesOnePairAndNoTreeWritesNothing) {
    EXPECT_TRUE(Written(*ring).empty());
    ring->Append(Step(1), *battle);
    const std::vector<u8> bytes = Written(*ring);
    ASSERT_GE(bytes.size(), 12u);
    const u8* summary = bytes.data() + bytes.size() - 12;
    EXPECT_EQ(ks::util::loadLE16(summary), 0); // no descendants
    EXPECT_EQ(ks::util::loadLE16(summary + 4), ring->rootNode->id);
    EXPECT_EQ(ks::util::loadLE16(summary + 8), 0); // parent 0
    EXPECT_EQ(ks::util::loadLE16(summary + 10), ring->rootNode->id);
}

TEST_F(FortuneRingBlockTest, ATreeThatDoesNotHoldTogetherFailsAndLeavesTheStoreEmpty) {
    ring->Append(Step(1), *battle);
    ring->Append(Step(2), *battle);
    const std::vector<u8> good = Written(*ring);
    const u64 pairs = good.size() - 8;
    struct Case {
        const char* name;
        u64 at;
        i16 value;
    };
    const Case cases[] = {
        {"the root given a parent", pairs, 1},         {"an id used twice", pairs + 6, ring->rootNode->id},
        {"an unknown parent", pairs + 4, 33},          {"an id outside the headers", pairs + 6, 51},
        {"a node count past the pool", pairs - 8, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> bytes = good;
        ks::util::storeLE16(bytes.data() + c.at, static_cast<u16>(c.value));
        FortuneRingRoot& back = *second.root;
        SaveReadCursor in(bytes.data(), bytes.size());
        EXPECT_FALSE(ReadFortuneRingBlock(back, Current, in));
        EXPECT_TRUE(in.failed);
        EXPECT_EQ(back.rootNode, nullptr);
        EXPECT_EQ(back.FirstFreeSlotHeader(), 1);
        EXPECT_EQ(back.FirstFreeRecord(), 1);
    }
    SaveReadCursor shortIn(good.data(), good.size() - 3);
    EXPECT_FALSE(ReadFortuneRingBlock(*second.root, Current, shortIn));
    EXPECT_EQ(second.root->rootNode, nullptr);
}

// A game loaded outside a battle holds its history until the suspended battle is set up again:
// taken once into that battle's ring, the same tree; a damaged block leaves the ring empty.
TEST_F(FortuneRingBlockTest, AHeldHistoryIsTakenOnceIntoTheResumedBattlesRing) {
    ring->Append(Step(1), *battle);
    ring->Append(Step(2), *battle);
    const std::vector<u8> good = Written(*ring);
    struct Case {
        const char* name;
        u64 cut;
        bool taken;
    };
    const Case cases[] = {{"the whole block", 0, true}, {"a block the save cut short", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveReadCursor in(good.data(), good.size() - c.cut);
        HoldLoadedFortuneRingHistory(Current, in);
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_TRUE(HasLoadedFortuneRingHistory());
        FortuneRingRoot& back = *second.root;
        EXPECT_EQ(TakeLoadedFortuneRingHistory(back), c.taken);
        EXPECT_FALSE(HasLoadedFortuneRingHistory());
        if (c.taken) {
            ASSERT_NE(back.currentNode, nullptr);
            EXPECT_EQ(back.currentNode->id, ring->currentNode->id);
            EXPECT_EQ(CountDescendants(back.rootNode), CountDescendants(ring->rootNode));
        } else {
            EXPECT_EQ(back.rootNode, nullptr);
        }
        // Taken once: a second battle finds nothing.
        EXPECT_FALSE(TakeLoadedFortuneRingHistory(back));
    }
    SaveReadCursor in(good.data(), good.size());
    HoldLoadedFortuneRingHistory(Current, in);
    DropLoadedFortuneRingHistory();
    EXPECT_FALSE(HasLoadedFortuneRingHistory());
}

TEST_F(FortuneRingBlockTest, TheWriterToolBuildsBlocksTheReaderTakes) {
    kivo::tools::FortuneRingTreeShape shape;
    shape.nodes = {{0, 1}, {1, 2}, {1, 3}};
    shape.currentId = 3;
    shape.rewindCount = 4;
    for (u32 version : {0x81000030u, 0x81000056u, 0x81000057u, 0x81000080u, 0x81000095u, Current}) {
        SCOPED_TRACE(version);
        const kivo::tools::Bytes bytes = kivo::tools::WriteFortuneRingBlock(shape, version);
        FortuneRingRoot& back = *second.root;
        SaveReadCursor in(bytes.data(), bytes.size());
        ASSERT_TRUE(ReadFortuneRingBlock(back, version, in)) << (in.error ? in.error : "");
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(CountDescendants(back.rootNode), 2);
        EXPECT_EQ(back.currentNode->id, 3);
        EXPECT_EQ(back.rewindCount, 4);
        const FortuneRingNode* n3 = FindById(back.rootNode, 3);
        ASSERT_NE(n3, nullptr);
        // Every version's log form comes back as the same tagged entry.
        ActionLogRecord expected{};
        AppendLogEntry1(expected, 3, 2);
        EXPECT_TRUE(SameLog(n3->header->log, expected));
        // An old unit slot has no sixth field: slot i reads i + 1.
        const FortuneRingSnapshotRecord& r = *back.GetRecord(n3->header->recordNumber);
        EXPECT_EQ(r.body.units[4].orderIndex, version < 0x81000096u ? 5 : 0);
    }
}

// A struck map object comes back as struck: from the moment in memory (a rewind) and from the
// saved block (a suspend save resumed), the block in the object's own 14-byte record.
TEST_F(FortuneRingBlockTest, AStruckMapObjectKeepsItsHitPointsThroughAMoment) {
    MAP_OBJECT& crate = battle->mapObjects[6];
    crate.inUse = 1;
    crate.kind = MAP_OBJECT::KindOrdinary;
    crate.tableRow = 2;
    crate.facing = 1;
    crate.cell = PackedCell{3, 2};
    crate.hitPoints = crate.maxHitPoints = 12;
    crate.paletteIndex = 4;
    EXPECT_FALSE(crate.Damage(5, false));
    ring->Append(Step(1), *battle);
    const std::vector<u8> bytes = Written(*ring);
    SaveReadCursor in(bytes.data(), bytes.size());
    ASSERT_TRUE(ReadFortuneRingBlock(*second.root, Current, in)) << (in.error ? in.error : "");

    struct Case {
        const char* name;
        const FortuneRingRoot* from;
    };
    for (const Case& c : {Case{"a rewind", ring}, Case{"a resumed suspend save", second.root}}) {
        SCOPED_TRACE(c.name);
        crate.hitPoints = crate.maxHitPoints = crate.paletteIndex = 0;
        RestoreBattleState(*battle, *c.from->GetRecord(c.from->currentNode->header->recordNumber));
        EXPECT_EQ(crate.inUse, 1);
        EXPECT_EQ(crate.cell, (PackedCell{3, 2}));
        EXPECT_EQ(crate.tableRow, 2);
        EXPECT_EQ(crate.facing, 1);
        EXPECT_EQ(crate.hitPoints, 7);
        EXPECT_EQ(crate.maxHitPoints, 12);
        EXPECT_EQ(crate.paletteIndex, 4);
    }
    // The object's record in the block: hit points at byte 8, the maximum at byte 9.
    const FortuneRingSnapshotRecord& r = *second.root->GetRecord(second.root->currentNode->header->recordNumber);
    EXPECT_EQ(r.body.mapObjects[6].hitPoints, 7);

    // A damaged record fails the block.
    std::vector<u8> damaged = bytes;
    const std::vector<u8> mark = {static_cast<u8>(3 + 32 * 2), 0, 0, 0, 1, 0, 1, 0, 7, 12, 2};
    const auto at = std::search(damaged.begin(), damaged.end(), mark.begin(), mark.end());
    ASSERT_NE(at, damaged.end());
    at[5] = 9; // no such kind
    SaveReadCursor bad(damaged.data(), damaged.size());
    EXPECT_FALSE(ReadFortuneRingBlock(*second.root, Current, bad));
}

// Two challenges, the first met, and statistics with a value in every group of fields.
void SetSampleChallenges(Battle& b) {
    ChallengeBlock& c = b.challenges;
    c.count = 2;
    c.entries[0].id = 7;
    c.entries[0].state = ChallengeMet;
    c.entries[1].id = 9;
    c.entries[1].state = ChallengePending;
    c.stats = BattleStatistics{};
    c.stats.eventBits[5] = 0xA0;
    c.stats.itemUsed = 1;
    c.stats.bestBlow = 15;
    c.stats.hits = 3;
    c.stats.treasure = -2;
    c.stats.turns = 4;
    c.stats.lastRangedTypeAction = 41;
    c.stats.side1State = 1;
    c.stats.fullResults = 0x1234;
}

void ExpectSampleChallenges(const FortuneRingChallenges& c, bool fullStatistics) {
    EXPECT_EQ(c.count, 2);
    EXPECT_EQ(c.entries[0].id, 7);
    EXPECT_EQ(c.entries[0].state, ChallengeMet);
    EXPECT_EQ(c.entries[1].id, 9);
    EXPECT_EQ(c.entries[1].state, ChallengePending);
    EXPECT_EQ(c.stats.eventBits[5], 0xA0);
    EXPECT_EQ(c.stats.itemUsed, 1);
    EXPECT_EQ(c.stats.bestBlow, 15);
    EXPECT_EQ(c.stats.hits, 3);
    EXPECT_EQ(c.stats.treasure, -2);
    EXPECT_EQ(c.stats.turns, 4u);
    EXPECT_EQ(c.stats.lastRangedTypeAction, 41);
    EXPECT_EQ(c.stats.side1State, fullStatistics ? 1 : 0);
    EXPECT_EQ(c.stats.fullResults, fullStatistics ? 0x1234 : 0);
}

TEST_F(FortuneRingBlockTest, AMomentKeepsTheChallengesAndPutsThemBack) {
    SetSampleChallenges(*battle);
    ring->Append(Step(1), *battle);
    const std::vector<u8> bytes = Written(*ring);
    FortuneRingRoot& back = *second.root;
    SaveReadCursor in(bytes.data(), bytes.size());
    ASSERT_TRUE(ReadFortuneRingBlock(back, Current, in)) << (in.error ? in.error : "");
    const FortuneRingSnapshotRecord& record = *back.GetRecord(back.rootNode->header->recordNumber);
    ExpectSampleChallenges(record.challenges, true);

    // Put back into the battle that plays, a met entry's notice leaves the list; a preview or
    // replay record takes the same challenges and leaves the list alone.
    struct Case {
        const char* name;
        bool current;
        int noticesAfter;
    };
    for (const Case& c : {Case{"the battle that plays", true, 0}, Case{"a replay record", false, 1}}) {
        SCOPED_TRACE(c.name);
        GAME_PROGRESS_RECORD& progress = GetProgressRecord();
        while (NoticeCount(progress) > 0)
            RemoveNotice(progress, 0);
        ASSERT_TRUE(AddNotice(progress, 1, 1, 0));
        Battle& target = c.current ? *battle.operator->() : battle.Scratch();
        ClearChallenges(target.challenges);
        target.challenges.stats.bestBlow = 99;
        RestoreBattleState(target, record);
        EXPECT_EQ(target.challenges.count, 2);
        EXPECT_EQ(target.challenges.entries[0].id, 7);
        EXPECT_EQ(target.challenges.entries[0].state, ChallengeMet);
        EXPECT_EQ(target.challenges.entries[1].id, 9);
        EXPECT_EQ(target.challenges.stats.bestBlow, 15);
        EXPECT_EQ(target.challenges.stats.fullResults, 0x1234);
        EXPECT_EQ(NoticeCount(progress), c.noticesAfter);
    }
}

TEST_F(FortuneRingBlockTest, AMomentsChallengesReadByTheirVersion) {
    kivo::tools::FortuneRingTreeShape shape;
    shape.nodes = {{0, 1}, {1, 2}};
    shape.currentId = 2;
    shape.challenges = {{7, ChallengeMet}, {9, ChallengeFailed}};
    shape.bestBlow = 15;
    shape.fullResults = 0x1234;
    struct Case {
        u32 version;
        bool pairs;      // the ten-entry record is stored
        bool statistics; // with the statistics after it
    };
    const Case cases[] = {
        {0x81000021, false, false}, {0x81000030, false, false}, {0x8100003F, true, false},
        {0x81000040, true, true},   {0x81000041, true, true},   {Current, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const kivo::tools::Bytes bytes = kivo::tools::WriteFortuneRingBlock(shape, c.version);
        FortuneRingRoot& back = *second.root;
        SaveReadCursor in(bytes.data(), bytes.size());
        ASSERT_TRUE(ReadFortuneRingBlock(back, c.version, in)) << (in.error ? in.error : "");
        EXPECT_EQ(in.Remaining(), 0u);
        const FortuneRingChallenges& r = back.GetRecord(2)->challenges;
        EXPECT_EQ(r.count, c.pairs ? 2 : 0);
        if (c.pairs) {
            EXPECT_EQ(r.entries[0].id, 7);
            EXPECT_EQ(r.entries[0].state, ChallengeMet);
            EXPECT_EQ(r.entries[1].id, 9);
            EXPECT_EQ(r.entries[1].state, ChallengeFailed);
        }
        if (c.statistics) {
            EXPECT_EQ(r.stats.bestBlow, 15);
            EXPECT_EQ(r.stats.fullResults, c.version >= StatisticsFullTag ? 0x1234 : 0);
        }
    }
}

TEST_F(FortuneRingBlockTest, AMomentWithDamagedChallengesFails) {
    FortuneRingSnapshotRecord* record = new FortuneRingSnapshotRecord{};
    SetSampleChallenges(*battle);
    CaptureBattleState(*battle, *record);
    auto bytesOf = [](const FortuneRingSnapshotRecord& r) {
        std::vector<u8> buffer(1 << 22);
        SaveWriteStream out(buffer.data(), buffer.size());
        WriteSnapshotRecord(r, Current, out);
        buffer.resize(GetSaveStreamSize(out));
        return buffer;
    };
    const std::vector<u8> good = bytesOf(*record);
    // The count byte is where one more challenge changes the bytes first.
    record->challenges.count = 3;
    const std::vector<u8> other = bytesOf(*record);
    u64 countAt = 0;
    while (countAt < good.size() && good[countAt] == other[countAt])
        ++countAt;
    ASSERT_LT(countAt, good.size());
    struct Case {
        const char* name;
        u64 at;
        u8 value;
    };
    const Case cases[] = {{"eleven challenges", countAt, 11}, {"an unknown state", countAt + 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> bytes = good;
        bytes[c.at] = c.value;
        FortuneRingSnapshotRecord* read = new FortuneRingSnapshotRecord{};
        SaveReadCursor in(bytes.data(), bytes.size());
        EXPECT_FALSE(ReadSnapshotRecord(*read, Current, in));
        EXPECT_TRUE(in.failed);
        delete read;
    }
    delete record;
}

} // namespace
