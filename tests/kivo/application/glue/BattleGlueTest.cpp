#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/effect/BattleEffectView.h"
#include "kivo/application/effect/EffectCallbacks.h"
#include "kivo/application/unit/UnitBattleRules.h"

using namespace Kivo::Application;
using namespace Kivo::Application::Effect;

namespace {

class BattleGlueTest : public ::testing::Test {
protected:
    void SetUp() override {
        battle = std::make_unique<Battle>();
        battle->mapSize = 8 | (8 << 8);
        g_battleManager.battles = battle.get();
        g_battleManager.current = 0;
        manager = std::make_unique<EffectManager>();
        manager->battle = &view;
    }
    void TearDown() override { g_battleManager.battles = nullptr; }

    UNIT& Unit(int column, u16 x, u16 y) {
        UNIT& u = battle->units[column];
        u.inUse = 1;
        u.cell = PackedCell{x, y};
        u.world = Vec4{static_cast<f32>(x) + 0.5f, 0.0f, static_cast<f32>(y) + 0.5f, 1.0f};
        return u;
    }

    std::unique_ptr<Battle> battle;
    BattleEffectView view; // follows the current battle
    std::unique_ptr<EffectManager> manager;
};

} // namespace

TEST_F(BattleGlueTest, EffectsMarkTheBattlesLiveUnitsAndInUseMapObjects) {
    Unit(2, 1, 1);
    Unit(3, 2, 2).flags |= UnitFlagWithdrawn;
    UNIT& fallen = Unit(4, 3, 3);
    fallen.param.status.bytes[0] = 1; // status 0
    Unit(5, 4, 4);
    battle->mapObjects[7].inUse = 1;
    battle->mapObjects[7].world = Vec4{6, 0, 6, 1};

    EXPECT_EQ(UnitOfColumn(*manager, 2), 2u);
    EXPECT_EQ(UnitOfColumn(*manager, 6), 0u);
    // Every manager starts out over the current battle.
    auto fresh = std::make_unique<EffectManager>();
    EXPECT_EQ(fresh->battle, &CurrentBattleEffectView());
    EXPECT_EQ(UnitOfColumn(*fresh, 2), 2u);
    EXPECT_EQ(g_effectCallbacks.mark, &MarkEffectObjects); // filled without registration

    manager->context.state = 1;
    manager->context.ownUnit = 2;
    EffectInstance instance;
    instance.markFlags = 0x19; // own unit, the other live units, map objects
    instance.value = 77;
    instance.depthByte = 3;
    MarkEffectObjects(*manager, instance);
    EXPECT_EQ(battle->units[2].markFlag, 1);
    EXPECT_EQ(battle->units[2].markValue, 77u);
    EXPECT_FLOAT_EQ(battle->units[2].markDepthA, -(1.5f + 3.0f));
    EXPECT_FLOAT_EQ(battle->units[2].markDepthB, 255.0f - 3.0f - 1.5f);
    EXPECT_EQ(battle->units[3].markFlag, 0); // withdrawn
    EXPECT_EQ(battle->units[4].markFlag, 0); // fallen
    EXPECT_EQ(battle->units[5].markFlag, 1);
    EXPECT_EQ(battle->mapObjects[7].markFlag, 1);
    EXPECT_EQ(battle->mapObjects[8].markFlag, 0);

    // A type-2 start of a context naming unit 5 begins at that unit's cell.
    const u32 h = StartEffect(*manager, EffectStartDesc{2, 0, 0, 0, 0, 255, 0});
    manager->context.rows[0].flags = 2;
    manager->context.ownUnit = 5;
    const u32 h2 = StartEffect(*manager, EffectStartDesc{2, 0, 0, 0, 0, 255, 0});
    EXPECT_EQ(h, 0u); // row 0 lacks bit 1
    ASSERT_NE(manager->FindInstance(h2), nullptr);
    const Vec4 cell = GridToWorld(4, 4);
    EXPECT_EQ(manager->FindInstance(h2)->position[0], cell.x);
    EXPECT_EQ(manager->FindInstance(h2)->position[2], cell.z);

    g_battleManager.battles = nullptr; // no battle: nothing to mark
    EXPECT_EQ(UnitOfColumn(*manager, 2), 0u);
}

TEST_F(BattleGlueTest, UnitBySideIndexSearchesTheSixteenSlots) {
    UnitSideList list{};
    battle->units[0].sideIndex = 4;
    battle->units[1].sideIndex = 29;
    battle->units[2].sideIndex = 30;
    list.slots[3] = &battle->units[0];
    list.slots[15] = &battle->units[1];
    list.slots[9] = &battle->units[2];
    const struct {
        u32 side;
        const UNIT* unit;
    } cases[] = {{4, &battle->units[0]}, {29, &battle->units[1]}, {5, nullptr}, {30, nullptr}, {255, nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(FindUnitBySideIndex(list, c.side), c.unit) << c.side;

    SetBattleTimeValues(12, 34);
    EXPECT_EQ(g_battleTimeValues.first, 12u);
    EXPECT_EQ(g_battleTimeValues.second, 34u);
}

namespace {
class RecordingPart : public MenuPartView {
public:
    void SetChildVisible(const char* child, bool visible) override {
        log.push_back(std::string(child) + (visible ? " shown" : " hidden"));
    }
    void SetChildPicture(const char* child, const char* name) override { log.push_back(std::string(child) + " " + name); }
    std::vector<std::string> log;
};
} // namespace

TEST(FinishBlowIcon, ShowsTheBadgeWhenLearnedAndTheBlowsPicture) {
    RecordingPart learned, unlearned;
    ShowFinishBlowIcon(learned, true, 7);
    ShowFinishBlowIcon(unlearned, false, 12345);
    EXPECT_EQ(learned.log, (std::vector<std::string>{"learn_badge shown", "icon icon_finishblow_0007"}));
    EXPECT_EQ(unlearned.log, (std::vector<std::string>{"learn_badge hidden", "icon icon_finishblow_12345"}));
}
