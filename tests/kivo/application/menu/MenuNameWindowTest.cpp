// The name plate over a layout of the test's own: the frame and the two plates of
// "mn_name_window" by their name hashes.
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "MenuPaneTestSupport.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"

using namespace Kivo::Application;
using namespace Kivo::Framework;
namespace Id = Kivo::Framework::WindowMsgId;

namespace {

constexpr f32 PlateW = 200, PlateH = 40;

class NameWindowTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        InitMenuSystem();
    }
    void TearDown() override {
        for (MenuNameWindow* w : windows)
            if (MenuWindow::DestroyTree(w) || MenuWindow::DestroyTree(w)) MenuWindow::Delete(w);
        ShutdownMenuSystem();
        for (auto& [root, tree] : layouts) {
            tree->finalize();
            ks::lyt::RootPane::destroy(tree);
            ks::lyt::RootParam::destroy(root);
        }
        TaggedTextTest::TearDown();
    }
    static ks::lyt::PaneParamBase* Add(ks::lyt::PaneParamBase* parent, ks::lyt::PaneType type, u32 hash, f32 w, f32 h,
                                       f32 x = 0) {
        return menutest::AddHashedPane(parent, type, hash, w, h, x);
    }
    // A plate whose plates sit `plateX` into the window.
    MenuNameWindow* Make(f32 plateX = 0) {
        MenuNameWindow* w = MenuNameWindow::Create(79, true);
        EXPECT_NE(w, nullptr);
        windows.push_back(w);
        using T = ks::lyt::PaneType;
        ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
        Add(root, T::Group, MenuNameWindow::FramePane, PlateW, PlateH, plateX);
        Add(root, T::Group, MenuNameWindow::PlatePanes[0], PlateW, PlateH, plateX);
        Add(root, T::Group, MenuNameWindow::PlatePanes[1], PlateW, PlateH, plateX);
        ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        layouts.push_back({root, tree});
        EXPECT_TRUE(BuildDrawObjectsFromPanes(w, tree));
        w->Procedure(WindowMsg{Id::Create, 79, 0, 0});
        return w;
    }
    static void Frame() { UpdateMenuLayer(0, true, false); }

    std::vector<MenuNameWindow*> windows;
    std::vector<std::pair<ks::lyt::RootParam*, ks::lyt::RootPane*>> layouts;
};

TEST_F(NameWindowTest, CreateKeepsItsFieldsAndCachesTheMargin) {
    MenuNameWindow* w = Make();
    EXPECT_EQ(w->priority, 79);
    EXPECT_EQ(w->variant, 0);
    EXPECT_EQ(w->closeCountdown, 0);
    EXPECT_EQ(w->anchor, -1);
    EXPECT_EQ(w->closed, 0);
    EXPECT_EQ(w->secondFlag, 1);
    EXPECT_NE(w->flags & MenuWindowFlags::FromFactory, 0u);
    const u16 margin = MenuNameWindow::Margin();
    windows.push_back(MenuNameWindow::Create(10, false));
    EXPECT_EQ(windows.back()->secondFlag, 0);
    EXPECT_EQ(MenuNameWindow::Margin(), margin);
}

TEST_F(NameWindowTest, ClampedPositionsStayInsideTheSafeAreaAtBothEdges) {
    struct Case {
        const char* what;
        f32 plateX;
        short x, y;
        bool clamp;
        f32 windowX, windowY;
    };
    const Case cases[] = {
        {"inside: unchanged", 0, 500, 300, true, 500, 300},
        {"left and top edges", 0, 10, 5, true, 96, 54},
        {"right and bottom edges: the plate ends at 1824 and 1026", 0, 1800, 1050, true, 1824 - PlateW, 1026 - PlateH},
        {"the plate's offset in the window counts", 20, 10, 60, true, 96 - 20, 60},
        {"right edge with an offset", 20, 1700, 60, true, 1824 - PlateW - 20, 60},
        {"unclamped: anywhere", 0, 1900, 1070, false, 1900, 1070},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuNameWindow* w = Make(c.plateX);
        w->SetPosition(c.x, c.y, false, c.clamp);
        EXPECT_FLOAT_EQ(w->x, c.windowX);
        EXPECT_FLOAT_EQ(w->y, c.windowY);
    }
}

TEST_F(NameWindowTest, SetTypeShowsTheVariantAndClosesAfterItsFrames) {
    MenuNameWindow* w = Make();
    w->objects[1]->SetVisible(true, true);
    w->SetType(1, 90);
    EXPECT_FALSE(w->objects[1]->IsVisible());
    EXPECT_TRUE(w->objects[2]->IsVisible());
    EXPECT_NE(w->flags & MenuWindowFlags::Open, 0u);
    w->flags |= MenuWindowFlags::Active;
    for (int i = 0; i < 89; ++i)
        w->Procedure(WindowMsg{Id::Update, 0, 0, 0});
    EXPECT_EQ(w->closed, 0);
    w->Procedure(WindowMsg{Id::Update, 0, 0, 0});
    EXPECT_EQ(w->closed, 1);
    EXPECT_EQ(w->closeCountdown, 0);

    // Variant 0 for 0 frames stays until its owner hides it; variant 1 keeps its visibility.
    w->SetType(0, 0);
    EXPECT_TRUE(w->objects[1]->IsVisible());
    EXPECT_TRUE(w->objects[2]->IsVisible());
    w->flags |= MenuWindowFlags::Active;
    for (int i = 0; i < 300; ++i)
        w->Procedure(WindowMsg{Id::Update, 0, 0, 0});
    EXPECT_EQ(w->closed, 0);
    // An inactive plate does not count down.
    w->SetType(0, 1);
    w->flags &= ~MenuWindowFlags::Active;
    w->Procedure(WindowMsg{Id::Update, 0, 0, 0});
    EXPECT_EQ(w->closeCountdown, 1);
}

} // namespace

namespace {

// The plate gives up its active state while the select help is open and takes it back after,
// unless its switch is off or it is made to stay (second flag bit 1); a plate inactive at the
// open stays inactive.
TEST_F(NameWindowTest, TheSelectHelpTakesThePlatesActiveStateUntilItCloses) {
    struct Case {
        const char* what;
        bool active;
        u8 selectHelpSwitch;
        u8 secondFlag;
        bool activeWhileOpen;
        bool activeAfter;
    } cases[] = {
        {"active", true, 1, 1, false, true},
        {"inactive", false, 1, 1, false, false},
        {"switch off", true, 0, 1, true, true},
        {"made to stay", true, 1, 3, true, true},
    };
    for (const Case& c : cases) {
        MenuNameWindow* w = Make();
        w->selectHelpSwitch = c.selectHelpSwitch;
        w->secondFlag = c.secondFlag;
        w->SetActive(c.active);
        w->OnSelectHelpOpened();
        EXPECT_EQ((w->flags & MenuWindowFlags::Active) != 0, c.activeWhileOpen) << c.what;
        w->OnSelectHelpClosed();
        EXPECT_EQ((w->flags & MenuWindowFlags::Active) != 0, c.activeAfter) << c.what;
        // A second close without an open changes nothing.
        w->SetActive(false);
        w->OnSelectHelpClosed();
        EXPECT_EQ(w->flags & MenuWindowFlags::Active, 0u) << c.what;
    }
}

} // namespace
