#include "kivo/application/menu/OrganizeUnitDetail.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kivo/application/menu/OrganizeFade.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuSe.h"

using namespace Kivo::Application;

namespace {

std::vector<i32> g_sounds;
i32 RecordSound(i32 id, f32) {
    g_sounds.push_back(id);
    return 0;
}

std::vector<i32> Commands(u8 mode, bool releaseFlag, bool charmFlag) {
    UnitDetailCommandRow rows[UnitDetailCommandCapacity];
    const int n = BuildUnitDetailCommands(mode, releaseFlag, charmFlag, rows);
    std::vector<i32> out;
    for (int i = 0; i < n; ++i)
        out.push_back(rows[i].command);
    return out;
}

// Each list mode has its own commands in display order; the class change and release go while
// the release flag is clear outside modes 6, 7 and 9, the charms while the charm flag is set.
TEST(UnitDetailCommandsTest, EachModeListsItsCommandsLessTheRemovedOnes) {
    const struct {
        u8 mode;
        bool releaseFlag, charmFlag;
        std::vector<i32> commands;
    } cases[] = {
        {0, true, false, {1, 2, 3, 4, 6, 7, 8, 5, 11, 9, 15}},
        {0, false, false, {1, 2, 3, 4, 6, 7, 5, 11, 15}},
        {10, true, true, {1, 2, 3, 4, 6, 7, 8, 5, 9, 15}},
        {5, false, false, {12, 1, 2, 3, 4, 6, 7}},
        {8, false, false, {14, 1, 2, 3, 4, 6, 7, 15}},
        {9, false, false, {9, 1, 2, 3, 4, 6, 7, 15}},
        {6, true, false, {}},
        {7, false, false, {}},
        {2, false, false, {1, 2, 3, 4, 6, 7, 15}},
        {200, true, false, {1, 2, 3, 4, 6, 7, 15}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Commands(c.mode, c.releaseFlag, c.charmFlag), c.commands)
            << "mode " << int(c.mode) << " flags " << c.releaseFlag << c.charmFlag;
    // The texts come from each command's menu-data row.
    UnitDetailCommandRow rows[UnitDetailCommandCapacity];
    ASSERT_EQ(BuildUnitDetailCommands(8, false, false, rows), 8);
    EXPECT_EQ(rows[0].menuRow, 97);
    EXPECT_EQ(rows[7].menuRow, 510);
}

class OrganizeUnitDetailTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (u32 i = 0; i < 3; ++i) {
            InitUnitParam(units[i]);
            units[i].unitId = static_cast<u16>(i + 1);
            list[i].unit = &units[i];
            list[i].rosterSlot = static_cast<i8>(i);
        }
        detail = &window.emplace();
        detail->CopyEntries(list, 3);
        g_sounds.clear();
        Kivo::Framework::g_menuSePlayer = RecordSound;
    }
    void TearDown() override {
        Kivo::Framework::g_menuSePlayer = Kivo::Framework::DefaultMenuSe;
        OrganizeLastUnit = nullptr;
        // A finished visit starts the organize fade's closing.
        OrganizeFade::CloseNow();
    }

    UNIT_PARAM units[3] = {};
    UnitListEntry list[3] = {};
    std::optional<OrganizeUnitDetail> window;
    OrganizeUnitDetail* detail = nullptr;
};

// Leaving by cancel ends the visit by the list mode: refused in the presentation and admission
// modes, the chosen unit kept in modes 3, 4 and 10, back to the whole army in mode 9.
TEST_F(OrganizeUnitDetailTest, BackGivesTheResultOfItsModeAndRefusesInModesFiveToSeven) {
    const struct {
        u8 mode;
        i8 phase;
        bool keepsUnit;
    } cases[] = {{0, 3, false}, {2, 3, false}, {3, 4, true},  {4, 4, true},  {10, 4, true},
                 {9, 5, false}, {5, 1, false}, {6, 1, false}, {7, 1, false}, {8, 3, false}};
    for (const auto& c : cases) {
        detail->mode = c.mode;
        detail->phase = OrganizeUnitDetail::Running;
        detail->cursor = 1;
        OrganizeLastUnit = nullptr;
        EXPECT_TRUE(detail->Back(false));
        EXPECT_EQ(detail->phase, c.phase) << "mode " << int(c.mode);
        EXPECT_EQ(OrganizeLastUnit, c.keepsUnit ? &units[1] : nullptr) << "mode " << int(c.mode);
        EXPECT_EQ(detail->CanGoBack(), c.mode < 5 || c.mode > 7) << "mode " << int(c.mode);
    }
}

// A list of 255 entries is held to 105; each copy keeps only its unit, slots, the flag 0x10 and
// its battle values, and loses its order number.
TEST_F(OrganizeUnitDetailTest, TheCopyOfTheListHoldsAtMost105EntriesWithTheirSevenFields) {
    std::vector<UnitListEntry> many(255);
    for (u32 i = 0; i < many.size(); ++i) {
        many[i].unit = &units[i % 3];
        many[i].index = static_cast<u8>(i);
        many[i].rosterSlot = static_cast<i8>(i % 100);
        many[i].flags = 0xFFFF;
        many[i].battleSlot = 7;
        many[i].spareHalf = 0x1234;
        many[i].mark = 9;
        many[i].number = 42;
    }
    detail->CopyEntries(many.data(), 255);
    EXPECT_EQ(detail->entryCount, UnitDetailEntryCapacity);
    const UnitListEntry& e = detail->entries[104];
    EXPECT_EQ(e.unit, &units[104 % 3]);
    EXPECT_EQ(e.index, 104);
    EXPECT_EQ(e.rosterSlot, 4);
    EXPECT_EQ(e.flags, 0x10);
    EXPECT_EQ(e.battleSlot, 7);
    EXPECT_EQ(e.spareHalf, 0x1234);
    EXPECT_EQ(e.mark, 9);
    EXPECT_EQ(e.number, 0);
}

// Codes 8 and 9 stop at the ends of the list; 10 and 11 go round when the list wraps, and show
// the same unit again when it does not. Each switch plays sound 48.
TEST_F(OrganizeUnitDetailTest, SwitchingUnitsStopsAtTheEndsUnlessTheListWraps) {
    const struct {
        i16 from;
        bool next;
        i32 code;
        u8 wraps;
        i16 to;
        bool sound;
    } cases[] = {
        {0, false, 8, 1, 0, false}, {0, false, 10, 1, 2, true}, {0, false, 10, 0, 0, true}, {2, true, 9, 1, 2, false},
        {2, true, 11, 1, 0, true},  {1, true, 9, 1, 2, true},   {1, false, 8, 1, 0, true},
    };
    for (const auto& c : cases) {
        detail->cursor = c.from;
        detail->listWraps = c.wraps;
        g_sounds.clear();
        if (c.next)
            detail->SelectNextUnit(c.code);
        else
            detail->SelectPreviousUnit(c.code);
        EXPECT_EQ(detail->cursor, c.to) << "from " << c.from << " code " << c.code;
        EXPECT_EQ(detail->CurrentUnit(), &units[c.to]);
        EXPECT_EQ(g_sounds == std::vector<i32>{48}, c.sound) << "from " << c.from << " code " << c.code;
    }
    // One entry: the list refuses to move.
    detail->CopyEntries(list, 1);
    detail->cursor = 0;
    g_sounds.clear();
    detail->SelectNextUnit(11);
    detail->SelectPreviousUnit(10);
    EXPECT_EQ(detail->cursor, 0);
    EXPECT_TRUE(g_sounds.empty());
}

} // namespace

namespace {

// The context menu and the command window leave the class change and release out while the
// release flag is clear (except in modes 6, 7 and 9) and the charms while the charm flag is set.
TEST(UnitDetailContextTest, ExclusionsFollowTheModeAndBothFlags) {
    const struct {
        u8 mode;
        bool releaseFlag, charmFlag;
        std::vector<u8> removed;
    } cases[] = {
        {0, false, false, {8, 9}}, {0, true, false, {}},         {9, false, false, {}},  {6, false, true, {11}},
        {7, false, false, {}},     {2, false, true, {8, 9, 11}}, {10, true, true, {11}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildContextExclusions(c.mode, c.releaseFlag, c.charmFlag), c.removed)
            << "mode " << int(c.mode) << " flags " << c.releaseFlag << c.charmFlag;
    // Each mode shows its command set; the sets hold the modes' command tables.
    const struct {
        u8 mode;
        int set, rows;
    } sets[] = {{0, 0, 11}, {10, 0, 11}, {2, 1, 7}, {5, 2, 7}, {9, 3, 8}, {8, 4, 8}, {6, 5, 0}, {7, 5, 0}};
    for (const auto& s : sets) {
        EXPECT_EQ(UnitDetailContextSet(s.mode), s.set) << "mode " << int(s.mode);
        EXPECT_EQ(OrganizeUnitDetailContextMenu::CommandSet(s.set).count, s.rows) << "set " << s.set;
        UnitDetailCommandRow rows[UnitDetailCommandCapacity];
        EXPECT_EQ(BuildUnitDetailCommands(s.mode, true, false, rows), s.rows) << "mode " << int(s.mode);
    }
    EXPECT_EQ(OrganizeUnitDetailContextMenu::CommandSet(6).rows, nullptr);
    EXPECT_EQ(OrganizeUnitDetailContextMenu::CommandSet(-1).count, 0);
}

// A set the table does not hold, or one with every command removed, opens nothing; a choice
// without an on-select function leaves the menu open.
TEST(UnitDetailContextTest, AMissingSetOpensNothingAndAChoiceNeedsItsFunction) {
    std::optional<OrganizeUnitDetailContextMenu> menu;
    menu.emplace();
    EXPECT_FALSE(menu->OpenForContext(7, {}, 100, 100));
    EXPECT_FALSE(menu->OpenForContext(5, {}, 100, 100));
    EXPECT_EQ(menu->itemCount, 0);
    EXPECT_FALSE(menu->OnSelect(15));
    std::vector<u8> chosen;
    menu->onSelect = [&chosen](u8 id) { chosen.push_back(id); };
    menu->busy = 1;
    (void)menu->OnSelect(0x10F);
    EXPECT_EQ(chosen, std::vector<u8>{15}) << "the low byte of the value";
}

} // namespace
