// A window whose layout carries its open and close animations opens and closes by them.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>
#include "AreaPool.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "support/RegisteredPool.h"

namespace {

using namespace Kivo::Framework;

class LoggingWindow : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg& msg) override {
        if (msg.id == WindowMsgId::OpenFinished || msg.id == WindowMsgId::CloseFinished) finished.push_back(msg.id);
        return 0;
    }
    std::vector<u32> finished;
};

class MenuWindowLayoutAnimTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 8u << 20, "menu test");
        InitMenuSystem();
    }
    void TearDown() override {
        ShutdownMenuSystem();
        for (ks::lyt::RootPane* tree : trees) {
            tree->finalize();
            ks::lyt::RootPane::destroy(tree);
        }
        for (ks::lyt::RootParam* root : roots)
            ks::lyt::RootParam::destroy(root);
        area.reset();
    }
    // A window over a layout of one group; the group carries the named animations.
    LoggingWindow* Make(std::initializer_list<std::pair<const char*, f32>> anims) {
        auto* w = NewMenuWindow<LoggingWindow>();
        w->Open(0, nullptr);
        ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
        ks::lyt::PaneParamBase* group = root->addChild(static_cast<u32>(ks::lyt::PaneType::Group));
        std::strcpy(group->getData().name, "frame");
        i32 key = 1;
        for (const auto& [name, length] : anims)
            EXPECT_NE(group->addAnimation(name, key++, length, 0), nullptr);
        ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        EXPECT_TRUE(BuildDrawObjectsFromPanes(w, tree));
        roots.push_back(root);
        trees.push_back(tree);
        return w;
    }
    // Layer updates until the window hears `id`; how many it took (0: not within 60).
    static int FramesUntil(LoggingWindow* w, u32 id) {
        for (int frame = 1; frame <= 60; ++frame) {
            UpdateMenuLayer(0, false, false);
            if (!w->finished.empty() && w->finished.back() == id) return frame;
        }
        return 0;
    }

    std::unique_ptr<framework_test::AreaPool> area;
    kivo::test::RegisteredPool pool{8u << 20, "panes"};
    std::vector<ks::lyt::RootParam*> roots;
    std::vector<ks::lyt::RootPane*> trees;
};

TEST_F(MenuWindowLayoutAnimTest, TheLayoutsAnimationsTimeTheOpenAndTheClose) {
    const struct {
        bool anims;
        u16 durationMs;
        int openFrames, closeFrames;
    } cases[] = {
        {true, 0, 12, 6},    // the animations' own lengths
        {true, 100, 6, 6},   // a timed transition keeps its time
        {false, 0, 1, 1},    // nothing to play: done on the next frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anims << " " << c.durationMs);
        LoggingWindow* w = c.anims ? Make({{"MenuWindowOpen", 12}, {"MenuWindowClose", 6}}) : Make({});
        w->transition.durationMs = c.durationMs;
        ASSERT_TRUE(MenuWindow::Open(GetMenuRootWindow(0)->root, w, nullptr));
        EXPECT_EQ(w->HasAnim("MenuWindowOpen", true), c.anims);
        EXPECT_EQ(FramesUntil(w, WindowMsgId::OpenFinished), c.openFrames);
        w->flags |= MenuWindowFlags::Active;
        ASSERT_TRUE(MenuWindow::StartTransition(w, nullptr, false));
        EXPECT_EQ(w->HasAnim("MenuWindowClose", true), c.anims);
        EXPECT_EQ(FramesUntil(w, WindowMsgId::CloseFinished), c.closeFrames);
    }
}

TEST_F(MenuWindowLayoutAnimTest, OpeningAgainDropsTheLastCloseAnimationSoItCannotHideTheOpen) {
    LoggingWindow* w = Make({{"MenuWindowOpen", 4}, {"MenuWindowClose", 4}});
    ks::lyt::PaneBase* group = w->drawObjects->root->getFirstChild();
    const i32 closeKey = 2;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(MenuWindow::Open(GetMenuRootWindow(0)->root, w, nullptr));
        EXPECT_EQ(group->animState.findByKey(closeKey), nullptr) << "the close held on its last frame is gone";
        EXPECT_TRUE(w->HasAnim("MenuWindowOpen", true));
        EXPECT_EQ(FramesUntil(w, WindowMsgId::OpenFinished), 4);
        w->flags |= MenuWindowFlags::Active;
        ASSERT_TRUE(MenuWindow::StartTransition(w, nullptr, false));
        EXPECT_EQ(FramesUntil(w, WindowMsgId::CloseFinished), 4);
        EXPECT_NE(group->animState.findByKey(closeKey), nullptr) << "a close stays on its last frame";
    }
}

TEST_F(MenuWindowLayoutAnimTest, TheLongestAnimationOfTheNameCounts) {
    LoggingWindow* w = Make({{"MenuWindowOpen", 9}});
    EXPECT_EQ(w->GetLayoutAnimLength("MenuWindowOpen"), 9.0f);
    EXPECT_EQ(w->GetLayoutAnimLength("Other"), -1.0f);
    w->transition.openName = "Other";
    ASSERT_TRUE(MenuWindow::Open(GetMenuRootWindow(0)->root, w, nullptr));
    EXPECT_FALSE(w->HasAnim("MenuWindowOpen", true)) << "only the window's own open animation plays";
}

TEST_F(MenuWindowLayoutAnimTest, AnAnimationCallOverAWindowTreeReachesTheChildWindowsLayouts) {
    LoggingWindow* parent = Make({{"Glow", 8}});
    LoggingWindow* child = Make({{"Glow", 8}});
    LoggingWindow* grandchild = Make({{"Glow", 8}});
    LoggingWindow* other = Make({{"Dim", 8}});
    MenuWindow::AddChild(parent, child);
    MenuWindow::AddChild(child, grandchild);
    MenuWindow::AddChild(parent, other);
    StartAnimInWindowTree(parent, "Glow");
    EXPECT_TRUE(parent->HasAnim("Glow", true));
    EXPECT_TRUE(child->HasAnim("Glow", true));
    EXPECT_TRUE(grandchild->HasAnim("Glow", true));
    EXPECT_FALSE(other->HasAnim("Dim", true)) << "a layout without the name plays nothing";
    // A window opened at once shows its children's open animation at its end as well.
    LoggingWindow* box = Make({{"MenuWindowOpen", 10}});
    LoggingWindow* inner = Make({{"MenuWindowOpen", 10}});
    MenuWindow::AddChild(box, inner);
    MenuWindow::OpenWithParam(GetMenuRootWindow(0)->root, box, nullptr);
    EXPECT_TRUE(inner->HasAnim("MenuWindowOpen", true));
    SetAnimFrameInWindowTree(nullptr, "Glow", 1.0f); // nothing to do
}

TEST_F(MenuWindowLayoutAnimTest, RestartAnimTreeStartsTheNameAgainAtTheRateOverTheWindowTree) {
    LoggingWindow* parent = Make({{"Glow", 8}});
    LoggingWindow* child = Make({{"Glow", 8}});
    LoggingWindow* other = Make({{"Dim", 8}});
    MenuWindow::AddChild(parent, child);
    MenuWindow::AddChild(parent, other);
    const auto glowEntry = [](LoggingWindow* w) -> ks::lyt::PaneAnimEntry* {
        ks::lyt::PaneBase* group = w->drawObjects->root->getFirstChild();
        return group->animState.getCount() != 0 ? group->animState.getEntry(0) : nullptr;
    };
    parent->RestartAnimTree("Glow", 2.0f);
    ASSERT_NE(glowEntry(child), nullptr) << "the child window's layout too";
    EXPECT_EQ(glowEntry(child)->speed, 2.0f);
    EXPECT_EQ(glowEntry(parent)->speed, 2.0f);
    EXPECT_EQ(glowEntry(other), nullptr) << "a layout without the name plays nothing";
    glowEntry(child)->elapsed = 5.0f;
    parent->RestartAnimTree("Glow", 0.5f);
    ASSERT_NE(glowEntry(child), nullptr);
    EXPECT_EQ(glowEntry(child)->elapsed, 0.0f) << "from its start";
    EXPECT_EQ(glowEntry(child)->speed, 0.5f);
    EXPECT_EQ(child->drawObjects->root->getFirstChild()->animState.getCount(), 1u) << "restarted, not added";
}

TEST_F(MenuWindowLayoutAnimTest, OpeningStartsTheLayoutsAutomaticAnimationsFromTheirStart) {
    LoggingWindow* w = Make({{"Idle", 30}, {"Glow", 8}});
    ks::lyt::PaneBase* group = w->drawObjects->root->getFirstChild();
    ks::lyt::PaneAnimation* idle = group->getParam()->getAnimations();
    ASSERT_NE(idle, nullptr);
    idle->autoPlay = 1;
    w->startAutoAnim();
    ASSERT_EQ(group->animState.getCount(), 1u) << "only the automatic one";
    group->animState.getEntry(0)->elapsed = 12.0f;
    ASSERT_TRUE(MenuWindow::Open(GetMenuRootWindow(0)->root, w, nullptr));
    ASSERT_EQ(group->animState.getCount(), 1u);
    EXPECT_EQ(group->animState.getEntry(0)->elapsed, 0.0f) << "the open starts it again";
    EXPECT_TRUE(w->HasAnim("Idle", true));
    EXPECT_FALSE(w->HasAnim("Glow", true));
}

} // namespace
