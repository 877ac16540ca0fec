// The unit detail screen's status lists without their layout: the constant tables, the rows a
// unit gives each equipment list, the selected row's moves and the context menu's results.
#include "kivo/application/menu/OrganizeStatusEquip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyEquipment.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/menu/OrganizeStatusList.h"
#include "kivo/application/menu/OrganizeUnitDetail.h"
#include "kivo/application/menu/OrganizeUnitDetailMediator.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitEquipment.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

std::vector<i32> g_listSounds;
i32 RecordListSound(i32 id, f32) {
    g_listSounds.push_back(id);
    return 0;
}

TEST(StatusListTablesTest, NamePlatesSitByPanelThenByWhatTheRowNames) {
    const struct {
        i32 panel;
        u32 kind;
        bool windowRelative;
        f32 x, y;
    } cases[] = {
        {6, 1, false, 26, -40}, {8, 5, true, 26, -40}, {1, 1, false, 98, -34}, {1, 2, false, 98, -34},
        {3, 6, false, 42, -35}, {4, 5, true, 156, 65}, {2, 3, false, 0, 0},    {5, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        const NamePlateOffset d = GetNamePlateOffset(c.panel, c.kind, c.windowRelative, 100, 100);
        EXPECT_EQ(d.x, c.x) << "panel " << c.panel << " kind " << c.kind;
        EXPECT_EQ(d.y, c.y) << "panel " << c.panel << " kind " << c.kind;
    }
}

TEST(StatusListTablesTest, TheContextMenuListsEachKindsEntriesAndNoneForAnotherKind) {
    using E = std::vector<std::pair<int, int>>;
    const E expected[5] = {
        {{55, 0}, {56, 1}, {57, 2}, {58, 3}},     {{492, 0}, {493, 1}, {494, 3}}, {{82, 0}, {85, 1}, {86, 3}},
        {{488, 0}, {489, 1}, {490, 2}, {491, 3}}, {{495, 0}, {496, 1}, {497, 3}},
    };
    for (int kind = 0; kind < 5; ++kind) {
        int count = -1;
        const OrgEquipContextMenu::Entry* e = OrgEquipContextMenu::Entries(kind, &count);
        ASSERT_NE(e, nullptr);
        E got;
        for (int i = 0; i < count; ++i) {
            got.emplace_back(e[i].textId, e[i].value);
        }
        EXPECT_EQ(got, expected[kind]) << "kind " << kind;
    }
    for (int kind : {-1, 5}) {
        int count = -1;
        EXPECT_EQ(OrgEquipContextMenu::Entries(kind, &count), nullptr);
        EXPECT_EQ(count, 0);
    }
    OrgEquipContextMenu menu;
    EXPECT_FALSE(menu.OpenForKind(5, 0, 0));
}

// Rows 4, 6 and 8 separate the slot groups; a two-handed main weapon shows category value 9 on
// its row and leaves slot 1 without an icon.
TEST(StatusListTablesTest, ArmsRowsMapToSlotsAroundTheSeparators) {
    const int slots[11] = {0, 2, 1, 3, -1, 4, -1, 5, -1, 6, -1};
    for (int row = 0; row < 11; ++row) {
        EXPECT_EQ(ArmsRowSlot(row), slots[row]) << "row " << row;
        EXPECT_EQ(IsArmsEquipRow(row), slots[row] >= 0) << "row " << row;
        if (slots[row] >= 0) {
            EXPECT_EQ(ArmsSlotRow(slots[row]), row);
        }
    }
    EXPECT_EQ(ArmsSlotRow(7), -1);
    const i32 plain[10] = {1, 6, 2, 3, 0, 7, 0, 4, 0, 5};
    const i32 twoHanded[10] = {9, 6, 0, 3, 0, 7, 0, 4, 0, 5};
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(ArmsCategoryValue(row, false), plain[row]) << "row " << row;
        EXPECT_EQ(ArmsCategoryValue(row, true), twoHanded[row]) << "row " << row;
    }
    EquipSlotStyle style;
    ASSERT_TRUE(GetEquipSlotStyle(0, true, &style));
    EXPECT_EQ(style.categoryIcon, 0);
    EXPECT_EQ(style.emptyHelp, 0);
    ASSERT_TRUE(GetEquipSlotStyle(6, false, &style));
    EXPECT_EQ(style.emptyHelp, 4026);
    // A slot the table lacks has no style.
    EXPECT_FALSE(GetEquipSlotStyle(7, false, &style));
    EXPECT_FALSE(GetEquipSlotStyle(-1, true, &style));
}

TEST(StatusListTablesTest, EachCommandWithAListHasItsFilterFrame) {
    const int frames[9] = {-1, 0, 1, 2, 3, -1, 4, 5, -1};
    for (int command = 0; command < 9; ++command) {
        OrganizeHighlightFilter::Entry e;
        EXPECT_EQ(GetHighlightFilterEntry(command, &e), frames[command] >= 0) << "command " << command;
        if (frames[command] >= 0) {
            EXPECT_EQ(e.frame, frames[command]);
            EXPECT_EQ(e.command, command);
        }
    }
}

// A status list with a bare list table: records where the selected row goes.
class RecordingList : public OrganizeStatusListBase {
public:
    i32 GetCursorEntry() const override { return CursorRow(); }
    void UpdateHelpText() override {}
    void ChangeSelectedRow(int row) override {
        changes.push_back(row);
        selectedRow = static_cast<i16>(row);
    }
    std::vector<int> changes;
};

TEST(StatusListBaseTest, TheSelectedRowWrapsAtBothEndsOnlyWithWrap) {
    Kivo::Framework::MenuListTable table;
    table.columnCount = 1;
    table.itemsPerPage = 5;
    table.viewRows = 5;
    table.SetItemCount(5);
    RecordingList list;
    list.SetListTable(&table);
    // Without a procedure the list's own events are not sent.
    table.flags |= Kivo::Framework::ListFlag::EventsSuppressed;
    const struct {
        int from, delta;
        bool wrap;
        int to; // -1: stays
    } cases[] = {
        {4, 1, true, 0}, {0, -1, true, 4}, {2, 1, true, 3}, {4, 1, false, -1}, {0, -1, false, -1}, {1, -3, false, 0},
    };
    for (const auto& c : cases) {
        list.changes.clear();
        list.selectedRow = static_cast<i16>(c.from);
        list.MoveSelectedRowBy(c.delta, c.wrap);
        if (c.to < 0) {
            EXPECT_TRUE(list.changes.empty()) << "from " << c.from << " by " << c.delta;
            EXPECT_EQ(list.selectedRow, c.from);
        } else {
            EXPECT_EQ(list.changes, std::vector<int>{c.to}) << "from " << c.from << " by " << c.delta;
            EXPECT_EQ(list.CursorRow(), c.to);
        }
    }
    // No selected row: nothing moves.
    list.changes.clear();
    list.selectedRow = -1;
    list.MoveSelectedRowBy(1, true);
    EXPECT_TRUE(list.changes.empty());
    list.SetListTable(nullptr);
}

// Item 1 a one-handed sword, item 7 a two-handed axe, item 3 a helm; item 2 an off-hand shield.
constexpr u16 Sword = 1, Shield = 2, Helm = 3, Axe = 7;

class StatusEquipListTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        const struct {
            u16 id;
            u8 category, twoHanded;
        } rows[] = {{Sword, 1, 0}, {Shield, 2, 0}, {Helm, 5, 0}, {Axe, 1, 1}};
        for (const auto& r : rows) {
            items.setU8(r.id, 2, r.category);
            items.setU8(r.id, 13, r.twoHanded);
            items.setU64(r.id, 88, ~0ull);
        }
        LoadGameData(w);
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        InitUnitParam(unit);
        unit.rosterIndex = -1;
        Kivo::Framework::g_menuSePlayer = RecordListSound;
        g_listSounds.clear();
    }
    void TearDown() override {
        Kivo::Framework::g_menuSePlayer = Kivo::Framework::DefaultMenuSe;
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        kivo_test::GameDataTest::TearDown();
    }
    UNIT_PARAM unit{};
};

class SlotHelpKindTest : public kivo_test::GameDataTest {};

TEST_F(SlotHelpKindTest, EachSlotTypeAsksForItsInformationKind) {
    GameDataWriter w;
    auto& items = w.table(13, 152);
    items.setU8(Sword, 2, 1);
    items.setU8(Shield, 2, 2);
    // Category 2 (the off hand) carries a marker flag.
    w.table(43, 8).setU8(2, 3, 1);
    LoadGameData(w);
    const struct {
        int slotType;
        u16 item;
        int kind;
    } cases[] = {{0, Shield, 1}, {0, Sword, 2}, {1, Sword, 3}, {2, 0, 4}, {3, 0, 5}, {4, 0, 6}, {7, Shield, 1},
                 {-1, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetEquipSlotHelpKind(c.slotType, c.item), c.kind) << "slot type " << c.slotType;
    }
}

TEST_F(StatusEquipListTest, ATwoHandedMainWeaponShowsValueNineAndLeavesSlotOneWithoutIcon) {
    unit.equipment.itemIds[0] = Axe;
    unit.equipment.itemIds[2] = Helm;
    // An id the item table lacks shows as an empty slot.
    unit.equipment.itemIds[3] = 40;
    OrganizeStatusEquipArms arms;
    arms.SetUnit(&unit);
    EXPECT_EQ(arms.twoHandedMain, 1);
    EXPECT_EQ(arms.entryIds[0], Axe);
    EXPECT_EQ(arms.entryIds[2], Helm);
    EXPECT_EQ(arms.entryIds[3], 0);
    EXPECT_EQ(arms.categoryValue[0], 9);
    EXPECT_EQ(arms.categoryValue[ArmsSlotRow(1)], 0);
    char rows[96];
    arms.DescribeRows(rows, sizeof rows);
    EXPECT_STREQ(rows, "7 0 3 0 0 0 0 (two-handed: category value 9)");
    // A one-handed sword keeps slot 1's icon.
    unit.equipment.itemIds[0] = Sword;
    arms.SetUnit(&unit);
    EXPECT_EQ(arms.twoHandedMain, 0);
    EXPECT_EQ(arms.categoryValue[0], 1);
    EXPECT_EQ(arms.categoryValue[ArmsSlotRow(1)], 2);
}

TEST_F(StatusEquipListTest, EachListReadsItsOwnEntriesOfTheUnit) {
    unit.linkedIds[1] = Helm;
    unit.setSpells[3] = 1004;
    unit.heldArts[7] = 12;
    unit.heldArts[6] = -3;
    EXPECT_EQ(GetUnitEquipEntryId(&unit, EquipKind::Item, 1), Helm);
    EXPECT_EQ(GetUnitEquipEntryId(&unit, EquipKind::Magic, 3), 1004);
    EXPECT_EQ(GetUnitEquipEntryId(&unit, EquipKind::Finisher, 7), 12);
    // A negative move is none; past a kind's entries is none.
    EXPECT_EQ(GetUnitEquipEntryId(&unit, EquipKind::Finisher, 6), 0);
    EXPECT_EQ(GetUnitEquipEntryId(&unit, EquipKind::Magic, 4), 0);
    EXPECT_EQ(GetUnitEquipEntryId(&unit, EquipKind::Arms, 7), 0);
    EXPECT_EQ(GetUnitEquipEntryId(nullptr, EquipKind::Arms, 0), 0);
    const int counts[5] = {7, 4, 4, 4, 8};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(EquipKindEntryCount(static_cast<EquipKind>(k)), counts[k]);
    }
}

// The item information follows the pad's focused list, but the first list (in focus order) that
// holds a selected row wins; without either it is told to close (id 0).
TEST_F(StatusEquipListTest, TheItemInformationTakesTheFirstSelectedRowOverTheFocusedList) {
    unit.equipment.itemIds[0] = Sword;
    unit.equipment.itemIds[2] = Helm;
    unit.linkedIds[0] = Shield;
    Kivo::Framework::MenuListTable armsTable, itemTable;
    for (Kivo::Framework::MenuListTable* t : {&armsTable, &itemTable}) {
        t->columnCount = 1;
        t->itemsPerPage = t->viewRows = 10;
        t->SetItemCount(10);
        t->flags |= Kivo::Framework::ListFlag::EventsSuppressed;
    }
    OrganizeStatusEquipArms arms;
    OrganizeStatusEquipItem item;
    arms.SetListTable(&armsTable);
    item.SetListTable(&itemTable);
    arms.SetUnit(&unit);
    item.SetUnit(&unit);
    OrganizeUnitDetail detail;
    detail.equipLists[0] = &arms;
    detail.equipLists[1] = &item;
    OrganizeUnitDetailMenuMediator mediator(&detail);
    Kivo::Framework::g_menuInputState.source = Kivo::Framework::InputSourcePad;

    EXPECT_EQ(mediator.ItemInfoRequest().id, 0);
    armsTable.SetCursor(0, true);
    item.flags |= Kivo::Framework::MenuWindowFlags::HasFocus;
    itemTable.SetCursor(0, true);
    const OrganizeItemInfoRequest focused = mediator.ItemInfoRequest();
    EXPECT_EQ(focused.id, Shield);
    EXPECT_EQ(focused.kind, 3u);
    EXPECT_EQ(focused.extra, 12);
    // The arms list's selected row (the helm) wins over the focused item list.
    arms.selectedRow = static_cast<i16>(ArmsSlotRow(2));
    const OrganizeItemInfoRequest selected = mediator.ItemInfoRequest();
    EXPECT_EQ(selected.id, Helm);
    EXPECT_EQ(selected.extra, 11);
    arms.selectedRow = -1;
    item.flags &= ~Kivo::Framework::MenuWindowFlags::HasFocus;
    EXPECT_EQ(mediator.ItemInfoRequest().id, 0);
    detail.equipLists[0] = detail.equipLists[1] = nullptr;
    arms.SetListTable(nullptr);
    item.SetListTable(nullptr);
}

// The empty row's help shows only in the army views (modes 0 and 10).
TEST_F(StatusEquipListTest, TheEmptyRowsHelpShowsOnlyInModesZeroAndTen) {
    Kivo::Framework::MenuListTable table;
    table.columnCount = 1;
    table.itemsPerPage = 10;
    table.viewRows = 10;
    table.SetItemCount(10);
    OrganizeStatusEquipArms arms;
    OrganizeStatusEquipItem item;
    OrganizeStatusEquipSkill skill;
    OrganizeStatusEquipMagic magic;
    OrganizeStatusEquipFinisher finisher;
    OrganizeStatusEquipBase* all[5] = {&arms, &item, &skill, &magic, &finisher};
    for (int k = 0; k < 5; ++k) {
        OrganizeStatusEquipBase* list = all[k];
        list->SetListTable(&table);
        table.flags |= Kivo::Framework::ListFlag::EventsSuppressed;
        list->SetUnit(&unit);
        table.SetCursor(1, true);
        for (u8 mode : {0, 10, 2, 5, 9}) {
            EXPECT_EQ(list->HelpTextFor(mode) != nullptr, mode == 0 || mode == 10)
                << "kind " << k << " mode " << int(mode);
        }
        // A separator row has no help at all.
        if (k == 0) {
            table.SetCursor(4, true);
            EXPECT_EQ(list->HelpTextFor(0), nullptr);
        }
        list->SetListTable(nullptr);
    }
}

// Optimize plays 12 on the arms and 13 on the magic; remove and remove all play 14 and leave the
// slots empty, the army's equipped counts with them.
TEST_F(StatusEquipListTest, ContextMenuResultsChangeTheUnitWithTheirSounds) {
    ARMY_UNIT_SLOT& slot = g_army.roster[1];
    slot.inUse = 1;
    InitUnitParam(slot.param);
    slot.param.rosterIndex = 1;
    UNIT_PARAM& hero = slot.param;
    EquipItem(hero, 0, Sword, false, nullptr);
    EquipItem(hero, 2, Helm, false, nullptr);
    ASSERT_EQ(hero.equipment.itemIds[0], Sword);
    ASSERT_EQ(GetEquippedCount(g_equippedStock, Helm), 1u);
    hero.setSpells[0] = 1004;
    OrganizeStatusEquipArms arms;
    arms.SetUnit(&hero);
    arms.OnContextMenuResult(2);
    EXPECT_EQ(g_listSounds, std::vector<i32>{12});
    g_listSounds.clear();
    arms.OnContextMenuResult(3);
    EXPECT_EQ(g_listSounds, std::vector<i32>{14});
    for (u16 id : hero.equipment.itemIds) {
        EXPECT_EQ(id, 0);
    }
    for (u16 id : arms.entryIds) {
        EXPECT_EQ(id, 0);
    }
    EXPECT_EQ(GetEquippedCount(g_equippedStock, Sword), 0u);
    EXPECT_EQ(GetEquippedCount(g_equippedStock, Helm), 0u);
    // A unit outside the army keeps its equipment, but the change still sounds.
    unit.equipment.itemIds[2] = Helm;
    arms.SetUnit(&unit);
    g_listSounds.clear();
    arms.OnContextMenuResult(3);
    EXPECT_EQ(g_listSounds, std::vector<i32>{14});
    EXPECT_EQ(unit.equipment.itemIds[2], Helm);
    OrganizeStatusEquipMagic magic;
    magic.SetUnit(&hero);
    g_listSounds.clear();
    magic.OnContextMenuResult(2);
    EXPECT_EQ(g_listSounds, std::vector<i32>{13});
    g_listSounds.clear();
    magic.OnContextMenuResult(3);
    EXPECT_EQ(g_listSounds, std::vector<i32>{14});
    EXPECT_EQ(hero.setSpells[0], 0);
    // The close (5) changes nothing and plays nothing.
    g_listSounds.clear();
    unit.linkedIds[0] = Helm;
    OrganizeStatusEquipItem items;
    items.SetUnit(&unit);
    items.OnContextMenuResult(5);
    EXPECT_TRUE(g_listSounds.empty());
    EXPECT_EQ(unit.linkedIds[0], Helm);
}

} // namespace

namespace {

class RecordingJumps : public IFocusJumpMediator {
public:
    void RequestJump(const FocusJumpRequest& request) override { requests.push_back(request); }
    std::vector<FocusJumpRequest> requests;
};

// A list of five columns and seven rows (two lines) takes the pad's sideways presses along its
// line; past either end of a line the press asks for a jump out of the list.
TEST(StatusListBaseTest, ASeveralColumnListMovesAlongItsLineAndLeavesPastItsEnds) {
    Kivo::Framework::MenuListTable table;
    table.columnCount = 5;
    table.itemsPerPage = 10;
    table.viewRows = 2;
    table.viewColumns = 5;
    table.SetItemCount(7);
    RecordingList list;
    list.SetListTable(&table);
    table.flags |= Kivo::Framework::ListFlag::EventsSuppressed;
    RecordingJumps jumps;
    list.jumps = &jumps;
    list.panelNumber = 6;
    list.active = 1;
    Kivo::Framework::MenuInputState saved = Kivo::Framework::g_menuInputState;
    const struct {
        int from;
        u32 button;
        int to;        // the cursor row after the press
        i32 direction; // -1: no jump asked
    } cases[] = {
        {0, Kivo::Framework::MenuButton::Right, 1, -1},
        {3, Kivo::Framework::MenuButton::Left, 2, -1},
        {4, Kivo::Framework::MenuButton::Right, 4, FocusJumpDirection::Right},
        {5, Kivo::Framework::MenuButton::Left, 5, FocusJumpDirection::Left},
        // The last row ends its line early.
        {6, Kivo::Framework::MenuButton::Right, 6, FocusJumpDirection::Right},
        {0, Kivo::Framework::MenuButton::Left, 0, FocusJumpDirection::Left},
    };
    for (const auto& c : cases) {
        table.SetCursor(c.from, true);
        jumps.requests.clear();
        Kivo::Framework::g_menuInputState = Kivo::Framework::MenuInputState{};
        Kivo::Framework::g_menuInputState.source = Kivo::Framework::InputSourcePad;
        Kivo::Framework::g_menuInputState.trigger = c.button;
        (void)list.Procedure(Kivo::Framework::WindowMsg{Kivo::Framework::WindowMsgId::Input, 0, 0, 0});
        EXPECT_EQ(list.CursorRow(), c.to) << "from " << c.from;
        if (c.direction < 0) {
            EXPECT_TRUE(jumps.requests.empty()) << "from " << c.from;
        } else {
            ASSERT_EQ(jumps.requests.size(), 1u) << "from " << c.from;
            EXPECT_EQ(jumps.requests[0].direction, c.direction);
            EXPECT_EQ(jumps.requests[0].cell, c.from);
            EXPECT_EQ(jumps.requests[0].participant, 6);
        }
    }
    Kivo::Framework::g_menuInputState = saved;
    list.SetListTable(nullptr);
}

} // namespace
