// The loading icon over the sample content's layout "mn_loading_icon", read through the menu
// resources: the icon stays hidden through a long but not long enough load, shows after 30 s of
// a busy file layer and hides 64 ms after the layer went idle. The test gives the clock and the
// layer's state to each timing step.
#include "SampleLayoutTestSupport.h"
#include "kivo/application/menu/MenuLoadingIcon.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"

using Kivo::Application::MenuLoadingIcon;

namespace {

class LoadingIconTest : public sample_layout_test::SampleLayoutTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        LoadSampleLayouts({{"mn_loading_icon", "loading_icon.txt"}});
        Kivo::Framework::InitMenuSystem();
    }
    void TearDown() override {
        Kivo::Framework::ShutdownMenuSystem();
        UnloadSampleLayouts();
        FileLayerTest::TearDown();
    }

    // Steps of `dt` ms until `ms` have passed; the state after them.
    int Run(MenuLoadingIcon* icon, u64 ms, bool busy, u64 dt = 16) {
        for (u64 t = 0; t < ms; t += dt) {
            now += dt;
            icon->Step(now, busy);
        }
        return icon->state;
    }
    // Steps of 16 ms until the state changes (at most two seconds).
    int NextState(MenuLoadingIcon* icon, bool busy) {
        const int from = icon->state;
        for (int i = 0; i < 120 && icon->state == from; ++i) {
            now += 16;
            icon->Step(now, busy);
        }
        return icon->state;
    }
    static bool Shown(const Kivo::Framework::MenuDrawObject* o) {
        return o->pane != nullptr && o->pane->getParam()->getData().hidden == 0;
    }

    u64 now = 1000;
};

TEST_F(LoadingIconTest, ShowsAfterThirtySecondsOfABusyLayerAndHidesSoonAfterItIsIdle) {
    MenuLoadingIcon* icon = MenuLoadingIcon::Create();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(MenuLoadingIcon::Current(), icon);
    ASSERT_NE(icon->GetLayoutInstance(), nullptr);
    ASSERT_FALSE(icon->icon->IsDummy());
    ASSERT_FALSE(icon->spin->IsDummy());
    EXPECT_NE(icon->flags & Kivo::Framework::MenuWindowFlags::Active, 0u);
    EXPECT_EQ(icon->parent, Kivo::Framework::GetMenuRootWindow(3)->root);
    icon->lastTimeMs = now;

    // 29 999 ms of a busy layer, broken by an idle step, then 29 999 ms again: never shown.
    EXPECT_EQ(Run(icon, 29984, true), MenuLoadingIcon::StateHidden);
    EXPECT_EQ(Run(icon, 15, true, 15), MenuLoadingIcon::StateHidden);
    EXPECT_EQ(icon->busyMs, 29999u);
    EXPECT_EQ(Run(icon, 1, false, 1), MenuLoadingIcon::StateHidden);
    EXPECT_EQ(icon->busyMs, 0u);
    EXPECT_FALSE(Shown(icon->icon));
    EXPECT_EQ(icon->icon->alpha, 0);

    // The 30 000th ms shows it, with its spinner turning.
    EXPECT_EQ(Run(icon, 29999, true, 29999), MenuLoadingIcon::StateHidden);
    EXPECT_EQ(Run(icon, 1, true, 1), MenuLoadingIcon::StateShowing);
    EXPECT_TRUE(Shown(icon->icon));
    EXPECT_EQ(icon->icon->alpha, 255);
    EXPECT_TRUE(ks::lyt::isPaneAnimPlaying(icon->icon->pane->animState, "Show"));
    EXPECT_TRUE(ks::lyt::isPaneAnimPlaying(icon->spin->pane->animState, "Start"));
    EXPECT_EQ(NextState(icon, true), MenuLoadingIcon::StateShown);
    EXPECT_EQ(icon->idleMs, 0u);

    // Idle time adds up across busy steps; the 64th idle ms starts the hiding.
    EXPECT_EQ(Run(icon, 40, false, 20), MenuLoadingIcon::StateShown);
    EXPECT_EQ(Run(icon, 500, true), MenuLoadingIcon::StateShown);
    EXPECT_EQ(Run(icon, 23, false, 23), MenuLoadingIcon::StateShown);
    EXPECT_EQ(icon->idleMs, 63u);
    EXPECT_EQ(Run(icon, 1, true, 1), MenuLoadingIcon::StateShown);
    EXPECT_EQ(Run(icon, 1, false, 1), MenuLoadingIcon::StateHiding);
    EXPECT_TRUE(ks::lyt::isPaneAnimPlaying(icon->icon->pane->animState, "Hide"));
    EXPECT_EQ(NextState(icon, false), MenuLoadingIcon::StateHidden);
    EXPECT_FALSE(Shown(icon->icon));
    EXPECT_EQ(icon->icon->alpha, 0);
}

TEST_F(LoadingIconTest, AClockThatGoesBackCountsOneFrameAndTheWindowStepsOnlyAfterAnUpdate) {
    MenuLoadingIcon* icon = MenuLoadingIcon::Create();
    ASSERT_NE(icon, nullptr);
    icon->lastTimeMs = 5000;
    icon->Step(4000, true);
    EXPECT_EQ(icon->busyMs, 16u);
    EXPECT_EQ(icon->lastTimeMs, 4000u);

    // The draw pass runs the step only after an update reached the window.
    icon->lastTimeMs = 0;
    (void)icon->Procedure(Kivo::Framework::WindowMsg{Kivo::Framework::WindowMsgId::DrawPass, 0, 0, 0});
    EXPECT_EQ(icon->lastTimeMs, 0u);
    (void)icon->Procedure(Kivo::Framework::WindowMsg{Kivo::Framework::WindowMsgId::Update, 0, 0, 0});
    EXPECT_EQ(icon->ticked, 1);
    (void)icon->Procedure(Kivo::Framework::WindowMsg{Kivo::Framework::WindowMsgId::DrawPass, 0, 0, 0});
    EXPECT_EQ(icon->ticked, 0);
    EXPECT_NE(icon->lastTimeMs, 0u);
}

} // namespace
