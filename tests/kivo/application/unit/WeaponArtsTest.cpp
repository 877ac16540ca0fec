#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/unit/UnitEquipment.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/WeaponArts.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Items: 1 and 4 swords (category 3), 2 a bow (5), 3 a shield (22), 5 a club (7).
// Abilities 3, 5 and 7 name art kinds 40, 41 and 43; kind 43 is not an art kind.
// Actions: 1 kind 40; 2 kind 40 from level 3; 3 kind 40 for class 9 only; 4 kind 41;
// 5 kind 41 for class 1; 6 kind 40 for class 1; 7 kind 43.
constexpr u16 Sword = 1, Bow = 2, Shield = 3, Sword2 = 4, Club = 5;

class WeaponArtsTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        items.ensureRows(6);
        const u8 categories[] = {0, 3, 5, 22, 3, 7};
        for (u32 i = 1; i < 6; ++i)
            items.setU8(i, 2, categories[i]);
        auto& abilities = w.table(27, 104);
        abilities.ensureRows(10);
        abilities.setU8(3, 6, 40);
        abilities.setU8(5, 6, 41);
        abilities.setU8(7, 6, 43);
        abilities.setU8(3, 7, 1); // abilities 3 and 5 have levels; 7 has none
        abilities.setU8(5, 7, 1);
        auto& constants = w.table(GameDataWord::gameConstantTable, 4);
        constants.ensureRows(25);
        constants.setI32(24, 0, 4);
        auto& actions = w.table(18, 132);
        actions.ensureRows(8);
        const struct {
            u8 kind;
            u16 classId;
            u8 level;
        } rows[] = {{0, 0, 0}, {40, 0, 0}, {40, 0, 3}, {40, 9, 0}, {41, 0, 0}, {41, 1, 0}, {40, 1, 0}, {43, 0, 0}};
        for (u32 j = 0; j < 8; ++j) {
            actions.setU8(j, 2, rows[j].kind);
            actions.setU16(j, 124, rows[j].classId);
            actions.setU8(j, 130, rows[j].level);
        }
        auto& kinds = w.table(61, 12);
        kinds.ensureRows(45);
        kinds.setU8(40, 3, 1);
        kinds.setU8(41, 3, 1);
        LoadGameData(w);
        std::memset(order(), 0, sizeof GetProgressRecord().work.orders.list5);
        InitUnitParam(unit);
        unit.unitId = 10;
        unit.classId = 1;
        unit.abilities.slots[0] = {3, 2, 0, 0};
        unit.abilities.slots[1] = {5, 1, 0, 0};
        unit.abilities.slots[2] = {7, 1, 0, 0};
    }
    void TearDown() override {
        std::memset(order(), 0, sizeof GetProgressRecord().work.orders.list5);
        kivo_test::GameDataTest::TearDown();
    }
    static u16* order() { return GetProgressRecord().work.orders.list5; }
    std::vector<i16> Held() const { return {unit.heldArts, unit.heldArts + 8}; }
    std::vector<u16> Listed() const {
        u16 out[16] = {};
        const u32 n = CollectHeldArts(out, 16, unit);
        return {out, out + n};
    }

    UNIT_PARAM unit;
};

TEST_F(WeaponArtsTest, HeldArtsComeFromBothHandsByCategoryLevelAndClass) {
    struct Case {
        const char* what;
        u16 main, off;
        std::vector<i16> held;
    };
    const Case cases[] = {
        {"a sword: its kind, this class or any, within the level", Sword, 0, {1, 6, 0, 0, 0, 0, 0, 0}},
        {"a sword and a bow", Sword, Bow, {1, 6, 4, 5, 0, 0, 0, 0}},
        {"a bow in the main hand first", Bow, Sword, {4, 5, 1, 6, 0, 0, 0, 0}},
        {"a shield counts as empty", Sword, Shield, {1, 6, 0, 0, 0, 0, 0, 0}},
        {"two swords give their arts once", Sword, Sword2, {1, 6, 0, 0, 0, 0, 0, 0}},
        {"a kind that is no art kind", Club, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty hands", 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit.equipment.itemIds[0] = c.main;
        unit.equipment.itemIds[1] = c.off;
        std::memset(unit.heldArts, 0x7F, sizeof unit.heldArts); // stale arts go
        UpdateHeldWeaponArts(unit);
        EXPECT_EQ(Held(), c.held);
    }

    // A higher level opens action 2; without the ability in a set slot the sword gives none.
    unit.equipment.itemIds[0] = Sword;
    unit.equipment.itemIds[1] = Bow;
    unit.abilities.slots[0].a = 3;
    UpdateHeldWeaponArts(unit);
    EXPECT_EQ(Held(), (std::vector<i16>{1, 2, 6, 4, 5, 0, 0, 0}));
    unit.abilities.slots[0].id = 0;
    UpdateHeldWeaponArts(unit);
    EXPECT_EQ(Held(), (std::vector<i16>{4, 5, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(GetUnitAbilitySlotLevel(unit, 5), 1u | 1u << 16);
    EXPECT_EQ(GetUnitAbilitySlotLevel(unit, 3), 0u);

    // Level, bonus, and their sum held to constant 24; an ability without levels packs as 1.
    unit.abilities.slots[1] = {5, 3, 2, 0};
    unit.abilities.slots[2] = {7, 6, 2, 0};
    EXPECT_EQ(GetUnitAbilitySlotLevel(unit, 5), 3u | 2u << 8 | 4u << 16);
    EXPECT_EQ(GetUnitAbilitySlotLevel(unit, 7), 1u | 2u << 8 | 1u << 16);
    unit.abilities.slots[1] = {5, 1, 1, 0};
    EXPECT_EQ(GetUnitAbilitySlotLevel(unit, 5), 1u | 1u << 8 | 2u << 16);
}

TEST_F(WeaponArtsTest, ListsFollowTheDisplayOrderAndKeepArtsItLacks) {
    unit.equipment.itemIds[0] = Sword;
    unit.equipment.itemIds[1] = Bow;
    EXPECT_EQ(Listed(), (std::vector<u16>{1, 6, 4, 5})) << "no order yet: as collected";
    const u16 shown[] = {5, 4, 6, 1};
    std::memcpy(order(), shown, sizeof shown);
    EXPECT_EQ(Listed(), (std::vector<u16>{5, 4, 6, 1}));
    UpdateHeldWeaponArts(unit); // each hand's arts in the order, main hand first
    EXPECT_EQ(Held(), (std::vector<i16>{6, 1, 5, 4, 0, 0, 0, 0}));

    order()[0] = 4;
    order()[1] = 0;
    order()[2] = 0;
    order()[3] = 0;
    EXPECT_EQ(Listed(), (std::vector<u16>{4, 1, 6, 5}));

    // Marked entries match by their low 15 bits and keep their mark.
    u16 arts[3] = {0x8006, 1, 4};
    const u16 byOrder[] = {1, 6, 4};
    OrderArtsByDisplayOrder(arts, 3, byOrder, 3);
    EXPECT_EQ(std::vector<u16>(arts, arts + 3), (std::vector<u16>{1, 0x8006, 4}));

    unit.unitId = 59;
    EXPECT_TRUE(Listed().empty());
    unit.unitId = 66;
    EXPECT_TRUE(Listed().empty());
    u16 one[1] = {};
    unit.unitId = 10;
    EXPECT_EQ(CollectHeldArts(one, 1, unit), 1u) << "the main hand's first art only";
}

TEST_F(WeaponArtsTest, ChangingAHandRebuildsTheHeldArts) {
    unit.equipment.itemIds[0] = Sword;
    EXPECT_EQ(EquipItem(unit, 1, Bow, true, nullptr), 0x80);
    EXPECT_EQ(Held(), (std::vector<i16>{1, 6, 4, 5, 0, 0, 0, 0}));
    UnequipItem(unit, 1, true);
    EXPECT_EQ(Held(), (std::vector<i16>{1, 6, 0, 0, 0, 0, 0, 0}));
}

} // namespace

// An art belongs to a weapon when the art's kind is the art kind of the weapon's category: the
// swords' arts (kind 40) against the sword, the bow (41), the club (43) and the shield (category 22: none).
TEST_F(WeaponArtsTest, WeaponTypesOfArtsAndItemsMatchByArtKind) {
    const std::pair<u32, i32> arts[] = {{1, 40}, {4, 41}, {7, 43}, {0, 0}, {99, 0}};
    for (const auto& [art, type] : arts)
        EXPECT_EQ(ArtWeaponType(art), type) << "art " << art;
    const std::pair<u32, i32> items[] = {{Sword, 40}, {Sword2, 40}, {Bow, 41}, {Shield, 0}, {Club, 43}, {0, 0}};
    for (const auto& [item, type] : items)
        EXPECT_EQ(ItemWeaponType(item), type) << "item " << item;
}
