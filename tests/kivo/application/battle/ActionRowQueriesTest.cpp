#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/data/ITEM_ID.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

class ActionRowQueriesTest : public battle_test::BattleTest {
protected:
    static ACTION_REF Ref(u8 kind, u16 id, u16 parameter = 0) {
        ACTION_REF r{};
        r.Set(kind, id, parameter);
        return r;
    }
    GameDataWriter w;
};

TEST_F(ActionRowQueriesTest, TripleFlagAndIconOfAnAction) {
    auto& actions = w.table(18, 180);
    actions.ensureRows(20);
    actions.setU8(10, 0, 3);
    actions.setU8(10, 1, 4);
    actions.setU8(10, 2, 6);
    actions.setU8(11, 0, 3);
    actions.setU8(11, 1, 4);
    actions.setU8(11, 154, 1); // takes the item's action bonus
    actions.setU8(11, 178, 1);
    auto& items = w.table(13, 152);
    items.ensureRows(8);
    items.setU8(5, 132, 2);
    LoadGameData(w);

    EXPECT_EQ(GetActionTriple(Ref(3, 10), 5), 3u | 4u << 8 | 6u << 16);
    EXPECT_EQ(GetActionTriple(Ref(3, 11), 5), 3u | 6u << 8);
    EXPECT_EQ(GetActionTriple(Ref(3, 11), 0), 3u | 4u << 8);

    EXPECT_FALSE(IsActionItemFlagged(Ref(3, 10)));
    EXPECT_TRUE(IsActionItemFlagged(Ref(3, 11)));

    // The item-use ids show the proxied item's icon; abilities 1000-1999 have none.
    EXPECT_EQ(GetActionRefIcon(Ref(3, 878, 5)), GetItemIconId(5));
    EXPECT_EQ(GetActionRefIcon(Ref(3, 7)), GetItemIconId(7));
    EXPECT_EQ(GetActionRefIcon(Ref(3, 1200)), 0u);
}

} // namespace
