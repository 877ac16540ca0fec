// The notice window's queue taking, slot choice and slot timing, over a menu data file with a
// notice table (kind 5 a world-map notice) and a window without its layout (its panes are the
// shared dummy, whose animations end at once).
#include <memory>

#include <gtest/gtest.h>

#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuNoticeWindow.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;

namespace {

class NoticeWindowTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        kivo::tools::MenuDataWriter w;
        w.setNoticeTable({
            {180, 0, 1, 19120, 19121},
            {100, 0, 10, 19122, 0},
            {150, 0, 3, 19123, 0},
            {150, 0, 4, 19124, 0},
            {150, 0, 6, 19125, 0},
            {180, NoticeConditionWorldMap, 5, 19126, 0},
        });
        file = w.build();
        file.push_back(0);
        MenuDataManager::Install(file.data(), file.size() - 1);
        Kivo::Framework::InitMenuSystem();
        window = MenuNoticeWindow::Create();
        ASSERT_NE(window, nullptr);
        record = std::make_unique<GAME_PROGRESS_RECORD>();
    }
    void TearDown() override {
        MenuNoticeWindow::DestroyResident();
        EXPECT_EQ(MenuNoticeWindow::Current(), nullptr);
        Kivo::Framework::ShutdownMenuSystem();
        MenuDataManager::Release();
        TaggedTextTest::TearDown();
    }
    void Queue(std::initializer_list<NoticeEntry> notices) {
        for (const NoticeEntry& n : notices)
            ASSERT_TRUE(AddNotice(*record, n.kind, n.first, n.second));
    }

    Bytes file;
    MenuNoticeWindow* window = nullptr;
    std::unique_ptr<GAME_PROGRESS_RECORD> record;
};

TEST_F(NoticeWindowTest, TheTableRowOfAKindAndTheZeroRowPastTheTable) {
    const NoticeTableRow worldMap = GetNoticeRow(5);
    EXPECT_EQ(worldMap.displayFrames, 180);
    EXPECT_EQ(worldMap.condition, NoticeConditionWorldMap);
    EXPECT_EQ(worldMap.iconNumber, 5);
    EXPECT_EQ(worldMap.textId, 19126);
    EXPECT_EQ(GetNoticeRow(0).textId2, 19121);
    const NoticeTableRow past = GetNoticeRow(6);
    EXPECT_EQ(past.displayFrames, 0);
    EXPECT_EQ(past.textId, 0);
    EXPECT_EQ(ReadNoticeRow(DataTable{}, 1).iconNumber, 0);
}

TEST_F(NoticeWindowTest, TheWindowOpensUnderLayerThreeAndTakesOnlyWhatTheGameLetsThrough) {
    EXPECT_EQ(MenuNoticeWindow::Current(), window);
    EXPECT_EQ(window->parent, Kivo::Framework::GetMenuRootWindow(3)->root);
    EXPECT_EQ(window->isOpen, 1);
    EXPECT_EQ(window->flags & Kivo::Framework::MenuWindowFlags::ListEdgeShading, 0u);

    NoticeGate clear;
    clear.worldMapScene = clear.worldMapReady = true;
    NoticeGate covered = clear, saving = clear, event = clear, notReady = clear, otherScene = clear, held = clear;
    covered.screenClear = false;
    saving.saveLoadUp = true;
    event.eventRunning = true;
    notReady.worldMapReady = false;
    otherScene.worldMapScene = false;
    held.battleAllows = false;
    // The queue holds a challenge notice (kind 1) and the world map's (kind 5).
    const struct Case {
        const char* what;
        NoticeGate gate;
        int taken;
        u32 left; // the kind still queued, 99 none
    } cases[] = {
        {"all clear", clear, 2, 99},
        {"a fade covers the screen", covered, 0, 1},
        {"a save window is up", saving, 0, 1},
        {"an event runs", event, 0, 1},
        {"the world map is not ready", notReady, 1, 5},
        {"another scene", otherScene, 1, 5},
        {"the battle holds notices", held, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *record = GAME_PROGRESS_RECORD{};
        window->ResetSlots();
        Queue({{1, 2, 0}, {5, 0, 0}});
        EXPECT_EQ(window->TakeNotices(*record, c.gate), c.taken);
        EXPECT_EQ(NoticeCount(*record), 2 - c.taken);
        if (c.left != 99) {
            EXPECT_EQ(GetNotice(*record, 0).kind, c.left);
        }
    }

    // A closed window takes nothing.
    *record = GAME_PROGRESS_RECORD{};
    window->ResetSlots();
    Queue({{2, 0, 0}});
    window->isOpen = 0;
    EXPECT_EQ(window->TakeNotices(*record, clear), 0);
    EXPECT_EQ(NoticeCount(*record), 1);
}

TEST_F(NoticeWindowTest, NoticesTakenTogetherStayLongerAndAFifthWaitsForAFreeSlot) {
    NoticeGate gate;
    Queue({{1, 1, 0}, {1, 2, 0}, {2, 0, 0}});
    EXPECT_EQ(window->TakeNotices(*record, gate), 3);
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(window->slots[s].state, MenuNoticeWindow::SlotSlidingIn);
        EXPECT_EQ(window->slots[s].rootHash, MenuNoticeWindow::SlotPanes[s][0]);
    }
    // Three taken at once: 60 x 2 more frames each.
    EXPECT_EQ(window->slots[0].timer, 100.0f + 120.0f);
    EXPECT_EQ(window->slots[2].timer, 150.0f + 120.0f);
    EXPECT_EQ(window->slots[3].state, MenuNoticeWindow::SlotFree);

    Queue({{0, 1, 2}, {6, 0, 0}});
    EXPECT_EQ(window->TakeNotices(*record, gate), 1);
    EXPECT_EQ(window->slots[3].timer, 180.0f);
    ASSERT_EQ(NoticeCount(*record), 1);
    EXPECT_EQ(GetNotice(*record, 0).kind, 6u);
}

TEST_F(NoticeWindowTest, ASlotIsChosenFromTheNextOneOnAndTheNextMovesOnlyWhenOneIsTaken) {
    const struct Case {
        u8 states[4];
        u8 next;
        int slot;
        u8 nextAfter;
    } cases[] = {
        {{0, 0, 0, 0}, 0, 0, 1}, {{1, 0, 0, 0}, 0, 1, 1}, {{1, 2, 3, 0}, 0, 3, 1},  {{0, 0, 4, 2}, 2, 0, 3},
        {{1, 1, 0, 1}, 3, 2, 0}, {{0, 1, 1, 1}, 1, 0, 2}, {{3, 3, 4, 1}, 1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        for (int s = 0; s < 4; ++s)
            window->slots[s].state = c.states[s];
        window->nextSlot = c.next;
        EXPECT_EQ(window->AllocSlot(), c.slot);
        EXPECT_EQ(window->nextSlot, c.nextAfter);
        if (c.slot >= 0) {
            EXPECT_EQ(window->slots[c.slot].state, MenuNoticeWindow::SlotReserved);
        }
    }
}

TEST_F(NoticeWindowTest, AShownNoticeStaysItsFramesThenSlidesOutAndFreesItsSlot) {
    NoticeGate gate;
    Queue({{1, 1, 0}});
    ASSERT_EQ(window->TakeNotices(*record, gate), 1);
    window->AnimateSlots();
    EXPECT_EQ(window->slots[0].state, MenuNoticeWindow::SlotShown);
    // 100 frames: the timer reaches 0 on the 100th update and drops below it on the 101st.
    for (int i = 0; i < 100; ++i)
        window->AnimateSlots();
    EXPECT_EQ(window->slots[0].state, MenuNoticeWindow::SlotShown);
    window->AnimateSlots();
    EXPECT_EQ(window->slots[0].state, MenuNoticeWindow::SlotSlidingOut);
    window->AnimateSlots();
    EXPECT_EQ(window->slots[0].state, MenuNoticeWindow::SlotFree);

    // With every slot free again the next notice starts at slot 0; a reset frees a busy slot.
    Queue({{2, 0, 0}});
    ASSERT_EQ(window->TakeNotices(*record, gate), 1);
    EXPECT_EQ(window->slots[0].state, MenuNoticeWindow::SlotSlidingIn);
    window->ResetSlots();
    EXPECT_EQ(window->slots[0].state, MenuNoticeWindow::SlotFree);
    EXPECT_EQ(window->slots[0].rootHash, 0u);
    EXPECT_EQ(window->nextSlot, 0);
}

} // namespace
