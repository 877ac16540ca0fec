// The select help's capture: the panes whose records carry an explanation row, shown and in
// view, in the order the layer windows and their panes are visited.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "AreaPool.h"
#include "kivo/framework/MenuDrawParamManager.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/Sys.h"
#include "support/RegisteredPool.h"
#include "writers/LayoutWriter.h"

namespace capture_test {

using namespace Kivo::Framework;

class CaptureWindow : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg&) override { return 0; }
};

// Pane 2 explains row 3 for id 7 with its marker 5 right and 6 down; 3 has no row; 4 is kept
// out; 5 is hidden; the list's two rows explain row 4, the second row's marker falls below the
// list's rectangle.
constexpr const char* kCaptureLayout = "root 1 r size 1920 1080\n"
                                       "  image 2 a pos 100 50 size 40 40 help 3 5 6 user 7\n"
                                       "  image 3 b pos 200 50 size 40 40\n"
                                       "  image 4 c pos 300 50 size 40 40 help 3 helpoff\n"
                                       "  image 5 d pos 400 50 size 40 40 help 3 hidden\n"
                                       "  list 8 rows pos 0 400 size 300 60 grid 2 1 cell 300 50\n"
                                       "    image 9 row size 300 50 help 4 10 10\n";

class MenuDrawParamManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 8u << 20, "menu test");
        ASSERT_TRUE(sys.setup(4, 256, pool.get()));
        instances.emplace(4, pool.get(), 0, nullptr);
        kivo::tools::LayoutDesc desc;
        std::string error;
        if (!kivo::tools::parseLayoutText(kCaptureLayout, desc, error)) throw std::runtime_error(error);
        archive = kivo::tools::buildLayoutArchive("capture.lyt", desc);
        g_menuSystem = MenuSystem{};
        root = NewMenuWindow<CaptureWindow>();
        root->Open(0, nullptr);
        g_menuSystem.roots[1].root = root;
        for (CaptureWindow*& w : windows) {
            w = NewMenuWindow<CaptureWindow>();
            w->Open(0, nullptr);
            ks::lyt::InstanceDesc d;
            d.data = archive.data();
            d.size = archive.size();
            ks::lyt::Instance* instance = nullptr;
            const ks::lyt::InstanceHandle h = ks::lyt::Instance::createRegistered(d, -1, &instance);
            ASSERT_NE(instance, nullptr);
            w->layoutSlot = h.slot;
            w->layoutSerial = h.serial;
            instance->run();
            w->flags |= MenuWindowFlags::Active;
            MenuWindow::AddChild(root, w);
        }
        m = MenuDrawParamManager{};
    }
    void TearDown() override {
        g_menuSystem = MenuSystem{};
        for (CaptureWindow* w : windows)
            if (w != nullptr) {
                // Unlinked first: the root's own delete walks its children.
                if (w->parent != nullptr) MenuWindow::RemoveChild(w->parent, w);
                MenuWindow::Delete(w);
            }
        if (root != nullptr) MenuWindow::Delete(root);
        instances.reset();
        area.reset();
    }

    std::unique_ptr<framework_test::AreaPool> area;
    kivo::test::RegisteredPool pool{16u << 20, "capture"};
    ks::lyt::Sys sys;
    ks::lyt::ResourceManager resources{pool.get()};
    std::optional<ks::lyt::InstanceManager> instances;
    kivo::tools::Bytes archive;
    CaptureWindow* root = nullptr;
    CaptureWindow* windows[2] = {};
    MenuDrawParamManager m;
};

TEST_F(MenuDrawParamManagerTest, ShownPanesWithARowAreCapturedWithTheirOffsetIdAndRowInVisitOrder) {
    windows[1]->flags &= ~MenuWindowFlags::Active;
    m.CaptureSelectHelp();
    ASSERT_EQ(m.count, 2);
    EXPECT_EQ(m.entries[0].x, 105.0f);
    EXPECT_EQ(m.entries[0].y, 56.0f);
    EXPECT_EQ(m.entries[0].width, 40.0f);
    EXPECT_EQ(m.entries[0].userId, 7);
    EXPECT_EQ(m.entries[0].helpTag, 3);
    EXPECT_NE(m.entries[0].paneHash, 0u);
    // The list's first row; the second row's marker at y 460 lies below the list.
    EXPECT_EQ(m.entries[1].x, 10.0f);
    EXPECT_EQ(m.entries[1].y, 410.0f);
    EXPECT_EQ(m.entries[1].helpTag, 4);
}

TEST_F(MenuDrawParamManagerTest, WindowsOutOfTheCaptureLevelOrInactiveAreLeftOut) {
    m.CaptureSelectHelp();
    EXPECT_EQ(m.count, 4);
    windows[0]->SetPriority(100);
    m.levels[0] = 90;
    m.CaptureSelectHelp();
    EXPECT_EQ(m.count, 2);
    windows[1]->flags &= ~MenuWindowFlags::Active;
    m.CaptureSelectHelp();
    EXPECT_EQ(m.count, 0);
}

TEST_F(MenuDrawParamManagerTest, TheHundredAndTwentyEighthPaneIsNotCaptured) {
    ks::lyt::PaneBase* a = windows[0]->GetLayoutInstance()->getRootPane()->getChildPaneAll("a");
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < MenuDrawParamManager::Capacity; ++i)
        ASSERT_TRUE(m.CaptureButton(a));
    EXPECT_FALSE(m.CaptureButton(a));
    EXPECT_EQ(m.count, 127);
}

TEST(SelectHelpTextShiftTest, ATextPaneIsCapturedWhereItsDrawnTextStarts) {
    // A pane at x 100, 200 wide, whose text is 80 wide.
    struct Case {
        u32 alignment, origin;
        f32 expected;
    };
    const Case cases[] = {
        {1, 0, 160}, {1, 1, 60},  {1, 2, 20},  {2, 0, 220}, {2, 1, 120},
        {2, 2, 20},  {0, 1, 100}, {1, 3, 100}, {3, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << c.alignment << ", origin " << c.origin);
        EXPECT_EQ(ShiftTextCaptureX(100, 200, 80, c.alignment, c.origin), c.expected);
    }
}

} // namespace capture_test
