#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/UnitGeneration.h"
#include "kivo/application/unit/UnitStats.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

namespace T = UnitTemplateColumn;

// Items: 1 sword (one-handed, rank 2), 2 great axe (two-handed, rank 9), 3 shield, 4 and 5 caps
// of category 23 (ranks 1 and 4), 6 a cap no class may wear (rank 8).
enum : u16 { ItemSword = 1, Axe = 2, ItemShield = 3, CapLow = 4, CapHigh = 5, CapNobody = 6 };

class UnitGenerationTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Load(99, false);
    }
    // The sword or (with `axe`) the great axe is the wearable weapon.
    void Load(u32 levelCap2, bool axe) {
        GameDataWriter w;
        auto& constants = w.table(54, 4);
        constants.ensureRows(261);
        constants.setU32(130, 0, 50);
        constants.setU32(131, 0, 10);
        constants.setU32(259, 0, 99);
        constants.setU32(260, 0, levelCap2);
        auto& classes = w.table(16, 200);
        classes.ensureRows(4);
        auto& units = w.table(25, 84);
        units.ensureRows(8);
        // Unit 6 names row 2 of growth pair A's values and row 1 of pair B's.
        units.setU8(6, 4, 2);
        units.setU8(6, 81, 1);
        auto& pairA = w.table(68, 12);
        pairA.ensureRows(4);
        auto& pairB = w.table(87, 12);
        pairB.ensureRows(4);
        for (u32 row = 0; row < 4; ++row)
            for (u32 k = 0; k < 3; ++k) {
                pairA.setU32(row, 4 * k, 10 * row + k + 1);
                pairB.setU32(row, 4 * k, 100 + 10 * row + k + 1);
            }
        auto& categories = w.table(43, 8);
        categories.ensureRows(30);
        categories.setU8(1, 2, 1); // weapons
        auto& items = w.table(13, 152);
        items.ensureRows(8);
        struct Item {
            u16 id;
            u8 category, twoHanded, rank;
            bool wearable;
        };
        for (const Item& i :
             {Item{ItemSword, 1, 0, 2, !axe}, Item{Axe, 1, 1, 9, axe}, Item{ItemShield, 22, 0, 3, true},
              Item{CapLow, 23, 0, 1, true}, Item{CapHigh, 23, 0, 4, true}, Item{CapNobody, 23, 0, 8, false}}) {
            items.setU8(i.id, 2, i.category);
            items.setU8(i.id, 13, i.twoHanded);
            items.setU8(i.id, 26, i.rank);
            items.setU64(i.id, 88, i.wearable ? ~0ull : 0);
        }
        LoadGameData(w);
    }
    std::vector<u8> Template(u8 level, u8 offset) const {
        std::vector<u8> t(UnitTemplateBytes, 0);
        t[T::unitId] = 6;
        t[T::classId] = 2;
        t[T::level] = level;
        t[T::levelOffset] = offset;
        t[T::side] = 2;
        t[T::nameGroup] = 3;
        t[T::stat11] = 40;
        return t;
    }
    static void SetItem(std::vector<u8>& t, int slot, u16 item) {
        t[T::equipment + 4 * slot] = static_cast<u8>(item);
        t[T::equipment + 4 * slot + 1] = static_cast<u8>(item >> 8);
    }
};

TEST_F(UnitGenerationTest, TheLevelComesFromTheTemplateTheDefaultAndTheCap) {
    struct Case {
        u8 level, offset, defaultLevel;
        u32 cap;
        u8 expected;
    } cases[] = {
        {5, 2, 9, 99, 7},  // the template's own level and offset
        {0, 1, 4, 99, 5},  // level 0 takes the default
        {0, 0, 0, 99, 1},  // nothing at all is level 1
        {40, 0, 1, 30, 30} // held to the low byte of level cap 2
    };
    for (const Case& c : cases) {
        Load(c.cap, false);
        UNIT_PARAM p;
        u32 random = 1;
        const std::vector<u8> t = Template(c.level, c.offset);
        MakeUnitParam(p, t.data(), nullptr, &c.defaultLevel, &random);
        EXPECT_EQ(p.level, c.expected) << int(c.level) << "+" << int(c.offset);
        EXPECT_EQ(p.growthLevel, c.expected);
    }
}

TEST_F(UnitGenerationTest, FixedSeedsMakeTheSameUnitAndTheStatesSplitTheDraws) {
    std::vector<u8> t = Template(6, 0);
    UNIT_PARAM a, b;
    u32 ra = 7, rb = 11, sa = 7, sb = 11;
    MakeUnitParamFromTemplate(a, t.data(), nullptr, nullptr, &ra, &rb);
    MakeUnitParamFromTemplate(b, t.data(), nullptr, nullptr, &sa, &sb);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(ra, sa);
    EXPECT_EQ(rb, sb);
    EXPECT_EQ(a.origin, 2);
    EXPECT_EQ(a.templateMarker, 1);
    EXPECT_EQ(a.unitId, 6);
    EXPECT_EQ(a.side, 2);
    EXPECT_EQ(a.stat11, 40);
    EXPECT_EQ(a.nameId >> 8, 3) << "a drawn name is of the template's group";

    // The name and stat-10 draws come from the first state only: a changed growth state leaves
    // them alone.
    UNIT_PARAM c;
    u32 ca = 7, cb = 12345;
    MakeUnitParamFromTemplate(c, t.data(), nullptr, nullptr, &ca, &cb);
    EXPECT_EQ(c.nameId, a.nameId);
    EXPECT_EQ(c.stat10, a.stat10);
    EXPECT_EQ(ca, ra);
}

TEST_F(UnitGenerationTest, TheVoiceSetsAreAColumnOfTheGrowthPairRows) {
    struct Case {
        u8 selector, row; // template bytes 20 and 153
        u8 a, b;          // table 68 row (row or the unit's 2), table 87 row 1, column by selector
    } cases[] = {
        {0, 0, 22, 112}, // no selector reads the second column; the unit row names both rows
        {1, 0, 21, 111},
        {3, 0, 23, 113},
        {3, 3, 33, 113}, // the template's own row of table 68; table 87 stays the unit's
    };
    for (const Case& c : cases) {
        std::vector<u8> t = Template(4, 0);
        t[T::columnSelector] = c.selector;
        t[T::levelColumnRow] = c.row;
        UNIT_PARAM p;
        u32 r = 5;
        MakeUnitParam(p, t.data(), nullptr, nullptr, &r);
        EXPECT_EQ(p.tableColumnA, c.a) << int(c.selector) << " " << int(c.row);
        EXPECT_EQ(p.tableColumnB, c.b) << int(c.selector) << " " << int(c.row);
        EXPECT_EQ((p.flags >> 3) & 3, c.selector);
    }
}

TEST_F(UnitGenerationTest, WithoutRandomStatesNothingIsDrawn) {
    std::vector<u8> t = Template(4, 0);
    UNIT_PARAM p;
    MakeUnitParamFromTemplate(p, t.data(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(p.level, 4);
    EXPECT_EQ(p.stat10, 50) << "the centre without a bonus";
    EXPECT_EQ(p.nameId, 3u << 8);
}

TEST_F(UnitGenerationTest, ADrawnNameDiffersFromTheUsedOnes) {
    std::vector<u8> t = Template(3, 0);
    UNIT_PARAM first;
    u32 r = 5;
    MakeUnitParam(first, t.data(), nullptr, nullptr, &r);
    u32 used[UsedNameCount] = {};
    used[29] = first.nameId;
    UNIT_PARAM again;
    r = 5;
    MakeUnitParam(again, t.data(), used, nullptr, &r);
    EXPECT_NE(again.nameId, first.nameId);
    EXPECT_EQ(again.nameId >> 8, 3);

    t[T::nameId] = 77;
    MakeUnitParam(again, t.data(), used, nullptr, &r);
    EXPECT_EQ(again.nameId, 77) << "a fixed name is never drawn";
}

TEST_F(UnitGenerationTest, AutomaticEquipmentTakesTheBestAdmissibleItems) {
    struct Case {
        const char* what;
        bool axe;          // the great axe is wearable
        u16 templateSlot1; // 999 keeps the off hand empty
        u16 mainHand, offHand, cap;
    } cases[] = {
        {"one-handed weapon, shield beside it", false, 0, ItemSword, ItemShield, CapHigh},
        {"a two-handed weapon leaves the off hand empty", true, 0, Axe, 0, CapHigh},
        {"a 999 slot stays empty", false, TemplateSlotNeverFilled, ItemSword, 0, CapHigh},
    };
    for (const Case& c : cases) {
        Load(99, c.axe);
        std::vector<u8> t = Template(3, 0);
        t[T::autoEquip] = 1;
        SetItem(t, 1, c.templateSlot1);
        UNIT_PARAM p;
        u32 r = 3;
        MakeUnitParam(p, t.data(), nullptr, nullptr, &r);
        EXPECT_EQ(p.equipment.itemIds[0], c.mainHand) << c.what;
        EXPECT_EQ(p.equipment.itemIds[1], c.offHand) << c.what;
        EXPECT_EQ(p.equipment.itemIds[2], c.cap) << c.what << ": the unwearable cap is passed over";
        EXPECT_EQ(p.equipment.itemIds[3], 0) << c.what << ": one cap of a category";
    }
}

TEST_F(UnitGenerationTest, EquippingFromTheStockLowersItByTheItemsPutOn) {
    ArmyStock stock;
    std::memset(&stock, 0, sizeof stock);
    stock.itemCount[ItemSword] = 2;
    stock.itemCount[CapLow] = 1;
    stock.itemCount[ItemShield] = 0;
    UNIT_PARAM p;
    InitUnitParam(p);
    p.classId = 2;
    p.level = 3;
    p.side = 1;
    AutoEquipUnit(p, &stock, true, nullptr);
    EXPECT_EQ(p.equipment.itemIds[0], ItemSword);
    EXPECT_EQ(p.equipment.itemIds[1], 0) << "no shield in the stock";
    EXPECT_EQ(p.equipment.itemIds[2], CapLow) << "only the stock's cap is offered";
    EXPECT_EQ(stock.itemCount[ItemSword], 1);
    EXPECT_EQ(stock.itemCount[CapLow], 0);
    EXPECT_EQ(stock.itemCount[CapHigh], 0);
}

TEST_F(UnitGenerationTest, SlotRules) {
    struct Case {
        u16 item;
        int slot;
        bool fits;
    } cases[] = {
        {ItemSword, 0, true},   {ItemSword, 1, true},   {ItemSword, 2, false}, {Axe, 0, true},    {Axe, 1, false},
        {ItemShield, 1, true},  {ItemShield, 0, false}, {CapLow, 2, true}, {CapLow, 5, true}, {CapLow, 6, false},
        {CapLow, 1, false}, {1005, 0, false},   {1005, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanItemGoInSlot(c.item, c.slot), c.fits) << c.item << " in " << c.slot;
    UNIT_PARAM p;
    InitUnitParam(p);
    p.equipment.itemIds[3] = CapLow;
    EXPECT_TRUE(IsCategoryWornElsewhere(p, 23, 2));
    EXPECT_FALSE(IsCategoryWornElsewhere(p, 23, 3)) << "its own slot does not count";
}

TEST_F(UnitGenerationTest, AutomaticSpellsTakeTheLearnableVariantsOfTheSpellSet) {
    GameDataWriter w;
    auto& constants = w.table(54, 4);
    constants.ensureRows(261);
    constants.setU32(259, 0, 99);
    constants.setU32(260, 0, 99);
    w.table(16, 200).ensureRows(4);
    // Spell rows 1-4 cast actions 11, 12, 13 and 20; 11 and 12 are variants of one group, 12
    // needs level 50 (matrix row 2); 13 and 20 belong to action group 5.
    auto& spells = w.table(15, 120);
    spells.ensureRows(5);
    auto& actions = w.table(18, 170);
    actions.ensureRows(21);
    for (auto [row, action, variantGroup, matrixRow, group] :
         {std::array<u16, 5>{1, 11, 11, 1, 0}, std::array<u16, 5>{2, 12, 11, 2, 0}, std::array<u16, 5>{3, 13, 13, 1, 5},
          std::array<u16, 5>{4, 20, 20, 1, 5}}) {
        spells.setU8(row, 2, 34);
        spells.setU16(row, 4, action);
        actions.setU16(action, 26, variantGroup);
        actions.setU16(action, 144, matrixRow);
        actions.setU16(action, 164, group);
    }
    auto& matrix = w.table(53, 8);
    matrix.ensureRows(3);
    matrix.setU8(1, 0, 1);
    matrix.setU8(2, 0, 50);
    auto& sets = w.table(74, 24);
    sets.ensureRows(2);
    sets.setU8(1, 0, 2);
    sets.setU8(1, 1, 1);
    sets.setU16(1, 2, 12);
    sets.setU16(1, 16, 5);
    LoadGameData(w);

    std::vector<u8> t = Template(3, 0);
    t[T::spellSet] = 1;
    UNIT_PARAM p;
    u32 r = 9;
    MakeUnitParam(p, t.data(), nullptr, nullptr, &r);
    EXPECT_EQ(p.setSpells[0], 1001) << "the fixed pick falls back to the variant the level allows";
    std::vector<u16> random(p.setSpells + 1, p.setSpells + 3);
    std::sort(random.begin(), random.end());
    EXPECT_EQ(random, (std::vector<u16>{1003, 1004})) << "the action groups' spells fill the rest";
    EXPECT_EQ(p.setSpells[3], 0);

    UNIT_PARAM q;
    InitUnitParam(q);
    q.classId = 2;
    q.level = 3;
    q.setSpells[0] = 1002;
    AddAutomaticSpells(q, 1, &r);
    EXPECT_EQ(q.setSpells[1], 0) << "a unit with a set spell keeps its spells";
}

} // namespace
