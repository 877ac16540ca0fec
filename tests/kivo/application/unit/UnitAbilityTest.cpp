#include <gtest/gtest.h>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitRules.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

class UnitAbilityTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& abilities = w.table(27, 104);
        abilities.ensureRows(300);
        abilities.setU8(40, 7, 1); // levelled
        auto& constants = w.table(54, 4);
        constants.ensureRows(30);
        constants.setU32(24, 0, 5); // the level cap
        LoadGameData(w);
        InitUnitParam(param);
    }
    void TearDown() override {
        SetAbilityUsableRule(nullptr);
        kivo_test::GameDataTest::TearDown();
    }
    UNIT_PARAM param;
};

TEST_F(UnitAbilityTest, SetSkillsGiveTheirCappedLevelAndFallBackToTheSetBonus) {
    struct Case {
        const char* what;
        u16 ability;
        u8 level, bonus, set;
        u8 expected;
    };
    const Case cases[] = {
        {"not levelled: 1 whatever the slot level", 41, 7, 0, 0, 1},
        {"levelled: level plus bonus", 40, 2, 1, 0, 3},
        {"levelled: capped by constant 24", 40, 4, 4, 0, 5},
        {"level 0 falls through to nothing", 40, 0, 0, 0, 0},
        {"set 3 gives ability 277 without a slot", 277, 0, 0, 3, 1},
        {"set 0 gives nothing", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitUnitParam(param);
        param.abilities.head[1] = c.set;
        if (c.ability != 277) {
            param.abilities.slots[1].id = c.ability;
            param.abilities.slots[1].a = c.level;
            param.abilities.slots[1].b = c.bonus;
        }
        EXPECT_EQ(GetUnitAbilityLevel(param, c.ability), c.expected);
    }
    // A slot the usable-ability rule refuses does not count.
    SetAbilityUsableRule([](u16 id, const UnitAbilityContext&) { return id != 41; });
    InitUnitParam(param);
    param.abilities.slots[0].id = 41;
    EXPECT_EQ(GetUnitAbilityLevel(param, 41), 0);
    EXPECT_EQ(GetSetBonusAbility(6), 169);
    EXPECT_EQ(GetSetBonusAbility(7), 0);
}

} // namespace
