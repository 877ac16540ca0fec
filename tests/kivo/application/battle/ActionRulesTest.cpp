#include <gtest/gtest.h>

#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/data/GameDataFixture.h"

using namespace Kivo::Application;

namespace {

ACTION_REF RuleRef(u8 kind, u16 id, u16 derived, u16 parameter = 0) {
    ACTION_REF r{};
    r.kind = kind;
    r.id = id;
    r.derived = derived;
    r.parameter = parameter;
    return r;
}

// Actions: 1 costs 10 hit points, 2 costs 8 magic points, 3 has range 2 raised by thresholds
// row 1 {5, 10, 20, ...} and area thresholds row 2, elements 1 and 3; 4 is of barred category
// 3, 5 of second-mode category 4. Item 6 (category 34) and item 7 (its action 5) are used.
class ActionRulesTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& a = w.table(18, 180);
        a.ensureRows(6);
        a.setU8(1, 7, 1);
        a.setU16(1, 8, 10);
        a.setU8(2, 7, 2);
        a.setU16(2, 8, 8);
        a.setU8(3, 0, 3);
        a.setU8(3, 16, 2);
        a.setU8(3, 140, 1);
        a.setU8(3, 124, 2);
        a.setU8(3, 29, 1);
        a.setU8(3, 31, 1);
        a.setU8(3, 13, 4);
        a.setU8(4, 2, 3);
        a.setU8(5, 2, 4);
        auto& range = w.table(63, 20);
        range.ensureRows(3);
        const u16 r1[10] = {5, 10, 20, 30, 40, 50, 60, 70, 80, 90};
        for (u32 i = 0; i < 10; ++i) {
            range.setU16(1, 2 * i, r1[i]);
            w.table(64, 20).setU16(2, 2 * i, static_cast<u16>(100 * (i + 1)));
        }
        auto& cat = w.table(61, 8);
        cat.ensureRows(5);
        cat.setU8(3, 4, 1);
        cat.setU8(4, 6, 1);
        auto& items = w.table(13, 152);
        items.ensureRows(8);
        items.setU8(6, 2, 34);
        items.setU16(7, 68, 5);
        items.setU8(7, 9, 4);
        items.setU8(7, 10, 3);
        items.setU8(7, 3, 1);
        items.setU8(7, 4, 1);
        LoadGameData(w);
        InitUnitParam(p);
    }
    UNIT_PARAM p{};
};

TEST_F(ActionRulesTest, CostsAndWhetherTheUnitCanPay) {
    p.pool0 = 10;
    p.pool1 = 7;
    const DataRow hpRow = GetActionRow(RuleRef(3, 1, 1));
    EXPECT_TRUE(CheckUnitRequirement(p, hpRow)); // equal hit points pass the menu test
    EXPECT_EQ(CheckActionCost(RuleRef(3, 1, 1), p, 10, 7), 6u);
    EXPECT_EQ(CheckActionCost(RuleRef(3, 1, 1), p, 11, 7), 0u);
    EXPECT_EQ(CheckActionCost(RuleRef(3, 2, 2), p, 10, 7), 7u);
    EXPECT_FALSE(CheckUnitRequirement(p, GetActionRow(RuleRef(3, 2, 2))));
    EXPECT_EQ(CheckActionCost(RuleRef(5, 1, 1), p, 0, 0), 0u); // using an item costs nothing
    EXPECT_EQ(GetActionMpCost(RuleRef(4, 2, 2), nullptr), 8);
    EXPECT_EQ(GetActionMpCost(RuleRef(2, 2, 2), nullptr), 0);
    p.traits[2] = 10;
    EXPECT_EQ(CheckActionCost(RuleRef(3, 2, 2), p, 10, 7), 0u);
    EXPECT_TRUE(CheckUnitRequirement(p, GetActionRow(RuleRef(3, 2, 2))));
}

TEST_F(ActionRulesTest, RangeAreaElementsAndUseModes) {
    struct RangeCase {
        i32 value, range;
    };
    for (const RangeCase& c :
         {RangeCase{0, 2}, RangeCase{5, 2}, RangeCase{11, 3}, RangeCase{45, 6}, RangeCase{999, 10}})
        EXPECT_EQ(GetActionRange(RuleRef(3, 3, 3), c.value), c.range) << c.value;
    EXPECT_EQ(GetActionRange(RuleRef(2, 7, 0), 0), 4);
    EXPECT_EQ(GetActionRange(RuleRef(3, 880, 880, 7), 0), 0); // item 7's action 5 has no range
    EXPECT_EQ(GetActionAreaSize(RuleRef(3, 3, 3), 150), 2);
    EXPECT_EQ(GetActionAreaSize(RuleRef(3, 3, 0), 150), 1);
    EXPECT_EQ(GetActionAreaSize(RuleRef(3, 1, 1), 150), 1);
    EXPECT_EQ(GetActionElementMask(RuleRef(3, 3, 3), false), 0x5u);
    EXPECT_EQ(GetActionElementMask(RuleRef(2, 7, 0), false), 0x3u);
    EXPECT_EQ(GetActionElementMask(RuleRef(2, 7, 0), true), 0x1u);
    EXPECT_EQ(GetActionTargetKind(RuleRef(3, 3, 3)), 4u);
    EXPECT_EQ(GetActionTargetKind(RuleRef(2, 7, 0)), 3u);
    EXPECT_EQ(GetActionUseMode(RuleRef(3, 4, 4)), 0u);
    EXPECT_EQ(GetActionUseMode(RuleRef(3, 5, 5)), 1u);
    EXPECT_EQ(GetActionUseMode(RuleRef(3, 3, 3)), 17u);
    EXPECT_EQ(GetActionUseMode(RuleRef(5, 6, 0)), 1u);
    EXPECT_EQ(GetActionUseMode(RuleRef(5, 7, 5)), 1u);
    EXPECT_EQ(GetActionUseMode(RuleRef(5, 3, 0)), 0u); // no action of its own
    EXPECT_EQ(GetActionUseMode(RuleRef(5, 1200, 0)), 0u);
}

} // namespace
