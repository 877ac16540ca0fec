// The encyclopedia's top page figures, the achievement counts and the front overlay's header.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kivo/application/data/CollectionCount.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/framework/MenuDrawObject.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"

namespace {

using namespace Kivo::Application::HadrelReport;
using Kivo::Application::AchievementRow;
using Kivo::Application::CollectionObtained;
using Kivo::Application::CollectionTotal;
using Kivo::Application::CountAchievements;

TEST(TopMenuPlayTime, SplitsFramesIntoYearsDaysHoursAndMinutes) {
    struct Case {
        u64 frames;
        TopMenu::PlayTime want;
    };
    const Case cases[] = {
        {215940, {0, 0, 0, 59, false, false}},               // 59 minutes 59 seconds
        {216000 * 25, {0, 1, 1, 0, false, true}},            // a day and an hour
        {1892160000ull, {1, 0, 0, 0, true, true}},           // one year: the days show with it
        {1892159999999ull, {999, 364, 23, 59, true, true}},  // the counter's limit
        {1892159999999ull * 2, {999, 364, 23, 59, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const TopMenu::PlayTime t = TopMenu::SplitPlayTime(c.frames);
        EXPECT_EQ(t.years, c.want.years);
        EXPECT_EQ(t.days, c.want.days);
        EXPECT_EQ(t.hours, c.want.hours);
        EXPECT_EQ(t.minutes, c.want.minutes);
        EXPECT_EQ(t.yearsShown, c.want.yearsShown);
        EXPECT_EQ(t.daysShown, c.want.daysShown);
    }
}

std::string Shown(f32 rate) {
    char s[32];
    std::snprintf(s, sizeof s, "%4.2f", static_cast<double>(rate) * 100.0);
    return s;
}

TEST(TopMenuCompletion, NothingToCountShowsTheNoDataValueInsteadOfDividing) {
    EXPECT_EQ(Shown(CompletionRate(0, 0)), "99999.00");
    EXPECT_EQ(Shown(CompletionRate(7, 0)), "99999.00");
    EXPECT_EQ(Shown(CompletionRate(1, 4)), "25.00");
    EXPECT_EQ(Shown(CompletionRate(3, 3)), "100.00");
    // Without collection tables every kind has a total of 0; an unknown kind has no data.
    for (int kind : {0, 1, 2, 3, -1}) EXPECT_EQ(Shown(TopMenu::GetCompletionRate(kind)), "99999.00") << kind;
}

TEST(AchievementCounts, EveryMembershipByteCountsOnceAndAGroupOnlyItsOwn) {
    AchievementRow rows[3] = {};
    rows[0].members[0] = 1;
    rows[0].members[3] = 1;
    rows[1].members[3] = 5;
    rows[2].members[7] = 1;
    // No flag is set in an empty flag store: nothing is achieved.
    const u64 all = CountAchievements(rows, -1);
    EXPECT_EQ(CollectionTotal(all), 4u);
    EXPECT_EQ(CollectionObtained(all), 0u);
    const u32 byGroup[8] = {1, 0, 0, 2, 0, 0, 0, 1};
    for (int g = 0; g < 8; ++g) EXPECT_EQ(CollectionTotal(CountAchievements(rows, g)), byGroup[g]) << g;
    EXPECT_EQ(CountAchievements({}, -1), 0u);
}

class FrontHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
        front = Kivo::Framework::NewMenuWindow<FrontMenu>();
        ASSERT_NE(front, nullptr);
        front->title = &title;
        front->partA = &partA;
        front->counterObject = &counter;
        front->counterAlternative = &alternative;
    }
    void TearDown() override { Kivo::Framework::MenuWindow::Delete(front); }
    struct Seen {
        bool partA, counter, alternative;
    };
    Seen Parts() const { return {partA.IsVisible(), counter.IsVisible(), alternative.IsVisible()}; }

    FrontMenu* front = nullptr;
    Kivo::Framework::MenuImageDrawObject title, partA;
    // Plain objects: the test looks at what is shown, not at the printed number.
    Kivo::Framework::MenuDrawObject counter, alternative;
};

TEST_F(FrontHeaderTest, HeaderPartsFollowTheHeaderAndTheCounterSign) {
    struct Case {
        int header;
        bool withParts;
        int counterValue;
        Seen want;
    };
    const Case cases[] = {
        {2, true, 5, {true, true, false}},   {2, true, -1, {true, false, true}},
        {7, true, 5, {false, false, false}}, {7, true, -1, {false, false, false}},
        {0, true, -1, {true, false, false}}, {0, false, 5, {false, false, false}},
        {1, true, 5, {false, false, false}}, {3, false, 5, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header * 10 + c.withParts);
        front->SetCounter(c.counterValue);
        front->SetHeader(c.header, c.withParts);
        const Seen s = Parts();
        EXPECT_EQ(s.partA, c.want.partA);
        EXPECT_EQ(s.counter, c.want.counter);
        EXPECT_EQ(s.alternative, c.want.alternative);
    }
    // A counter report after the header shows the alternative for a list with no current entry.
    front->SetHeader(2, true);
    front->SetCounter(-1);
    EXPECT_FALSE(counter.IsVisible());
    EXPECT_TRUE(alternative.IsVisible());
}

TEST(FrontTitlePictures, HeadersWithoutATitleHaveNoPicture) {
    for (int h : {-1, 0, 1, 8, 12}) EXPECT_EQ(FrontMenu::TitlePicture(h), nullptr) << h;
    EXPECT_STREQ(FrontMenu::TitlePicture(7), "hr_text_img_title_05");
    EXPECT_STREQ(FrontMenu::TitlePicture(5), "hr_text_img_title_06");
    EXPECT_STREQ(FrontMenu::TitlePicture(11), "hr_text_img_title_02");
}

} // namespace
