#include <gtest/gtest.h>

#include "kivo/application/menu/DropItemMenu.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/TaggedTextSupport.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuWindow;
namespace Id = Kivo::Framework::WindowMsgId;

namespace {

class DropItemMenuTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        Kivo::Framework::InitMenuSystem();
        ASSERT_NE(DropItemMenu::Create(), nullptr);
        EXPECT_EQ(DropItemMenu::Create(), DropItemMenu::Get()) << "one resident window";
    }
    void TearDown() override {
        DropItemMenu::DestroyWindow();
        Kivo::Framework::ShutdownMenuSystem();
        *Kivo::Framework::GetMenuInputState() = {};
        MenuBlockFlags[7] = 0;
        TaggedTextTest::TearDown();
    }
    static DropItemMenu& W() { return *DropItemMenu::Get(); }
    static void Open(i32 count, i32 autoFrames, u8 noFocus) {
        static DropItemMenuData data;
        data = DropItemMenuData{};
        data.count = count;
        for (i32 i = 0; i < count; ++i)
            data.entries[i] = SpoilsList::ItemListEntry{static_cast<u16>(10 + i), 1, 0};
        data.autoFrames = autoFrames;
        data.noFocus = noFocus;
        DropItemMenu::ShowList(data);
    }
    // Update messages until the page changes; the number sent.
    static int UpdatesUntilPageTurns(int limit = 400) {
        const u8 from = W().page;
        for (int n = 1; n <= limit; ++n) {
            W().Send(Id::Update);
            MenuWindow::UpdateTransition(&W());
            if (W().page != from || W().closed != 0) return n;
        }
        return -1;
    }
    static void SettlePage() {
        for (int i = 0; i < 4 && W().pageState != DropItemMenu::PageShown; ++i)
            W().Send(Id::Update);
    }
};

TEST(DropItemMenuPages, PageCountsAndRows) {
    struct Case {
        i32 count, pages, lastRows;
    } cases[] = {{1, 1, 1}, {10, 1, 10}, {11, 2, 1}, {34, 4, 4}, {40, 4, 10}, {512, 52, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(DropItemMenu::PageCount(c.count), c.pages);
        EXPECT_EQ(DropItemMenu::RowsOnPage(c.count, c.pages - 1), c.lastRows);
        if (c.pages > 1) {
            EXPECT_EQ(DropItemMenu::RowsOnPage(c.count, 0), 10);
        }
        EXPECT_EQ(DropItemMenu::RowsOnPage(c.count, c.pages), 0);
    }
    EXPECT_EQ(DropItemMenu::PageCount(0), 0);
}

TEST_F(DropItemMenuTest, AutoAdvanceTurnsPagesOnTheUpdateThatFindsTheCounterPastTheDelay) {
    struct Case {
        i32 autoFrames;
        u8 noFocus;
        int updates; // update messages until the first page turns
    } cases[] = {{120, 0, 122}, {120, 1, 122}, {0, 1, 62}, {5, 1, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.autoFrames << " " << int(c.noFocus));
        Open(25, c.autoFrames, c.noFocus);
        ASSERT_EQ(W().closed, 0);
        EXPECT_EQ(W().pageCount, 3);
        EXPECT_NE(MenuBlockFlags[7] & (1u << 6), 0u);
        EXPECT_EQ(UpdatesUntilPageTurns(), c.updates);
        SettlePage();
        // Every later page waits as long again, counted from its start (the first update of a
        // page already counts 1).
        EXPECT_EQ(UpdatesUntilPageTurns(), c.updates - 1);
        SettlePage();
        const int last = UpdatesUntilPageTurns();
        EXPECT_EQ(last, c.updates - 1) << "the last page closes the window";
        EXPECT_EQ(W().closed, 1);
        EXPECT_EQ(DropItemMenu::IsDone(), 1);
        EXPECT_EQ(MenuBlockFlags[7] & (1u << 6), 0u);
    }
}

TEST_F(DropItemMenuTest, WithoutAutoAdvanceAPressTurnsThePageOnceElevenUpdatesHavePassed) {
    Open(11, 0, 0);
    EXPECT_EQ(UpdatesUntilPageTurns(300), -1) << "no delay: it waits for the player";
    DropItemMenu::DestroyWindow();
    ASSERT_NE(DropItemMenu::Create(), nullptr);
    Open(11, 0, 0);
    auto* in = Kivo::Framework::GetMenuInputState();
    for (int i = 0; i < 10; ++i)
        W().Send(Id::Update);
    in->trigger = 0x1;
    W().Send(Id::Input);
    EXPECT_EQ(W().page, 0) << "a press before the eleventh update does nothing";
    W().Send(Id::Update);
    W().Send(Id::Input);
    EXPECT_EQ(W().page, 1);
    EXPECT_EQ(W().pageState, DropItemMenu::PageClosing);
    W().Send(Id::Input);
    EXPECT_EQ(W().page, 1) << "nor while the page turns";
    SettlePage();
    for (int i = 0; i < 11; ++i)
        W().Send(Id::Update);
    in->trigger = 0x4; // not one of the two buttons
    W().Send(Id::Input);
    EXPECT_EQ(W().closed, 0);
    in->trigger = 0x2;
    W().Send(Id::Input);
    for (int i = 0; i < 4 && W().closed == 0; ++i)
        MenuWindow::UpdateTransition(&W());
    EXPECT_EQ(W().closed, 1) << "a press on the last page closes the window";
}

TEST_F(DropItemMenuTest, WithoutTheWindowNothingOpensAndItReadsDone) {
    DropItemMenu::DestroyWindow();
    EXPECT_EQ(DropItemMenu::Get(), nullptr);
    Open(3, 0, 0);
    EXPECT_EQ(DropItemMenu::IsDone(), 1);
    DropItemMenu::HideWindow();
}

} // namespace
