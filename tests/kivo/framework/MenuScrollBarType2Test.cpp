// The fading scroll bar over a pane tree of its six parts.
#include "kivo/framework/MenuScrollBarType2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "AreaPool.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "support/RegisteredPool.h"

namespace {

using namespace Kivo::Framework;

class MenuScrollBarType2Test : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 8u << 20, "menu test");
        InitMenuSystem();
        bar = CreateScrollBar(nullptr, 0);
        ASSERT_NE(bar, nullptr);
        // Track parts of 16 and thumb parts of 8, the thumb starting where the track's middle does.
        root = ks::lyt::RootParam::create(pool.get());
        const f32 layout[6][3] = {{0, 16, 24}, {16, 16, 24}, {32, 16, 24}, {16, 8, 16}, {24, 8, 16}, {32, 8, 16}};
        for (int i = 0; i < 6; ++i) {
            ks::lyt::PaneParamBase* p = root->addChild(static_cast<u32>(ks::lyt::PaneType::Image));
            std::strcpy(p->getData().name, MenuScrollBarType2::PartNames[i]);
            p->getData().position[1] = layout[i][0];
            p->getData().size[0] = layout[i][2];
            p->getData().size[1] = layout[i][1];
        }
        tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        ASSERT_TRUE(BuildDrawObjectsFromPanes(bar, tree));
        MenuDrawObject** parts[6] = {&bar->trackTop, &bar->trackMiddle, &bar->trackBottom,
                                     &bar->thumbTop, &bar->thumbMiddle, &bar->thumbBottom};
        for (int i = 0; i < 6; ++i) {
            *parts[i] = bar->drawObjects->objects[i + 1];
            ASSERT_STREQ((*parts[i])->pane->getParam()->getData().name, MenuScrollBarType2::PartNames[i]);
        }
    }
    void TearDown() override {
        MenuWindow::Delete(bar);
        tree->finalize();
        ks::lyt::RootPane::destroy(tree);
        ks::lyt::RootParam::destroy(root);
        ShutdownMenuSystem();
        area.reset();
    }
    static f32 Y(const MenuDrawObject* o) { return o->pane->getParam()->getData().position[1]; }
    static f32 H(const MenuDrawObject* o) { return o->pane->getParam()->currentSize[1]; }
    int UpdatesUntil(i32 target) {
        for (int n = 1; n <= 20; ++n) {
            bar->Procedure(WindowMsg{WindowMsgId::Update});
            if (bar->alpha == target) return n;
        }
        return 0;
    }

    std::unique_ptr<framework_test::AreaPool> area;
    kivo::test::RegisteredPool pool{8u << 20, "panes"};
    MenuScrollBarType2* bar = nullptr;
    ks::lyt::RootParam* root = nullptr;
    ks::lyt::RootPane* tree = nullptr;
};

TEST_F(MenuScrollBarType2Test, FadesInWhileTheContentIsLongerThanTheViewAndOutOtherwise) {
    EXPECT_EQ(bar->alpha, 255);
    EXPECT_EQ(bar->FadeStep(), 31);
    bar->viewSize = 4;
    bar->contentSize = 12;
    bar->ResetFade();
    EXPECT_EQ(UpdatesUntil(248), 8);
    EXPECT_EQ(UpdatesUntil(255), 1) << "clamped at the ninth update";
    EXPECT_EQ(bar->thumbMiddle->alpha, 255);
    EXPECT_FLOAT_EQ(bar->thumbMiddle->pane->getParam()->getData().color[3], 1.0f);

    bar->contentSize = 4; // fits the view
    EXPECT_EQ(UpdatesUntil(0), 9);
    EXPECT_EQ(bar->trackTop->alpha, 0);
    bar->contentSize = 20;
    bar->Procedure(WindowMsg{WindowMsgId::Update});
    EXPECT_EQ(bar->alpha, 31) << "growing content brings it back";
    bar->forceHidden = 1;
    bar->Procedure(WindowMsg{WindowMsgId::Update});
    EXPECT_EQ(bar->alpha, 0);
    bar->fadeFrames = 0;
    EXPECT_EQ(bar->FadeStep(), 0);
}

TEST_F(MenuScrollBarType2Test, TheTrackGrowsAndTheThumbFollowsTheView) {
    bar->viewSize = 200;
    bar->contentSize = 600;
    bar->SetTrackLength(200);
    EXPECT_EQ(bar->trackLength, 168) << "the middle takes what the three parts lack";
    EXPECT_FLOAT_EQ(Y(bar->trackBottom), 184.0f);
    // A third of the content shown: a thumb of 56, its middle one longer for the rounding.
    EXPECT_FLOAT_EQ(Y(bar->thumbTop), 16.0f);
    EXPECT_FLOAT_EQ(Y(bar->thumbMiddle), 24.0f);
    EXPECT_FLOAT_EQ(H(bar->thumbMiddle), 41.0f);
    EXPECT_FLOAT_EQ(Y(bar->thumbBottom), 65.0f);

    bar->SetScrollPosition(150);
    EXPECT_FLOAT_EQ(Y(bar->thumbTop), 16.0f + 42.0f);
    bar->SetScrollPosition(1000);
    EXPECT_FLOAT_EQ(Y(bar->thumbTop) + 56.0f, 16.0f + 168.0f) << "past the end the thumb ends with the track";

    // A track longer than the content divides by the track: the thumb covers the view's units.
    bar->contentSize = 100;
    bar->viewSize = 50;
    bar->SetScrollPosition(0);
    EXPECT_FLOAT_EQ(H(bar->thumbMiddle), 50.0f - 16.0f + 1.0f);
}

TEST_F(MenuScrollBarType2Test, NoLengthsHidesTheTrackAndUnsetSizesLeaveTheThumb) {
    bar->SetScrollPosition(0);
    EXPECT_FALSE(bar->trackMiddle->IsVisible()) << "nothing to scroll over";
    bar->SetTrackLength(100);
    EXPECT_EQ(bar->contentSize, -1);
    EXPECT_FLOAT_EQ(H(bar->thumbMiddle), 8.0f) << "laid out again only once the content is known";
}

} // namespace
