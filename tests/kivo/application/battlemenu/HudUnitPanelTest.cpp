// The HUD unit panels over resident slot 0: the same request every frame opens the panel once,
// another unit reopens it (soft-closed first, or hidden at once for a timed request), a hide
// forgets the request, and a disabled or blocked position shows nothing.
#include "BattleMenuTestSupport.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/framework/MenuWindow.h"

namespace battlemenu_test {
namespace {

using Kivo::Framework::MenuWindowAnim;

class HudUnitPanelTest : public BattleMenuTest {
protected:
    void SetUp() override {
        BattleMenuTest::SetUp();
        InstallBattleHudPanels();
        panel = MenuSStatus::Open(0, 0);
        ASSERT_NE(panel, nullptr);
        g_battleHudWindows.slots[0].window = panel;
        other = &battle.Field(1, 2);
        other->cell = PackedCell{2, 0};
    }
    void TearDown() override {
        g_battleHudWindows.slots[0].window = nullptr;
        g_battleHudWindows.panels[0] = HudUnitPanel{};
        // The panel lives under menu layer 0, which the menu system's shutdown takes down.
        BattleMenuTest::TearDown();
    }
    static HudPanelRequest For(UNIT* u, u8 mode = 0) {
        HudPanelRequest r;
        r.unit = u;
        r.displayMode = mode;
        return r;
    }
    void Settle() {
        for (int i = 0; i < 30; ++i)
            Frame();
    }

    MenuSStatus* panel = nullptr;
    UNIT* other = nullptr;
};

TEST_F(HudUnitPanelTest, TheSameRequestOpensThePanelOnce) {
    ShowUnitPanel(For(unit), 0);
    EXPECT_EQ(panel->transition.state, MenuWindowAnim::Opening);
    EXPECT_EQ(panel->unitParam, &unit->param);
    Settle();
    ASSERT_EQ(panel->transition.state, MenuWindowAnim::Opened);
    ShowUnitPanel(For(unit), 0);
    EXPECT_EQ(panel->transition.state, MenuWindowAnim::Opened) << "nothing changed: no new open";
    // A changed value is another request: the open panel takes it without closing.
    HudPanelRequest changed = For(unit, MenuSStatus::WithForecast);
    changed.forecast[1].value = 9;
    ShowUnitPanel(changed, 0);
    EXPECT_EQ(panel->transition.state, MenuWindowAnim::Opened);
    EXPECT_EQ(panel->displayMode, MenuSStatus::WithForecast);
    EXPECT_TRUE(SameHudPanelRequest(g_hudPanelPositions[0].current, changed));
    EXPECT_FALSE(SameHudPanelRequest(g_hudPanelPositions[0].current, For(unit, MenuSStatus::WithForecast)));
}

TEST_F(HudUnitPanelTest, AnotherUnitReopensThePanelAndATimedRequestHidesItAtOnce) {
    ShowUnitPanel(For(unit), 0);
    Settle();
    // Soft-closed and opened again: the open continues from the level the close left.
    ShowUnitPanel(For(other), 0);
    EXPECT_EQ(panel->unitParam, &other->param);
    EXPECT_FLOAT_EQ(panel->transition.level, 1.0f);
    EXPECT_EQ(panel->transition.kind, MenuWindowAnim::KindSlide | MenuWindowAnim::KindFade);
    EXPECT_EQ(panel->transition.slideX, -20);
    Settle();
    ASSERT_EQ(panel->transition.state, MenuWindowAnim::Opened);
    EXPECT_FLOAT_EQ(panel->transition.level, 1.0f) << "the reversed open ends fully open";
    // A timed request for another unit hides the panel at once and fades it in from nothing.
    ShowUnitPanel(For(unit, MenuSStatus::Timed), 0);
    EXPECT_EQ(panel->unitParam, &unit->param);
    EXPECT_FLOAT_EQ(panel->transition.level, 0.0f);
    EXPECT_EQ(panel->transition.kind, MenuWindowAnim::KindFade);
    EXPECT_EQ(panel->transition.durationMs, 64);
    EXPECT_EQ(panel->countdown, MenuSStatus::TimedFrames);
}

TEST_F(HudUnitPanelTest, AHiddenDisabledOrBlockedPositionShowsNothing) {
    ShowUnitPanel(For(unit), 0);
    Settle();
    HideUnitPanel(0);
    EXPECT_EQ(g_hudPanelPositions[0].shown, 0);
    EXPECT_EQ(g_hudPanelPositions[0].current.handed[1], 255);
    Settle();
    EXPECT_EQ(panel->transition.state, MenuWindowAnim::Closed);
    // After the hide the same request shows again.
    ShowUnitPanel(For(unit), 0);
    EXPECT_EQ(panel->transition.state, MenuWindowAnim::Opening);
    HideUnitPanel(0);
    Settle();

    SetHudPanelDisabled(0, true);
    ShowUnitPanel(For(unit), 0);
    EXPECT_EQ(g_hudPanelPositions[0].shown, 0);
    SetHudPanelDisabled(0, false);
    MenuBlockFlags[10] = 1;
    ShowUnitPanel(For(unit), 0);
    EXPECT_EQ(g_hudPanelPositions[0].shown, 0);
    MenuBlockFlags[10] = 0;
    ShowUnitPanel(HudPanelRequest{}, 0);
    EXPECT_EQ(g_hudPanelPositions[0].shown, 0) << "a request of nothing";
}

} // namespace
} // namespace battlemenu_test
