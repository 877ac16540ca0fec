#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/battle/BattleInputLocks.h"
#include "kivo/application/battleflow/BattleCommandMenus.h"
#include "kivo/application/battlemenu/BattleActionHeader.h"
#include "kivo/application/battlewin/BattleSmallWindows.h"
#include "kivo/application/battlewin/BattleSystemMenu.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuUnitList.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/memory/MemoryArea.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"
#include "support/RegisteredPool.h"

using namespace Kivo::Application;
namespace Fw = Kivo::Framework;

namespace {

class BattleWindowsTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        Fw::InitMenuSystem();
        Fw::g_menuInputState = {};
    }
    void TearDown() override {
        g_battleLogState = 0;
        Fw::g_menuInputState = {};
        Fw::ShutdownMenuSystem();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
        g_sneakInCounter = {};
        battle_test::BattleTest::TearDown();
    }
    static void Pointer(bool on) { Fw::g_menuInputState.source = on ? Fw::InputSourcePointer : Fw::InputSourcePad; }

    kivo::test::RegisteredPool pool{8u << 20, "battle windows test"};
    ks::memory::MemoryPool* savedPool = nullptr;
};

TEST_F(BattleWindowsTest, CreateMakesOneOverlayWithItsCommandList) {
    BattleSystemMenu* m = BattleSystemMenu::Create();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(g_battleSystemMenu, m);
    EXPECT_EQ(BattleSystemMenu::Create(), m);
    EXPECT_NE(m->commandList, nullptr);
    EXPECT_EQ(m->openInfo.rowCount, 1);
    EXPECT_EQ(m->openInfo.styleFlags, 0x100001u);
    EXPECT_EQ(m->row.stateFlags, 0x1C00000u);
    // The command list's decision keeps it open and marks the state.
    EXPECT_EQ(m->Send(0x101C, 2, 0, 0), 2u);
    EXPECT_EQ(m->commandFlags & 7u, 6u);
    EXPECT_EQ(m->commandActive, 1);
    EXPECT_EQ(m->Send(0x101C, 5, 0, 0), 0u);
}

TEST_F(BattleWindowsTest, HeldAreasKeepPressOrderWithoutDuplicates) {
    BattleSystemMenu* m = BattleSystemMenu::Create();
    ASSERT_NE(m, nullptr);
    m->StrokeButton(0); // area 0 never joins
    m->StrokeButton(9);
    m->StrokeButton(3);
    m->StrokeButton(7);
    m->StrokeButton(3);
    m->OnTouchRelease(5); // not held: nothing
    EXPECT_EQ(m->HeldAreas(), (std::vector<u16>{3, 7}));
    m->OnTouchRelease(3);
    EXPECT_EQ(m->HeldAreas(), (std::vector<u16>{7}));
}

TEST_F(BattleWindowsTest, TouchControlFreeTruthTable) {
    EXPECT_TRUE(IsTouchControlFree()); // no overlay
    BattleSystemMenu* m = BattleSystemMenu::Create();
    ASSERT_NE(m, nullptr);
    struct Case {
        std::vector<u16> held;
        bool pointer;
        int mark;
        bool free;
    };
    const Case cases[] = {
        {{}, true, -1, true},    {{2, 7}, false, -1, true}, {{2, 7}, true, -1, false}, {{2}, true, -1, true},
        {{8}, true, 0, false},   {{3, 6}, true, 0, true},   {{3}, true, 1, false},     {{6}, true, 1, false},
        {{1, 2}, true, 1, true}, {{8}, true, 1, false},
    };
    for (const Case& c : cases) {
        for (u16 a = 1; a < 9; ++a)
            m->OnTouchRelease(a);
        for (u16 a : c.held)
            m->StrokeButton(a);
        Pointer(c.pointer);
        EXPECT_EQ(IsTouchControlFree(c.mark), c.free)
            << c.held.size() << " pointer " << c.pointer << " mark " << c.mark;
    }
}

TEST_F(BattleWindowsTest, CloseCommandListOnlyWhenOpenAndAsked) {
    CloseSystemCommand(false); // no overlay: nothing
    ResetSystemCommand();
    BattleSystemMenu* m = BattleSystemMenu::Create();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->commandList, nullptr);
    // The list opens with the overlay, marked for a conditional close.
    EXPECT_EQ(m->commandFlags & BattleSystemMenu::CommandCloseMarked, BattleSystemMenu::CommandCloseMarked);
    m->commandFlags &= ~BattleSystemMenu::CommandCloseMarked;
    m->commandList->live = 1;
    CloseSystemCommand(true); // not marked
    EXPECT_EQ(m->commandList->live, 1);
    m->commandFlags |= BattleSystemMenu::CommandCloseMarked;
    CloseSystemCommand(true);
    EXPECT_EQ(m->commandList->live, 0);
    EXPECT_EQ(m->commandFlags & BattleSystemMenu::CommandCloseMarked, 0u);
    m->commandList->live = 1;
    CloseSystemCommand(false);
    EXPECT_EQ(m->commandList->live, 0);
    // A decision marks the flags and the active byte; the reset takes bit 2 and the byte back
    // while the list is open, and nothing while it is closed.
    m->Send(0x101C, 2, 0, 0);
    ResetSystemCommand();
    EXPECT_EQ(m->commandActive, 1);
    m->commandList->live = 1;
    ResetSystemCommand();
    EXPECT_EQ(m->commandFlags & 7u, 2u);
    EXPECT_EQ(m->commandActive, 0);
}

// The overlay's command list names the overlay as its owner and its row record as its rows: once
// the overlay is destroyed the list, closed, names neither.
TEST_F(BattleWindowsTest, DestroyingTheOverlayCutsTheListsLinksToIt) {
    BattleSystemMenu* m = BattleSystemMenu::Create();
    ASSERT_NE(m, nullptr);
    MenuCommand* list = m->commandList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ownerWindow, m);
    EXPECT_EQ(list->info.rows, &m->row);
    list->live = 1;
    ASSERT_TRUE(Fw::MenuWindow::DestroyTree(m));
    Fw::MenuWindow::Delete(m);
    EXPECT_EQ(g_battleSystemMenu, nullptr);
    EXPECT_EQ(list->ownerWindow, nullptr);
    EXPECT_EQ(list->info.owner, nullptr);
    EXPECT_EQ(list->info.rows, nullptr);
    EXPECT_EQ(list->info.rowCount, 0);
    EXPECT_EQ(list->live, 0);
    CloseSystemCommand(false); // no overlay any more: nothing
}

TEST_F(BattleWindowsTest, UpdateFollowsTheLogAndTheTouchBlock) {
    BattleSystemMenu* m = BattleSystemMenu::Create();
    ASSERT_NE(m, nullptr);
    // No battle: nothing blocks the areas.
    m->Send(Fw::WindowMsgId::Update);
    EXPECT_EQ(m->lastTouchBlocked, 0);
    battle_test::CurrentBattle battle;
    g_battleLogState = 1;
    battle->touchBlocked = 1;
    m->Send(Fw::WindowMsgId::Update);
    EXPECT_EQ(m->lastLogOpen, 1);
    EXPECT_EQ(m->lastTouchBlocked, 1);
    g_battleLogState = 0;
    battle->touchBlocked = 0;
    m->Send(Fw::WindowMsgId::Update);
    EXPECT_EQ(m->lastLogOpen, 0);
    EXPECT_EQ(m->lastTouchBlocked, 0);
}

TEST_F(BattleWindowsTest, SneakInCounterWarnsOverTheLimit) {
    // The window gets two number objects from its layout loader.
    static Fw::MenuNumDrawObject* numbers[2];
    g_loadSneakInLayout = [](SneakInMenu* w) {
        void* block = Ov::Memory::Allocate(sizeof(Fw::MenuDrawObjectList), 8, Ov::Memory::MS_MENU, __FILE__, 0);
        auto* list = new (block) Fw::MenuDrawObjectList();
        list->objects = static_cast<Fw::MenuDrawObject**>(
            Ov::Memory::Allocate(2 * sizeof(void*), 8, Ov::Memory::MS_MENU, __FILE__, 0));
        for (int i = 0; i < 2; ++i) {
            numbers[i] = static_cast<Fw::MenuNumDrawObject*>(Fw::CreateDrawObjectForRecord(5));
            numbers[i]->SetDigitCount(4);
            list->objects[i] = numbers[i];
        }
        list->count = 2;
        w->drawObjects = list;
    };
    struct Case {
        int current, limit;
        bool warning;
    };
    for (const Case c : {Case{3, 3, false}, Case{4, 3, true}, Case{2, 5, false}}) {
        if (g_sneakInMenu != nullptr) Fw::MenuWindow::Destroy(g_sneakInMenu);
        ASSERT_EQ(g_sneakInMenu, nullptr);
        SetSneakInCounter(c.current, c.limit);
        ASSERT_NE(g_sneakInMenu, nullptr);
        EXPECT_EQ(g_sneakInCounter.current, c.current);
        EXPECT_EQ(g_sneakInCounter.limit, c.limit);
        EXPECT_EQ(numbers[0]->value, c.current);
        EXPECT_EQ(numbers[1]->value, c.limit);
        EXPECT_EQ(numbers[0]->color == SneakInWarningColor, c.warning) << c.current << "/" << c.limit;
        EXPECT_NE(numbers[1]->color, SneakInWarningColor);
    }
    // On one window: the count goes over the limit and back; the value gets its own colour again.
    const u32 own = numbers[0]->color;
    ASSERT_NE(own, SneakInWarningColor);
    SetSneakInCounter(6, 5);
    EXPECT_EQ(numbers[0]->color, SneakInWarningColor);
    SetSneakInCounter(7, 5);
    EXPECT_EQ(numbers[0]->color, SneakInWarningColor);
    SetSneakInCounter(5, 5);
    EXPECT_EQ(numbers[0]->color, own);
    g_loadSneakInLayout = nullptr;
}

TEST_F(BattleWindowsTest, WaitTurnListInTurnOrderAndItsCursor) {
    battle_test::CurrentBattle battle;
    const u16 values[] = {30, 10, 20, 10};
    for (int i = 0; i < 4; ++i) {
        UNIT& u = battle.Field(i, i == 2 ? 2 : 1);
        u.param.equipSum = values[i];
        u.cell = PackedCell{static_cast<u16>(i), static_cast<u16>(i + 5)};
    }
    WaitTurnListMenu list;
    list.OnUnitListCursor(0); // outside a battle: nothing
    list.Refresh(battle.get());
    ASSERT_EQ(list.entries.size(), 4u);
    std::vector<int> slots;
    for (const WaitTurnEntry& e : list.entries)
        slots.push_back(e.unit->slot);
    EXPECT_EQ(slots, (std::vector<int>{1, 3, 2, 0}));
    list.OnUnitListCursor(2);
    EXPECT_EQ(battle->cursorCell, (PackedCell{2, 7}));
    list.OnUnitListCursor(9); // past the list
    EXPECT_EQ(battle->cursorCell, (PackedCell{2, 7}));
    list.Refresh(nullptr);
    list.OnUnitListCursor(0);
    EXPECT_EQ(battle->cursorCell, (PackedCell{2, 7}));
}

TEST_F(BattleWindowsTest, TurnOrderListFillsTheUnitListAndFollowsItsFocus) {
    battle_test::CurrentBattle battle;
    const u16 values[] = {30, 10, 20};
    for (int i = 0; i < 3; ++i)
        battle.Field(i, 1).param.equipSum = values[i];
    WaitTurnListMenu* w = WaitTurnListMenu::Create();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_waitTurnListMenu, w);
    ASSERT_NE(w->unitList, nullptr);
    ASSERT_NE(w->unitList->list, nullptr);
    EXPECT_EQ(w->unitList->list->listener, static_cast<MenuUnitListEventListener*>(w));
    UNIT* focus = &battle->units[2];
    w->OpenFor(focus, 0);
    MenuUnitListParam* list = w->unitList->list;
    ASSERT_EQ(list->entryCount, 3);
    // In turn order, numbered from the next turn, each entry naming its battle unit.
    const int order[] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->entries[i].battleUnit, &battle->units[order[i]]) << i;
        EXPECT_EQ(list->entries[i].unit, &battle->units[order[i]].param) << i;
        EXPECT_EQ(list->entries[i].number, i + 1) << i;
    }
    EXPECT_EQ(w->cursor, 1) << "the focus unit's place";
    EXPECT_EQ(list->selected, 1);
    EXPECT_TRUE(w->IsUnitListed(focus));
    EXPECT_EQ(w->orderUnchanged, 0) << "a first build changes the order";
    w->orderUnchanged = 1;
    w->RefreshIfAllowed(0);
    EXPECT_EQ(w->orderUnchanged, 1) << "the same order";
    // The list's cursor moves the map cursor onto its unit.
    list->entries[0].unit = &battle->units[1].param;
    w->OnUnitListCursor(list->entries[0].unit, 0);
    EXPECT_EQ(battle->cursorCell, battle->units[1].cell);
    // Block word 8 keeps the list as it is.
    battle->units[0].param.equipSum = 1;
    MenuBlockFlags[8] = 1;
    w->RefreshIfAllowed(0);
    EXPECT_EQ(w->listUnits[0], &battle->units[1]);
    MenuBlockFlags[8] = 0;
    w->RefreshIfAllowed(0);
    EXPECT_EQ(w->listUnits[0], &battle->units[0]);
    EXPECT_EQ(w->orderUnchanged, 0);
    ASSERT_TRUE(Fw::MenuWindow::DestroyTree(w));
    Fw::MenuWindow::Delete(w);
    EXPECT_EQ(g_waitTurnListMenu, nullptr);
}

TEST_F(BattleWindowsTest, TheTurnOrderListOpensOnceForAnUnchangedOrderAndAgainWhenItChanges) {
    battle_test::CurrentBattle battle;
    const u16 values[] = {30, 10, 20};
    for (int i = 0; i < 3; ++i)
        battle.Field(i, 1).param.equipSum = values[i];
    WaitTurnListMenu* w = WaitTurnListMenu::Create();
    ASSERT_NE(w, nullptr);
    nn::diag::SetLogLevel(1);
    testing::internal::CaptureStderr();
    w->OpenFor(&battle->units[2], 0);
    for (UnitListEntry& e : w->listEntries)
        e.resetByte = 0;
    for (int i = 0; i < 10; ++i) {
        w->RefreshIfAllowed(0);
        w->OpenFor(&battle->units[i % 3], 0);
    }
    const std::string unchanged = testing::internal::GetCapturedStderr();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w->listEntries[i].resetByte, 0) << "entry " << i << " was not handed again";
    EXPECT_EQ(w->cursor, 2) << "the cursor still follows the focus unit (unit 0 is last in the order)";
    // Units 1 and 2 swap places in the order.
    battle->units[1].param.equipSum = 25;
    testing::internal::CaptureStderr();
    w->RefreshIfAllowed(0);
    const std::string swapped = testing::internal::GetCapturedStderr();
    nn::diag::SetLogLevel(0);
    auto opens = [](const std::string& log) {
        int n = 0;
        for (size_t at = log.find("unit list opens"); at != std::string::npos; at = log.find("unit list opens", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(opens(unchanged), 1);
    EXPECT_EQ(opens(swapped), 1);
    EXPECT_EQ(w->listUnits[0], &battle->units[2]);
    EXPECT_EQ(w->listUnits[1], &battle->units[1]);
    EXPECT_EQ(w->listEntries[0].resetByte, 255) << "the new order's entries are handed to the list";
    EXPECT_EQ(w->orderUnchanged, 0);
    ASSERT_TRUE(Fw::MenuWindow::DestroyTree(w));
    Fw::MenuWindow::Delete(w);
}

TEST_F(BattleWindowsTest, TheUnitListsPageArrowsHideAtTheEndsUnlessTheListWraps) {
    MenuUnitList* owner = MenuUnitList::CreateDefault();
    ASSERT_NE(owner, nullptr);
    MenuUnitListParam* list = owner->list;
    ASSERT_NE(list, nullptr);
    list->MakeArrows();
    ASSERT_NE(list->arrows, nullptr);
    Fw::MenuDrawObject previous, next;
    list->arrows->previous = &previous;
    list->arrows->next = &next;
    UNIT_PARAM units[3] = {};
    UnitListEntry entries[3] = {};
    for (int i = 0; i < 3; ++i)
        entries[i].unit = &units[i];
    list->entries = entries;

    list->entryCount = 1;
    previous.SetVisible(true, true);
    next.SetVisible(true, true);
    list->SetArrowsShown(true);
    EXPECT_FALSE(previous.IsVisible()) << "one entry: no arrows";
    EXPECT_FALSE(next.IsVisible());

    struct Case {
        u8 wraps;
        int cursor;
        bool previousShown, nextShown;
    };
    const Case cases[] = {{0, 0, false, true}, {0, 1, true, true}, {0, 2, true, false},
                          {1, 0, true, true},  {1, 2, true, true}};
    list->entryCount = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wraps " << int(c.wraps) << ", cursor " << c.cursor);
        list->wraps = c.wraps;
        list->selected = c.cursor;
        list->SetArrowsShown(true);
        EXPECT_EQ(previous.IsVisible(), c.previousShown);
        EXPECT_EQ(next.IsVisible(), c.nextShown);
    }

    // An arrow's step: the hovered marks go, the hover waits four frames, the listener hears.
    struct Listener : MenuUnitListEventListener {
        void OnUnitListCursor(UNIT_PARAM* unit, int index) override {
            heard = unit;
            at = index;
        }
        UNIT_PARAM* heard = nullptr;
        int at = -1;
    } listener;
    list->listener = &listener;
    list->selected = 1;
    entries[0].flags = entries[2].flags = MenuUnitListParam::HoveredMark;
    list->StepByArrow(1);
    EXPECT_EQ(entries[0].flags & MenuUnitListParam::HoveredMark, 0);
    EXPECT_EQ(entries[2].flags & MenuUnitListParam::HoveredMark, 0);
    EXPECT_EQ(list->hoverLock, MenuUnitListParam::ArrowHoverLock);
    EXPECT_EQ(listener.heard, &units[1]);
    EXPECT_EQ(listener.at, 1);
    list->listener = nullptr;
    list->entries = nullptr;
    list->entryCount = 0;
    ASSERT_TRUE(Fw::MenuWindow::DestroyTree(owner));
    Fw::MenuWindow::Delete(owner);
}

TEST_F(BattleWindowsTest, TheShoulderKeysSwitchAlongTheTurnOrder) {
    EXPECT_EQ(WaitTurnListMenu::SelectNext(true), nullptr) << "no list window";
    battle_test::CurrentBattle battle;
    const u16 values[] = {30, 10, 20};
    for (int i = 0; i < 3; ++i)
        battle.Field(i, 1).param.equipSum = values[i];
    WaitTurnListMenu* w = WaitTurnListMenu::Create();
    ASSERT_NE(w, nullptr);
    w->OpenFor(&battle->units[1], 0); // the order: units 1, 2, 0
    constexpr int None = -1;
    struct Case {
        const char* what;
        int from;
        bool previousHeld, previous, next;
        int unit; // the slot switched to
        int cursor;
    } cases[] = {
        {"R forward", 0, false, false, true, 2, 1},
        {"R held at the last unit stops", 2, false, false, false, None, 2},
        {"R pressed at the last unit wraps", 2, false, false, true, 1, 0},
        {"L held at the first unit stops", 0, true, false, false, None, 0},
        {"L pressed at the first unit wraps", 0, true, true, false, 0, 2},
        {"L back", 2, true, true, false, 2, 1},
    };
    for (const Case& c : cases) {
        w->cursor = c.from;
        const UNIT* got = WaitTurnListMenu::SelectByInput(&battle->units[1], c.previousHeld, c.previous, c.next);
        EXPECT_EQ(got != nullptr ? static_cast<int>(got->slot) : None, c.unit) << c.what;
        EXPECT_EQ(w->cursor, c.cursor) << c.what;
    }
    // A unit the list does not hold gets the list's first unit; no unit gets none.
    EXPECT_EQ(WaitTurnListMenu::SelectByInput(&battle->units[7], false, false, true), &battle->units[1]);
    EXPECT_EQ(WaitTurnListMenu::SelectByInput(nullptr, false, false, true), nullptr);

    // The keys: L and R pressed and repeating, none under the pointer, the battle's menus blocked
    // or its input locked.
    Fw::g_menuInputState.trigger = 0x80;
    Fw::g_menuInputState.repeat = 0x40;
    WaitTurnListMenu::SwitchKeys keys = WaitTurnListMenu::ReadSwitchInput(Fw::g_menuInputState);
    EXPECT_TRUE(keys.next && keys.previousHeld && !keys.previous && !keys.nextHeld);
    Pointer(true);
    EXPECT_FALSE(WaitTurnListMenu::ReadSwitchInput(Fw::g_menuInputState).Any());
    Pointer(false);
    MenuBlockFlags[8] = 1;
    EXPECT_FALSE(WaitTurnListMenu::ReadSwitchInput(Fw::g_menuInputState).Any());
    MenuBlockFlags[8] = 0;
    g_battleInputLocks.input[1] = 1;
    EXPECT_FALSE(WaitTurnListMenu::ReadSwitchInput(Fw::g_menuInputState).Any());
    g_battleInputLocks.Reset();

    // The command panel's shortcut: R pressed takes the next unit, no key takes none.
    w->cursor = 0;
    Fw::g_menuInputState = {};
    EXPECT_EQ(UnitSwitchShortcut(&battle->units[1], Fw::g_menuInputState), nullptr);
    EXPECT_EQ(w->cursor, 0);
    Fw::g_menuInputState.trigger = 0x80;
    EXPECT_EQ(UnitSwitchShortcut(&battle->units[1], Fw::g_menuInputState), &battle->units[2]);
    g_hudPanelPositions[0] = HudPanelPosition{};
    ASSERT_TRUE(Fw::MenuWindow::DestroyTree(w));
    Fw::MenuWindow::Delete(w);
}

TEST_F(BattleWindowsTest, UnitsInASpecialStateLeaveTheListsLoopingMotion) {
    battle_test::CurrentBattle battle;
    for (int i = 0; i < 3; ++i)
        battle.Field(i, 1).param.equipSum = static_cast<u16>(10 * i);
    WaitTurnListMenu* w = WaitTurnListMenu::Create();
    ASSERT_NE(w, nullptr);
    w->OpenFor(nullptr, 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(w->listEntries[i].motion, ArmyListMotion) << i;
    auto setStatus = [&](int unit, int status, bool on) {
        u8& b = battle->units[unit].param.status.bytes[status >> 3];
        b = static_cast<u8>(on ? b | (1 << (status & 7)) : b & ~(1 << (status & 7)));
    };
    setStatus(0, 0, true);
    setStatus(2, 2, true);
    setStatus(1, 3, true); // not a special state
    w->Send(Fw::WindowMsgId::Update, 0);
    EXPECT_NE(w->listEntries[0].motion, ArmyListMotion);
    EXPECT_EQ(w->listEntries[1].motion, ArmyListMotion);
    EXPECT_NE(w->listEntries[2].motion, ArmyListMotion);
    setStatus(0, 0, false);
    w->Send(Fw::WindowMsgId::Update, 0);
    EXPECT_EQ(w->listEntries[0].motion, ArmyListMotion) << "back to the loop once the state is gone";
    EXPECT_NE(w->listEntries[2].motion, ArmyListMotion);
    ASSERT_TRUE(Fw::MenuWindow::DestroyTree(w));
    Fw::MenuWindow::Delete(w);
}

} // namespace
