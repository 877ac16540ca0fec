#include <gtest/gtest.h>

#include "ResultTestSupport.h"

#include <algorithm>
#include <vector>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/result/BattleResultManager.h"
#include "kivo/application/result/ExpResultMenu.h"
#include "kivo/application/result/SkillResultMenu.h"
#include "kivo/application/result/UnitLevelUp.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"

namespace {

using namespace Kivo::Application;
using namespace Kivo::Application::BattleResult;
namespace Fw = Kivo::Framework;
using result_test::Press;
using result_test::Step;

TEST(RollToward, RollsEveryDigitByAtMostOneAndNeverPassesTheTarget) {
    const struct {
        i32 a, b, expected;
    } cases[] = {
        {500, 0, 389},            // 100, 10, 1
        {5, 0, 4},                // only the ones
        {10, 9, 9},               // never below the target
        {9, 9, 9},                // nothing to roll
        {123456789, 0, 12345678}, // every power once, then 1: 123456789 - 111111111
        {300000000, 0, 188888889},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RollToward(c.a, c.b), c.expected) << c.a << " toward " << c.b;
    // Rolling down to the target: every roll takes at most one from each digit.
    i32 x = 987;
    int steps = 0;
    while (x != 123 && steps < 40) {
        const i32 next = RollToward(x, 123);
        ASSERT_GE(next, 123);
        ASSERT_LT(next, x);
        for (i32 d = x - next; d > 0; d /= 10)
            ASSERT_LE(d % 10, 1) << x << " -> " << next;
        x = next;
        ++steps;
    }
    EXPECT_EQ(x, 123);
}

// The windows run without their layouts here, so their fades and animations end at once. The
// timing rows are small and fixed; levels 2-4 need 100, 200 and 300 points.
class ExpResultMenuTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        result_test::WriteLevelTable(w, 3);
        LoadGameData(w);
        menuMemory.Start();
        auto services = result_test::QuietStageServices();
        services.timingRow = [](int row) { return row == 15 ? 10 : row == 14 ? 2 : row == 27 ? 3 : 1; };
        SetBattleResultStageServices(services);
        manager = Fw::NewMenuWindow<BattleResultManager>();
        ASSERT_NE(manager, nullptr);
        manager->levelCap = 4;
    }
    void TearDown() override {
        DestroyWindows();
        if (manager != nullptr) Fw::MenuWindow::Destroy(manager);
        SetBattleResultStageServices({});
        menuMemory.Stop();
        kivo_test::GameDataTest::TearDown();
    }
    // A unit result: experience before and gained, levels, and the growth records the level-up
    // writes ({2, threshold}, {0, x} per level, then {2, experience}).
    UnitResultRecord& Unit(i32 before, i32 gained, i16 from, i16 to) {
        const i32 i = manager->unitResultCount++;
        UnitResultRecord& r = manager->unitResults[i];
        r.rosterIndex = i;
        r.experienceBefore = before;
        r.experienceGained = gained;
        r.levelBefore = from;
        r.levelAfter = to;
        for (i16 level = static_cast<i16>(from + 1); level <= to; ++level) {
            r.growth.entries[r.growth.count++] = {GrowthKindLevel, ExpResultMenu::LevelThreshold(level)};
            r.growth.entries[r.growth.count++] = {GrowthKindLearned, 0};
        }
        r.growth.entries[r.growth.count++] = {GrowthKindLevel, before + gained};
        manager->displayOrder[i] = &r;
        return r;
    }
    void Totals(i32 plain, i32 bonus, i32 roster, i32 pool) {
        manager->totals.experienceWithoutBonuses = plain;
        manager->totals.bonusExperience = bonus;
        manager->totals.experienceTotal = plain + bonus;
        manager->totals.experienceForRoster = roster;
        manager->totals.newPool = pool;
        manager->totals.poolAfterConversion = pool;
    }
    void Make() {
        total = TotalExpResultMenu::Make(*manager);
        exp = ExpResultMenu::Make(*manager);
        skill = SkillResultMenu::Make(*manager);
        manager->totalExpWindow = total;
        manager->expWindow = exp;
        manager->skillWindow = skill;
    }
    // The three windows go, so that a case of a table can make them again.
    void DestroyWindows() {
        for (Fw::MenuWindow* w : {static_cast<Fw::MenuWindow*>(total), static_cast<Fw::MenuWindow*>(exp),
                                  static_cast<Fw::MenuWindow*>(skill)})
            if (w != nullptr) Fw::MenuWindow::Destroy(w);
        total = nullptr;
        exp = nullptr;
        skill = nullptr;
    }
    // Opens the unit window after the total window has settled, as the experience stage does.
    void OpenBoth() {
        total->OpenResult();
        for (int i = 0; i < 100 && total->GetState() != 7; ++i)
            Step(*total);
        ASSERT_EQ(total->GetState(), 7);
        exp->OpenResult();
    }
    void StepBoth(int n = 1) {
        for (int i = 0; i < n; ++i) {
            Step(*exp);
            Step(*total);
        }
    }

    result_test::MenuMemory menuMemory{"result experience test"};
    BattleResultManager* manager = nullptr;
    TotalExpResultMenu* total = nullptr;
    ExpResultMenu* exp = nullptr;
    SkillResultMenu* skill = nullptr;
};

TEST_F(ExpResultMenuTest, TheTotalWindowRollsTheBonusInOnlyWhenThereIsOne) {
    for (i32 bonus : {0, 40}) {
        SCOPED_TRACE(bonus);
        Totals(500, bonus, 500 + bonus, 0);
        Make();
        total->OpenResult();
        std::vector<i32> states;
        for (int i = 0; i < 60 && total->GetState() != 7; ++i) {
            Step(*total);
            if (states.empty() || states.back() != total->GetState()) states.push_back(total->GetState());
        }
        EXPECT_EQ(total->GetState(), 7) << "waits for the unit window";
        const bool rolled = std::find(states.begin(), states.end(), 4) != states.end();
        EXPECT_EQ(rolled, bonus != 0);
        if (bonus == 0) {
            EXPECT_EQ(states[1], 5) << "from state 1 straight to 5";
        }
        EXPECT_EQ(total->shownTotal, 500 + bonus);
        EXPECT_EQ(total->counter.sound, -1);
        DestroyWindows();
    }
}

TEST_F(ExpResultMenuTest, TheRollingCounterEndsAtItsTargetAndStopsItsSound) {
    Totals(0, 0, 0, 0);
    Make();
    RollingCounter& c = total->counter;
    c.Start(500, 540);
    EXPECT_EQ(c.shownGap, 40);
    EXPECT_EQ(c.step, 40) << "timing row 1: one step";
    int ticks = 0;
    while (!c.Tick() && ticks < 50)
        ++ticks;
    EXPECT_EQ(c.shownGap, 0);
    EXPECT_GT(ticks, 1) << "the shown gap rolls digit by digit, not in one jump";
    EXPECT_EQ(c.sound, -1);
    c.Start(0, 900);
    c.Finish();
    EXPECT_TRUE(c.Tick()) << "a tick after Finish reports done";
    EXPECT_EQ(c.sound, -1);
}

TEST_F(ExpResultMenuTest, WithoutGuestsTheRowsCountAtOnceUpToTheirLevelUps) {
    Totals(120, 0, 120, 0);
    Unit(50, 60, 1, 2); // passes 100: one level up
    Unit(120, 60, 2, 2);
    Make();
    OpenBoth();
    StepBoth();
    EXPECT_EQ(exp->state, ExpResultMenu::Counting) << "no guest shares to take first";
    for (int i = 0; i < 200 && exp->state == ExpResultMenu::Counting; ++i)
        StepBoth();
    ASSERT_EQ(exp->state, ExpResultMenu::Settling);
    EXPECT_EQ(exp->rows[0].level, 2);
    EXPECT_EQ(exp->rows[0].shownExp, 110);
    EXPECT_EQ(exp->rows[0].gauge, 10) << "10 of the 100 points from level 2 to 3";
    EXPECT_EQ(exp->rows[1].level, 2);
    EXPECT_EQ(exp->rows[1].gauge, 80);
    EXPECT_EQ(exp->finishedAtOnce, 1);
    EXPECT_EQ(exp->remaining, 0);
    EXPECT_EQ(exp->sound, -1);
    for (int i = 0; i < 10 && exp->state != ExpResultMenu::WaitPress; ++i)
        StepBoth();
    ASSERT_EQ(exp->state, ExpResultMenu::WaitPress);
    EXPECT_EQ(total->crossFadeStarted, 1);
    StepBoth(5);
    EXPECT_FALSE(exp->IsDone()) << "waits for a press";
    exp->PassInput(Press());
    StepBoth();
    EXPECT_TRUE(exp->IsDone());
    EXPECT_EQ(exp->state, ExpResultMenu::Stays) << "nothing follows: the window stays on screen";
}

TEST_F(ExpResultMenuTest, GuestsTakeTheirSharesOneByOneBeforeTheRowsCount) {
    for (bool press : {false, true}) {
        SCOPED_TRACE(press);
        Totals(300, 0, 200, 0);
        manager->experience.guestCount = 2;
        manager->experience.perUnitShare = 50;
        if (manager->unitResultCount == 0) Unit(100, 200, 2, 3);
        Make();
        OpenBoth();
        EXPECT_EQ(exp->state, ExpResultMenu::Guests);
        EXPECT_EQ(exp->remaining, 300);
        std::vector<i32> totals;
        for (int i = 0; i < 40 && exp->state != ExpResultMenu::Counting; ++i) {
            if (press && exp->state == 4) exp->PassInput(Press());
            StepBoth();
            if (totals.empty() || totals.back() != total->shownTotal) totals.push_back(total->shownTotal);
        }
        ASSERT_EQ(exp->state, ExpResultMenu::Counting);
        EXPECT_EQ(exp->shownGuests, 2);
        if (press)
            EXPECT_EQ(totals, (std::vector<i32>{300, 200})) << "a press takes every share at once";
        else
            EXPECT_EQ(totals, (std::vector<i32>{300, 250, 200})) << "one share a step";
        DestroyWindows();
    }
}

TEST_F(ExpResultMenuTest, AUnitAtTheCapShowsAFullGaugeAndItsSurplusStaysInThePool) {
    manager->levelCap = 2;
    Totals(110, 0, 110, 40);
    Unit(80, 70, 1, 2); // of its 110-point share the unit at the cap keeps 70; 40 stay in the pool
    Make();
    OpenBoth();
    for (int i = 0; i < 300 && exp->state != ExpResultMenu::Settling; ++i)
        StepBoth();
    ASSERT_EQ(exp->state, ExpResultMenu::Settling);
    EXPECT_EQ(exp->rows[0].level, 2);
    EXPECT_EQ(exp->rows[0].atCap, 1);
    EXPECT_EQ(exp->rows[0].gauge, 100);
    StepBoth();
    EXPECT_EQ(total->shownTotal, 40) << "the total ends at the new pool";
}

TEST_F(ExpResultMenuTest, ASkipDuringTheCountingEndsEveryRowAtItsFinalLevel) {
    Totals(600, 0, 600, 0);
    Unit(0, 300, 1, 4);
    Unit(0, 300, 1, 4);
    Unit(0, 0, 1, 1);
    Make();
    OpenBoth();
    StepBoth(6);
    ASSERT_EQ(exp->state, ExpResultMenu::Counting);
    ASSERT_LT(exp->rows[1].level, 4);
    exp->PassInput(Press());
    StepBoth();
    EXPECT_EQ(exp->state, ExpResultMenu::Settling);
    StepBoth();
    for (const auto& row : exp->rows) {
        EXPECT_EQ(row.state, 6);
        EXPECT_EQ(row.left, 0);
        EXPECT_EQ(row.level, row.unit->levelAfter);
    }
    EXPECT_EQ(exp->remaining, 0);
    // The rows whose last level-up pop-up was not shown get it staggered, one after another.
    EXPECT_GE(exp->rows[1].popup, exp->rows[0].popup);
    EXPECT_EQ(exp->rows[2].popup, -1) << "a unit without a level up has no pop-up";
}

TEST_F(ExpResultMenuTest, AFirstPoolConversionAsksBeforeTheExchange) {
    for (u8 first : {0, 1}) {
        SCOPED_TRACE(int(first));
        Totals(100, 0, 100, 90);
        manager->totals.poolAfterConversion = 10;
        manager->totals.firstConversion = first;
        Make();
        OpenBoth();
        total->SetState(8);
        Step(*total);
        EXPECT_EQ(total->GetState(), first ? 9 : 10);
        if (!first) {
            for (int i = 0; i < 100 && total->GetState() != 14; ++i)
                Step(*total);
            EXPECT_EQ(total->GetState(), 14);
            EXPECT_EQ(total->shownTotal, 10) << "the pool after the exchange";
        }
        DestroyConfirmWindow();
        DestroyWindows();
    }
}

TEST(SkillResultPaging, AFirstIndexWrapsToTheStartAndASecondToOne) {
    // Three learned entries: 1 and 2, then 3 and 2, then 1 and 2 again.
    i32 a = 0, b = 1;
    const i32 expected[][2] = {{2, 1}, {0, 1}, {2, 1}};
    for (const auto& e : expected) {
        a = SkillResultMenu::PageIndex(a, 3, true);
        b = SkillResultMenu::PageIndex(b, 3, false);
        EXPECT_EQ(a, e[0]);
        EXPECT_EQ(b, e[1]);
    }
    EXPECT_EQ(SkillResultMenu::PageIndex(2, 6, true), 4);
    EXPECT_EQ(SkillResultMenu::PageIndex(5, 6, false), 1);
}

TEST_F(ExpResultMenuTest, TheSkillWindowHasARowPerLearningUnitAndPagesThem) {
    Totals(0, 0, 0, 0);
    UnitResultRecord& a = Unit(0, 0, 1, 1);
    a.learned = {{1, 0, 0}, {2, 0, 0}, {3, 1, 0}};
    Unit(0, 0, 1, 1);
    UnitResultRecord& c = Unit(0, 0, 1, 1);
    c.arts = {7};
    manager->learnedSkill = 1;
    Make();
    ASSERT_TRUE(skill->HasContent());
    skill->OpenResult();
    Step(*skill, 2);
    ASSERT_EQ(skill->rows.size(), 2u) << "the unit that learned nothing has no row";
    EXPECT_EQ(skill->rows[1].unit, &c);
    for (int i = 0; i < 100 && skill->state != SkillResultMenu::Paging; ++i)
        Step(*skill);
    ASSERT_EQ(skill->state, SkillResultMenu::Paging);
    EXPECT_EQ(skill->fast, 0);
    Step(*skill, 4); // the page turns after three frames; the rows follow on the next
    EXPECT_EQ(skill->rows[0].learned[0], 2);
    EXPECT_EQ(skill->rows[0].learned[1], 1);
    Step(*skill, 3);
    EXPECT_EQ(skill->rows[0].learned[0], 0);
    skill->PassInput(Press());
    Step(*skill);
    EXPECT_TRUE(skill->IsDone());
}

TEST_F(ExpResultMenuTest, ASkipBeforeEveryRowStartedLetsTheRestAppearWithoutFadeIn) {
    Totals(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i)
        Unit(0, 0, 1, 1).arts = {7};
    manager->learnedSkill = 1;
    Make();
    skill->OpenResult();
    Step(*skill, 2);
    ASSERT_EQ(skill->state, SkillResultMenu::Animating);
    Step(*skill, 2);
    skill->PassInput(Press());
    Step(*skill);
    EXPECT_EQ(skill->fast, 1);
    EXPECT_EQ(skill->state, SkillResultMenu::Paging);
    EXPECT_EQ(skill->rows[2].state, 1) << "still waiting for its stagger";
    Step(*skill);
    EXPECT_EQ(skill->rows[2].state, 4) << "fast: no stagger and no fade-in";
    Step(*skill);
    for (const auto& row : skill->rows)
        EXPECT_EQ(row.state, 5);
    EXPECT_FALSE(skill->IsDone());
}

} // namespace
