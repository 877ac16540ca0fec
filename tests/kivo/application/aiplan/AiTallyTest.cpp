#include <gtest/gtest.h>

#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/ai/AiThinkSteps.h"
#include "kivo/application/battle/BattleTestSupport.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

// Item 3 (category 4) passes the first category test, item 5 (category 6) the second. Ability
// 20 names action 21 (a strike: effect kind 1 in its second slot), ability 30 action 31 (kind 2
// only), ability 40 no action.
class AiTallyTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle_test::WriteOneCellWeaponData(w, 40);
        auto& items = w.table(13, 152);
        items.setU8(5, 2, 6);
        auto& categories = w.table(43, 8);
        categories.setU8(6, 3, 1);
        auto& abilities = w.table(27, 110);
        abilities.ensureRows(50);
        abilities.setU16(20, 4, 21);
        abilities.setU16(30, 4, 31);
        auto& actions = w.table(18, 180);
        actions.setU8(21, 42, 2);
        actions.setU8(21, 68, 1);
        actions.setU8(31, 42, 2);
        LoadGameData(w);
    }

    const AiSideTally& Tally(UNIT& u) {
        AiSideTally& t = context.sides[1];
        t = AiSideTally{};
        t.lowestAiByte7 = 255;
        CountSideUnit(t, u);
        return t;
    }

    GameDataWriter w;
    CurrentBattle battle;
    AiThinkContext context;
};

} // namespace

TEST_F(AiTallyTest, TheSideTestsOfTheTallyReadFlagsAbilitiesAndTheGuardItem) {
    struct Case {
        const char* what;
        u8 flags;
        u16 mainHand;
        u16 ability;
        u8 countE, countF, flagB, flagC, flagD;
    } cases[] = {
        {"nothing", 0, 0, 0, 0, 0, 0, 0, 0},
        {"flag 0x20", 0x20, 0, 0, 1, 0, 0, 0, 0},
        {"a weapon of the first test", 0, 3, 0, 0, 0, 1, 0, 0},
        {"a weapon of the second test", 0, 5, 0, 0, 0, 0, 1, 0},
        {"an ability that strikes", 0, 0, 20, 0, 1, 0, 0, 1},
        {"an ability that does not strike", 0, 0, 30, 0, 1, 0, 0, 0},
        {"an ability without an action", 0, 0, 40, 0, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        UNIT& u = battle.Field(0, 1);
        u.param.flags = k.flags;
        u.param.equipment.itemIds[0] = k.mainHand;
        u.param.abilities.slots[2].id = k.ability;
        const AiSideTally& t = Tally(u);
        EXPECT_EQ(t.present, 1) << k.what;
        EXPECT_EQ(t.countE, k.countE) << k.what;
        EXPECT_EQ(t.countF, k.countF) << k.what;
        EXPECT_EQ(t.flagB, k.flagB) << k.what;
        EXPECT_EQ(t.flagC, k.flagC) << k.what;
        EXPECT_EQ(t.flagD, k.flagD) << k.what;
    }
    // A unit off the field adds nothing.
    UNIT& gone = battle.Field(1, 1);
    gone.param.flags = 0x20;
    gone.param.withdrawn = 2;
    EXPECT_EQ(Tally(gone).countE, 0);
}
