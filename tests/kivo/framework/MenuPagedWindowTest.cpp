#include "kivo/framework/MenuPagedWindow.h"

#include <gtest/gtest.h>

#include <memory>

#include "AreaPool.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"

using namespace Kivo::Framework;

namespace {

class Page : public MenuGroupDrawObject {
public:
    void SetVisible(bool visible, bool withChildren) override {
        shown = visible ? 1 : 0;
        tree = withChildren;
    }
    int shown = -1;
    bool tree = false;
};

class Paged : public MenuPagedWindow {
public:
    u64 Procedure(const WindowMsg&) override { return 0; }
};

class MenuPagedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 4u << 20, "paged window test");
        InitMenuSystem();
        window = NewMenuWindow<Paged>();
        ASSERT_NE(window, nullptr);
        window->Initialize(0, &MenuWindowWrap::DefaultProcedure, nullptr);
        window->pages = table;
        window->pageCount = 3;
    }
    void TearDown() override {
        ShutdownMenuSystem();
        area.reset();
    }
    std::unique_ptr<framework_test::AreaPool> area;
    Page pages[3];
    MenuDrawObject* table[3] = {&pages[0], &pages[1], &pages[2]};
    Paged* window = nullptr;
};

TEST_F(MenuPagedWindowTest, ShowsTheAskedPageAndOpensUnderTheLayerRoot) {
    struct Case {
        bool plain;
        int index;
        int shown[3];
    };
    const Case cases[] = {
        {true, 2, {0, -1, 1}},
        {false, 1, {0, 1, -1}},
        {false, 0, {1, -1, -1}}, // hidden, then shown again
        {true, 5, {0, -1, -1}},  // no such page: page 0 stays hidden
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        for (Page& p : pages)
            p.shown = -1;
        window->stateFlags |= MenuWindowState::Parked;
        window->OpenPage(c.plain, c.index, 0x55);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pages[i].shown, c.shown[i]) << i;
        EXPECT_TRUE(pages[0].tree);
        EXPECT_EQ(window->pageIndex, c.index);
        EXPECT_EQ(window->pageArg, 0x55u);
        EXPECT_EQ(window->stateFlags & MenuWindowState::Parked, 0);
        EXPECT_EQ(window->parent, GetMenuRootWindow(0)->root);
        if (!c.plain) {
            EXPECT_EQ(window->transitionState(), MenuWindowAnim::Opened); // at once
        }
    }
}

} // namespace
