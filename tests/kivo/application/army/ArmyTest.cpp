#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/ITEM_ID.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

class ArmyTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        items.setU8(40, 2, 34); // item 40 has category 34
        items.setU8(41, 2, 34);
        auto& kinds = w.table(27, 16);
        kinds.setU8(11, 7, 5);
        kinds.setU8(12, 7, 99);
        kinds.setU8(13, 7, 100); // outside 1-99
        kinds.setU8(14, 7, 0);
        auto& levels = w.table(51, 4);
        for (u32 r = 0; r < 100; ++r)
            levels.setI32(r, 0, static_cast<i32>(1000 + r));
        w.table(54, 4).setI32(259, 0, 20);
        LoadGameData(w);
        SetRosterEntryRules({});
    }
    void TearDown() override {
        SetRosterEntryRules({});
        kivo_test::GameDataTest::TearDown();
    }

    std::vector<u16> List(const u16* list, u32 n) {
        std::vector<u16> out;
        for (u32 i = 0; i < n && list[i]; ++i)
            out.push_back(list[i]);
        return out;
    }
    ORDER_LISTS progress{};
};

TEST(OwnedIdBitTest, IdsMapToTheirBits) {
    struct Case {
        ITEM_ID id;
        int bit;
    };
    const Case cases[] = {{1, 1},       {760, 760},   {1000, 761},  {1999, 1760}, {2000, 1761}, {2084, 1845},
                          {3000, 1846}, {3999, 2845}, {0, -1},      {761, -1},    {999, -1},    {2085, -1},
                          {2999, -1},   {4000, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(OwnedIdBit(c.id), c.bit) << c.id;
        if (c.bit >= 0) {
            EXPECT_EQ(OwnedIdOfBit(static_cast<u32>(c.bit)), c.id);
        }
    }
    EXPECT_EQ(OwnedIdOfBit(0), 0);
    EXPECT_EQ(OwnedIdOfBit(OwnedIdBitCount), 0);
}

TEST_F(ArmyTest, AddingKeepsFirstOwnedOrderAndSkipsDuplicates) {
    AddOwnedId(progress, 5);
    AddOwnedId(progress, 3000);
    AddOwnedId(progress, 5);
    AddOwnedId(progress, 1999);
    AddOwnedId(progress, 2);
    EXPECT_EQ(List(progress.list1, GeneralOwnedIds), (std::vector<u16>{5, 3000, 2}));
    EXPECT_EQ(List(progress.list2, AbilityOwnedIds), (std::vector<u16>{1999}));
    EXPECT_EQ(List(progress.list3, Category34OwnedIds), std::vector<u16>{});

    // A full list leaves a new id out.
    for (u32 i = 0; i < AbilityOwnedIds; ++i)
        progress.list2[i] = static_cast<u16>(1000 + i);
    const ORDER_LISTS before = progress;
    AddOwnedId(progress, 1500);
    EXPECT_EQ(std::memcmp(&before, &progress, sizeof(progress)), 0);
}

TEST_F(ArmyTest, RemovingClosesTheGap) {
    for (ITEM_ID id : {ITEM_ID(7), ITEM_ID(8), ITEM_ID(9)})
        AddOwnedId(progress, id);
    RemoveOwnedId(progress, 100); // absent: nothing moves
    EXPECT_EQ(List(progress.list1, GeneralOwnedIds), (std::vector<u16>{7, 8, 9}));
    RemoveOwnedId(progress, 7);
    EXPECT_EQ(List(progress.list1, GeneralOwnedIds), (std::vector<u16>{8, 9}));
    EXPECT_EQ(progress.list1[2], 0);
    RemoveOwnedId(progress, 9);
    EXPECT_EQ(List(progress.list1, GeneralOwnedIds), (std::vector<u16>{8}));
    // The last entry of a full list can go too.
    for (u32 i = 0; i < Category34OwnedIds; ++i)
        progress.list3[i] = static_cast<u16>(i + 1);
    RemoveOwnedId(progress, 41);
    EXPECT_EQ(progress.list3[39], 40);
    EXPECT_EQ(progress.list3[40], 42);
    EXPECT_EQ(progress.list3[Category34OwnedIds - 1], 0);
}

TEST_F(ArmyTest, CategoryThirtyFourGoesIntoBothLists) {
    AddOwnedId(progress, 40);
    EXPECT_EQ(List(progress.list1, GeneralOwnedIds), (std::vector<u16>{40}));
    EXPECT_EQ(List(progress.list3, Category34OwnedIds), (std::vector<u16>{40}));
    RemoveOwnedId(progress, 40);
    EXPECT_EQ(progress.list1[0], 0);
    EXPECT_EQ(progress.list3[0], 0);
}

TEST_F(ArmyTest, UpdateAddsInIdOrderThenRemoves) {
    OWNED_ID_BITS before{}, after{};
    for (ITEM_ID id : {ITEM_ID(3), ITEM_ID(50)})
        before.Set(static_cast<u32>(OwnedIdBit(id)));
    AddOwnedId(progress, 50);
    AddOwnedId(progress, 3);
    for (ITEM_ID id : {ITEM_ID(3500), ITEM_ID(2084), ITEM_ID(1999), ITEM_ID(41), ITEM_ID(3)})
        after.Set(static_cast<u32>(OwnedIdBit(id)));
    UpdateOwnedIdLists(progress, before, after);
    EXPECT_EQ(List(progress.list1, GeneralOwnedIds), (std::vector<u16>{3, 41, 2084, 3500}));
    EXPECT_EQ(List(progress.list2, AbilityOwnedIds), (std::vector<u16>{1999}));
    EXPECT_EQ(List(progress.list3, Category34OwnedIds), (std::vector<u16>{41}));

    RebuildOwnedIdLists(progress, before);
    EXPECT_EQ(List(progress.list1, GeneralOwnedIds), (std::vector<u16>{3, 50}));
    EXPECT_EQ(progress.list2[0], 0);
    EXPECT_EQ(progress.list3[0], 0);
}

TEST_F(ArmyTest, OwnedIdsOfAnArmy) {
    g_army.stock.itemCount[760] = 2;
    g_army.stock.spellCount[999] = 1;
    g_army.stock.instanceOwned[84 / 8] = 1 << (84 % 8);
    g_army.stock.secondBlockOwned[0] = 1;
    OWNED_ID_BITS owned;
    std::memset(owned.bytes, 0xFF, sizeof(owned.bytes));
    CollectOwnedIds(g_army, owned);
    std::vector<u32> bits;
    for (u32 b = 0; b < OwnedIdBitCount; ++b)
        if (owned.Test(b)) bits.push_back(b);
    EXPECT_EQ(bits, (std::vector<u32>{760, 1760, 1845, 1846}));
}

TEST_F(ArmyTest, RosterEntryCopiesParametersAndKeepsFlagsOfAnUnchangedClass) {
    ARMY_UNIT_SLOT& slot = g_army.roster[0];
    slot.param.classId = 4;
    slot.kindFlags[4] = 1;
    UNIT_PARAM p{};
    p.unitId = 77;
    p.classId = 4;
    p.origin = 9;
    p.nameId = 1;
    SetRosterEntry(slot, p, 0x1234, nullptr);
    EXPECT_EQ(slot.param.unitId, 77);
    EXPECT_EQ(slot.param.origin, 0);
    EXPECT_EQ(slot.param.nameId, 0x1234);
    EXPECT_EQ(slot.kindFlags[4], 1u);
    EXPECT_EQ(slot.points, 0u); // u16 at 26 is 0: no level value
}

TEST_F(ArmyTest, RosterEntryOfANewClassGrantsItsAbilityKinds) {
    static int calls;
    calls = 0;
    RosterEntryRules rules;
    rules.buildClassAbilities = [](ARMY_UNIT_SLOT& s) {
        s.classAbilities.count = 4;
        s.classAbilities.ids[0] = 11;
        s.classAbilities.ids[1] = 12;
        s.classAbilities.ids[2] = 13;
        s.classAbilities.ids[3] = 14;
        ++calls;
    };
    rules.checkEquipment = [](ARMY_UNIT_SLOT&) { return true; };
    rules.refreshAbilitySlotsFromEquipment = [](ARMY_UNIT_SLOT&) { calls += 10; };
    rules.refreshClassRecords = [](ARMY_UNIT_SLOT&, void* context) { calls += *static_cast<int*>(context); };
    rules.adjustToLevelCap = [](UNIT_PARAM& p, i32 cap) { p.growthLevel = static_cast<u8>(cap); };
    rules.recalcUnitParam = [](UNIT_PARAM*) { calls += 1000; };
    SetRosterEntryRules(rules);

    ARMY_UNIT_SLOT& slot = g_army.roster[1];
    UNIT_PARAM p{};
    p.classId = 6;
    p.linkClass = 1;
    p.growthLevel = 15;
    int context = 100;
    SetRosterEntry(slot, p, 0, &context);
    EXPECT_EQ(calls, 1 + 10 + 100 + 1000);
    EXPECT_EQ(slot.kindFlags[5 - 1], 1u);
    EXPECT_EQ(slot.kindFlags[99 - 1], 1u);
    for (u32 k = 0; k < AbilityKindFlags; ++k)
        if (k != 4 && k != 98) {
            EXPECT_EQ(slot.kindFlags[k], 0u) << k;
        }
    EXPECT_EQ(slot.points, 1000u + 13); // level table row 15 - 2

    // Above the level cap (20) the capped level picks the row and the parameters follow it.
    p.growthLevel = 30;
    SetRosterEntry(slot, p, 0, &context);
    EXPECT_EQ(slot.points, 1000u + 18);
    EXPECT_EQ(slot.param.growthLevel, 20);
    p.growthLevel = 1;
    SetRosterEntry(slot, p, 0, &context);
    EXPECT_EQ(slot.points, 0u);
}

} // namespace
