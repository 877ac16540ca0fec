// Creating command menus with their defaults and closing them, twice.
#include <gtest/gtest.h>

#include "MenuPaneTestSupport.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/memory/MemoryArea.h"
#include "ov/memory/Memory.h"
#include "support/RegisteredPool.h"

using namespace Kivo::Application;
namespace Fw = Kivo::Framework;

namespace {

class MenuCommandCreateTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        Fw::InitMenuSystem();
        owner.Open(0, nullptr);
        for (int i = 0; i < 3; ++i) {
            rows[i].value = static_cast<u16>(i);
            rows[i].enabled = 1;
        }
    }
    void TearDown() override {
        Fw::ShutdownMenuSystem();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
    }
    static bool InFocus(Fw::MenuWindow* w) {
        const Fw::MenuFocusStack& f = Fw::CurrentFocusStack();
        if (f.focus == w) return true;
        for (int i = 0; i < f.count && i < 16; ++i)
            if (f.entries[i] == w) return true;
        return false;
    }

    class Owner : public Fw::MenuWindowWrap {
    public:
        u64 Procedure(const Fw::WindowMsg&) override { return 0; }
    };

    kivo::test::RegisteredPool pool{2u << 20, "command create test"};
    ks::memory::MemoryPool* savedPool = nullptr;
    Owner owner;
    Fw::ContextMenuInfo rows[3];
};

TEST_F(MenuCommandCreateTest, DefaultsWithoutAnOpenRecord) {
    MenuCommand* m = CreateMenuCommand(nullptr, &owner);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->info.styleFlags, MenuCommand::DefaultStyle);
    EXPECT_EQ(m->openSound, 26u);
    EXPECT_EQ(m->closeSound, 28u);
    EXPECT_EQ(m->ownerWindow, &owner);
    EXPECT_EQ(m->live, 0);
    EXPECT_NE(m->flags & Fw::MenuWindowFlags::FromFactory, 0u);
    // An open record's owner takes over.
    Owner other;
    other.Open(0, nullptr);
    MenuCommandOpenInfo info;
    info.owner = &other;
    info.rows = rows;
    info.rowCount = info.displayedRows = 3;
    MenuCommand* withInfo = CreateMenuCommand(&info, &owner);
    ASSERT_NE(withInfo, nullptr);
    withInfo->OpenWithParam(info, false);
    EXPECT_EQ(withInfo->ownerWindow, &other);
    EXPECT_EQ(withInfo->info.styleFlags, 0u);
    // A record that names no owner keeps the given one.
    info.owner = nullptr;
    MenuCommand* ownerless = CreateMenuCommand(&info, &owner);
    ASSERT_NE(ownerless, nullptr);
    EXPECT_EQ(ownerless->ownerWindow, &owner);
    Fw::MenuWindow::Destroy(ownerless);
    Fw::MenuWindow::Destroy(withInfo);
    Fw::MenuWindow::Destroy(m);
}

TEST_F(MenuCommandCreateTest, AnOwnerGoneFirstIsNotToldOfTheMenusEvents) {
    // A command menu hangs under a menu root, so its owner can be destroyed before it.
    MenuCommand* m = nullptr;
    {
        Owner gone;
        gone.Open(0, nullptr);
        m = CreateMenuCommand(nullptr, &gone);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(Fw::MenuWindow::IsLive(&gone));
    }
    EXPECT_EQ(m->Notify(1), 0u);
    EXPECT_EQ(m->ownerWindow, nullptr) << "the owner that went is let go, not told";
    EXPECT_TRUE(Fw::MenuWindow::IsLive(&owner));
    Fw::MenuWindow::Destroy(m);
}

TEST_F(MenuCommandCreateTest, AnOwnerGoneFirstTakesItsRowsWithIt) {
    // The rows a menu shows are its owner's: once the owner is gone, a message that reaches the
    // menu through the tree (the input device changing) reads none of them.
    struct RowOwner : Owner {
        Fw::ContextMenuInfo rows[3];
    };
    MenuCommand* m = nullptr;
    {
        RowOwner gone;
        gone.Open(0, nullptr);
        MenuCommandOpenInfo info;
        info.owner = &gone;
        info.rows = gone.rows;
        info.rowCount = info.displayedRows = 3;
        m = CreateMenuCommand(&info, nullptr);
        ASSERT_NE(m, nullptr);
        m->OpenWithParam(info, false);
        ASSERT_EQ(m->info.rows, gone.rows);
        CloseCommand(m, -1, true, true);
    }
    for (u64 device : {3u, 0u}) (void)m->Send(Fw::WindowMsgId::InputDeviceChanged, device, 0, 0);
    EXPECT_EQ(m->ownerWindow, nullptr);
    EXPECT_EQ(m->info.rows, nullptr) << "the gone owner's rows are forgotten";
    EXPECT_EQ(m->info.rowCount, 0);
    Fw::MenuWindow::Destroy(m);
}

TEST_F(MenuCommandCreateTest, ClosingTwiceLeavesNothingOpen) {
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate);
        MenuCommandOpenInfo info;
        info.owner = &owner;
        info.rows = rows;
        info.rowCount = info.displayedRows = 3;
        info.styleFlags = CommandStyle::SlowOpen;
        MenuCommand* m = CreateMenuCommand(&info);
        ASSERT_NE(m, nullptr);
        m->OpenWithParam(info, false);
        ASSERT_EQ(m->live, 1);
        m->cursorAnimPlayed = 1;
        CloseCommand(m, 2, true, immediate);
        EXPECT_EQ(m->live, 0);
        EXPECT_EQ(m->cursorAnimPlayed, 0); // the stored animation plays again at the next open
        EXPECT_EQ(m->cursorRow, 2);
        EXPECT_EQ(m->flags & Fw::MenuWindowFlags::Active, 0u);
        EXPECT_FALSE(InFocus(m));
        m->cursorAnimPlayed = 1;
        CloseCommand(m, 0, true, immediate); // nothing left to clear
        EXPECT_EQ(m->cursorRow, 2);
        EXPECT_EQ(m->cursorAnimPlayed, 1);
        EXPECT_FALSE(InFocus(m));
        CloseCommand(nullptr, 0, false, immediate);
        Fw::MenuWindow::Destroy(m);
    }
}

// A closed command window's list keeps no button state, and the layouts' pointer records forget
// it: the hover, the press and a drag still pending on it (which holds the next press back).
TEST_F(MenuCommandCreateTest, ClosingLetsThePointerRecordsGoOfTheList) {
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    menutest::AddHashedPane(root, ks::lyt::PaneType::List, MenuCommand::ListHash, 200, 60);
    ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
    tree->initializePostConstruction();
    ks::lyt::PaneBase* pane = tree->getChildPaneAllByHashId(MenuCommand::ListHash);
    ASSERT_NE(pane, nullptr);
    ks::lyt::ResponseManager responses;
    MenuCommandOpenInfo info;
    info.owner = &owner;
    info.rows = rows;
    info.rowCount = info.displayedRows = 3;
    MenuCommand* m = CreateMenuCommand(&info);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(Fw::BuildDrawObjectsFromPanes(m, tree));
    m->BindLayout();
    ASSERT_EQ(m->list->pane, pane);
    m->OpenWithParam(info, false);
    pane->setFlags(pane->getFlags() | ks::lyt::PaneBase::FlagButtonEnabled);
    pane->pressed = 1;
    ASSERT_TRUE(responses.addHovered(pane));
    responses.pressedTarget = pane;
    responses.dragTarget = pane;
    responses.dragPending = 1;
    CloseCommand(m, 0, false, true);
    EXPECT_EQ(pane->getFlags() & ks::lyt::PaneBase::FlagButtonEnabled, 0u);
    EXPECT_EQ(pane->getFlags() & ks::lyt::PaneBase::FlagResponses, 0u);
    EXPECT_EQ(pane->pressed, 0);
    EXPECT_FALSE(responses.isHovered(pane));
    EXPECT_EQ(responses.pressedTarget, nullptr);
    EXPECT_EQ(responses.dragTarget, nullptr);
    EXPECT_FLOAT_EQ(responses.dragTimer, 3.0f);
    Fw::MenuWindow::Destroy(m);
    tree->finalize();
    ks::lyt::RootPane::destroy(tree);
    ks::lyt::RootParam::destroy(root);
}

// A command window closed and opened again (the world map's guide around a save) gives its
// list its button state back, so its rows take the pointer as at the first opening.
TEST_F(MenuCommandCreateTest, AListOpenedAgainTakesThePointerAgain) {
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    menutest::AddHashedPane(root, ks::lyt::PaneType::List, MenuCommand::ListHash, 200, 60);
    ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
    tree->initializePostConstruction();
    ks::lyt::PaneBase* pane = tree->getChildPaneAllByHashId(MenuCommand::ListHash);
    ASSERT_NE(pane, nullptr);
    ks::lyt::ResponseManager responses;
    MenuCommandOpenInfo info;
    info.owner = &owner;
    info.rows = rows;
    info.rowCount = info.displayedRows = 3;
    info.styleFlags = MenuCommand::DefaultStyle | CommandStyle::InputWindow;
    MenuCommand* m = CreateMenuCommand(&info);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(Fw::BuildDrawObjectsFromPanes(m, tree));
    m->BindLayout();
    constexpr u32 TakesPointer = ks::lyt::PaneBase::FlagButtonEnabled | ks::lyt::PaneBase::FlagResponses;
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        m->OpenWithParam(info, false);
        EXPECT_EQ(m->live, 1);
        EXPECT_EQ(pane->getFlags() & TakesPointer, TakesPointer);
        CloseCommand(m, 0, false, true);
        EXPECT_EQ(pane->getFlags() & TakesPointer, 0u);
    }
    Fw::MenuWindow::Destroy(m);
    tree->finalize();
    ks::lyt::RootPane::destroy(tree);
    ks::lyt::RootParam::destroy(root);
}

} // namespace
