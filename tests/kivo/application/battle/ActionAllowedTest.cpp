#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/data/ITEM_ID.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Trait 3 permits action categories 2 (byte 27) and 22-43 (byte 39) and item categories 5
// (byte 6) and 30 (byte 24); trait 4 permits category 18 (byte 40).
class ActionAllowedTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        auto& traits = w.table(41, 48);
        traits.ensureRows(5);
        traits.setU8(3, 27, 1);
        traits.setU8(3, 39, 1);
        traits.setU8(3, 6, 1);
        traits.setU8(3, 24, 1);
        traits.setU8(4, 40, 1);
        auto& actions = w.table(18, 180);
        actions.ensureRows(8);
        const u8 categories[8] = {0, 2, 3, 22, 43, 44, 18, 13};
        for (u32 r = 0; r < 8; ++r)
            actions.setU8(r, 2, categories[r]);
        auto& items = w.table(13, 152);
        items.ensureRows(4);
        items.setU8(1, 2, 5);
        items.setU8(2, 2, 30);
        items.setU8(3, 2, 31);
        LoadGameData(w);
    }
    static ACTION_REF Ref(u8 kind, u16 id) {
        ACTION_REF a{};
        a.Set(kind, id, 0);
        return a;
    }
};

TEST_F(ActionAllowedTest, ATraitPermitsTheCategoriesItsRowNames) {
    struct Case {
        u8 kind;
        u16 id;
        u8 trait;
        bool allowed;
    } cases[] = {
        {3, 1, 3, true},  {3, 2, 3, false}, {3, 3, 3, true},  {3, 4, 3, true},  {3, 5, 3, false},
        {3, 6, 3, false}, {3, 6, 4, true},  {3, 7, 3, false}, {2, 1, 3, true},  {2, 2, 3, true},
        {2, 3, 3, false}, {2, 1, 4, false}, {5, 1, 3, false}, {4, 1, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsActionAllowedForClass(Ref(c.kind, c.id), c.trait), c.allowed)
            << "kind " << int(c.kind) << " id " << c.id << " trait " << int(c.trait);
}

} // namespace
