#include "kivo/application/menu/OrganizeClassChange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/ClassListEntry.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/save/GameImage.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

constexpr u64 Bit(u32 n) {
    return u64{1} << n;
}

class OrganizeClassChangeTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
    }
    void TearDown() override {
        MenuDataManager::Release();
        kivo_test::GameDataTest::TearDown();
    }
    // Classes 3, 5, 7, 9 and 80 ask for crest 50; class 4 for item 51, which is no class item.
    void LoadClasses() {
        GameDataWriter w;
        auto& items = w.table(13, 152);
        items.setU8(50, 2, RequiredItemCategory);
        items.setU8(51, 2, 3);
        auto& classes = w.table(16, 200);
        classes.ensureRows(81);
        struct Row {
            u32 id;
            u8 kind, order, picture, pictureAlt;
            u64 mask;
        };
        const Row rows[] = {{3, 1, 30, 4, 9, Bit(1)}, {4, 1, 5, 4, 4, Bit(1)}, {5, 2, 10, 6, 6, Bit(1) | Bit(2)},
                            {7, 0, 1, 7, 7, Bit(1)},  {9, 1, 20, 0xFF, 0xFF, Bit(2)}, {80, 1, 2, 1, 1, Bit(1)}};
        for (const Row& r : rows) {
            classes.setU8(r.id, 85, r.kind);
            classes.setU8(r.id, 168, r.order);
            classes.setU8(r.id, 152, r.picture);
            classes.setU8(r.id, 153, r.pictureAlt);
            classes.setU64(r.id, 136, r.mask);
        }
        auto& units = w.table(25, 84);
        units.ensureRows(1010);
        units.setU8(1, 56, 1); // type 1, picture variant 1
        units.setU8(1, 57, 1);
        units.setU8(2, 56, 1); // the same with the alternative picture
        units.setU8(2, 57, 1);
        units.setU8(2, 3, 1);
        units.setU8(3, 56, 2); // type 2, picture variant 3
        units.setU8(3, 57, 3);
        units.setU8(4, 56, 1); // no picture variant: nothing offered by the records
        LoadGameData(w);
        kivo::tools::MenuDataWriter menu;
        auto& needs = menu.table(ClassItemMenuWord, 2);
        needs.ensureRows(81);
        for (u32 c : {3u, 5u, 7u, 9u, 80u})
            needs.setU16(c, 0, 50);
        needs.setU16(4, 0, 51);
        menuFile = menu.build();
        menuFile.push_back(0);
        MenuDataManager::Install(menuFile.data(), menuFile.size() - 1);
        for (u32 c : {3u, 4u, 5u, 7u, 9u})
            GetProgressRecord().entries[c].value = Bit(0);
    }
    std::vector<u8> menuFile;
};

UNIT_PARAM Unit(u16 unitId, u8 classId, u8 flags = 0) {
    UNIT_PARAM u{};
    u.unitId = unitId;
    u.classId = classId;
    u.flags = flags;
    u.templateMarker = 1;
    u.rosterIndex = -1;
    return u;
}

TEST_F(OrganizeClassChangeTest, TheOfferedClassesFollowTheUnitTypeTheRecordsAndThePictureRules) {
    LoadClasses();
    SetItemCount(g_army, 50, 2);
    struct Case {
        const char* what;
        UNIT_PARAM unit;
        std::vector<u8> classes; // in list order
        std::vector<u8> pictures;
    };
    const Case cases[] = {
        // Class 4's item is not a class item, 7 has list kind 0, 9 lacks type 1, 80 is past 79.
        {"type 1, variant 1", Unit(1, 3), {5, 3}, {6, 4}},
        {"the unit row's byte 3 takes the second picture", Unit(2, 3), {5, 3}, {6, 9}},
        // Class 9's picture byte 0xFF plus the variant stays no picture.
        {"type 2, variant 3", Unit(3, 5), {5, 9}, {9, 0}},
        {"a unit without a picture variant", Unit(4, 3), {}, {}},
        // Second-block units are offered every class with an item, all with picture 0, in list
        // order (class 80 is past the class limit all the same).
        {"a second-block unit", Unit(5, 3, 0x40), {7, 5, 9, 3}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ClassChangeEntry out[ClassChangeClassLimit];
        const u32 n = BuildClassChangeEntries(c.unit, out);
        ASSERT_EQ(n, c.classes.size()) << c.what;
        for (u32 i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].classId, c.classes[i]) << c.what << " row " << i;
            EXPECT_EQ(out[i].picture, c.pictures[i]) << c.what << " row " << i;
            EXPECT_EQ(out[i].itemId, 50) << c.what;
            EXPECT_EQ(out[i].stock, 2) << c.what;
        }
    }

    // A class record of the upper words only counts for a special class; with one the list
    // picture is the row's own.
    GetProgressRecord().entries[3].value = Bit(20);
    EXPECT_EQ(GetClassChangePictureId(Unit(1, 5), 3), -1);
    GetProgressRecord().entries[3].value = Bit(20) | Bit(36);
    EXPECT_EQ(GetClassChangePictureId(Unit(2, 5), 3), 4) << "byte 152, not the unit's second picture";
}

TEST_F(OrganizeClassChangeTest, EachRowFlagRefusesWithItsTextInTheirOrder) {
    using E = ClassChangeEntry;
    struct Case {
        u8 classId, flags;
        u16 text;
    };
    const Case cases[] = {
        {0, 0, 5079},
        {3, E::UnitDown | E::UnitMarked | E::Current | E::NoStock, 5074},
        {3, E::UnitMarked | E::Current | E::NoStock, 5029},
        {3, E::Current | E::NoStock, 5056},
        {3, E::NoStock, 5012},
        {3, 0, 0},
    };
    for (const Case& c : cases) {
        ClassChangeEntry e;
        e.classId = c.classId;
        e.flags = c.flags;
        EXPECT_EQ(GetClassChangeRefusal(e), c.text) << int(c.flags);
    }

    LoadClasses();
    UNIT_PARAM down = Unit(1, 3, 0x20);
    down.templateMarker = 0;
    ClassChangeEntry out[ClassChangeClassLimit];
    ASSERT_EQ(BuildClassChangeEntries(down, out), 2u);
    EXPECT_EQ(out[1].classId, 3);
    EXPECT_EQ(out[1].flags, E::NoStock | E::Current | E::UnitMarked | E::UnitDown);
    EXPECT_EQ(out[0].flags, E::NoStock | E::UnitMarked | E::UnitDown);
}

TEST_F(OrganizeClassChangeTest, ClassItemStockCountsByTheIdsThousand) {
    SetItemCount(g_army, 50, 7);
    EXPECT_EQ(ClassItemStock(50), 7);
    EXPECT_EQ(ClassItemStock(4500), 0);
}

std::vector<u8> Block(u32 a, u32 b, u32 c, u32 size) {
    std::vector<u8> block(size, 0xAB);
    const u32 words[5] = {3, size, a, b, c};
    std::memcpy(block.data(), words, sizeof words);
    return block;
}

TEST_F(OrganizeClassChangeTest, TheAnimationBlockGivesItsSetsByListKindAndNothingPastItsEnd) {
    const std::vector<u8> block = Block(20, 60, 40, 100);
    ClassChangeSprites s;
    ASSERT_TRUE(ReadClassChangeSprites(block.data(), block.size(), 1, s));
    EXPECT_EQ(s.first, block.data() + 20);
    EXPECT_EQ(s.firstSize, 20u) << "to the next set";
    EXPECT_EQ(s.second, block.data() + 40) << "kinds below 2 take the +16 set";
    EXPECT_EQ(s.secondSize, 20u);
    ASSERT_TRUE(ReadClassChangeSprites(block.data(), block.size(), 2, s));
    EXPECT_EQ(s.second, block.data() + 60) << "the others the +12 set";
    EXPECT_EQ(s.secondSize, 40u) << "to the block's end";

    struct Bad {
        const char* what;
        std::vector<u8> bytes;
    };
    const Bad bad[] = {{"an offset past the end", Block(20, 60, 400, 100)},
                       {"an offset inside the offsets", Block(8, 60, 40, 100)},
                       {"a block too short for its offsets", std::vector<u8>(16, 0)}};
    for (const Bad& b : bad) {
        EXPECT_FALSE(ReadClassChangeSprites(b.bytes.data(), b.bytes.size(), 1, s)) << b.what;
        EXPECT_EQ(s.first, nullptr) << b.what;
        EXPECT_EQ(s.second, nullptr) << b.what;
    }
    EXPECT_FALSE(ReadClassChangeSprites(nullptr, 0, 1, s));
}

} // namespace
