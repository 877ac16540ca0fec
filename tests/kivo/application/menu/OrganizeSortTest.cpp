#include "kivo/application/menu/OrganizeSort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/math/QuickSort.h"
#include "kivo/application/menu/InputModeStack.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/OrganizeSortCriteria.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/application/save/ProgressReset.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/memory/MemoryArea.h"
#include "ov/memory/Memory.h"
#include "support/RegisteredPool.h"
#include "kivo/platform/FileLayerTestSupport.h"
#include "writers/GameDataWriter.h"

namespace Kivo::Application {
namespace {

// The order bytes as the progress reset writes them: 0, 1, 2, ... over each slice.
std::unique_ptr<ORDER_LISTS> DefaultOrders() {
    auto o = std::make_unique<ORDER_LISTS>();
    u8* at = o->head;
    for (u8 length : ProgressSortOrderLengths)
        for (u8 k = 0; k < length; ++k)
            *at++ = k;
    return o;
}

struct Unit {
    u8 number;
    u8 level;
    u16 maxHp;
};

// Entries over units of side 1 with the given numbers, levels and maximum hit points.
struct Army {
    explicit Army(const std::vector<Unit>& units) : params(units.size()), entries(units.size()) {
        for (size_t i = 0; i < units.size(); ++i) {
            std::memset(static_cast<void*>(&params[i]), 0, sizeof(UNIT_PARAM));
            std::memset(static_cast<void*>(&entries[i]), 0, sizeof(UnitListEntry));
            params[i].side = 1;
            params[i].level = units[i].level;
            params[i].derived[0] = units[i].maxHp;
            entries[i].unit = &params[i];
            entries[i].number = units[i].number;
            entries[i].rosterSlot = static_cast<i8>(i);
        }
        // The effective level is held to the level caps of the game data.
        savedCaps = LevelCaps;
        LevelCaps.first = LevelCaps.second = 99;
    }
    ~Army() { LevelCaps = savedCaps; }
    LEVEL_CAPS savedCaps;
    std::vector<UNIT_PARAM> params;
    std::vector<UnitListEntry> entries;
};

int Order(const ORDER_LISTS& o, int kind, int at) {
    int n = 0;
    const u8* slice = GetSortCriteriaOrder(const_cast<ORDER_LISTS&>(o), kind, &n);
    return at < n ? slice[at] : -1;
}

TEST(OrganizeSortCriteriaTest, TheStoredOrderDecidesWhichCriterionAnswersFirst) {
    // a: number 2, level 5, 30 HP; b: number 2, level 3, 40 HP; c: number 1, level 3, 40 HP.
    Army army({{2, 5, 30}, {2, 3, 40}, {1, 3, 40}});
    const UnitListEntry *a = &army.entries[0], *b = &army.entries[1], *c = &army.entries[2];
    struct Case {
        std::vector<u8> head; // the first bytes of kind 0's slice
        const UnitListEntry* x;
        const UnitListEntry* y;
        int sign;
    };
    const Case cases[] = {
        {{0, 1, 2}, a, b, -1},                               // equal numbers: the higher level first
        {{0, 1, 2}, c, a, -1},                               // the lower number first
        {{0, 2, 1}, b, a, -1},                               // maximum hit points before the level
        {{6, 0, 1}, b, a, -1},                               // the lower level first
        {{7, 2, 0}, a, b, -1},                               // the lower maximum hit points first
        {{12, 0, 1}, c, b, -1},                              // a saved number past the kind's criteria is skipped
        {{12, 12, 12, 12, 12, 12, 12, 12, 12, 12}, b, c, 0}, // only unknown numbers: a tie
    };
    for (const Case& k : cases) {
        auto o = DefaultOrders();
        for (size_t i = 0; i < k.head.size(); ++i)
            o->head[i] = k.head[i];
        const int r = CompareBySortCriteria(*o, 0, k.x, k.y);
        const int sign = r < 0 ? -1 : (r > 0 ? 1 : 0);
        EXPECT_EQ(sign, k.sign) << "order starting " << int(k.head[0]) << " " << int(k.head[1]);
    }
    auto o = DefaultOrders();
    EXPECT_EQ(CompareBySortCriteria(*o, 11, a, b), 0) << "a kind without a table ties";
    int n = -1;
    EXPECT_EQ(GetSortCriteriaTable(11, &n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST(OrganizeSortCriteriaTest, MovingACriterionShiftsTheSliceAndIgnoresPlacesOutsideIt) {
    auto o = DefaultOrders();
    MoveSortCriterion(*o, 4, 0, 2); // kind 4: three criteria at byte 28, room for five
    EXPECT_EQ(Order(*o, 4, 0), 1);
    EXPECT_EQ(Order(*o, 4, 1), 2);
    EXPECT_EQ(Order(*o, 4, 2), 0);
    MoveSortCriterion(*o, 4, 2, 0);
    EXPECT_EQ(Order(*o, 4, 0), 0);
    EXPECT_EQ(Order(*o, 4, 2), 2);
    const auto before = std::vector<u8>(o->head, o->head + SortOrderBytes);
    MoveSortCriterion(*o, 4, 0, 3); // inside the room, past the count
    MoveSortCriterion(*o, 4, -1, 1);
    MoveSortCriterion(*o, 11, 0, 1); // no such kind
    EXPECT_EQ(std::vector<u8>(o->head, o->head + SortOrderBytes), before);
}

const ORDER_LISTS* g_sortBlock = nullptr;
int CompareKind0(const void* a, const void* b) {
    return CompareBySortCriteria(*g_sortBlock, 0, a, b);
}

TEST(OrganizeSortCriteriaTest, AUnitListSortsByItsKindThroughTheGameQuicksort) {
    Army army({{3, 2, 10}, {1, 2, 10}, {2, 4, 32}, {4, 1, 20}});
    auto block = DefaultOrders();
    // The level first: level 4, then the two of level 2 by number, then level 1.
    MoveSortCriterion(*block, 0, 1, 0);
    g_sortBlock = block.get();
    std::vector<UnitListEntry> sorted = army.entries;
    alignas(UnitListEntry) u8 temporary[sizeof(UnitListEntry)];
    QuickSortWork work{};
    work.temporary = temporary;
    QuickSort(work, sorted.data(), sizeof(UnitListEntry), u32(sorted.size()), CompareKind0);
    std::vector<int> numbers;
    for (const UnitListEntry& e : sorted)
        numbers.push_back(e.number);
    EXPECT_EQ(numbers, (std::vector<int>{2, 1, 3, 4}));
    g_sortBlock = nullptr;
}

TEST(OrganizeSortCriteriaTest, AnIdListSortsByItsOwnKindAndLeavesTheDialogsKindAlone) {
    // The item kind's first default criterion is the catalogue (id) order.
    ORDER_LISTS& stored = GetProgressRecord().work.orders;
    const ORDER_LISTS saved = stored;
    stored = *DefaultOrders();
    SetCurrentSortKind(0); // a unit kind: its comparisons would read the ids as unit entries
    struct Case {
        std::vector<u16> ids, sorted;
    } cases[] = {
        {{30, 5, 12, 5, 1}, {1, 5, 5, 12, 30}},
        {{7}, {7}},
        {{}, {}},
    };
    for (Case& c : cases) {
        SortIdListByKind(c.ids.data(), int(c.ids.size()), 2);
        EXPECT_EQ(c.ids, c.sorted);
    }
    EXPECT_EQ(GetCurrentSortKind(), 0);
    stored = saved;
}

TEST(OrganizeSortDialogTest, PickDropAndCancelStoreOnlyAMovedCriterion) {
    auto o = DefaultOrders();
    SortDialogModel m;
    m.kind = 4;
    m.Reset(*o);
    ASSERT_EQ(m.count, 3);
    EXPECT_EQ(m.Decide(*o, 0, 0), 49);
    EXPECT_EQ(m.state, SortDialogModel::Holding);
    EXPECT_EQ(m.entries[0].x, -10) << "the held row stands out";
    m.MoveHeld(2, 10);
    EXPECT_EQ(m.cursor, 2);
    EXPECT_EQ(m.entries[0].slideState, 1);
    EXPECT_EQ(m.entries[0].y, 60) << "a passed row starts from its old place";
    EXPECT_EQ(Order(*o, 4, 0), 0) << "nothing is stored while carried";
    EXPECT_EQ(m.Decide(*o, 2, 12), 50);
    EXPECT_EQ(m.state, SortDialogModel::Browsing);
    EXPECT_EQ((std::vector<int>{Order(*o, 4, 0), Order(*o, 4, 1), Order(*o, 4, 2)}), (std::vector<int>{1, 2, 0}));

    // A drop where it was picked up stores nothing; cancelling a hold neither.
    const auto stored = std::vector<u8>(o->head, o->head + SortOrderBytes);
    (void)m.Decide(*o, 1, 20);
    (void)m.Decide(*o, 1, 21);
    (void)m.Decide(*o, 0, 22);
    m.MoveHeld(2, 23);
    EXPECT_EQ(m.Cancel(*o), 3);
    EXPECT_EQ(m.state, SortDialogModel::Browsing);
    EXPECT_EQ(std::vector<u8>(o->head, o->head + SortOrderBytes), stored);
    EXPECT_EQ(m.entries[2].x, 0);
    // The second cancel finishes; then decide and cancel do nothing.
    EXPECT_EQ(m.Cancel(*o), 3);
    EXPECT_EQ(m.state, SortDialogModel::Finished);
    EXPECT_EQ(m.Decide(*o, 0, 30), 0);
    EXPECT_EQ(m.Cancel(*o), 0);
}

TEST(OrganizeSortDialogTest, APassedRowSlidesHomeInSixFrames) {
    auto o = DefaultOrders();
    SortDialogModel m;
    m.kind = 0;
    m.Reset(*o);
    (void)m.Decide(*o, 3, 100);
    m.MoveHeld(1, 100); // rows 1 and 2 move down a place
    ASSERT_EQ(m.entries[2].slideState, 1);
    EXPECT_EQ(m.entries[2].y, -60);
    int last = m.entries[2].y;
    for (int f = 1; f <= 5; ++f) {
        m.StepSlides(100 + f);
        EXPECT_GT(m.entries[2].y, last) << "frame " << f;
        EXPECT_EQ(m.entries[2].slideState, 1) << "frame " << f;
        last = m.entries[2].y;
    }
    m.StepSlides(106);
    EXPECT_EQ(m.entries[2].y, 0);
    EXPECT_EQ(m.entries[2].slideState, 0);
    EXPECT_EQ(m.entries[1].slideState, 2) << "the held row does not slide";
}

TEST(OrganizeSortCriteriaTest, TheOrderTableSortOfAKindTakesTheKindAndSortsItsList) {
    ORDER_LISTS& stored = GetProgressRecord().work.orders;
    const ORDER_LISTS saved = stored;
    stored = *DefaultOrders();
    const u16 owned[] = {30, 5, 12};
    std::memcpy(stored.list1, owned, sizeof owned);
    SetCurrentSortKind(0);
    // A kind without a list changes neither the kind nor a list.
    SortOrganizeOrderTable(7);
    EXPECT_EQ(GetCurrentSortKind(), 0);
    EXPECT_EQ((std::vector<u16>(stored.list1, stored.list1 + 3)), (std::vector<u16>{30, 5, 12}));
    SortOrganizeOrderTable(2);
    EXPECT_EQ(GetCurrentSortKind(), 2);
    EXPECT_EQ((std::vector<u16>(stored.list1, stored.list1 + 4)), (std::vector<u16>{5, 12, 30, 0}));
    stored = saved;
    SetCurrentSortKind(0);
}

} // namespace
} // namespace Kivo::Application

namespace Kivo::Application {
namespace {

// The dialog window between its opener and closer, without a layout of its own: the input mode,
// the modal stack, the system buttons' priority and the help line's state word.
TEST(OrganizeSortWindowTest, OpenRaisesTheSystemButtonsAndTheCloseLeavesTheHelpLineToLinger) {
    kivo::test::RegisteredPool pool{1u << 22, "sort dialog test"};
    auto& area = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU];
    ks::memory::MemoryPool* saved = area.pool;
    area.pool = pool.get();
    Framework::InitMenuSystem();
    MenuHelp::CreateAll();
    InputModeStack::Clear();
    MenuSystemButton* buttons = MenuSystemButton::Create();
    ASSERT_NE(buttons, nullptr);
    const u8 resting = buttons->priority;

    OrganizeSort* w = OpenPopupWindow7(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(InputModeStack::Top(), 60);
    EXPECT_EQ(Framework::g_menuSystem.modal.top, w);
    EXPECT_EQ(buttons->priority, 60);
    EXPECT_EQ(buttons->priorityStack[0], resting);
    MenuHelp::SetText(w, 0, "Arrange the criteria", 255, false);
    ClosePopupWindow7(1);
    EXPECT_EQ(OrganizeSortInstance, nullptr);
    EXPECT_EQ(InputModeStack::Count(), 0);
    EXPECT_EQ(Framework::g_menuSystem.modal.count, 0);
    EXPECT_EQ(buttons->priority, 65);
    EXPECT_EQ(buttons->priorityDepth, 0);
    ASSERT_NE(MenuHelp::GetCurrent(), nullptr);
    EXPECT_EQ(MenuHelp::GetCurrent()->shared.pending, 16);
    // A second close finds no dialog and changes nothing.
    ClosePopupWindow7(1);
    EXPECT_EQ(buttons->priority, 65);

    for (int i = 0; i < 4; ++i)
        Framework::UpdateMenuLayer(0, false, false);
    MenuSystemButton::DestroyResident();
    MenuHelp::DestroyAll();
    Framework::ShutdownMenuSystem();
    area.pool = saved;
}

} // namespace
} // namespace Kivo::Application

namespace Kivo::Application {
namespace {

// The shop kinds 8-10 read the tables of kinds 2, 6 and 7 but keep orders of their own; the
// owned-item lists sort only their used front under the current kind, empty places staying last.
TEST(OrganizeSortCriteriaTest, ShopKindsShareTablesNotOrdersAndOwnedListsSortTheirUsedFront) {
    const int counts[SortKindCount] = {10, 9, 9, 3, 3, 3, 3, 5, 9, 3, 5};
    for (int kind = 0; kind < SortKindCount; ++kind) {
        int n = -1;
        EXPECT_NE(GetSortCriteriaTable(kind, &n), nullptr) << kind;
        EXPECT_EQ(n, counts[kind]) << kind;
    }
    for (auto [shop, own] : {std::pair{8, 2}, std::pair{9, 6}, std::pair{10, 7}})
        EXPECT_EQ(GetSortCriteriaTable(shop), GetSortCriteriaTable(own)) << shop;

    ORDER_LISTS& stored = GetProgressRecord().work.orders;
    const ORDER_LISTS saved = stored;
    stored = *DefaultOrders();
    MoveSortCriterion(stored, 2, 0, 3);
    EXPECT_EQ(Order(stored, 2, 0), 1);
    EXPECT_EQ(Order(stored, 8, 0), 0) << "the shop's own order is untouched";

    SetCurrentSortKind(8); // the catalogue order first
    const u16 owned[] = {30, 5, 12};
    std::memcpy(stored.list1, owned, sizeof owned);
    SortOwnedItemList(0);
    EXPECT_EQ((std::vector<u16>(stored.list1, stored.list1 + 5)), (std::vector<u16>{5, 12, 30, 0, 0}));
    const u16 consumables[] = {1500, 1002};
    std::memcpy(stored.list2, consumables, sizeof consumables);
    SortOwnedItemList(1);
    EXPECT_EQ((std::vector<u16>(stored.list2, stored.list2 + 3)), (std::vector<u16>{1002, 1500, 0}));
    stored = saved;
    SetCurrentSortKind(0);
}

// The catalogue follows the item table's rows: a variant (2000-2004 and 2005-2009 are rows 610
// and 611) stands at its base item's row among the plain items; the five variants of a row tie
// on the row and part by their category, then the item kind's sort by id. An ability, with no
// item-table row, stands at its own number: after the table's rows.
class OrganizeCatalogueTest : public filelayer_test::FileLayerTest {};

TEST_F(OrganizeCatalogueTest, TheCatalogueOrderFollowsTheTableRowsAndTheItemKindBreaksTiesById) {
    kivo::tools::GameDataWriter w;
    auto& items = w.table(GameDataWord::itemTable, 152);
    items.ensureRows(612);
    items.setU8(4, 2, 10);
    items.setU8(610, 2, 1);
    items.setU8(611, 2, 0);
    const kivo::tools::Bytes data = w.build();
    std::string error;
    ASSERT_TRUE(g_battleDataManager.Load(data.data(), data.size(), &error)) << error;
    const struct {
        u16 a, b;
        int sign;
    } cases[] = {
        {1, 4, -1},      // row order, whatever the categories
        {609, 2000, -1}, // a variant at its base row
        {612, 2000, 1},
        {2005, 2000, 1}, // row 611 after row 610
        {2000, 2004, 0}, // one row, one category: no catalogue order between them
        {4, 1003, -1},   // an ability by its own number
        {2005, 1003, -1},
        {1003, 1003, 0},
    };
    for (const auto& c : cases) {
        const int r = CompareCatalogueOrder(nullptr, c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    ORDER_LISTS& stored = GetProgressRecord().work.orders;
    const ORDER_LISTS saved = stored;
    stored = *DefaultOrders();
    std::vector<u16> ids = {2005, 1003, 2003, 4, 2000, 1};
    SortIdListByKind(ids.data(), int(ids.size()), 2);
    EXPECT_EQ(ids, (std::vector<u16>{1, 4, 2000, 2003, 2005, 1003})) << "equal catalogue values by id";
    stored = saved;
    g_battleDataManager.Release();
}

} // namespace
} // namespace Kivo::Application
