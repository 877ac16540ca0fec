#include <gtest/gtest.h>

#include "ResultTestSupport.h"

#include "kivo/application/battle/BattleChallenges.h"
#include "kivo/application/result/BattleEndRoutine.h"
#include "kivo/application/result/BattleResultManager.h"
#include "kivo/application/result/BonusResultMenu.h"
#include "kivo/application/result/ItemResultMenu.h"

namespace {

using namespace Kivo::Application;
using namespace Kivo::Application::BattleResult;
namespace Fw = Kivo::Framework;
using result_test::Press;
using result_test::Step;

ResultBonusEntry Experience(i32 value, u8 achieved) {
    ResultBonusEntry e;
    e.value = value;
    e.achieved = achieved;
    return e;
}
ResultBonusEntry Item(u16 id, u16 count, u8 achieved) {
    ResultBonusEntry e;
    e.itemId = id;
    e.count = count;
    e.achieved = achieved;
    return e;
}

// The window runs without its layout here, so its fades and animations end at once.
class BonusResultMenuTest : public result_test::ResultTest {
protected:
    BonusResultMenuTest() : ResultTest("result bonus test") {}
    void SetUp() override {
        ResultTest::SetUp();
        BattleResultManager::createResultWindows = CreateResultWindows;
        BattleResultManager::releaseResultWindows = ReleaseResultWindows;
        input.cleared = true;
    }
    BonusResultMenu& Open(std::vector<ResultBonusEntry> bonuses, i32 kind = 0) {
        BattleResultManager::DestroyManager();
        logs.bonuses = std::move(bonuses);
        input.cleared = kind == 0;
        manager = BattleResultManager::Create({kind, 0, 0}, input);
        EXPECT_NE(manager, nullptr);
        return *dynamic_cast<BonusResultMenu*>(manager->bonusWindow);
    }

    BattleResultManager* manager = nullptr;
};

TEST(ChallengeBonus, RewardsBecomeItemOrExperienceBonusesAndNothingIsLeftOut) {
    const struct {
        u8 kind;
        u16 a, b;
        u8 met;
        bool made;
        u16 item, count;
        i32 value;
    } cases[] = {
        {1, 2, 3, 1, true, 2, 3, 0},
        {2, 500, 7, 0, true, 0, 0, 500},
        {0, 9, 9, 1, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        ChallengeReward r;
        r.kind = c.kind;
        r.a = c.a;
        r.b = c.b;
        r.challenge = 4;
        r.met = c.met;
        ResultBonusEntry e;
        ASSERT_EQ(BonusFromReward(r, e), c.made);
        if (!c.made) continue;
        EXPECT_EQ(e.itemId, c.item);
        EXPECT_EQ(e.count, c.count);
        EXPECT_EQ(e.value, c.value);
        EXPECT_EQ(e.achieved, c.met);
        EXPECT_EQ(e.extra[0], 4) << "the challenge names the description";
    }
}

TEST_F(BonusResultMenuTest, OnlyAClearedStageWithBonusesHasSomethingToShow) {
    EXPECT_FALSE(Open({}).HasContent());
    EXPECT_FALSE(Open({Item(2, 1, 1)}, 1).HasContent());
    EXPECT_EQ(manager->bonuses[0].achieved, 0) << "a stage not cleared achieves nothing";
    EXPECT_TRUE(Open({Item(2, 1, 1)}).HasContent());
}

TEST_F(BonusResultMenuTest, AchievedRowsTurnOneAfterAnotherThenAPressCloses) {
    BonusResultMenu& w = Open({Experience(500, 0), Item(2, 1, 1), Experience(40, 1)});
    ASSERT_TRUE(w.HasContent());
    w.OpenResult();
    Step(w, 2);
    EXPECT_EQ(w.state, BonusResultMenu::Animating);
    EXPECT_EQ(w.lastAnimated, 1) << "the first achieved row; the plain one is passed over";
    Step(w, BonusResultMenu::DefaultStagger - 1);
    EXPECT_EQ(w.lastAnimated, 1) << "the next waits for the stagger";
    Step(w);
    EXPECT_EQ(w.lastAnimated, 2);
    Step(w, 3);
    EXPECT_EQ(w.state, BonusResultMenu::Waiting);
    Step(w, 10);
    EXPECT_EQ(w.state, BonusResultMenu::Waiting) << "waits for the press";
    EXPECT_FALSE(w.IsDone());
    w.PassInput(Press());
    for (int i = 0; i < 60 && !w.IsDone(); ++i)
        Step(w);
    EXPECT_TRUE(w.IsDone());
}

TEST_F(BonusResultMenuTest, APressDuringTheRowsTurnsTheRestAtOnce) {
    BonusResultMenu& w = Open({Item(2, 1, 1), Experience(10, 0), Item(3, 2, 1), Experience(40, 1)});
    w.OpenResult();
    Step(w, 2);
    ASSERT_EQ(w.lastAnimated, 0);
    w.PassInput(Press());
    Step(w);
    EXPECT_EQ(w.lastAnimated, 3) << "every achieved row in the same frame";
    EXPECT_EQ(w.state, BonusResultMenu::Waiting);
    EXPECT_EQ(w.skip, 0) << "that press does not also close the window";
}

TEST_F(BonusResultMenuTest, WithoutAchievedRowsTheWindowWaitsAtOnce) {
    BonusResultMenu& w = Open({Experience(500, 0), Item(2, 1, 0)});
    w.OpenResult();
    Step(w, 3);
    EXPECT_EQ(w.state, BonusResultMenu::Waiting);
    EXPECT_EQ(w.lastAnimated, -1);
    EXPECT_EQ(w.messageShown, 0);
}

TEST_F(BonusResultMenuTest, ABonusItemTurnedToMoneyShowsTheNoticeAfterItsRow) {
    for (bool press : {false, true}) {
        SCOPED_TRACE(press);
        BonusResultMenu& w = Open({Item(2, 1, 1)});
        manager->convertedBonus = 1;
        w.OpenResult();
        Step(w, 3);
        ASSERT_EQ(w.state, BonusResultMenu::Waiting);
        if (press) w.PassInput(Press());
        Step(w);
        EXPECT_EQ(w.messageShown, 1);
        EXPECT_EQ(w.state, press ? BonusResultMenu::FadingOut : BonusResultMenu::Waiting);
    }
}

} // namespace
