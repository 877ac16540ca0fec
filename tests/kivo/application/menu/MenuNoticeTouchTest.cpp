// The notice window's touch over the sample layout "mn_notice" (read through the menu
// resources): a press inside the touch area (its left and top edges included) sends every shown
// notice away, a press outside leaves them.

#include "SampleLayoutTestSupport.h"
#include "kivo/application/menu/MenuNoticeWindow.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"

using Kivo::Application::MenuNoticeWindow;

namespace {

class NoticeTouchTest : public sample_layout_test::SampleLayoutTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        LoadSampleLayouts({{"mn_notice", "notice.txt"}});
        Kivo::Framework::InitMenuSystem();
    }
    void TearDown() override {
        Kivo::Framework::ShutdownMenuSystem();
        UnloadSampleLayouts();
        FileLayerTest::TearDown();
    }
};

TEST_F(NoticeTouchTest, APressInsideTheTouchAreaSendsTheShownNoticesAway) {
    MenuNoticeWindow* w = MenuNoticeWindow::Create();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->GetLayoutInstance(), nullptr);
    const Kivo::Framework::MenuDrawObject* area = w->FindDrawObject(MenuNoticeWindow::TouchAreaPane);
    ASSERT_FALSE(area->IsDummy());
    const auto r = area->GetPaneRect(true);
    ASSERT_GT(r.w, 0.0f);
    const struct Case {
        const char* what;
        f32 x, y;
        bool away;
    } cases[] = {
        {"the top left corner", r.x, r.y, true}, {"inside", r.x + r.w / 2, r.y + r.h / 2, true},
        {"left of it", r.x - 1, r.y + 1, false}, {"past its right edge", r.x + r.w, r.y + 1, false},
        {"above it", r.x + 1, r.y - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->ResetSlots();
        w->slots[0] = {MenuNoticeWindow::SlotPanes[0][0], 50.0f, MenuNoticeWindow::SlotShown};
        w->slots[1] = {MenuNoticeWindow::SlotPanes[1][0], 50.0f, MenuNoticeWindow::SlotSlidingIn};
        w->OnTouch(c.x, c.y);
        EXPECT_EQ(w->slots[0].state, c.away ? MenuNoticeWindow::SlotSlidingOut : MenuNoticeWindow::SlotShown);
        // A notice still sliding in stays.
        EXPECT_EQ(w->slots[1].state, MenuNoticeWindow::SlotSlidingIn);
    }
}

} // namespace
