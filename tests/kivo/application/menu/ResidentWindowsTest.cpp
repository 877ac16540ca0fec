#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kivo/application/save/SaveEntryTable.h"

#include "kivo/application/core/ResidentWindows.h"
#include "kivo/application/menu/DropItemMenu.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuCachePool.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIcon.h"
#include "kivo/application/menu/MenuSelectHelp.h"
#include "kivo/application/menu/MenuNameInput.h"
#include "kivo/application/menu/MenuNoticeWindow.h"
#include "kivo/application/menu/MenuOptionWindow.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuWindow;

namespace {

class ResidentWindowsTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        Kivo::Framework::InitMenuSystem();
    }
    void TearDown() override {
        DestroyResidentWindows();
        MenuDataManager::Release();
        Kivo::Framework::ShutdownMenuSystem();
        *Kivo::Framework::GetMenuInputState() = {};
        TaggedTextTest::TearDown();
    }
};

} // namespace

TEST_F(ResidentWindowsTest, CreatesTheBuiltWindowsInTableOrderWithTheMenuWorkCleared) {
    kivo::tools::MenuDataWriter w;
    w.setConstant(41, 60);
    w.setConstant(43, 8);
    w.setConstant(44, 90);
    w.setConstant(45, 150);
    w.setConstant(54, 1);
    std::vector<u8> file = w.build();
    file.push_back(0);
    MenuDataManager::Install(file.data(), file.size() - 1);
    g_confirmWindows.open = 1;
    g_saveEntryTable.entries[29].value = 7;
    g_menuSelection = MenuSelectionRecord{5, 6, 1};
    Kivo::Framework::GetMenuGlobalState()->trigger = 0x3;
    Kivo::Framework::GetMenuGlobalState()->source = Kivo::Framework::InputSourcePointer;

    EXPECT_EQ(CreateResidentWindows(), 11);
    EXPECT_EQ(Kivo::Framework::GetMenuGlobalState()->trigger, 0u);
    EXPECT_EQ(Kivo::Framework::GetMenuGlobalState()->source, 0u);
    EXPECT_EQ(g_saveEntryTable.entries[29].value, 0);
    EXPECT_EQ(g_menuSelection.value | g_menuSelection.word | g_menuSelection.flag, 0u);
    // The item-icon holder sits under menu layer 0 and takes no input.
    const MenuIcon* icon = MenuIcon::Current();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->parent, Kivo::Framework::GetMenuRootWindow(0)->root);
    EXPECT_EQ(icon->flags & Kivo::Framework::MenuWindowFlags::Enabled, 0u);
    EXPECT_NE(icon->flags & Kivo::Framework::MenuWindowFlags::FromFactory, 0u);
    // The select help waits closed under menu layer 1, listening to the system button.
    const MenuSelectHelp* help = MenuSelectHelp::Current();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(IsSelectHelpClosed());
    EXPECT_EQ(help->priority, 70);
    EXPECT_EQ(help->parent, Kivo::Framework::GetMenuRootWindow(1)->root);
    ASSERT_GE(MenuSystemButton::Get()->OwnerCount(), 1);
    EXPECT_EQ(MenuSystemButton::Get()->OwnerAt(0), static_cast<const MenuSystemButtunEventListener*>(help));
    // Every roster slot holds its own cache slot of the shared pool.
    std::vector<i32> slots(g_unitListCacheSlots, g_unitListCacheSlots + UnitListCacheSlotCount);
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
    EXPECT_GE(slots.front(), 0);
    // The order is the log's (the headless start-up test reads it); here every built row made
    // its window, the help pair in one step.
    for (const MenuWindow* window :
         {static_cast<const MenuWindow*>(Kivo::Framework::g_menuMouseCursor),
          static_cast<const MenuWindow*>(Kivo::Framework::g_menuCursor),
          static_cast<const MenuWindow*>(MenuHelp::GetCurrent()),
          static_cast<const MenuWindow*>(MenuSystemButton::Get()), static_cast<const MenuWindow*>(g_menuNameInput),
          static_cast<const MenuWindow*>(DropItemMenu::Get()),
          static_cast<const MenuWindow*>(MenuNoticeWindow::Current()),
          static_cast<const MenuWindow*>(g_menuOptionWindow)})
        EXPECT_NE(window, nullptr);
    EXPECT_EQ(g_confirmWindows.open, 0);
    EXPECT_EQ(g_menuConstants.row41, 60u);
    EXPECT_EQ(g_menuConstants.rows43to47[0], 8);
    EXPECT_TRUE(g_menuConstants.rows54to57[0]);
}

TEST_F(ResidentWindowsTest, ReleaseClosingWindowsEmptiesOnlyFinishedSlots) {
    Kivo::Framework::MenuLayerRoot* roots[4];
    for (int i = 0; i < 4; ++i)
        roots[i] = Kivo::Framework::GetMenuRootWindow(i);
    MenuWindow* const kept = roots[0]->root;
    ASSERT_NE(kept, nullptr);
    MenuWindow* const emptySlot = roots[2]->root;
    roots[2]->root = nullptr;
    // Nothing is closing: every slot stays, the empty one is skipped.
    EXPECT_EQ(ReleaseClosingWindows(), 0);
    EXPECT_EQ(roots[0]->root, kept);
    ASSERT_NE(roots[1]->root, nullptr);
    // A closed top-level window is gone after the next frame's release.
    (void)MenuWindow::Close(roots[1]->root);
    EXPECT_EQ(ReleaseClosingWindows(), 1);
    EXPECT_EQ(roots[1]->root, nullptr);
    EXPECT_EQ(roots[0]->root, kept);
    roots[2]->root = emptySlot;
}

TEST(MenuCachePoolTest, TheUnitListTakesWhatThePoolHasLeftAndTakesItAfreshOnASecondStart) {
    struct Case {
        int heldByOthers;
        int had;
        int freeAfter;
    };
    const Case cases[] = {
        {0, 105, 87}, // an empty pool
        {87, 105, 0}, // exactly enough left
        {100, 92, 0}, // the last 13 roster slots get none
        {192, 0, 0},  // nothing left
    };
    for (const Case& c : cases) {
        MenuCachePool pool;
        for (int i = 0; i < c.heldByOthers; ++i)
            ASSERT_EQ(pool.Acquire(1), i);
        i32 slots[UnitListCacheSlotCount] = {};
        EXPECT_EQ(TakeUnitListCacheSlots(pool, slots), c.had) << c.heldByOthers;
        EXPECT_EQ(pool.FreeCount(), c.freeAfter) << c.heldByOthers;
        if (c.had < UnitListCacheSlotCount) {
            EXPECT_EQ(slots[UnitListCacheSlotCount - 1], -1) << c.heldByOthers;
        }
        // A second start keeps the count: the list's own slots go back first.
        EXPECT_EQ(TakeUnitListCacheSlots(pool, slots), c.had) << c.heldByOthers;
        EXPECT_EQ(pool.FreeCount(), c.freeAfter) << c.heldByOthers;
        // The other owner's slots were never touched.
        for (int i = 0; i < c.heldByOthers; ++i)
            ASSERT_EQ(pool.KindOf(i), 1);
    }
    MenuCachePool pool;
    EXPECT_EQ(pool.Acquire(MenuCachePool::Free), -1);
    pool.Release(-1);
    pool.Release(MenuCachePool::SlotCount);
    EXPECT_EQ(pool.FreeCount(), MenuCachePool::SlotCount);
}
