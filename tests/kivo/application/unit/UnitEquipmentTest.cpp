#include <gtest/gtest.h>

#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/UnitEquipment.h"
#include "kivo/application/unit/UnitParam.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Items: 1 dagger (one-handed weapon, category 3), 2 shield (22), 3 two-handed sword (3),
// 4 helmet (category 30, unmarked), 5 off-hand-marked item (category 31).
constexpr u16 Dagger = 1, Shield = 2, Sword = 3, Helmet = 4, Parry = 5;

class UnitEquipmentTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        items.ensureRows(8);
        items.setU8(Dagger, 2, 3);
        items.setU8(Shield, 2, 22);
        items.setU8(Sword, 2, 3);
        items.setU8(Sword, 13, 1);
        items.setU8(Helmet, 2, 30);
        items.setU8(Parry, 2, 31);
        auto& categories = w.table(43, 8);
        categories.ensureRows(32);
        categories.setU8(3, 2, 1);  // weapons
        categories.setU8(22, 2, 1); // marked, but a shield
        categories.setU8(31, 3, 1); // off-hand mark
        LoadGameData(w);
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        InitUnitParam(unit);
        unit.rosterIndex = 3;
        g_army.roster[3].inUse = 1;
    }
    void TearDown() override {
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        kivo_test::GameDataTest::TearDown();
    }
    void Hands(u16 main, u16 off) {
        unit.equipment.itemIds[0] = main;
        unit.equipment.itemIds[1] = off;
        unit.equipment.first[0] = unit.equipment.first[1] = 9;
    }
    u32 Tally(u16 id) const { return GetEquippedCount(g_equippedStock, id); }

    UNIT_PARAM unit;
};

TEST_F(UnitEquipmentTest, TheTwoHandRulesPickTheSlotAndTheCode) {
    struct Case {
        const char* what;
        u16 main, off;
        int slot;
        u16 item;
        u8 code;
        u16 mainAfter, offAfter;
    };
    const Case cases[] = {
        {"two-handed into hand 1 over a dagger and a shield", Dagger, Shield, 1, Sword, 0x82, Sword, 0},
        {"two-handed into hand 1 with hand 0 empty", 0, Shield, 1, Sword, 0x80, Sword, 0},
        {"shield while hand 0 is two-handed", Sword, 0, 1, Shield, 0x83, 0, Shield},
        {"shield beside a dagger", Dagger, 0, 1, Shield, 0x80, Dagger, Shield},
        {"unmarked item in hand 1", Sword, 0, 1, Helmet, 0x80, Sword, Helmet},
        {"weapon into hand 1 with hand 0 empty", 0, 0, 1, Dagger, 0x84, Dagger, 0},
        {"off-hand weapon beside a one-handed one", Dagger, 0, 1, Parry, 0x80, Dagger, Parry},
        {"weapon into hand 1 beside a two-handed one", Sword, 0, 1, Dagger, 0x83, Dagger, 0},
        {"two-handed into hand 0 with hand 1 held", Dagger, Shield, 0, Sword, 0x81, Sword, 0},
        {"slot 7", Dagger, 0, 7, Helmet, 0, Dagger, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitUnitParam(unit);
        unit.rosterIndex = 3;
        Hands(c.main, c.off);
        EXPECT_EQ(EquipItem(unit, c.slot, c.item, true, nullptr), c.code);
        EXPECT_EQ(unit.equipment.itemIds[0], c.mainAfter);
        EXPECT_EQ(unit.equipment.itemIds[1], c.offAfter);
    }
}

TEST_F(UnitEquipmentTest, RemovedItemsAreListedAndTheTallyFollows) {
    Hands(Dagger, Shield);
    TallyEquippedItem(Dagger);
    TallyEquippedItem(Shield);
    RemovedItemList removed;
    EXPECT_EQ(EquipItem(unit, 1, Sword, false, &removed), 0x82);
    // The shield was emptied first and is listed; the dagger gave way to the sword.
    ASSERT_EQ(removed.count, 1u);
    EXPECT_EQ(removed.entries[0].slot, 1);
    EXPECT_EQ(removed.entries[0].category, 22);
    EXPECT_EQ(Tally(Dagger), 0u);
    EXPECT_EQ(Tally(Shield), 0u);
    EXPECT_EQ(Tally(Sword), 1u);
    EXPECT_EQ(unit.equipment.first[0], 0);

    // Outside the army only without the tally.
    unit.rosterIndex = -1;
    EXPECT_EQ(EquipItem(unit, 2, Helmet, false, nullptr), 0);
    EXPECT_EQ(EquipItem(unit, 2, Helmet, true, nullptr), 0x80);
    EXPECT_EQ(Tally(Helmet), 0u);
    g_army.roster[3].inUse = 0;
    unit.rosterIndex = 3;
    EXPECT_EQ(UnequipItem(unit, 2, false), 0);

    // Spells count in the second block and are never released; counts stop at 999.
    TallyEquippedItem(1005);
    ReleaseEquippedItem(1005);
    EXPECT_EQ(Tally(1005), 1u);
    for (int i = 0; i < 1005; ++i)
        TallyEquippedItem(Helmet);
    EXPECT_EQ(Tally(Helmet), 999u);
    TallyEquippedItem(2005);
    EXPECT_EQ(Tally(2005), 1u);
}

TEST_F(UnitEquipmentTest, UnequippingHandZeroMovesAHandOneWeaponUp) {
    Hands(Sword, Dagger);
    EXPECT_EQ(UnequipItem(unit, 0, true), 0x84);
    EXPECT_EQ(unit.equipment.itemIds[0], Dagger);
    EXPECT_EQ(unit.equipment.itemIds[1], 0);
    Hands(Sword, Shield);
    EXPECT_EQ(UnequipItem(unit, 0, true), 0x80);
    EXPECT_EQ(unit.equipment.itemIds[0], 0);
    EXPECT_EQ(unit.equipment.itemIds[1], Shield);
    EXPECT_EQ(UnequipItem(unit, 0, true), 0); // empty
    EXPECT_EQ(UnequipItem(unit, 7, true), 0);
    EXPECT_EQ(EquipItem(unit, 1, 0, true, nullptr), 0); // item 0 unequips
    EXPECT_EQ(unit.equipment.itemIds[1], 0);
    EXPECT_EQ(GetItemKindByte(0, Shield), 22);
    EXPECT_EQ(GetItemKindByte(1, Shield), 0);
}

} // namespace
