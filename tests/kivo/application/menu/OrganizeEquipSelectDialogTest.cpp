// The equipment selection dialog's slot placement over a layout of the test's own: the frame and
// the slot anchor by their name hashes.
#include <vector>

#include <gtest/gtest.h>

#include "MenuPaneTestSupport.h"
#include "kivo/application/menu/OrganizeEquipSelectDialog.h"

#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyRoster.h"
#include "kivo/application/army/RosterSkills.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/MenuSubCategory.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/shop/ShopUnitLists.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitEquipment.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"

using namespace Kivo::Application;
using namespace Kivo::Framework;
using Dialog = OrganizeEquipSelectDialog;

namespace {

class EquipSelectDialogTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        InitMenuSystem();
        dialog = Dialog::Create();
        ASSERT_NE(dialog, nullptr);
        using T = ks::lyt::PaneType;
        root = ks::lyt::RootParam::create(pool.get());
        menutest::AddHashedPane(root, T::Image, Dialog::FrameHash, 200, 100, 10, 20);
        menutest::AddHashedPane(root, T::Group, Dialog::SlotAnchorHash, 0, 0, 150, -40);
        tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        ASSERT_TRUE(BuildDrawObjectsFromPanes(dialog, tree));
        dialog->BindLayout(&table);
    }
    void TearDown() override {
        if (MenuWindow::DestroyTree(dialog) || MenuWindow::DestroyTree(dialog)) MenuWindow::Delete(dialog);
        ShutdownMenuSystem();
        tree->finalize();
        ks::lyt::RootPane::destroy(tree);
        ks::lyt::RootParam::destroy(root);
        TaggedTextTest::TearDown();
    }

    Dialog* dialog = nullptr;
    MenuListTable table;
    ks::lyt::RootParam* root = nullptr;
    ks::lyt::RootPane* tree = nullptr;
};

TEST_F(EquipSelectDialogTest, SlotKindsMoveTheFrameAndTheCursorToTheirAnchor) {
    ASSERT_FALSE(dialog->frame->IsDummy());
    EXPECT_EQ(dialog->itemInfoPlacement, 1);
    const MenuDrawObject* dummy = dialog->FindDrawObject(0u);
    const struct {
        int kind;
        i32 x, y;
        u8 placement;
    } steps[] = {{3, 150, -40, 6},
                 {0, 10, 20, 5},
                 {1, 150, -40, 6},
                 {-1, dummy->GetPositionX(), dummy->GetPositionY(), 6},
                 {5, dummy->GetPositionX(), dummy->GetPositionY(), 6},
                 {4, 150, -40, 6}};
    for (const auto& s : steps) {
        dialog->ApplySlotLayout(s.kind);
        EXPECT_EQ(dialog->frame->x, static_cast<f32>(s.x)) << s.kind;
        EXPECT_EQ(dialog->frame->y, static_cast<f32>(s.y)) << s.kind;
        EXPECT_EQ(table.cursorOffsetX, s.x) << s.kind;
        EXPECT_EQ(table.cursorOffsetY, s.y) << s.kind;
        EXPECT_EQ(dialog->itemInfoPlacement, s.placement) << s.kind;
    }
}

// The dialog's close and a lost focus take both name plates off the screen (a plate that only
// played its closing move stayed drawn over the screens after the dialog); a plate hidden so
// opens again for the next row.
TEST_F(EquipSelectDialogTest, ClosingOrLosingTheFocusHidesBothNamePlates) {
    const struct {
        const char* what;
        bool focusLost;
    } cases[] = {{"the dialog closes", false}, {"the dialog loses the focus", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (MenuNameWindow*& plate : dialog->plates) {
            if (plate == nullptr) plate = MenuNameWindow::Create(79, true);
            ASSERT_NE(plate, nullptr);
            plate->closed = 1;
            plate->StartMoveOpen(90);
            ASSERT_EQ(plate->transition.state, MenuWindowAnim::Opened);
            ASSERT_EQ(plate->closed, 0);
        }
        if (c.focusLost)
            dialog->Procedure(WindowMsg{WindowMsgId::FocusLost, 0, 0, 0});
        else
            dialog->Close(false, false);
        // Hidden: closed and parked (its layout no longer drawn), not only its closing move played.
        for (MenuNameWindow* plate : dialog->plates) {
            EXPECT_EQ(plate->transition.state, MenuWindowAnim::Closed);
            EXPECT_NE(plate->stateFlags & MenuWindowState::Parked, 0);
            EXPECT_EQ(plate->closed, 1);
        }
        dialog->plates[0]->StartMoveOpen(90);
        EXPECT_EQ(dialog->plates[0]->transition.state, MenuWindowAnim::Opened) << "a hidden plate opens again";
    }
    dialog->DestroyNameWindows();
}

} // namespace

namespace equip_select_test {

using kivo::tools::GameDataWriter;

TEST(EquipSelectRulesTest, AnItemExchangeTakesTheNearestOtherSlotATieGoingUp) {
    constexpr u16 A = 4, B = 5;
    const struct {
        u16 ids[4];
        int slot;
        int expected;
    } cases[] = {
        {{0, A, 0, A}, 2, 3}, // equal distance: the higher slot
        {{A, 0, 0, A}, 1, 0}, {{A, 0, 0, A}, 2, 3}, {{A, B, 0, 0}, 3, 0},
        {{B, B, B, B}, 0, -1}, // no other slot holds the id
        {{A, 0, 0, 0}, 0, -1}, // only the decided slot holds it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NearestItemSlotHolding(c.ids, c.slot, A), c.expected) << "slot " << c.slot;
    }
    // Arms look at 3, 2, 1, 0 in that order, skipping the decided slot.
    const u16 arms[7] = {A, A, 0, A, 0, 0, 0};
    EXPECT_EQ(ArmsSlotHolding(arms, 0, A), 3);
    EXPECT_EQ(ArmsSlotHolding(arms, 3, A), 1);
    EXPECT_EQ(ArmsSlotHolding(arms, 0, B), -1);
}

// The equipped panel: an arms slot holding item 1 shows its three parts from item 1's first
// row; an empty arms slot hides them; another kind shows only the name part, and nothing for a
// place that holds nothing.
TEST(EquipSelectRulesTest, TheEquippedPanelShowsWhatTheSlotHolds) {
    ItemListEntry rows[3];
    rows[0].id = 5;
    rows[1].id = 1;
    rows[2].id = 1;
    const struct {
        u32 kind;
        u16 held;
        bool changes;
        u8 shown[3];
        i32 row;
        u8 compare;
    } cases[] = {
        {0, 1, false, {1, 1, 1}, 1, 0}, {0, 1, true, {1, 1, 1}, 1, 1}, {0, 0, true, {0, 0, 0}, -1, 0},
        {0, 9, false, {1, 1, 1}, -1, 0}, {2, 0, false, {0, 0, 0}, -1, 0}, {2, 5, true, {1, 0, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " held " << c.held);
        const EquippedPanelView v = ComputeEquippedPanel(c.kind, c.held, rows, 3, c.changes);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(v.shown[k], c.shown[k]) << k;
        EXPECT_EQ(v.row, c.row);
        EXPECT_EQ(v.id, c.held);
        EXPECT_EQ(v.compare, c.compare);
    }
}

TEST(EquipSelectRulesTest, RefusalsAndResultCodesNameTheirMessages) {
    namespace F = EquipRowFlag;
    const struct {
        u32 flags, kind;
        u16 message;
    } refusals[] = {
        {F::ConditionUnmet | F::ClassRefused | F::AllWorn, 0, 5094}, {F::ClassRefused | F::AllWorn, 0, 5004},
        {F::KindOneRefused, 0, 5003}, {F::KindZeroRefused, 0, 5002}, {F::Unique | F::AllWorn, 1, 5078},
        {F::AllWorn, 1, 5070}, {0, 0, 5057}, {0, 1, 5057}, {0, 2, 5071}, {0, 3, 5071}, {0, 4, 5071},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(EquipRefusalMessage(r.flags, r.kind), r.message) << std::hex << r.flags << " kind " << r.kind;
    }
    const u16 notices[10] = {0, 1004, 1011, 1005, 1011, 1006, 1007, 1008, 1010, 0};
    for (u8 code = 0; code < 10; ++code) {
        EXPECT_EQ(EquipResultNotice(static_cast<u8>(0x80 | code)), notices[code]) << int(code);
    }
}

std::vector<i32> g_dialogSounds;
i32 RecordDialogSound(i32 id, f32) {
    g_dialogSounds.push_back(id);
    return 0;
}

// Item 1 a sword, 2 a shield, 3 a helm (category 24, slot 3's), 4 and 5 carried consumables.
constexpr u16 Sword = 1, Shield = 2, Helm = 3, Potion = 4, Ether = 5;

class EquipSelectDecideTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        const struct {
            u16 id;
            u8 category;
        } rows[] = {{Sword, 1}, {Shield, 2}, {Helm, 24}, {Potion, 32}, {Ether, 32}};
        for (const auto& r : rows) {
            items.setU8(r.id, 2, r.category);
            items.setU64(r.id, 88, ~0ull);
        }
        LoadGameData(w);
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        std::memset(&g_army.stock, 0, sizeof g_army.stock);
        for (ARMY_UNIT_SLOT& s : g_army.roster) {
            s.inUse = 0;
        }
        ARMY_UNIT_SLOT& slot = g_army.roster[1];
        slot.inUse = 1;
        InitUnitParam(slot.param);
        slot.param.rosterIndex = 1;
        hero = &slot.param;
        Kivo::Framework::g_menuSePlayer = RecordDialogSound;
        g_dialogSounds.clear();
    }
    void TearDown() override {
        Kivo::Framework::g_menuSePlayer = Kivo::Framework::DefaultMenuSe;
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        std::memset(&g_army.stock, 0, sizeof g_army.stock);
        g_army.roster[1].inUse = 0;
        kivo_test::GameDataTest::TearDown();
    }
    // The dialog on (kind, slot), its rows built; the row of `id` (the empty row for 0).
    int OpenOn(u32 kind, u8 slot, u16 id) {
        dialog.open = EquipSelectOpenInfo{slot, kind, -1, hero, 0};
        dialog.RebuildRows();
        for (int r = 0; r < dialog.RowCount(); ++r) {
            if (dialog.Row(r).id == id) {
                return r;
            }
        }
        return dialog.RowCount();
    }
    UNIT_PARAM* hero = nullptr;
    OrganizeEquipSelectDialog dialog;
};

TEST_F(EquipSelectDecideTest, DecidingWritesTheUnitsSlotsAndTheArmysCounts) {
    g_army.stock.itemCount[Helm] = 1;
    g_army.stock.itemCount[Potion] = 2;
    g_army.stock.itemCount[Ether] = 2;
    // Helm into the empty armour slot: equipped, the tally follows, sound 12.
    int row = OpenOn(0, 3, Helm);
    ASSERT_LT(row, dialog.RowCount());
    dialog.Decide(row);
    EXPECT_EQ(hero->equipment.itemIds[3], Helm);
    EXPECT_EQ(GetEquippedCount(g_equippedStock, Helm), 1u);
    EXPECT_EQ(g_dialogSounds, std::vector<i32>{12});
    // Deciding the helm again empties the slot and plays 14; the empty row does the same.
    g_dialogSounds.clear();
    dialog.Decide(OpenOn(0, 3, Helm));
    EXPECT_EQ(hero->equipment.itemIds[3], 0);
    EXPECT_EQ(GetEquippedCount(g_equippedStock, Helm), 0u);
    EXPECT_EQ(g_dialogSounds, std::vector<i32>{14});
    // Items: both copies of the ether sit in slots 1 and 3; deciding it on slot 2 exchanges slot 2
    // with slot 3 (equal distance, the higher slot), the per-slot bytes going along.
    hero->linkedIds[1] = Ether;
    hero->linkedIds[3] = Ether;
    hero->linkedIds[2] = Potion;
    hero->linkedIdBytes[3] = 7;
    row = OpenOn(1, 2, Ether);
    ASSERT_LT(row, dialog.RowCount());
    g_dialogSounds.clear();
    dialog.Decide(row);
    EXPECT_EQ(hero->linkedIds[1], Ether);
    EXPECT_EQ(hero->linkedIds[2], Ether);
    EXPECT_EQ(hero->linkedIds[3], Potion);
    EXPECT_EQ(hero->linkedIdBytes[2], 7);
    EXPECT_EQ(g_dialogSounds, std::vector<i32>{13});
    // A spare copy goes straight into the slot.
    row = OpenOn(1, 0, Potion);
    dialog.Decide(row);
    EXPECT_EQ(hero->linkedIds[0], Potion);
}

TEST_F(EquipSelectDecideTest, ARowEveryCopyOfWhichOthersWearIsGreyedAndRefused) {
    g_army.stock.itemCount[Helm] = 1;
    ARMY_UNIT_SLOT& other = g_army.roster[2];
    other.inUse = 1;
    InitUnitParam(other.param);
    other.param.rosterIndex = 2;
    EquipItem(other.param, 3, Helm, false, nullptr);
    ASSERT_EQ(GetEquippedCount(g_equippedStock, Helm), 1u);
    // Without show-all the helm is not listed; with it, greyed and refused without a sound.
    EXPECT_EQ(OpenOn(0, 3, Helm), dialog.RowCount());
    EXPECT_EQ(dialog.RowCount(), 0);
    dialog.showAll = 1;
    const int row = OpenOn(0, 3, Helm);
    ASSERT_LT(row, dialog.RowCount());
    EXPECT_EQ(dialog.Row(row).flags & 0x1003u, 0x1003u);
    dialog.Decide(row);
    EXPECT_EQ(hero->equipment.itemIds[3], 0);
    EXPECT_TRUE(g_dialogSounds.empty());
    other.inUse = 0;
}

TEST_F(EquipSelectDecideTest, SelectingByIdTakesOnlyAListedIdsFirstRow) {
    g_army.stock.itemCount[Helm] = 1;
    ASSERT_EQ(OpenOn(0, 3, Helm), 0);
    ASSERT_EQ(dialog.RowCount(), 1);
    dialog.SelectById(0);
    EXPECT_EQ(dialog.currentRow, -1) << "id 0 is no candidate";
    dialog.SelectById(Potion);
    EXPECT_EQ(dialog.currentRow, -1) << "an id not listed";
    dialog.SelectById(Helm);
    EXPECT_EQ(dialog.currentRow, 0);
    // The cursor on the empty last row and back: a listed id finds its row again.
    dialog.currentRow = dialog.RowCount();
    dialog.SelectById(Potion);
    EXPECT_EQ(dialog.currentRow, dialog.RowCount());
    dialog.SelectById(Helm);
    EXPECT_EQ(dialog.currentRow, 0);
}

TEST_F(EquipSelectDecideTest, NoMoreThanTheCapOfCandidatesIsListed) {
    g_army.stock.itemCount[Sword] = 5;
    std::vector<u16> ids(EquipSelectListRows + 10, Sword);
    static ItemListEntry rows[EquipSelectListRows];
    const int n = BuildArmsRows(*hero, ids.data(), static_cast<int>(ids.size()), false, rows, EquipSelectListRows);
    EXPECT_EQ(n, EquipSelectCandidateCap);
    EXPECT_EQ(rows[n - 1].id, Sword);
    EXPECT_EQ(rows[n].id, 0u);
}

// What a list item shows, by kind, for the hero (roster slot 1) and for a unit outside the roster.
TEST_F(EquipSelectDecideTest, AnItemShowsTheEntryOrTheEmptyRowWithItsMarksAndCount) {
    namespace P = EquipItemPane;
    hero->equipment.itemIds[0] = Sword;
    hero->linkedIds[2] = Potion;
    hero->heldArts[3] = 12;
    g_army.roster[1].availableAbilities[0] = 0x04; // ability row 2 has been available
    static u8 seen[4];
    std::memset(seen, 0, sizeof seen);
    UNIT_PARAM stray = *hero;
    stray.rosterIndex = -1;
    const struct {
        u32 kind;
        bool last;
        u32 id;
        const UNIT_PARAM* unit;
        u32 shown;
        i32 number; // -1: nothing printed
    } cases[] = {
        {0, true, 0, hero, P::LastIcon | P::LastName, -1},
        {4, true, 0, hero, P::LastIcon | P::LastName, -1},
        {0, false, Sword, hero, P::Entry | P::CountGroup | P::InUse | P::LeftLabel, 2},
        {0, false, Shield, hero, P::Entry | P::CountGroup | P::LeftLabel, 2},
        {1, false, Potion, hero, P::Entry | P::CountGroup | P::InUse | P::LeftLabel, 2},
        {2, false, 1002, hero, P::Entry | P::CountGroup | P::LearnedMark | P::WornLabel, 1},
        {2, false, 1003, hero, P::Entry | P::CountGroup | P::NewMark | P::WornLabel, 1},
        {2, false, 1003, &stray, P::Entry | P::CountGroup | P::WornLabel, 1},
        // The first refresh of a move shows its new mark, the second no longer.
        {4, false, 12, hero, P::Entry | P::CountGroup | P::InUse | P::NewMark | P::WornLabel, 1},
        {4, false, 12, hero, P::Entry | P::CountGroup | P::InUse | P::WornLabel, 1},
        // Id 0 is never in use although the hero's other move slots hold 0; outside the roster
        // no mark shows and no bit is set.
        {4, false, 0, hero, P::Entry | P::CountGroup | P::NewMark | P::WornLabel, 1},
        {4, false, 9, &stray, P::Entry | P::CountGroup | P::WornLabel, 1},
        {7, false, Sword, hero, P::Entry | P::CountGroup, -1},
    };
    for (const auto& c : cases) {
        ItemListEntry e{};
        e.id = c.id;
        e.inUseCount = 1;
        e.ownedCount = 3;
        const EquipItemView v = ComputeEquipItemView(c.kind, c.last, e, c.unit, seen, sizeof seen, false, 0);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " id " << c.id << (c.last ? " (last)" : ""));
        EXPECT_EQ(v.shown, c.shown);
        EXPECT_EQ(v.printed != 0 ? v.number : -1, c.number);
        EXPECT_EQ(v.nameFontA, c.last ? 1 : 0);
    }
    EXPECT_EQ(seen[1] & 0x12, 0x10) << "move 12's bit set, move 9's not";
    // Only the pointer marks the cursor's item button selected.
    ItemListEntry e{};
    e.id = Sword;
    EXPECT_EQ(ComputeEquipItemView(0, false, e, hero, seen, sizeof seen, true, 0).selected, 0);
    EXPECT_EQ(ComputeEquipItemView(0, false, e, hero, seen, sizeof seen, true, 2).selected, 1);
    EXPECT_EQ(ComputeEquipItemView(0, true, e, hero, seen, sizeof seen, true, 2).selected, 1);
    EXPECT_EQ(ComputeEquipItemView(0, false, e, hero, seen, sizeof seen, false, 2).selected, 0);
    g_army.roster[1].availableAbilities[0] = 0;
}

TEST(EquipSelectMenuTest, EachKindOffersItsEntriesAndItsSortKind) {
    using M = OrgEquipSlctDlgContextMenu;
    const struct {
        int kind;
        std::vector<std::pair<i16, u8>> entries;
        int sortKind;
    } cases[] = {
        {0, {{270, 0}, {309, 1}, {308, 2}}, 2}, {1, {{270, 0}}, 6}, {2, {}, -1},
        {3, {{270, 0}, {307, 3}, {306, 4}, {579, 5}}, 7}, {4, {}, -1}, {9, {}, -1},
    };
    for (const auto& c : cases) {
        int n = -1;
        const M::Entry* e = M::Entries(c.kind, &n);
        ASSERT_EQ(n, static_cast<int>(c.entries.size())) << "kind " << c.kind;
        EXPECT_EQ(e == nullptr, c.entries.empty());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(e[i].commandRow, c.entries[i].first);
            EXPECT_EQ(e[i].value, c.entries[i].second);
        }
        EXPECT_EQ(M::SortKindOf(c.kind), c.sortKind);
    }
}

// The unit's tab and skill builders over a small table: weapons of categories 1 and 11, a shield
// (22) and a blade no class may hold; skills 5 and 7 of kind 1, 6 of kind 3, 8 of kind 2.
class UnitTabsTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        const struct {
            u16 id;
            u8 category;
            u64 classes;
        } rows[] = {{1, 1, ~0ull}, {2, 22, ~0ull}, {7, 11, ~0ull}, {9, 1, 0}};
        for (const auto& r : rows) {
            items.setU8(r.id, 2, r.category);
            items.setU64(r.id, 88, r.classes);
        }
        auto& skills = w.table(27, 104);
        for (const auto& [row, kind] : std::vector<std::pair<u16, u8>>{{5, 1}, {6, 3}, {7, 1}, {8, 2}}) {
            skills.setU8(row, 2, kind);
        }
        LoadGameData(w);
        ARMY_UNIT_SLOT& slot = g_army.roster[1];
        slot.inUse = 1;
        InitUnitParam(slot.param);
        slot.param.rosterIndex = 1;
        *RosterProgress(1) = ROSTER_SAVE_PART{};
        for (u32 skill : {5u, 6u, 7u}) {
            SetLearnedBit(RosterProgress(1)->part128, skill);
        }
        hero = &slot.param;
    }
    std::vector<i32> TabIds(const MenuSubCategoryItemWork* tabs, int n) {
        std::vector<i32> ids;
        for (int i = 0; i < n; ++i) {
            ids.push_back(tabs[i].id);
        }
        return ids;
    }
    UNIT_PARAM* hero = nullptr;
};

TEST_F(UnitTabsTest, FinisherTabsFollowTheWeaponsInHandTheClassMayHold) {
    const struct {
        const char* what;
        u16 main, second;
        std::vector<i32> tabs;
    } cases[] = {
        {"two weapons: the all tab, then category-table order", 7, 1, {255, 1, 11}},
        {"a shield in the second hand counts for nothing", 1, 2, {255, 1}},
        {"one weapon of the class's", 1, 0, {255, 1}},
        {"a weapon the class may not hold: no bar", 9, 0, {}},
        {"empty hands: no bar", 0, 0, {}},
    };
    for (const auto& c : cases) {
        hero->equipment.itemIds[0] = c.main;
        hero->equipment.itemIds[1] = c.second;
        MenuSubCategoryItemWork tabs[UnitTabCapacity];
        const int n = BuildUnitEquipTabs(tabs, *hero);
        EXPECT_EQ(TabIds(tabs, n), c.tabs) << c.what;
    }
}

TEST_F(UnitTabsTest, SkillTabsAndRowsTakeTheKindsTheUnitKnowsInTheSavedOrder) {
    MenuSubCategoryItemWork tabs[UnitTabCapacity];
    EXPECT_EQ(TabIds(tabs, BuildUnitSkillTabs(tabs, g_army, 1)), (std::vector<i32>{AllSkillKinds, 1, 3}));
    // The saved order lists 6 before 7; 5, unlisted, follows in table order.
    ORDER_LISTS& orders = GetProgressRecord().work.orders;
    orders.list4[0] = 6;
    orders.list4[1] = 7;
    const struct {
        u8 kind;
        std::vector<u32> ids;
    } cases[] = {{AllSkillKinds, {6, 7, 5}}, {1, {7, 5}}, {3, {6}}, {2, {}}, {4, {}}};
    for (const auto& c : cases) {
        ItemListEntry items[8];
        const int n = BuildUnitSkillItems(items, 8, c.kind, g_army, 1);
        std::vector<u32> ids;
        for (int i = 0; i < n; ++i) {
            ids.push_back(items[i].id);
            EXPECT_EQ(items[i].labelKind, 3);
        }
        EXPECT_EQ(ids, c.ids) << "kind " << int(c.kind);
    }
    // The capacity holds, and a slot not in use knows no skill.
    ItemListEntry one[1];
    EXPECT_EQ(BuildUnitSkillItems(one, 1, AllSkillKinds, g_army, 1), 1);
    EXPECT_EQ(BuildUnitSkillItems(one, 1, AllSkillKinds, g_army, 2), 0);
    EXPECT_EQ(BuildUnitSkillTabs(tabs, g_army, 2), 0);
    orders = ORDER_LISTS{};
}

} // namespace equip_select_test
