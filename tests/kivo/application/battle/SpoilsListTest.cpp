#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ItemListJob.h"
#include "kivo/application/battle/SpoilsList.h"
#include "kivo/application/battle/UNIT.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

LootEntry Entry(u16 id, u8 category, u8 owner, u8 collected, u8 quantity) {
    LootEntry e;
    e.bytes[SpoilsByte::IdLow] = static_cast<u8>(id);
    e.bytes[SpoilsByte::IdHigh] = static_cast<u8>(id >> 8);
    e.bytes[SpoilsByte::Category] = category;
    e.bytes[SpoilsByte::Owner] = owner;
    e.bytes[SpoilsByte::Collected] = collected;
    e.bytes[SpoilsByte::Quantity] = quantity;
    return e;
}

std::vector<std::pair<u16, u16>> Listed(const SpoilsList::ItemListEntry* list, u32 n) {
    std::vector<std::pair<u16, u16>> out;
    for (u32 i = 0; i < n; ++i)
        out.emplace_back(list[i].id, list[i].quantity);
    return out;
}

u16 g_setFlag = 0;

class SpoilsListTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        auto& abilities = w.table(15, 64);
        abilities.ensureRows(10);
        abilities.setU16(4, 50, 77); // ability 1004 waits for flag 77
        abilities.setU16(5, 50, 78); // ability 1005 for flag 78
        LoadGameData(w);
        g_setFlag = 77;
        SpoilsList::SetFlagSource([](u16 flag) { return flag == g_setFlag; });
    }
    void TearDown() override {
        SpoilsList::SetFlagSource(nullptr);
        battle_test::BattleTest::TearDown();
    }
    LootTable list;
};

TEST_F(SpoilsListTest, AddStoresWhatMayBeCollectedInTheFirstFreeEntry) {
    struct Case {
        u16 id;
        bool stored;
    } cases[] = {{0, false},   {5, true},
                 {999, true},  {1003, true} /* its row names no flag */,
                 {1004, true}, {1005, false} /* flag clear */,
                 {2000, true}};
    list.entries[0] = Entry(9, 1, 1, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LootTable before = list;
        EXPECT_EQ(SpoilsList::Add(list, c.id, 4), c.stored);
        if (!c.stored) {
            EXPECT_EQ(std::memcmp(&before, &list, sizeof list), 0);
        }
    }
    EXPECT_EQ(SpoilsList::EntryId(list.entries[0]), 9) << "a used entry is kept";
    const LootEntry& first = list.entries[1];
    EXPECT_EQ(SpoilsList::EntryId(first), 5);
    EXPECT_EQ(first.bytes[SpoilsByte::Category], 4);
    EXPECT_EQ(first.bytes[SpoilsByte::Owner], 4);
    EXPECT_EQ(first.bytes[SpoilsByte::Quantity], 1);
    EXPECT_EQ(first.bytes[SpoilsByte::Collected], 0);
    for (LootEntry& e : list.entries)
        e = Entry(1, 0, 0, 0, 1);
    EXPECT_FALSE(SpoilsList::Add(list, 5, 1)) << "a full list";
}

TEST_F(SpoilsListTest, CollectForOwnerMergesTheCollectedEntriesOfOneOwner) {
    list.entries[0] = Entry(5, 0, 3, 1, 1);
    list.entries[1] = Entry(8, 0, 2, 1, 1); // another owner
    list.entries[2] = Entry(5, 0, 3, 1, 2);
    list.entries[3] = Entry(6, 0, 3, 0, 1); // not collected
    list.entries[7] = Entry(7, 2, 3, 1, 1);
    SpoilsList::ItemListEntry out[4];
    const u32 n = SpoilsList::CollectForOwner(list, 3, out, 4);
    EXPECT_EQ(Listed(out, n), (std::vector<std::pair<u16, u16>>{{5, 3}, {7, 1}}));
    EXPECT_EQ(out[1].category, 2);
    EXPECT_EQ(SpoilsList::CollectForOwner(list, 3, out, 1), 1u) << "the capacity stops it";
    EXPECT_EQ(SpoilsList::EntryId(list.entries[0]), 5) << "collecting leaves the list";
}

TEST_F(SpoilsListTest, TakeMatchingClearsExactlyWhatItMerged) {
    list.entries[0] = Entry(5, 1, 2, 0, 1);
    list.entries[1] = Entry(6, 3, 2, 0, 1); // category not in the set
    list.entries[2] = Entry(7, 1, 4, 0, 1); // owner not in the set
    list.entries[3] = Entry(8, 1, 2, 1, 1); // collected
    list.entries[4] = Entry(5, 1, 1, 0, 4);
    list.entries[5] = Entry(9, 1, 2, 0, 1);
    list.entries[6] = Entry(10, 1, 2, 0, 1);
    SpoilsList::ItemListEntry out[2];
    const u32 n = SpoilsList::TakeMatching(list, 0x6, 0x2, out, 2);
    EXPECT_EQ(Listed(out, n), (std::vector<std::pair<u16, u16>>{{5, 5}, {9, 1}}));
    const u16 left[] = {0, 6, 7, 8, 0, 0, 10};
    for (u32 i = 0; i < 7; ++i)
        EXPECT_EQ(SpoilsList::EntryId(list.entries[i]), left[i]) << "entry " << i;
    EXPECT_EQ(list.entries[0].bytes[SpoilsByte::Quantity], 0);
}

TEST_F(SpoilsListTest, MergeJoinsAnIdAndStopsAtTheCapacity) {
    SpoilsList::ItemListEntry out[2];
    u32 n = 0;
    SpoilsList::ItemListEntry::Merge(out, n, 2, Entry(3, 1, 1, 1, 2));
    SpoilsList::ItemListEntry::Merge(out, n, 2, Entry(4, 1, 1, 1, 1));
    SpoilsList::ItemListEntry::Merge(out, n, 2, Entry(5, 1, 1, 1, 1));
    EXPECT_EQ(n, 2u);
    SpoilsList::ItemListEntry::Merge(out, n, 2, Entry(3, 1, 1, 1, 3));
    EXPECT_EQ(out[0].quantity, 2) << "a full list takes nothing, not even a known id";
}

TEST_F(SpoilsListTest, TheSavedFormReadsEveryVersionAndRoundTrips) {
    for (u32 i = 0; i < 60; ++i)
        list.entries[i * 7] = Entry(static_cast<u16>(100 + i), static_cast<u8>(i % 5), static_cast<u8>(i % 3),
                                    static_cast<u8>(i & 1), static_cast<u8>(1 + i % 4));
    list.entries[440].bytes[SpoilsByte::FlagA] = 1;
    std::vector<u8> saved;
    SpoilsList::Write(list, saved);
    ASSERT_EQ(saved.size(), SpoilsList::SavedSize(SpoilsList::CurrentVersion));
    LootTable back;
    u64 used = 0;
    ASSERT_TRUE(SpoilsList::Read(back, SpoilsList::CurrentVersion, saved.data(), saved.size(), &used));
    EXPECT_EQ(used, saved.size());
    EXPECT_EQ(std::memcmp(&back, &list, sizeof list), 0);

    struct Case {
        u32 version;
        u32 entries;
        bool quantity;
        u8 raise;
    } cases[] = {{0x81000025, 390, false, 1}, {0x81000026, 390, true, 1}, {0x81000032, 390, true, 1},
                 {0x81000033, 450, true, 1},  {0x81000095, 450, true, 1}, {0x81000096, 450, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version));
        std::vector<u8> old;
        for (u32 i = 0; i < c.entries; ++i) {
            const u8 row[7] = {static_cast<u8>(i), 1, 2, 3, 9, 7, 5};
            old.insert(old.end(), row, row + (c.quantity ? 7 : 6));
        }
        ASSERT_EQ(old.size(), SpoilsList::SavedSize(c.version));
        ASSERT_TRUE(SpoilsList::Read(back, c.version, old.data(), old.size(), &used));
        const LootEntry& e = back.entries[c.entries - 1];
        EXPECT_EQ(SpoilsList::EntryId(e), 256 + ((c.entries - 1) & 0xFF));
        EXPECT_EQ(e.bytes[SpoilsByte::Category], 2 + c.raise);
        EXPECT_EQ(e.bytes[SpoilsByte::Owner], 3 + c.raise);
        EXPECT_EQ(e.bytes[SpoilsByte::FlagA], 1) << "any non-zero byte reads as set";
        EXPECT_EQ(e.bytes[SpoilsByte::Collected], 1);
        EXPECT_EQ(e.bytes[SpoilsByte::Quantity], c.quantity ? 5 : 0);
        if (c.entries < LootEntryCount) {
            EXPECT_EQ(SpoilsList::EntryId(back.entries[c.entries]), 0);
        }
        const LootTable before = back;
        EXPECT_FALSE(SpoilsList::Read(back, c.version, old.data(), old.size() - 1, &used)) << "one byte short";
        EXPECT_EQ(std::memcmp(&before, &back, sizeof back), 0) << "a failed read leaves the list as it was";
        EXPECT_EQ(used, 0u);
    }
}

TEST_F(SpoilsListTest, TheRequestFlagsFollowTheBattleOptionAndTheSide) {
    battle_test::CurrentBattle battle;
    UNIT& unit = battle.Field(1, 1);
    struct Case {
        u8 option, settings, side;
        u32 flags;
    } cases[] = {{0, 0, 1, 0x010001}, {1, 0, 1, 0x010100}, {0, 1, 2, 0x000101}, {1, 1, 3, 0x000100}};
    for (const Case& c : cases) {
        battle->itemWindowOption = c.option;
        g_settingsItemWindowAutoClose = c.settings;
        unit.param.side = c.side;
        EXPECT_EQ(GetItemListRequestFlags(unit), c.flags) << int(c.option) << int(c.settings) << int(c.side);
    }
    g_settingsItemWindowAutoClose = 0;
    unit.frameCounter = 42;
    PickupInfo info;
    GetPickupInfo(unit, info);
    EXPECT_EQ(info.side, 3);
    EXPECT_EQ(info.frameCounter, 42);
}

} // namespace
