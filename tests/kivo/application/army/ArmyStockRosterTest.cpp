#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyStock.h"
#include "kivo/application/data/GameDataFixture.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

std::vector<std::string> g_calls;

class ArmyStockRosterTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        items.setU8(6, 81, 1); // item 6 is never consumed
        auto& levels = w.table(51, 4);
        for (u32 r = 0; r < 100; ++r)
            levels.setI32(r, 0, static_cast<i32>(1000 + r));
        w.table(54, 4).setI32(259, 0, 20);
        LoadGameData(w);
        g_calls.clear();
        SetArmyServices({});
    }
    void TearDown() override {
        SetArmyServices({});
        kivo_test::GameDataTest::TearDown();
    }
    static ArmyStock& Stock() { return g_army.stock; }
};

TEST_F(ArmyStockRosterTest, StockByIdSpace) {
    Stock().itemCount[5] = 3;
    Stock().spellCount[5] = 4;
    Stock().instanceOwned[0] = 0x08;    // 2003
    Stock().secondBlockOwned[1] = 0x04; // 3010
    struct Case {
        u32 id;
        u32 count;
    };
    const Case cases[] = {{5, 3},    {1005, 4}, {2003, 1},    {2002, 0}, {3010, 1},
                          {3011, 0}, {4000, 0}, {0x10005, 3}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetStock(Stock(), c.id), c.count) << c.id;
    EXPECT_TRUE(HasStock(Stock(), 1005));
    EXPECT_FALSE(HasStock(Stock(), 2002));
}

TEST_F(ArmyStockRosterTest, IdsOutsideTheStockReadZeroAndAreNeverWritten) {
    // Id 800 would be a count among the spells, id 2500 a bit in the custom-item slots.
    std::memset(&g_army, 0x5A, sizeof(g_army));
    EXPECT_EQ(GetStock(Stock(), 800), 0u);
    EXPECT_EQ(GetStock(Stock(), 2500), 0u);
    EXPECT_EQ(GetStock(Stock(), 2088), 0u);
    EXPECT_EQ(GetStock(Stock(), 2086), 1u); // the last bits of the set still count (0x5A: bit 6 set)
    auto copy = std::make_unique<ARMY>();
    std::memcpy(copy.get(), &g_army, sizeof(g_army));
    for (u32 id : {800u, 761u, 999u, 2500u, 2088u, 2999u, 4000u, 0u})
        RemoveStockItem(Stock(), id);
    EXPECT_EQ(std::memcmp(copy.get(), &g_army, sizeof(g_army)), 0);
}

TEST_F(ArmyStockRosterTest, RemovingStock) {
    Stock().itemCount[7] = 1;
    Stock().spellCount[999] = 2;
    Stock().instanceOwned[0] = 0xFF;
    Stock().secondBlockOwned[124] = 0x80; // 3999
    RemoveStockItem(Stock(), 7);
    RemoveStockItem(Stock(), 7); // stays 0
    EXPECT_EQ(Stock().itemCount[7], 0);
    RemoveStockItem(Stock(), 1999);
    EXPECT_EQ(Stock().spellCount[999], 1);
    RemoveStockItem(Stock(), 2005);
    EXPECT_EQ(Stock().instanceOwned[0], 0xDF); // bit 5 only
    RemoveStockItem(Stock(), 3999);
    EXPECT_EQ(Stock().secondBlockOwned[124], 0);

    EquippedStock equipped{};
    equipped.blocks[0].spellCount[5] = 9;
    equipped.blocks[1].spellCount[5] = 2;
    equipped.blocks[0].itemCount[5] = 6;
    equipped.blocks[1].itemCount[5] = 1;
    EXPECT_EQ(GetEquippedCount(equipped, 1005), 2u);
    EXPECT_EQ(GetEquippedCount(equipped, 5), 6u);
}

TEST_F(ArmyStockRosterTest, ConsumingAnItem) {
    Stock().itemCount[5] = 2;
    Stock().itemCount[6] = 2;
    AddOwnedId(ObtainedIdLists(), 5);
    AddOwnedId(ObtainedIdLists(), 6);
    ConsumeItem(g_army, 6); // never consumed: nothing at all changes
    EXPECT_EQ(Stock().itemCount[6], 2);
    EXPECT_EQ(g_gameProgress.dirty, 0);
    ConsumeItem(g_army, 0);
    EXPECT_EQ(g_gameProgress.dirty, 0);
    ConsumeItem(g_army, 5);
    EXPECT_EQ(Stock().itemCount[5], 1);
    EXPECT_EQ(g_gameProgress.dirty, 1);
    EXPECT_EQ(ObtainedIdLists().list1[0], 5);
    ConsumeItem(g_army, 5); // the last copy leaves the lists
    EXPECT_EQ(Stock().itemCount[5], 0);
    EXPECT_EQ(ObtainedIdLists().list1[0], 6);
    EXPECT_EQ(ObtainedIdLists().list1[1], 0);
}

TEST_F(ArmyStockRosterTest, CountingAndBackingCarriedItems) {
    ARMY_UNIT_SLOT* r = g_army.roster;
    r[0].inUse = 1;
    r[0].param.linkedIds[0] = 5;
    r[0].param.linkedIds[1] = 5;
    r[0].param.linkedIds[2] = 6;
    r[0].param.linkedIdFlags[1] = 1;
    r[1].param.linkedIds[0] = 5; // not in use
    r[2].inUse = 1;
    r[2].param.linkedIds[3] = 5;
    EXPECT_EQ(CountEquipped(g_army, 5, false), 2u);
    EXPECT_EQ(CountEquipped(g_army, 5, true), 3u);
    EXPECT_EQ(CountEquipped(g_army, 0, true), 0u);

    // Two unbacked copies of item 9; the stock holds one more than the backed copies.
    r[4].inUse = 1;
    r[4].param.linkedIds[0] = 9;
    r[4].param.linkedIds[1] = 9;
    r[4].param.linkedIdFlags[0] = 1;
    r[4].param.linkedIdFlags[1] = 1;
    r[5].inUse = 1;
    r[5].param.linkedIds[2] = 9;
    Stock().itemCount[9] = 2;
    u8 out[2] = {};
    CheckEquipStock(g_army, out, r[4]);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(r[4].param.linkedIdFlags[0], 0);
    EXPECT_EQ(r[4].param.linkedIdFlags[1], 1);
    // A unit without unbacked items reports nothing.
    u8 none[2] = {};
    CheckEquipStock(g_army, none, r[5]);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 0);
}

UNIT_PARAM Joiner() {
    UNIT_PARAM p{};
    p.unitId = 7;
    p.growthLevel = 5;
    p.rosterIndex = -1;
    p.linkClass = 3;
    p.linkLevel = 4;
    p.origin = 2;
    p.nameId = 99;
    p.templateMarker = 1;
    p.pool0 = 500;
    p.pool1 = 9;
    p.withdrawn = 2;
    p.equipSum = 5;
    p.equipSum2 = 6;
    p.equipment.itemIds[0] = 3;
    p.equipment.first[0] = 7;
    p.traits[0] = 25;
    p.traitValues[0] = 1;
    p.status.bytes[3] = 1;
    p.variantFlags = 0x2FF;
    p.other165[0] = 4;
    return p;
}

void InstallRecordingServices() {
    ArmyServices s;
    s.registerUnitAbilities = [](ARMY_UNIT_SLOT& e) {
        g_calls.push_back("abilities " + std::to_string(e.param.rosterIndex));
    };
    s.buildUnitName = [](const UNIT_PARAM& p, STORED_NAME& out) {
        std::snprintf(out.text, sizeof(out.text), "unit %d", p.unitId);
        g_calls.push_back("name");
    };
    s.updateLearnableAbilities = [](ARMY_UNIT_SLOT&) { g_calls.push_back("learnable"); };
    s.processLevelUp = [](ARMY_UNIT_SLOT& e, void*, void* work) {
        g_calls.push_back("level up " + std::to_string(e.points) + (work ? " work" : ""));
    };
    s.addRosterSlot = [](GAME_PROGRESS&, u32 slot, const UNIT_PARAM&) {
        g_calls.push_back("order " + std::to_string(slot));
    };
    s.takeEquipmentIntoStock = [](ARMY&, ARMY_UNIT_SLOT&) { g_calls.push_back("equipment"); };
    s.removeRosterSlot = [](GAME_PROGRESS&, u32 slot) { g_calls.push_back("remove " + std::to_string(slot)); };
    SetArmyServices(s);
}

TEST_F(ArmyStockRosterTest, AddMemberStepsOnAFixtureRoster) {
    InstallRecordingServices();
    g_army.roster[0].inUse = 1;
    g_army.roster[0].param.unitId = 1;
    int work = 0;
    ARMY_UNIT_SLOT* e = AddMember(g_army, Joiner(), nullptr, 0, &work);
    ASSERT_EQ(e, &g_army.roster[1]); // the first free slot, later ones free too
    EXPECT_EQ(g_calls, (std::vector<std::string>{"abilities 1", "name", "level up 1003 work", "order 1"}));
    EXPECT_EQ(e->inUse, 1);
    EXPECT_STREQ(e->name.text, "unit 7");
    const UNIT_PARAM& p = e->param;
    EXPECT_EQ(p.rosterIndex, 1);
    EXPECT_EQ(p.copyMarker, 255);
    EXPECT_EQ(p.linkClass, 0);
    EXPECT_EQ(p.linkLevel, 0);
    EXPECT_EQ(p.linkMarker, 255);
    EXPECT_EQ(p.origin, 0);
    EXPECT_EQ(p.nameId, 1);      // the slot number
    EXPECT_EQ(e->points, 1003u); // level point row 5 - 2
    EXPECT_EQ(g_gameProgress.dirty, 1);
    // The battle state is cleared; a template unit starts with full hit points.
    EXPECT_EQ(p.pool0, p.derived[0]);
    EXPECT_EQ(p.pool1, 0);
    EXPECT_EQ(p.withdrawn, 0);
    EXPECT_EQ(p.equipSum, 0);
    EXPECT_EQ(p.equipSum2, 0);
    EXPECT_EQ(p.equipment.first[0], 0);
    EXPECT_EQ(p.equipment.itemIds[0], 3);
    EXPECT_EQ(p.traits[0], 0);
    EXPECT_EQ(p.traitValues[0], 0);
    EXPECT_EQ(p.status.bytes[3], 0);
    EXPECT_EQ(p.other165[0], 0);
    EXPECT_EQ(p.variantFlags, 0x07F);
    EXPECT_EQ(FindMember(g_army, 7), e);
    EXPECT_EQ(FindMember(g_army, 1), &g_army.roster[0]);
    EXPECT_EQ(FindMember(g_army, 8), nullptr);

    // A name given is taken as it is; a unit below growth level 2 gets its learnable abilities;
    // option bit 0 takes its equipment into the stock.
    g_calls.clear();
    STORED_NAME name{};
    std::strcpy(name.text, "Given");
    UNIT_PARAM low = Joiner();
    low.growthLevel = 1;
    low.templateMarker = 0;
    low.unitId = 2;
    low.flags = UnitFlagSecondBlock;
    e = AddMember(g_army, low, &name, AddMemberTakeEquipment);
    ASSERT_EQ(e, &g_army.roster[2]);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"abilities 2", "learnable", "order 2", "equipment"}));
    EXPECT_STREQ(e->name.text, "Given");
    EXPECT_EQ(e->param.pool0, 0);
    EXPECT_EQ(e->points, 0u);
    EXPECT_EQ(FindMember(g_army, 1002), e);
    EXPECT_EQ(FindMember(g_army, 2), nullptr);
}

TEST_F(ArmyStockRosterTest, AFullRosterTakesNobody) {
    for (ARMY_UNIT_SLOT& e : g_army.roster)
        e.inUse = 1;
    auto copy = std::make_unique<ARMY>();
    std::memcpy(copy.get(), &g_army, sizeof(g_army));
    InstallRecordingServices();
    EXPECT_EQ(AddMember(g_army, Joiner(), nullptr, 1), nullptr);
    EXPECT_EQ(std::memcmp(copy.get(), &g_army, sizeof(g_army)), 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(g_gameProgress.dirty, 0);
}

TEST_F(ArmyStockRosterTest, ClearingASlot) {
    InstallRecordingServices();
    for (u32 s = 2; s < 5; ++s) {
        g_army.roster[s].inUse = 1;
        g_army.roster[s].param.unitId = static_cast<u16>(s);
        g_army.entryBytesA[s] = 1;
        g_army.entryBytesB[s] = 2;
    }
    auto copy = std::make_unique<ARMY>();
    std::memcpy(copy.get(), &g_army, sizeof(g_army));
    EXPECT_FALSE(ClearUnitSlot(g_army, -1));
    EXPECT_FALSE(ClearUnitSlot(g_army, 105));
    EXPECT_EQ(std::memcmp(copy.get(), &g_army, sizeof(g_army)), 0);
    EXPECT_TRUE(g_calls.empty());

    EXPECT_TRUE(ClearUnitSlot(g_army, 3));
    EXPECT_EQ(g_army.roster[3].inUse, 0);
    EXPECT_EQ(g_army.roster[3].param.unitId, 0);
    EXPECT_EQ(g_army.entryBytesA[3], 0);
    EXPECT_EQ(g_army.entryBytesB[3], 0);
    EXPECT_EQ(g_army.roster[2].inUse, 1);
    EXPECT_EQ(g_army.entryBytesA[4], 1);
    EXPECT_EQ(g_army.entryBytesB[2], 2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"remove 3"}));
    EXPECT_EQ(g_gameProgress.dirty, 1);
}

TEST_F(ArmyStockRosterTest, PointsStopAtTheLevelLimit) {
    InstallRecordingServices();
    ARMY_UNIT_SLOT& e = g_army.roster[0];
    struct Case {
        u32 before;
        u32 add;
        u32 limit;
        u32 after;
        u32 excess;
    };
    const Case cases[] = {
        {1000, 5, 10, 1005, 0},
        {1000, 20, 10, 1008, 12}, // level 10 needs row 8
        {1000, 50, 30, 1018, 32}, // held to level cap 1 (20)
        {7, 5, 1, 0, 12},
        {7, 5, 0x100, 0, 12},        // below level 2: nothing fits
        {1000, 20, 0x10A, 1008, 12}, // the low byte counts
    };
    for (const Case& c : cases) {
        e.points = c.before;
        g_calls.clear();
        EXPECT_EQ(AddUnitPoints(e, nullptr, c.add, c.limit, nullptr), c.excess) << c.limit;
        EXPECT_EQ(e.points, c.after) << c.limit;
        EXPECT_EQ(g_calls.size(), 1u); // the level-up runs either way
    }
}

TEST_F(ArmyStockRosterTest, RefreshAndReleaseOfUnitGraphics) {
    static std::vector<u32> log;
    log.clear();
    ArmyServices s;
    s.graphicsVariant = [] { return u8{9}; };
    s.resetGraphicRefs = [] { log.push_back(1); };
    s.readResourcePack = [](ARMY&) { log.push_back(2); };
    s.readResource = [](ARMY&, ARMY_UNIT_SLOT& e) { log.push_back(100 + e.param.rosterIndex); };
    s.releasePicture = [](u16 id) { log.push_back(1000 + id); };
    s.releaseUnitGraphic = [](u16 id) { log.push_back(2000 + id); };
    SetArmyServices(s);
    g_army.roster[3].inUse = 1;
    g_army.roster[3].param.rosterIndex = 3;
    g_army.roster[3].param.unitId = 2; // unit 2 outside variant 1 has graphic 634
    g_army.roster[7].inUse = 1;
    g_army.roster[7].param.rosterIndex = 7;
    g_army.roster[5].param.rosterIndex = 5; // not in use
    RefreshMemberResources(g_army);
    EXPECT_EQ(log, (std::vector<u32>{1, 2, 103, 107}));
    EXPECT_EQ(g_army.roster[3].param.graphicsVariant, 9);
    EXPECT_EQ(g_army.roster[3].param.graphicId, 634);
    EXPECT_EQ(g_army.roster[5].param.graphicsVariant, 0);
    log.clear();
    ReleaseUnitGraphics(g_army.roster[3].param);
    EXPECT_EQ(log, (std::vector<u32>{1000 + 634, 2000}));
}

} // namespace

namespace {

// A unit joining with its equipment: the pieces go into the stock, the equipped tally counts
// every used entry's equipment and backed carried items, and a carried item the stock now
// backs loses its unbacked mark.
TEST_F(ArmyStockRosterTest, JoiningEquipmentGoesIntoTheStock) {
    InstallArmyServices();
    g_army.roster[2].inUse = 1;
    g_army.roster[2].param.equipment.itemIds[0] = 12;
    g_army.roster[2].param.linkedIds[0] = 12;
    g_army.roster[2].param.linkedIdFlags[0] = 0;
    UNIT_PARAM joining{};
    joining.equipment.itemIds[0] = 12;
    joining.equipment.itemIds[3] = 1004;
    joining.equipment.itemIds[5] = 2003;
    joining.linkedIds[1] = 12;
    joining.linkedIdFlags[1] = 1;
    Stock().itemCount[12] = 1;
    ARMY_UNIT_SLOT* entry = AddMember(g_army, joining, nullptr, AddMemberTakeEquipment);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(GetStock(Stock(), 12), 2u);
    EXPECT_EQ(GetStock(Stock(), 1004), 1u);
    EXPECT_EQ(GetStock(Stock(), 2003), 1u);
    EXPECT_EQ(GetEquippedCount(g_equippedStock, 12), 3u) << "two worn and one carried copy";
    EXPECT_EQ(GetEquippedCount(g_equippedStock, 1004), 1u);
    EXPECT_EQ(entry->param.linkedIdFlags[1], 0) << "two in stock, one carried elsewhere: backed";
    // The stock counts stop at 999.
    Stock().itemCount[7] = 999;
    AddStockItem(Stock(), 7);
    EXPECT_EQ(GetStock(Stock(), 7), 999u);
    EXPECT_NE(ArmyServiceNames(true).find("takeEquipmentIntoStock"), std::string::npos);
    EXPECT_NE(ArmyServiceNames(false).find("processLevelUp"), std::string::npos);
}

TEST(StockDifferenceTest, CountsWrapAndOnlyNewBitsShow) {
    auto now = std::make_unique<ArmyStock>();
    auto before = std::make_unique<ArmyStock>();
    std::memset(now.get(), 0, sizeof(ArmyStock));
    std::memset(before.get(), 0, sizeof(ArmyStock));
    before->itemCount[5] = 3;
    now->itemCount[5] = 1;   // two used up
    now->itemCount[760] = 2; // the last counted id
    now->itemCount[761] = 9; // past the counted ids
    before->spellCount[731] = 1;
    now->spellCount[731] = 4;
    now->spellCount[732] = 7;
    before->secondBlockOwned[0] = 0x03;
    now->secondBlockOwned[0] = 0x06;
    before->instanceOwned[10] = 0x80;
    now->instanceOwned[10] = 0xC0;
    const ArmyStock d = StockDifference(*now, *before);
    EXPECT_EQ(d.itemCount[5], 0xFFFE);
    EXPECT_EQ(d.itemCount[760], 2);
    EXPECT_EQ(d.itemCount[761], 0);
    EXPECT_EQ(d.spellCount[731], 3);
    EXPECT_EQ(d.spellCount[732], 0);
    EXPECT_EQ(d.secondBlockOwned[0], 0x04); // a bit lost since is not a gain
    EXPECT_EQ(d.instanceOwned[10], 0x40);
    u8 bits[11];
    NewBitsOf(now->instanceOwned, before->instanceOwned, bits);
    EXPECT_EQ(bits[10], 0x40);
}

} // namespace
