#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "GameDataFixture.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/CollectionCount.h"
#include "kivo/application/data/SystemDataManager.h"
#include "ks/util/LittleEndian.h"
#include "writers/GameDataWriter.h"
#include "writers/SystemDataWriter.h"

using namespace Kivo::Application;

namespace {

bool Has(const u8 (&bits)[ObtainedBitBytes], u32 id) {
    return (bits[id / 8] >> (id % 8) & 1) != 0;
}

struct SystemDataFixture : ::testing::Test {
    void SetUp() override { kivo_test::EnsureMemoryAreas(); }
    void TearDown() override { g_systemData.Release(); }
};

} // namespace

// The army's known-id set is packed (abilities from bit 761); the collection reads bits by id.
TEST(ArmyObtainedBits, KnownIdsLandOnTheirOwnIdAndHeldCustomItemsOnTheirBase) {
    auto army = std::make_unique<ARMY>();
    std::memset(army.get(), 0, sizeof(ARMY));
    OWNED_ID_BITS known{};
    for (const ITEM_ID id : {ITEM_ID(5), ITEM_ID(760), ITEM_ID(1001), ITEM_ID(1731), ITEM_ID(1732), ITEM_ID(3004)})
        known.Set(static_cast<u32>(OwnedIdBit(id)));
    std::memcpy(army->knownIds, known.bytes, sizeof army->knownIds);
    army->stock.instanceOwned[0] = 1u << 6; // custom item 2006: the base of variants 5-9
    u8 bits[ObtainedBitBytes];
    ArmyObtainedBits(*army, bits);

    const struct {
        u32 id;
        bool set;
    } cases[] = {{5, true},
                 {760, true},
                 {1001, true},
                 {1731, true},
                 {628, true},
                 // The ability's packed bit is not an id of its own.
                 {762, false},
                 {1000, false},
                 {4, false},
                 {627, false}};
    for (const auto& c : cases)
        EXPECT_EQ(Has(bits, c.id), c.set) << c.id;
    // Ids past the last ability (and the upgraded items) have no place in the set.
    u32 count = 0;
    for (u32 id = 0; id < ObtainedBitBytes * 8; ++id)
        count += Has(bits, id) ? 1u : 0u;
    EXPECT_EQ(count, 5u);
}

TEST_F(SystemDataFixture, TheAchievementTableIsReadFromWordEighteenAndAbsentFromAShortHeader) {
    kivo::tools::SystemDataWriter w;
    w.addAchievement({1, 0, 0, 0, 0, 0, 0, 2}, 4);
    w.addAchievement({0, 0, 3, 0, 0, 0, 0, 0}, -1);
    const kivo::tools::Bytes pack = w.build();
    ASSERT_TRUE(g_systemData.Load(pack.data(), pack.size()));
    const std::vector<AchievementRow> rows = AchievementTable();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].flagRow, 4);
    EXPECT_EQ(rows[0].members[0], 1);
    EXPECT_EQ(rows[0].members[7], 2);
    EXPECT_EQ(rows[1].flagRow, -1);
    EXPECT_EQ(rows[1].members[2], 3);
    g_systemData.Release();

    // A pack whose sections start right after words 0-13 has no word 18: byte 72 is section data.
    kivo::tools::Bytes shortPack = pack;
    ks::util::storeLE32(shortPack.data() + 8, 56);
    ASSERT_TRUE(g_systemData.Load(shortPack.data(), shortPack.size()));
    EXPECT_TRUE(AchievementTable().empty());
}

namespace {

// A challenge table of `stride` bytes a row: row i's kind values at columns 2-10.
kivo::tools::Bytes Challenges(const std::vector<std::vector<u8>>& kinds, u32 stride = 11) {
    kivo::tools::SubTableWriter t(stride);
    t.ensureRows(static_cast<u32>(kinds.size()));
    for (u32 r = 0; r < kinds.size(); ++r)
        for (u32 k = 0; k < kinds[r].size() && ChallengeKindColumn + k < stride; ++k)
            t.setU8(r, ChallengeKindColumn + k, kinds[r][k]);
    return t.build();
}

} // namespace

// The battle records: a kind's total is its distinct values over the challenge table, obtained
// those of the challenges whose earned bit is set; the whole collection sums kinds 1-7 and 9.
TEST(RecordCollection, KindsCountDistinctValuesAndTheEarnedBitsObtainThem) {
    // The sample content's two challenges, each one record of kinds 1 and 2.
    const kivo::tools::Bytes sample = Challenges({{}, {1, 1}, {2, 2}});
    const DataTable table = DataTable::At(sample.data(), sample.size(), 0);
    u8 bits[128] = {};
    struct Case {
        const char* what;
        std::vector<u32> earned;
        int kind;
        u32 total, obtained;
    };
    const Case cases[] = {
        {"no bits", {}, 1, 2, 0},
        {"challenge 2's bit", {2}, 1, 2, 1},
        {"challenge 2's bit, kind 2", {2}, 2, 2, 1},
        {"both", {1, 2}, 2, 2, 2},
        {"a kind no challenge has", {1, 2}, 3, 0, 0},
        {"kind 0", {1, 2}, 0, 0, 0},
        {"past kind 9", {1, 2}, 10, 0, 0},
        {"a bit of a row that is not in the table", {7}, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(bits, 0, sizeof bits);
        for (u32 id : c.earned) bits[id / 8] = static_cast<u8>(bits[id / 8] | 1u << (id % 8));
        const u64 n = CountRecordCollectionKind(table, bits, 1024, c.kind);
        EXPECT_EQ(CollectionTotal(n), c.total);
        EXPECT_EQ(CollectionObtained(n), c.obtained);
    }
    // The sum over the overlay's kinds: challenge 2 met is half of it.
    std::memset(bits, 0, sizeof bits);
    bits[0] = 1u << 2;
    const u64 all = CountRecordCollection(table, bits, 1024);
    EXPECT_EQ(CollectionTotal(all), 4u);
    EXPECT_EQ(CollectionObtained(all), 2u);

    // Two challenges sharing a kind's value count it once, earned by either; an all-zero row
    // counts nothing; kind 8 is not among the summed kinds, kind 9 is.
    const kivo::tools::Bytes shared = Challenges({{}, {5, 0, 0, 0, 0, 0, 0, 1, 1}, {5}, {0, 0, 0, 0, 0, 0, 0, 0, 0}});
    const DataTable s = DataTable::At(shared.data(), shared.size(), 0);
    std::memset(bits, 0, sizeof bits);
    bits[0] = 1u << 2;
    EXPECT_EQ(CountRecordCollectionKind(s, bits, 1024, 1), u64(1) << 32 | 1u);
    EXPECT_EQ(CountRecordCollectionKind(s, bits, 1024, 8), u64(1) << 32);
    const u64 sum = CountRecordCollection(s, bits, 1024);
    EXPECT_EQ(CollectionTotal(sum), 2u);
    EXPECT_EQ(CollectionObtained(sum), 1u);

    // A table without the kind columns (the two bytes only) and no table at all count nothing.
    const kivo::tools::Bytes narrow = Challenges({{}, {1}}, 2);
    EXPECT_EQ(CountRecordCollection(DataTable::At(narrow.data(), narrow.size(), 0), bits, 1024), 0u);
    EXPECT_EQ(CountRecordCollection(DataTable{}, bits, 1024), 0u);
    EXPECT_EQ(CountRecordCollectionKind(table, nullptr, 0, 1), u64(2) << 32);
}
