// The battle's line banner: where the icon, text and background go for a laid-out line (no
// icon gap without an icon), and its countdown: a duration of 0 closes on the first update,
// and at double speed a banner's frames run by the step constant, rounded up; and the action
// header lines it takes from the performance.
#include <cmath>
#include <memory>

#include "BattleMenuTestSupport.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battlemenu/BattleActionHeader.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/hud/LineStringMenu.h"
#include "kivo/framework/MenuWindow.h"

namespace battlemenu_test {
namespace {

constexpr i32 DoubleSpeedStep = 7;

class LineBannerTest : public BattleMenuTest {
protected:
    void SetUp() override {
        auto& constants = w.table(54, 4);
        constants.ensureRows(200);
        constants.setI32(193, 0, DoubleSpeedStep);
        BattleMenuTest::SetUp();
        banner = CreateLineBanner();
        ASSERT_NE(banner, nullptr);
    }
    void TearDown() override {
        Kivo::Application::g_battleManager.speedApplied = 0;
        DestroyLineBanner();
        BattleMenuTest::TearDown();
    }
    bool Open() const { return banner->shown != 0; }
    // Updates until the banner starts closing; the number of updates it took.
    int UpdatesUntilClosed(int limit) {
        for (int n = 1; n <= limit; ++n) {
            Frame();
            if (!Open()) return n;
        }
        return -1;
    }

    LineStringMenu* banner = nullptr;
};

TEST(LineBannerPlacementTest, TheIconTakesItsShareOnlyWhenShown) {
    const struct {
        f32 text, icon;
        bool shown;
        f32 share, background, iconX, textX;
    } cases[] = {
        {200, 40, true, 45, 293, 400 - 245 / 2.0f, 400 - 245 / 2.0f + 45},
        {200, 40, false, 0, 248, 300, 300}, // no texture: centred without the gap
        {0, 40, true, 45, 93, 400 - 22.5f, 400 + 22.5f},
    };
    for (const auto& c : cases) {
        const LineBannerPlacement p = PlaceLineBanner(c.text, c.icon, c.shown, 24, 400);
        EXPECT_FLOAT_EQ(p.iconShare, c.share) << c.text << " " << c.shown;
        EXPECT_FLOAT_EQ(p.backgroundWidth, c.background) << c.text << " " << c.shown;
        EXPECT_FLOAT_EQ(p.iconX, c.iconX) << c.text << " " << c.shown;
        EXPECT_FLOAT_EQ(p.textX, c.textX) << c.text << " " << c.shown;
    }
}

TEST_F(LineBannerTest, ADurationOfZeroClosesOnTheFirstUpdate) {
    ShowLineBanner({"Now", nullptr, 0});
    ASSERT_TRUE(Open());
    EXPECT_EQ(UpdatesUntilClosed(5), 1);
}

TEST_F(LineBannerTest, AtDoubleSpeedTheFramesRunByTheStepConstant) {
    for (const u8 speed : {u8(0), u8(1)}) {
        Kivo::Application::g_battleManager.speedApplied = speed;
        ShowLineBanner({"Hold", nullptr, 60});
        ASSERT_TRUE(Open()) << int(speed);
        const int expected = speed != 0 ? static_cast<int>(std::ceil(60.0 / DoubleSpeedStep)) : 60;
        EXPECT_EQ(UpdatesUntilClosed(100), expected) << int(speed);
    }
}

TEST_F(LineBannerTest, ANullLineLeavesTheBannerClosedAndANewLineRestartsIt) {
    ShowLineBanner({"First", nullptr, 30});
    Frame();
    ASSERT_EQ(banner->remaining, 29);
    ShowLineBanner({"Second", nullptr, 30});
    EXPECT_TRUE(Open());
    EXPECT_EQ(banner->remaining, 30) << "the new line's time";
    ShowLineBanner({});
    EXPECT_FALSE(Open());
    Frame();
    EXPECT_FALSE(Open());
}

// The performance's header lines: none while the option is off (and a shown action header goes
// then), a line for a listed skill and for a weapon's strike, and an action without a header line
// closes the banner.
TEST_F(LineBannerTest, ActionHeaderLinesFollowTheOptionAndTheActionKind) {
    auto system = std::make_unique<SystemSaveData>();
    SystemSaveData* saved = g_systemSaveData;
    g_systemSaveData = system.get();
    auto action = [](u8 kind, u16 id) {
        ACTION_REF a{};
        a.Set(kind, id, 0);
        return a;
    };

    system->options.bytes[18] = 0;
    ShowBattleActionHeader("Strike", "icon_skill_0001", true, true);
    ShowActionNameBanner(action(4, 5));
    EXPECT_FALSE(Open());
    EXPECT_EQ(GetBattleActionHeader()->shown, 0) << "the option off takes the header away";

    system->options.bytes[18] = 1;
    ShowActionNameBanner(action(4, 5));
    EXPECT_TRUE(Open());
    EXPECT_EQ(banner->remaining, 256);
    ShowActionNameBanner(action(2, 3));
    EXPECT_TRUE(Open()) << "an item attack names its weapon";
    EXPECT_EQ(banner->remaining, 256);
    ShowActionNameBanner(action(6, 1));
    EXPECT_FALSE(Open()) << "an action without a header line closes the banner";

    DestroyBattleActionHeader();
    g_systemSaveData = saved;
}

} // namespace
} // namespace battlemenu_test
