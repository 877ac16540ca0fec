#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/OrganizeUnitList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/OrganizeClassList.h"
#include "kivo/application/menu/OrganizeFade.h"
#include "kivo/application/menu/OrganizeNumInput.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/memory/MemoryArea.h"
#include "ov/memory/Memory.h"
#include "support/RegisteredPool.h"

using namespace Kivo::Application;

namespace {

std::vector<i32> g_sounds;
i32 RecordSound(i32 id, f32) {
    g_sounds.push_back(id);
    return 0;
}

using Flow = OrganizeTopFlow;

TEST(OrganizeTopFlowTest, EachModeOpensItsFirstScreen) {
    struct Case {
        u8 mode;
        Flow::Action first;
        bool classList;
        i32 help;
        u8 systemButton;
    };
    const Case cases[] = {
        {0, Flow::OpenList, true, 4001, 0},     {1, Flow::OpenList, true, 4002, 0},
        {2, Flow::OpenList, true, 4003, 0},     {3, Flow::OpenDetail, false, 4001, 0},
        {4, Flow::OpenDetail, false, 4001, 0},  {5, Flow::OpenDetail, false, 4001, 3},
        {6, Flow::OpenDetail, false, 4001, 3},  {7, Flow::OpenDetail, false, 4001, 3},
        {8, Flow::OpenList, true, 4045, 0},     {9, Flow::OpenList, true, 4059, 0},
        {10, Flow::OpenDetail, false, 4001, 0},
    };
    for (const Case& c : cases) {
        Flow flow;
        EXPECT_EQ(flow.Begin(c.mode), c.first) << int(c.mode);
        EXPECT_EQ(flow.state, c.first == Flow::OpenList ? Flow::List : Flow::Detail) << int(c.mode);
        const OrganizeModeInfo info = GetOrganizeModeInfo(c.mode);
        EXPECT_EQ(info.buildsClassList, c.classList) << int(c.mode);
        EXPECT_EQ(info.listHelpText, c.help) << int(c.mode);
        EXPECT_EQ(info.systemButtonMode, c.systemButton) << int(c.mode);
    }
    // The list's other states have their own help texts.
    OrganizeMode = 9;
    const i32 helps[] = {4059, 7003, 7004, 4001, 7005, 7006, 4001};
    for (u8 s = 0; s < 7; ++s)
        EXPECT_EQ(UnitListHelpText(s), helps[s]) << int(s);
    OrganizeMode = 0;
}

TEST(OrganizeTopFlowTest, ChildResultsWalkTheScreens) {
    Flow flow;
    (void)flow.Begin(0);
    EXPECT_EQ(flow.OnListResult(7, 0), Flow::None);   // unknown result: stays
    EXPECT_EQ(flow.OnDetailResult(3, 4), Flow::None); // not the screen shown
    EXPECT_EQ(flow.OnListResult(2, 0), Flow::OpenDetail);
    EXPECT_EQ(flow.OnDetailResult(6, 4), Flow::ReopenDetail);
    EXPECT_EQ(flow.state, Flow::Detail);
    EXPECT_EQ(flow.OnDetailResult(3, 4), Flow::OpenList);
    EXPECT_EQ(flow.OnListResult(4, 0), Flow::OpenClassList);
    EXPECT_EQ(flow.OnClassListResult(4), Flow::OpenList);
    EXPECT_EQ(flow.OnListResult(3, 0), Flow::Close);

    // Mode 9 leaves the list for the sortie units in the detail; back with an empty list closes.
    Flow nine;
    (void)nine.Begin(9);
    EXPECT_EQ(nine.OnListResult(3, 9), Flow::SwitchToSortie);
    EXPECT_EQ(nine.state, Flow::Detail);
    EXPECT_EQ(nine.OnDetailResult(5, 0), Flow::SwitchToArmy);
    EXPECT_EQ(nine.state, Flow::List);
    EXPECT_EQ(nine.OnListResult(2, 9), Flow::OpenDetail);
    EXPECT_EQ(nine.OnDetailResult(3, 0), Flow::Close);

    // The auction's list (mode 8): a decided unit closes the screen, it opens no detail.
    Flow auction;
    (void)auction.Begin(8);
    EXPECT_EQ(auction.OnListResult(2, 8), Flow::Close);

    Flow classes;
    (void)classes.Begin(1);
    (void)classes.OnListResult(4, 1);
    EXPECT_EQ(classes.OnClassListResult(3), Flow::Close);
}

TEST(OrganizeTopFlowTest, TheTeardownTakesFourUpdatesAndWaitsForTheClassFaces) {
    Flow flow;
    flow.BeginTeardown();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(flow.StepTeardown(MenuClassFaceLoaded)) << i;
    EXPECT_FALSE(flow.StepTeardown(MenuClassFaceLoading));
    EXPECT_FALSE(flow.StepTeardown(MenuClassFaceLoading));
    EXPECT_TRUE(flow.StepTeardown(MenuClassFaceNone));
    EXPECT_EQ(flow.state, Flow::Gone);
}

TEST(OrganizeTopFlowTest, TheLastUnitPicksItsEntryOrTheFirst) {
    UNIT_PARAM units[3] = {};
    std::unique_ptr<UnitListEntry[]> entries = std::make_unique<UnitListEntry[]>(3);
    for (int i = 0; i < 3; ++i)
        entries[i].unit = &units[i];
    EXPECT_EQ(FindOrganizeEntry(entries.get(), 3, &units[2]), &entries[2]);
    UNIT_PARAM stranger{};
    EXPECT_EQ(FindOrganizeEntry(entries.get(), 3, &stranger), &entries[0]);
    EXPECT_EQ(FindOrganizeEntry(entries.get(), 3, nullptr), &entries[0]);
    EXPECT_EQ(FindOrganizeEntry(entries.get(), 0, &units[0]), nullptr);
}

TEST(OrganizeTopFlowTest, ADismissedUnitHandsOnToItsNeighbour) {
    UNIT_PARAM units[3] = {};
    std::unique_ptr<UnitListEntry[]> entries = std::make_unique<UnitListEntry[]>(4);
    for (int i = 0; i < 3; ++i)
        entries[i].unit = &units[i];
    struct Case {
        unsigned count;
        const UNIT_PARAM* unit;
        const UNIT_PARAM* neighbour;
    };
    UNIT_PARAM stranger{};
    const Case cases[] = {
        {3, &units[0], &units[1]}, {3, &units[1], &units[2]},
        {3, &units[2], &units[1]}, // the last entry: the one before it
        {4, &units[2], &units[1]}, // a free entry ends the list
        {1, &units[0], nullptr},   {3, &stranger, nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(OrganizeNeighbourOf(entries.get(), cases[i].count, cases[i].unit), cases[i].neighbour) << i;
}

TEST(OrganizeScreenFadeTest, SlotsReachTheirLayersAndAnImmediateFadeYieldsToAHigherRequest) {
    using namespace Kivo::Graphics;
    const int layers[4] = {4, 2, 1, 2};
    for (int slot = 0; slot < 4; ++slot) {
        g_screenFades = ScreenFadeTable{};
        StartScreenFade(2, 0, slot);
        EXPECT_EQ(g_screenFades.currentColour[layers[slot]], 0xFFFFFFFFu) << slot;
        EXPECT_EQ(g_screenFades.channels[layers[slot]].state, 1) << slot;
    }
    g_screenFades = ScreenFadeTable{};
    StartScreenFade(3, 20, 0);
    EXPECT_EQ(g_screenFades.channels[4].targetColour, 0xC8000000u);
    EXPECT_EQ(g_screenFades.channels[4].duration, 20u);
    EXPECT_EQ(g_screenFades.channels[4].state, 0);

    g_screenFades = ScreenFadeTable{};
    SetScreenFade(2, {0x11223344u, 30, 200});
    StartScreenFade(1, 0, 1);
    EXPECT_EQ(g_screenFades.channels[2].targetColour, 0x11223344u);
    EXPECT_NE(g_screenFades.currentColour[2], 0xFF000000u);
    g_screenFades = ScreenFadeTable{};
}

TEST(OrganizeScreenFadeTest, TintsScaleThePresetsAlphaAndIgnoreAPercentOutsideTheRange) {
    using namespace Kivo::Graphics;
    for (f32 percent : {0.0f, 101.0f, -5.0f}) {
        g_screenFades = ScreenFadeTable{};
        RequestScreenTint(1, percent, 0, 0);
        EXPECT_EQ(GetFadeChannelColour(4), 0u) << percent;
        EXPECT_EQ(g_screenFades.channels[4].targetColour, 0u) << percent;
    }
    g_screenFades = ScreenFadeTable{};
    RequestScreenTint(3, 50.0f, 0, 2);
    EXPECT_EQ(GetFadeChannelColour(1), 0x64000000u); // 200 at half strength
    EXPECT_EQ(IsFadeSlotFinished(2), 1);
    RequestScreenTint(2, 100.0f, 8, 3);
    EXPECT_EQ(GetFadeChannelTarget(2), 0xFFFFFFFFu);
    EXPECT_EQ(IsFadeSlotFinished(3), 0);
    EXPECT_EQ(IsFadeSlotFinished(1), 0); // slot 1 shares channel 2
    // A channel held above 128 takes no immediate tint.
    SetScreenFade(4, {0x11223344u, 30, 200});
    RequestScreenTint(1, 100.0f, 0, 0);
    EXPECT_EQ(GetFadeChannelTarget(4), 0x11223344u);
    g_screenFades = ScreenFadeTable{};
}

// Without its layout the cover plays nothing, so each fade ends on the update after it starts.
TEST(OrganizeFadeTest, WaitersLearnHowTheFadeEndedAndOnlyACoveredScreenKeepsTheWindow) {
    using namespace Kivo::Graphics;
    namespace Fw = Kivo::Framework;
    kivo::test::RegisteredPool pool{1u << 20, "organize fade test"};
    auto& area = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU];
    auto* const savedPool = area.pool;
    area.pool = pool.get();
    Fw::InitMenuSystem();
    g_screenFades = ScreenFadeTable{};
    EXPECT_TRUE(OrganizeFade::IsFinished());
    SetScreenFadeAtOnce(2, 0xFF000000u);
    const Fw::WindowMsg update{Fw::WindowMsgId::Update, 0, 0, 0};

    OrganizeFade::Hide(0);
    OrganizeFade* w = OrganizeFade::Instance();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(OrganizeFade::IsFinished());
    OrganizeFade::Waiter covered;
    covered.counter = 5;
    OrganizeFade::Wait(&covered);
    (void)w->Procedure(update);
    EXPECT_TRUE(OrganizeFade::IsFinished());
    EXPECT_EQ(covered.message, 0x10002u);
    EXPECT_EQ(covered.result, 2);
    EXPECT_EQ(covered.counter, 0);
    EXPECT_EQ(g_screenFades.currentColour[2], 0xFF000000u) << "a fade-out leaves channel 2 alone";
    EXPECT_EQ(w->flags & Fw::MenuWindowFlags::ClosedForGood, 0u) << "the cover stays up";

    // The fade-in reuses the window, clears channel 2 on its first update and then goes.
    OrganizeFade::Show(0);
    EXPECT_EQ(OrganizeFade::Instance(), w);
    OrganizeFade::Waiter uncovered;
    OrganizeFade::Wait(&uncovered);
    (void)w->Procedure(update);
    EXPECT_EQ(g_screenFades.currentColour[2], 0u);
    EXPECT_FALSE(OrganizeFade::IsFinished());
    EXPECT_EQ(uncovered.result, 0);
    (void)w->Procedure(update);
    EXPECT_EQ(uncovered.result, 1);
    EXPECT_EQ(covered.result, 2) << "a waiter is told once";
    EXPECT_NE(w->flags & Fw::MenuWindowFlags::ClosedForGood, 0u);

    // A channel held above 128 keeps its colour through a fade-in.
    SetScreenFade(2, {0xFF000000u, 0, 200});
    SetScreenFadeAtOnce(2, 0xFF000000u, 200);
    OrganizeFade::Show(0);
    ASSERT_NE(OrganizeFade::Instance(), w) << "a window on its way out is not reused";
    (void)OrganizeFade::Instance()->Procedure(update);
    EXPECT_EQ(g_screenFades.currentColour[2], 0xFF000000u);
    Fw::ShutdownMenuSystem();
    EXPECT_EQ(OrganizeFade::Instance(), nullptr);
    area.pool = savedPool;
    g_screenFades = ScreenFadeTable{};
}

TEST(OrganizeClassListTest, TheGridTakesAsManyColumnsAsFitAndARowMoreThanTheFullOnes) {
    struct Case {
        f32 pane, item;
        int count, columns, rows;
    };
    const Case cases[] = {
        {720, 240, 7, 3, 3}, {1200, 240, 8, 5, 2}, {1000, 240, 8, 4, 3}, {100, 240, 5, 0, 1}, {960, 0, 5, 0, 1},
    };
    for (const Case& c : cases) {
        const ClassGridShape g = OrganizeClassGridShape(c.pane, c.item, c.count);
        EXPECT_EQ(g.columns, c.columns) << c.pane << "/" << c.item;
        EXPECT_EQ(g.rows, c.rows) << c.pane << "/" << c.item;
    }
}

TEST(OrganizeClassListTest, SwitchingALookFlipsItsNewMarkExceptForTheTwoKeptClassesAndRemembersTheChoice) {
    GetProgressRecord() = GAME_PROGRESS_RECORD{};
    constexpr u64 prefer = u64{1} << 37;
    for (u8 classId : {12, 59, 60}) {
        ClassListEntry e{};
        e.classId = classId;
        e.variant[0] = 3;
        e.variant[1] = 7;
        e.variantCount = 2;
        e.shownVariant = 3;
        e.shownNew = 1;
        const u8 markAfter = classId == 12 ? 0 : 1;
        ASSERT_TRUE(SwitchClassLook(e));
        EXPECT_EQ(e.shownVariant, 7) << int(classId);
        EXPECT_EQ(e.shownNew, markAfter) << int(classId);
        EXPECT_NE(GetProgressRecord().entries[classId].value & prefer, 0u) << int(classId);
        ASSERT_TRUE(SwitchClassLook(e));
        EXPECT_EQ(e.shownVariant, 3) << int(classId);
        EXPECT_EQ(e.shownNew, 1) << int(classId);
        EXPECT_EQ(GetProgressRecord().entries[classId].value & prefer, 0u) << int(classId);
    }
    // One look: nothing switches and the record keeps its bits.
    ClassListEntry single{};
    single.classId = 5;
    single.variant[0] = 4;
    single.shownVariant = 4;
    GetProgressRecord().entries[5].value = prefer;
    EXPECT_FALSE(SwitchClassLook(single));
    EXPECT_EQ(single.shownVariant, 4);
    EXPECT_EQ(GetProgressRecord().entries[5].value, prefer);
    GetProgressRecord() = GAME_PROGRESS_RECORD{};
}

TEST(OrganizeClassListTest, TheDisplayModeTogglesBetweenItsTwoValuesAndIsKeptInTheProgressRecord) {
    GetProgressRecord() = GAME_PROGRESS_RECORD{};
    EXPECT_EQ(NextClassListDisplayMode(0), 1);
    EXPECT_EQ(NextClassListDisplayMode(1), 0);
    EXPECT_EQ(PreviousClassListDisplayMode(0), 1);
    EXPECT_EQ(PreviousClassListDisplayMode(1), 0);
    // A value out of range comes back into it either way.
    EXPECT_EQ(NextClassListDisplayMode(5), 0);
    EXPECT_EQ(PreviousClassListDisplayMode(-3), 1);
    SetClassListDisplayMode(1);
    EXPECT_EQ(GetClassListDisplayMode(), 1);
    EXPECT_EQ(GetProgressRecord().valueB32, 1u);
    GetProgressRecord() = GAME_PROGRESS_RECORD{};
}

class OrganizeUnitListTest : public ::testing::Test {
protected:
    static constexpr u32 Count = 4;

    void SetUp() override {
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
        g_gameProgress.options = 0;
        std::memset(g_gameProgress.sortieSlots, 0, sizeof g_gameProgress.sortieSlots);
        SetUnitListMode(0);
        entries = std::make_unique<UnitListEntry[]>(UnitListEntries);
        for (u32 i = 0; i < Count; ++i) {
            units[i].unitId = static_cast<u16>(40 - i); // descending ids
            entries[i].unit = &units[i];
            entries[i].rosterSlot = static_cast<i8>(i);
            entries[i].battleSlot = static_cast<i8>(10 + i);
            entries[i].number = static_cast<u8>(i + 1);
        }
        // Windows give their memory back to the menu pools: this one lives in the fixture.
        list = &listWindow.emplace();
        list->Attach(entries.get(), Count, 0);
        g_sounds.clear();
        Kivo::Framework::g_menuSePlayer = RecordSound;
    }
    void TearDown() override {
        Kivo::Framework::g_menuSePlayer = Kivo::Framework::DefaultMenuSe;
        SetUnitListMode(0);
    }
    std::vector<int> Slots() const {
        std::vector<int> out;
        for (u32 i = 0; i < Count; ++i)
            out.push_back(entries[i].rosterSlot);
        return out;
    }
    static std::vector<int> RosterTable(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            const ROSTER_ORDER_ENTRY& r = GetProgressRecord().work.rosterOrder[i];
            out.push_back(r.slot * 1000 + r.value);
        }
        return out;
    }

    UNIT_PARAM units[Count] = {};
    std::unique_ptr<UnitListEntry[]> entries;
    std::optional<OrganizeUnitList> listWindow;
    OrganizeUnitList* list = nullptr;
};

TEST_F(OrganizeUnitListTest, ADragMovesTheEntryAndRewritesTheRosterOrder) {
    list->state = OrganizeUnitList::Reorder;
    list->StartDrag(0);
    EXPECT_EQ(list->state, OrganizeUnitList::Dragging);
    list->DropAt(3);
    EXPECT_EQ(Slots(), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(entries[3].unit, &units[0]); // the whole entry travels
    // Each slot keeps its own number; the records past the list are reset to {k + 1, empty}.
    EXPECT_EQ(RosterTable(5), (std::vector<int>{1002, 2003, 3004, 1, -1000 + 5}));
    EXPECT_EQ(list->state, OrganizeUnitList::Reorder);
    EXPECT_EQ(list->dragIndex, -1);
    EXPECT_EQ(g_sounds, (std::vector<i32>{49, 50}));
}

TEST_F(OrganizeUnitListTest, ADropOnItselfWritesNothingAndADropOutsideCancels) {
    GetProgressRecord().work.rosterOrder[0] = {77, 9};
    list->state = OrganizeUnitList::Reorder;
    list->StartDrag(2);
    list->DropAt(2);
    EXPECT_EQ(Slots(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(GetProgressRecord().work.rosterOrder[0].value, 77);
    list->StartDrag(1);
    g_sounds.clear();
    list->DropAt(-1);
    EXPECT_EQ(g_sounds, (std::vector<i32>{3}));
    EXPECT_EQ(list->state, OrganizeUnitList::Reorder);
    EXPECT_EQ(Slots(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(GetProgressRecord().work.rosterOrder[0].value, 77);
}

// Hit points growing with the list position, and each list kind's stored order led by its
// hit-point criterion (highest first): the sort reverses the list.
void SortByHitPointsFirst(UNIT_PARAM* units, u32 n) {
    for (u32 i = 0; i < n; ++i)
        units[i].pool0 = units[i].derived[0] = static_cast<u16>(10 * (i + 1));
    GetProgressRecord().work.orders.head[0] = 2;  // kind 0: maximum hit points
    GetProgressRecord().work.orders.head[10] = 2; // kind 1: current hit points
}

TEST_F(OrganizeUnitListTest, SortWritesTheSortieSlotsInTheSortieModesAndTheRosterOtherwise) {
    SortByHitPointsFirst(units, Count);
    list->Sort();
    EXPECT_EQ(Slots(), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(RosterTable(4), (std::vector<int>{3004, 2003, 1002, 1}));
    EXPECT_EQ(g_gameProgress.sortieSlots[0][1], 0); // untouched

    for (u8 mode : {2, 3}) {
        SetUp();
        SortByHitPointsFirst(units, Count);
        GetProgressRecord().work.orders.head[0] = 0; // the army's order does not apply
        list->Attach(entries.get(), Count, mode);
        list->Sort();
        EXPECT_EQ(g_gameProgress.sortieSlots[0][0], 4) << int(mode);
        EXPECT_EQ(g_gameProgress.sortieSlots[0][1], 13) << int(mode);
        EXPECT_EQ(g_gameProgress.sortieSlots[3][1], 10) << int(mode);
        EXPECT_EQ(g_gameProgress.sortieSlots[4][1], -1) << int(mode);
        EXPECT_EQ(GetProgressRecord().work.rosterOrder[0].slot, -1) << int(mode); // the reset record
    }
    // One entry is not sorted.
    SetUp();
    SortByHitPointsFirst(units, Count);
    list->Attach(entries.get(), 1, 0);
    list->Sort();
    EXPECT_EQ(GetProgressRecord().work.rosterOrder[0].slot, -1);
}

TEST_F(OrganizeUnitListTest, NumberingAsksBeforeTakingAnotherUnitsNumber) {
    list->RenumberAll(); // entries 1..4, written to the roster table
    // A free number is given without a question.
    EXPECT_TRUE(list->AssignNumber(0, 7));
    EXPECT_EQ(entries[0].number, 7);
    EXPECT_EQ(GetProgressRecord().work.rosterOrder[0].value, 7);
    // Number 3 is held by row 2: the swap waits for the answer.
    EXPECT_FALSE(list->AssignNumber(0, 3));
    EXPECT_EQ(list->state, OrganizeUnitList::SwapQuestion);
    EXPECT_EQ(list->swapTarget, &entries[2]);
    list->AnswerSwap(false);
    EXPECT_EQ(entries[0].number, 7);
    EXPECT_EQ(entries[2].number, 3);
    EXPECT_FALSE(list->AssignNumber(0, 3));
    list->AnswerSwap(true);
    EXPECT_EQ(entries[0].number, 3);
    EXPECT_EQ(entries[2].number, 7);
    EXPECT_EQ(RosterTable(4), (std::vector<int>{3, 1002, 2007, 3004}));
    EXPECT_EQ(list->state, OrganizeUnitList::Numbering);
    // A cancelled input changes nothing.
    EXPECT_TRUE(list->AssignNumber(1, -1));
    EXPECT_EQ(entries[1].number, 2);
}

TEST_F(OrganizeUnitListTest, TheSortedMarkIsTheModesOptionBit) {
    struct Case {
        u8 mode;
        u8 bit;
    };
    for (const Case c : {Case{0, 0x08}, Case{1, 0x08}, Case{2, 0x10}, Case{3, 0}, Case{8, 0}}) {
        g_gameProgress.options = 0x01;
        list->Attach(entries.get(), Count, c.mode);
        list->SetSortedMark(true);
        EXPECT_EQ(g_gameProgress.options, 0x01 | c.bit) << int(c.mode);
        list->SetSortedMark(false);
        EXPECT_EQ(g_gameProgress.options, 0x01) << int(c.mode);
    }
}

TEST_F(OrganizeUnitListTest, AModeLeavesOnlyItsCommandAndTheRelabelledEndAndEndingItRestoresThem) {
    // A command table whose rows name their own number, so a record shows which row it took.
    std::vector<u8> table(MenuCommandTable::RowSize * 520, 0);
    for (u32 r = 0; r < 520; ++r) {
        table[r * MenuCommandTable::RowSize] = static_cast<u8>(r & 0xFF);
        table[r * MenuCommandTable::RowSize + 1] = static_cast<u8>(r >> 8);
    }
    const MenuCommandTable saved = g_menuCommandTable;
    g_menuCommandTable = MenuCommandTable{table.data(), 520, MenuCommandTable::RowSize};
    list->CreateCommandMenu();
    ASSERT_EQ(list->commandCount, 6); // no class change without the flag
    const auto enabled = [&] {
        std::vector<int> out;
        for (int i = 0; i < list->commandCount; ++i)
            out.push_back(list->commandInfos[i].enabled);
        return out;
    };
    const Kivo::Framework::ContextMenuInfo& end = list->commandInfos[list->commandCount - 1];
    struct Case {
        bool reorder;
        std::vector<int> enabled;
        i16 endRow;
    };
    for (const Case& c : {Case{true, {0, 1, 0, 0, 0, 1}, 514}, Case{false, {0, 0, 0, 1, 0, 1}, 515}}) {
        list->state = c.reorder ? OrganizeUnitList::Reorder : OrganizeUnitList::Numbering;
        list->SetModeCommands(c.reorder);
        EXPECT_EQ(enabled(), c.enabled) << (c.reorder ? "reorder" : "numbering");
        EXPECT_EQ(end.textId, c.endRow);
        g_sounds.clear();
        EXPECT_EQ(list->EndMode(-1, true), 3);
        EXPECT_EQ(list->state, OrganizeUnitList::Browse);
        EXPECT_EQ(enabled(), (std::vector<int>{1, 1, 1, 1, 1, 1}));
        EXPECT_EQ(end.textId, OrganizeEndRow);
        EXPECT_EQ(g_sounds, (std::vector<i32>{3}));
    }
    g_menuCommandTable = saved;
}

TEST(OrganizeRowSlideTest, RowsBetweenThePickedRowAndItsTargetCloseTheGapAndTheOthersGoHome) {
    using Kivo::Framework::ListRowSlide;
    using Kivo::Framework::StepListRowSlide;
    constexpr int H = 96;
    struct Case {
        int row, target, drag;
        int goal; // the row's final y offset
    };
    const Case cases[] = {
        {2, 3, 1, -H}, {3, 3, 1, -H}, {0, 3, 1, 0}, {4, 3, 1, 0}, // dragged down: rows 2-3 move up
        {1, 1, 3, H},  {2, 1, 3, H},  {0, 1, 3, 0}, {4, 1, 3, 0}, // dragged up: rows 1-2 move down
    };
    for (const Case& c : cases) {
        ListRowSlide slide;
        int steps = 0;
        while (StepListRowSlide(slide, c.row, c.target, c.drag, 1, 1100, H) && steps < 100)
            ++steps;
        EXPECT_EQ(slide.y, c.goal) << c.row << " " << c.target << " " << c.drag;
        EXPECT_EQ(slide.x, 0);
        EXPECT_LT(steps, 10); // half the way each step, never a crawl
        EXPECT_EQ(slide.idle, c.goal == 0 ? 1 : 0);
    }
    // A row that slid goes back home once the target moves past it again.
    ListRowSlide slide;
    while (StepListRowSlide(slide, 2, 3, 1, 1, 1100, H)) {
    }
    (void)StepListRowSlide(slide, 2, 1, 1, 1, 1100, H);
    EXPECT_GT(slide.y, -H);
    while (StepListRowSlide(slide, 2, 1, 1, 1, 1100, H)) {
    }
    EXPECT_EQ(slide.y, 0);
    // In a grid the gap moves along the rows of cells: cell 3 of a 3-column grid steps back to cell 2.
    ListRowSlide cell;
    while (StepListRowSlide(cell, 3, 4, 0, 3, 200, H)) {
    }
    EXPECT_EQ(cell.x, 2 * 200);
    EXPECT_EQ(cell.y, -H);
}

TEST(OrganizeRowSlideTest, AHeldScrollFiresAtOnceThenAfterAboutHalfASecondThenEveryTenUpdates) {
    using namespace Kivo::Application;
    f32 timer = 0;
    std::vector<int> fired;
    for (int step = 0; step < 62; ++step)
        if (StepRepeatTimer(&timer, RepeatStep, RepeatLimit, RepeatBack)) fired.push_back(step);
    // In seconds of float: the 30th step reaches half a second.
    EXPECT_EQ(fired, (std::vector<int>{0, 29, 39, 49, 59}));
    timer = 0; // leaving the mark starts over
    EXPECT_TRUE(StepRepeatTimer(&timer, RepeatStep, RepeatLimit, RepeatBack));
    EXPECT_FALSE(StepRepeatTimer(&timer, RepeatStep, RepeatLimit, RepeatBack));
    timer = 4e-6f; // all but zero counts as a fresh start
    EXPECT_TRUE(StepRepeatTimer(&timer, RepeatStep, RepeatLimit, RepeatBack));
}

TEST(OrganizeNumInputTest, StepsMoveByTheCursorsPlaceWithinTheRangeAndTheEndIsFinal) {
    EXPECT_EQ(NumberInputDigits(100), 3);
    EXPECT_EQ(NumberInputDigits(9), 1);
    EXPECT_EQ(NumberInputStep(3, 0), 100);
    EXPECT_EQ(NumberInputStep(3, 2), 1);
    EXPECT_EQ(NumberInputStep(3, -1), 1); // a hidden cursor steps by one
    struct Case {
        i32 value;
        u64 code;
        int cursor;
        i32 after;
        i32 sound;
    };
    const Case cases[] = {
        {5, OrganizeNumInput::Up, 0, 100, 1},   // the hundreds clamp at the maximum, not 105
        {5, OrganizeNumInput::Down, 1, 1, 1},   // the tens clamp at the minimum
        {100, OrganizeNumInput::Up, 2, 100, 0}, // nothing to raise: no sound
        {1, OrganizeNumInput::Down, 2, 1, 0},   // nothing to lower
        {42, OrganizeNumInput::Up, 1, 52, 1},   //
        {42, OrganizeNumInput::ToMaximum, 2, 100, 24}, {1, OrganizeNumInput::ToMinimum, 2, 1, 0}, // already there
        {42, OrganizeNumInput::Cancel, 2, -1, 0},      {42, OrganizeNumInput::Confirm, 2, 42, 0},
    };
    for (const Case& c : cases) {
        NumberInputValue v;
        v.value = c.value;
        EXPECT_EQ(ApplyNumberInputEvent(v, c.code, 3, c.cursor), c.sound) << c.value << " " << c.code;
        EXPECT_EQ(v.value, c.after) << c.value << " " << c.code;
    }
    // A cancelled input stays cancelled.
    NumberInputValue v;
    v.value = 7;
    (void)ApplyNumberInputEvent(v, OrganizeNumInput::Cancel, 3, 2);
    EXPECT_EQ(ApplyNumberInputEvent(v, OrganizeNumInput::Confirm, 3, 2), 0);
    (void)ApplyNumberInputEvent(v, OrganizeNumInput::Up, 3, 2);
    EXPECT_EQ(v.value, -1);
    EXPECT_EQ(v.state, 1);
}

TEST(OrganizeCommandsTest, EachModeOffersItsCommands) {
    struct Case {
        u8 mode;
        bool flag;
        std::vector<u16> rows;
    };
    const Case cases[] = {
        {0, true, {312, 40, 41, 42, 43, 314, 315}},
        {0, false, {312, 40, 41, 42, 43, 315}},
        {10, true, {312, 40, 41, 42, 43, 314, 315}},
        {1, true, {312, 40, 41, 42, 43, 315}},
        {2, true, {312, 40, 41, 315}},
        {3, false, {312, 40, 41, 315}},
        {8, true, {312, 315}},
        {9, true, {312, 315}},
    };
    for (const Case& c : cases) {
        OrganizeCommand out[OrganizeCommandCapacity];
        const int n = BuildOrganizeCommands(c.mode, c.flag, out);
        std::vector<u16> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back(out[i].row);
        EXPECT_EQ(rows, c.rows) << int(c.mode) << (c.flag ? " with" : " without") << " the flag";
    }
}

TEST(OrganizeViewsTest, PagesShowTheirKindsViewsAndAnUnknownViewIsTheLastPage) {
    EXPECT_EQ(OrganizePageCount(0), 6);
    EXPECT_EQ(OrganizePageCount(1), 5);
    EXPECT_EQ(OrganizeViewOfPage(0, 5), 6);
    EXPECT_EQ(OrganizeViewOfPage(1, 2), 7);
    EXPECT_EQ(OrganizePageOfView(1, 8), 3);
    EXPECT_EQ(OrganizePageOfView(1, 10), 4); // only on the last page
    EXPECT_EQ(OrganizePageOfView(1, 0), 4);  // list kind 1 has no view 0
    EXPECT_EQ(OrganizePageOfView(0, 0), 0);
}

} // namespace

namespace Kivo::Application {
namespace {

bool InInputWindows(const Framework::MenuWindow* w) {
    const Framework::MenuInputWindowList& l = Framework::g_menuSystem.inputWindows[0];
    int n = 0;
    for (i32 i = 0; i < l.count; ++i)
        n += l.entries[i] == w ? 1 : 0;
    EXPECT_LE(n, 1) << "no duplicates";
    return n == 1;
}

// A shown list joins the input windows when the pointer becomes the device, once however often
// it is told, and leaves them with the pad; a hidden list stays out.
TEST_F(OrganizeUnitListTest, ThePointerBringsTheShownListIntoTheInputWindowsAndThePadTakesItOut) {
    Framework::g_menuSystem.inputWindows[0] = Framework::MenuInputWindowList{};
    const Framework::WindowMsg changed{Framework::WindowMsgId::InputDeviceChanged};
    Framework::g_menuInputState.source = Framework::InputSourcePointer;
    list->OnInputDeviceChanged(changed);
    EXPECT_FALSE(InInputWindows(list)) << "not shown";
    Framework::g_menuInputState.source = 0;
    list->OnInputDeviceChanged(changed);
    list->shown = 1;
    for (int i = 0; i < 2; ++i) {
        Framework::g_menuInputState.source = Framework::InputSourcePointer;
        list->OnInputDeviceChanged(changed);
        list->OnInputDeviceChanged(changed);
        EXPECT_TRUE(InInputWindows(list));
        Framework::g_menuInputState.source = 0;
        list->OnInputDeviceChanged(changed);
        EXPECT_FALSE(InInputWindows(list));
    }
    list->shown = 0;
    Framework::g_menuInputState = Framework::MenuInputState{};
    Framework::g_menuSystem.inputWindows[0] = Framework::MenuInputWindowList{};
}

} // namespace
} // namespace Kivo::Application
