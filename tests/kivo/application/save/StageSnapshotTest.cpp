#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/StageSnapshot.h"
#include "writers/StageSnapshotWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;

namespace {

constexpr u32 Newest = GameImageVersions::Current;

// Every saved field set, with small counts so that the old one-byte stock forms hold them;
// second-block items 3, 10 and 999 are owned.
std::unique_ptr<StageSnapshot> Filled() {
    auto s = std::make_unique<StageSnapshot>();
    std::strcpy(s->name, "Vanguard");
    s->headValue = 0x1234;
    s->headByte = 7;
    for (u32 i = 0; i < sizeof s->teamBlock; ++i)
        s->teamBlock[i] = static_cast<u8>(i + 1);
    for (u32 e = 0; e < StageSnapshot::Entries; ++e) {
        SortieEntry& entry = s->entries[e];
        entry.inUse = e % 3 != 0;
        std::snprintf(entry.name, sizeof entry.name, "unit %u", e);
        entry.nameValue = static_cast<u16>(100 + e);
        entry.nameByte = 1;
        entry.bytes[0] = static_cast<u8>(e);
        entry.bytes[1] = static_cast<u8>(0xF0 | e);
        InitUnitParam(entry.param);
        entry.param.classId = static_cast<u8>(e + 2);
    }
    for (u32 i = 0; i < 600; ++i)
        s->stock.itemCount[i] = static_cast<u16>(i % 200);
    for (u32 i = 0; i < 600; ++i)
        s->stock.spellCount[i] = static_cast<u16>(i % 50);
    for (u32 i : {3u, 10u, 999u})
        s->stock.secondBlockOwned[i >> 3] |= static_cast<u8>(1u << (i & 7));
    s->itemSlots[2].inUse = 1;
    std::strcpy(s->itemSlots[2].name.text, "Old blade");
    for (u32 r = 0; r < IndividualItemCount; ++r)
        for (u32 w = 0; w < UpgradeRecord::Words; ++w)
            s->upgrades[r].words[w] = static_cast<u16>(r * 47 + w + 1);
    for (u32 i = 0; i < IndividualItemCount; ++i)
        s->orderNumbers[i] = 5000 + i;
    s->orderCounter = 6001;
    s->money = 123456;
    s->deployCount = 5;
    return s;
}

Bytes Written(const StageSnapshot& s, u32 tag) {
    Bytes buf(256 * 1024, 0xCC);
    SaveWriteStream out(buf.data(), buf.size());
    StageSnapshot::Write(s, tag, out);
    EXPECT_FALSE(out.failed);
    buf.resize(GetSaveStreamSize(out));
    return buf;
}

bool IsKeptWord(u32 w) {
    return w <= 3 || (w >= 7 && w <= 9) || (w >= 13 && w <= 21) || (w >= 31 && w <= 38);
}

class StageSnapshotTest : public kivo_test::GameDataTest {};

TEST_F(StageSnapshotTest, TheNewestTagRoundTripsEverySavedFieldAndDropsTheOtherHalves) {
    const auto s = Filled();
    const Bytes bytes = Written(*s, Newest);
    EXPECT_EQ(bytes, kivo::tools::WriteStageSnapshotAt(*s, Newest));
    // Every field is written whatever it holds.
    EXPECT_EQ(Written(StageSnapshot{}, Newest).size(), bytes.size());

    auto back = std::make_unique<StageSnapshot>();
    SaveReadCursor in(bytes.data(), bytes.size());
    ASSERT_TRUE(StageSnapshot::Read(*back, Newest, in));
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_STREQ(back->name, "Vanguard");
    EXPECT_EQ(back->headValue, 0x1234);
    EXPECT_EQ(back->headByte, 7);
    EXPECT_EQ(std::memcmp(back->teamBlock, s->teamBlock, sizeof s->teamBlock), 0);
    for (u32 e = 0; e < StageSnapshot::Entries; ++e) {
        EXPECT_EQ(back->entries[e].inUse, s->entries[e].inUse) << e;
        EXPECT_STREQ(back->entries[e].name, s->entries[e].name);
        EXPECT_EQ(back->entries[e].nameValue, s->entries[e].nameValue);
        EXPECT_EQ(back->entries[e].bytes[1], s->entries[e].bytes[1]);
        EXPECT_EQ(back->entries[e].param.classId, s->entries[e].param.classId);
    }
    EXPECT_EQ(std::memcmp(&back->stock, &s->stock, sizeof s->stock), 0);
    EXPECT_STREQ(back->itemSlots[2].name.text, "Old blade");
    EXPECT_EQ(back->money, 123456u);
    EXPECT_EQ(back->deployCount, 5);
    EXPECT_EQ(back->orderNumbers[999], 5999u);
    EXPECT_EQ(back->orderCounter, 6001u);
    for (u32 r : {0u, 500u, 999u})
        for (u32 w = 0; w < UpgradeRecord::Words; ++w)
            EXPECT_EQ(back->upgrades[r].words[w], IsKeptWord(w) ? s->upgrades[r].words[w] : 0) << r << " word " << w;
}

// What each old tag carries: the 456-byte sortie block, the upgrade records, the order data.
TEST_F(StageSnapshotTest, OldTagsReadTheirLayoutAndRebuildOrLeaveTheOrderData) {
    enum Orders { Untouched, Rebuilt, Stored };
    struct Case {
        u32 tag;
        bool upgrades;
        Orders orders;
    } cases[] = {
        {0x81000022, false, Untouched}, {0x81000023, true, Rebuilt}, {0x81000071, true, Rebuilt},
        {0x81000072, true, Rebuilt},    {0x81000096, true, Rebuilt}, {0x81000097, true, Stored},
    };
    const auto s = Filled();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag);
        const Bytes bytes = kivo::tools::WriteStageSnapshotAt(*s, c.tag);
        auto back = std::make_unique<StageSnapshot>();
        for (UpgradeRecord& r : back->upgrades)
            std::fill(std::begin(r.words), std::end(r.words), u16(0xEEEE));
        std::fill(std::begin(back->orderNumbers), std::end(back->orderNumbers), 77u);
        back->orderCounter = 99;
        SaveReadCursor in(bytes.data(), bytes.size());
        ASSERT_TRUE(StageSnapshot::Read(*back, c.tag, in));
        EXPECT_EQ(in.Remaining(), 0u) << "every byte of the layout is consumed";
        EXPECT_STREQ(back->entries[11].name, "unit 11");
        EXPECT_EQ(back->entries[11].bytes[1], 0xFB) << "the bytes behind the old block";
        EXPECT_EQ(back->money, 123456u);
        EXPECT_EQ(back->upgrades[10].words[1], c.upgrades ? s->upgrades[10].words[1] : 0xEEEE);
        EXPECT_EQ(back->upgrades[10].words[4], c.upgrades ? 0 : 0xEEEE);
        switch (c.orders) {
        case Untouched:
            EXPECT_EQ(back->orderNumbers[3], 77u);
            EXPECT_EQ(back->orderCounter, 99u);
            break;
        case Rebuilt:
            EXPECT_EQ(back->orderNumbers[3], 1u);
            EXPECT_EQ(back->orderNumbers[10], 2u);
            EXPECT_EQ(back->orderNumbers[999], 3u);
            EXPECT_EQ(back->orderNumbers[4], 77u) << "items not owned keep their numbers";
            EXPECT_EQ(back->orderCounter, 4u);
            break;
        case Stored:
            EXPECT_EQ(back->orderNumbers[4], 5004u);
            EXPECT_EQ(back->orderCounter, 6001u);
            break;
        }
    }
}

TEST_F(StageSnapshotTest, RebuiltOrderDataStartsAtOneWithNothingOwned) {
    auto s = Filled();
    std::memset(s->stock.secondBlockOwned, 0, sizeof s->stock.secondBlockOwned);
    const Bytes bytes = kivo::tools::WriteStageSnapshotAt(*s, 0x81000050);
    auto back = std::make_unique<StageSnapshot>();
    SaveReadCursor in(bytes.data(), bytes.size());
    ASSERT_TRUE(StageSnapshot::Read(*back, 0x81000050, in));
    EXPECT_EQ(back->orderCounter, 1u);
}

TEST_F(StageSnapshotTest, AStreamThatEndsEarlyKeepsTheSnapshotInPlay) {
    const auto s = Filled();
    const Bytes bytes = Written(*s, Newest);
    for (u64 cut : {u64(30), u64(2000), bytes.size() - 1}) {
        auto back = std::make_unique<StageSnapshot>();
        back->money = 42;
        std::strcpy(back->name, "kept");
        SaveReadCursor in(bytes.data(), cut);
        EXPECT_FALSE(StageSnapshot::Read(*back, Newest, in)) << cut;
        EXPECT_TRUE(in.failed);
        EXPECT_EQ(back->money, 42u);
        EXPECT_STREQ(back->name, "kept");
        EXPECT_EQ(back->orderCounter, 0u);
    }
}

// The game image's item instances go through the upgrade record: kept half first, and the
// short instances of old images fill only the kept half.
TEST_F(StageSnapshotTest, ItemInstancesOfTheGameImageUseTheUpgradeRecordForm) {
    GameImageSerialisers hooks;
    InstallUpgradeRecordSerialisers(hooks);
    u8 instance[ItemInstanceSize];
    for (u32 w = 0; w < UpgradeRecord::Words; ++w) {
        instance[2 * w] = static_cast<u8>(w + 1);
        instance[2 * w + 1] = 0;
    }
    Bytes buf(200, 0);
    SaveWriteStream out(buf.data(), buf.size());
    hooks.writeItemInstance(out, instance, true);
    ASSERT_EQ(GetSaveStreamSize(out), u64(ItemInstanceSize));
    EXPECT_EQ(buf[6], 4) << "word 3, then word 7";
    EXPECT_EQ(buf[8], 8);
    EXPECT_EQ(buf[48], 5) << "the other half starts with word 4";

    u8 back[ItemInstanceSize];
    std::memset(back, 0xEE, sizeof back);
    SaveReadCursor in(buf.data(), UpgradeRecord::KeptBytes);
    hooks.readItemInstance(Newest, in, back, false);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(back[2 * 38], 39);
    EXPECT_EQ(back[2 * 4], 0);
    EXPECT_EQ(back[2 * 46 + 1], 0);
}

} // namespace
