#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "GameDataFixture.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/CollectionCount.h"
#include "kivo/application/data/SystemDataManager.h"
#include "ks/util/LittleEndian.h"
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
