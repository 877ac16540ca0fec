#include "kivo/application/menu/MenuSaveLoadSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "ks/util/LittleEndian.h"
#include "writers/PictureContainerWriter.h"

using namespace Kivo::Application;
using namespace Kivo::Application::MenuSaveLoad;

namespace {

class SaveLoadSupportTest : public kivo_test::GameDataTest {};

TEST_F(SaveLoadSupportTest, SortingByTimePutsTheNewestFirstAndEmptySlotsLast) {
    auto table = std::make_unique<SaveSlotTable>();
    struct Slot {
        int index;
        u64 time; // 0: empty
        bool emptyState;
    };
    const Slot slots[] = {{4, 0, false}, {1, 500, false}, {7, 900, false}, {2, 500, false},
                          {9, 0, true},  {3, 0, false},   {8, 100, false}};
    std::vector<SaveSlotSortElement> elements;
    for (const Slot& s : slots) {
        SaveSlotEntry& e = table->entries[s.index];
        e.Clear();
        if (s.time != 0) {
            ks::util::storeLE64(e.summary + 8, s.time);
            e.state.store(SaveSlotEntry::HasData);
        }
        if (s.emptyState) {
            ks::util::storeLE64(e.summary + 8, 999); // a time, but the state says empty
            e.state.store(SaveSlotEntry::Empty);
        }
        elements.push_back({&e, s.index});
    }
    // Many shuffled copies so that the sort's insertion and partition steps both run.
    std::vector<SaveSlotSortElement> many;
    for (int k = 0; k < 40; ++k)
        for (size_t i = 0; i < elements.size(); ++i)
            many.push_back(elements[(i * 5 + k) % elements.size()]);
    std::sort(many.begin(), many.end(), CompareSlotsByTime);
    std::vector<int> order;
    for (size_t i = 0; i < many.size(); i += 40)
        order.push_back(many[i].slotIndex);
    EXPECT_EQ(order, (std::vector<int>{7, 1, 2, 8, 3, 4, 9}));
    for (const auto& a : elements) {
        EXPECT_FALSE(CompareSlotsByTime(a, a));
        for (const auto& b : elements)
            EXPECT_FALSE(CompareSlotsByTime(a, b) && CompareSlotsByTime(b, a));
    }
    std::sort(elements.begin(), elements.end(), CompareSlotsByIndex);
    EXPECT_EQ(elements.front().slotIndex, 1);
    EXPECT_EQ(elements.back().slotIndex, 9);
}

TEST_F(SaveLoadSupportTest, MenuBlockWordsAreClamped) {
    const std::pair<int, int> cases[] = {{-3, 0}, {0, 0}, {5, 5}, {17, 17}, {40, 17}};
    for (auto [index, word] : cases) {
        for (u32& w : MenuBlockFlags)
            w = 0;
        SetMenuBlockWord(index, 0xAB);
        EXPECT_EQ(MenuBlockFlags[word], 0xABu) << index;
    }
}

TEST_F(SaveLoadSupportTest, BannerFollowsTheRouteFlags) {
    kivo::tools::VariableTableWriter vars;
    vars.setVariable(1699, kivo::tools::byteVariable(5));
    const int rows[] = {1158, 1159, 1160, 1162, 1163, 1164, 1167};
    for (int i = 0; i < 7; ++i)
        vars.setVariable(u32(rows[i]), kivo::tools::bitVariable(3, u32(i)));
    LoadVariables(vars);
    const FlagStore store = GameFlagWorkStore();
    struct Case {
        int variable;
        std::vector<int> flags;
        int banner;
    };
    // Variable 1-7 adds its own bit (8 adds none); the masks of the table give the banners.
    const Case cases[] = {
        {1, {}, 0},
        {2, {1158}, 1},
        {2, {1158, 1162}, 2},
        {2, {1158, 1162, 1167}, 3},
        {2, {1158, 1163}, 4},
        {2, {1158, 1163, 1167}, 5},
        {8, {1158, 1160}, 6},
        {3, {1158, 1164}, 7},
        {8, {1158, 1160, 1164, 1167}, 8},
        {9, {1158}, 9},
        {3, {}, 0},
        {2, {1159}, 0}, // mask 4: not in the table
    };
    for (const Case& c : cases) {
        std::memset(store.bytes, 0, store.size);
        SetVariable(store, 1699, c.variable);
        for (int row : c.flags)
            SetVariable(store, row, 1);
        EXPECT_EQ(BannerIndex(store), c.banner) << c.variable;
    }
}

TEST_F(SaveLoadSupportTest, PictureContainersWithinTheirFile) {
    const kivo::tools::Bytes good = kivo::tools::pictureContainer({{1, 2, 3}, {}, {4, 5}});
    std::vector<ContainerEntry> entries = ReadPictureContainer(good.data(), good.size(), "350");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].size, 3u);
    EXPECT_EQ(entries[0].data[0], 1);
    EXPECT_EQ(entries[1].size, 0u);
    EXPECT_EQ(entries[2].size, 2u);
    EXPECT_EQ(entries[2].data[1], 5);
    kivo::tools::Bytes pastEnd = good;
    ks::util::storeLE32(pastEnd.data() + 16, 999);
    kivo::tools::Bytes hugeCount = good;
    ks::util::storeLE32(hugeCount.data() + 4, 0x40000000);
    kivo::tools::Bytes backwards = good;
    ks::util::storeLE32(backwards.data() + 12, 30);
    for (const kivo::tools::Bytes* bad : {&pastEnd, &hugeCount, &backwards})
        EXPECT_TRUE(ReadPictureContainer(bad->data(), bad->size(), "300").empty());
    EXPECT_TRUE(ReadPictureContainer(good.data(), 7, "300").empty());
    EXPECT_TRUE(ReadPictureContainer(good.data(), 19, "300").empty()); // offsets cut off
}

} // namespace
