// The item information window: its class list over a class table and progress records of the
// test's own, the layout each mode takes, the page lists, the range figure, the bonus rows, the
// page turns with their sound and the two markers.
#include <vector>

#include <gtest/gtest.h>

#include "MenuPaneTestSupport.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/menu/OrganizeItemInfo.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"

using namespace Kivo::Application;
using namespace Kivo::Framework;

namespace item_info_test {

using kivo::tools::GameDataWriter;

constexpr u64 Bit(u32 n) {
    return u64(1) << n;
}

class ItemInfoClassListTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
    }
    void TearDown() override {
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
        kivo_test::GameDataTest::TearDown();
    }
};

TEST_F(ItemInfoClassListTest, ClassesAreListedAndChosenByTheirFlagsAndSortedByOrder) {
    GameDataWriter w;
    auto& classes = w.table(16, 200);
    const struct {
        u32 id;
        u8 special; // byte 88
        u8 order;   // byte 168
        u8 kind;    // byte 0
        u64 flags;
        bool listed;
        bool selectable;
    } cases[] = {
        // Ordinary classes: listed by bits 0-15 only while byte 88 and bit 36 are clear.
        {3, 0, 40, 0, Bit(0), true, false},          // bit 0 without bit 1
        {4, 0, 30, 2, Bit(1), true, true},           // bit 1 without bit 0
        {5, 0, 20, 0, Bit(0) | Bit(1), true, false}, // both: bit 37 decides
        {6, 0, 10, 2, Bit(0) | Bit(1) | Bit(37), true, true},
        {7, 1, 50, 0, Bit(0) | Bit(1), false, false}, // byte 88 set: bits 0-15 do not list it
        {8, 1, 60, 0, Bit(16), true, false},
        {9, 0, 70, 0, Bit(36) | Bit(0), true, false}, // bit 36: special, bit 0 no longer counts
        {21, 0, 80, 0, Bit(0) | Bit(1), true, true},
        {59, 0, 90, 0, Bit(1), true, false},
        {60, 1, 95, 0, Bit(16), true, true},
        {10, 0, 5, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        classes.setU8(c.id, 88, c.special);
        classes.setU8(c.id, 168, c.order);
        classes.setU8(c.id, 0, c.kind);
        GetProgressRecord().entries[c.id].value = c.flags;
        GetProgressRecord().entries[c.id].word = static_cast<u16>(c.id | 0x700);
    }
    LoadGameData(w);
    ItemInfoClassEntry entries[ItemInfoClassCapacity];
    i8 selected = -1;
    const u16 n = BuildItemInfoClassEntries(entries, &selected);
    std::vector<i16> order;
    for (u16 i = 0; i < n; ++i) {
        order.push_back(entries[i].classId);
    }
    EXPECT_EQ(order, (std::vector<i16>{6, 5, 4, 3, 8, 9, 21, 59, 60}));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.id);
        const ItemInfoClassEntry* e = nullptr;
        for (u16 i = 0; i < n; ++i) {
            e = entries[i].classId == static_cast<i16>(c.id) ? &entries[i] : e;
        }
        ASSERT_EQ(e != nullptr, c.listed);
        if (e != nullptr) {
            EXPECT_EQ(e->selectable != 0, c.selectable);
            EXPECT_EQ(e->stateA, c.id);
            EXPECT_EQ(e->stateB, c.id == 21 || c.id == 60 ? c.id : 7u);
        }
    }
    // The first entry whose class row starts with 2; a choice already made stays.
    EXPECT_EQ(selected, 0);
    selected = 3;
    (void)BuildItemInfoClassEntries(entries, &selected);
    EXPECT_EQ(selected, 3);
}

// The class marks of skills and spells: a skill by its row's byte for the class's skill column
// and the character's restriction, a spell by the class-by-action-group value of its action.
TEST_F(ItemInfoClassListTest, SkillsAndSpellsMarkTheClassesThatLearnOrCastThem) {
    GameDataWriter w;
    auto& classes = w.table(16, 200);
    classes.setU8(3, 83, 2);
    classes.setU8(3, 81, 1);
    classes.setU8(4, 83, 3);
    classes.setU8(4, 81, 2);
    auto& skills = w.table(27, 120);
    skills.setU8(5, 16 + 2, 1);
    skills.setU8(5, 16 + 3, 0xFF);
    skills.setU8(5, 101, 7);
    w.table(15, 64).setU16(4, 4, 9);
    w.table(18, 180).setU16(9, 144, 6);
    auto& byGroup = w.table(53, 8);
    byGroup.setU8(6, 1, 3);
    byGroup.setU8(6, 2, 255);
    LoadGameData(w);
    EXPECT_TRUE(CanClassLearnSkill(3, 0, 5));
    EXPECT_FALSE(CanClassLearnSkill(4, 0, 5));
    EXPECT_TRUE(CanClassLearnSkill(3, 7, 5));
    EXPECT_FALSE(CanClassLearnSkill(3, 8, 5));
    EXPECT_FALSE(CanClassLearnSkill(3, 0, 6));
    EXPECT_TRUE(ItemInfoClassCasts(3, 1004));
    EXPECT_FALSE(ItemInfoClassCasts(4, 1004));
    EXPECT_FALSE(ItemInfoClassCasts(3, 1005));
}

TEST(ItemInfoLayoutTest, TheOrganizeModeAndTheShopTakeTheirLayoutsAndPriorities) {
    const ItemInfoLayout organize = GetItemInfoLayout(0);
    EXPECT_STREQ(organize.name, "mn_organize_unit_detail_lists");
    EXPECT_EQ(organize.index, 1);
    EXPECT_EQ(organize.priority, 83);
    for (i32 mode : {1, 2, -1}) {
        const ItemInfoLayout shop = GetItemInfoLayout(mode);
        EXPECT_STREQ(shop.name, "mn_shop2");
        EXPECT_EQ(shop.index, 2);
        EXPECT_EQ(shop.priority, 78);
    }
}

std::vector<i32> g_sounds;
i32 RecordSound(i32 id, f32) {
    g_sounds.push_back(id);
    return 0;
}

class ItemInfoPaneTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        InitMenuSystem();
        info = NewMenuWindow<OrganizeItemInfo>();
        ASSERT_NE(info, nullptr);
        using T = ks::lyt::PaneType;
        root = ks::lyt::RootParam::create(pool.get());
        menutest::AddHashedPane(root, T::Image, OrganizeItemInfo::MarkerAHash, 10, 10);
        menutest::AddHashedPane(root, T::Image, OrganizeItemInfo::MarkerBHash, 10, 10);
        // The anchor and the locator of preset 4, 120 right of and 30 above it.
        menutest::AddHashedPane(root, T::Group, OrganizeItemInfo::AnchorHash, 0, 0, 300, 200);
        menutest::AddHashedPane(root, T::Group, OrganizeItemInfo::PresetHashes[4], 0, 0, 420, 170);
        tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        ASSERT_TRUE(BuildDrawObjectsFromPanes(info, tree));
        info->BindDrawObjects();
        g_menuSePlayer = RecordSound;
        g_sounds.clear();
    }
    void TearDown() override {
        g_menuSePlayer = DefaultMenuSe;
        if (MenuWindow::DestroyTree(info) || MenuWindow::DestroyTree(info)) MenuWindow::Delete(info);
        ShutdownMenuSystem();
        tree->finalize();
        ks::lyt::RootPane::destroy(tree);
        ks::lyt::RootParam::destroy(root);
        TaggedTextTest::TearDown();
    }
    bool Shown(u32 hash) const {
        const MenuDrawObject* o = info->FindDrawObject(hash);
        return o != nullptr && o->pane != nullptr && o->pane->getParam()->getData().hidden == 0;
    }

    OrganizeItemInfo* info = nullptr;
    ks::lyt::RootParam* root = nullptr;
    ks::lyt::RootPane* tree = nullptr;
};

TEST_F(ItemInfoPaneTest, TheMarkersShowOneAtMostAndOnlyWithTheFirstFlag) {
    using I = OrganizeItemInfo;
    const struct {
        bool a, b, markerA, markerB;
    } cases[] = {{false, false, false, false},
                 {false, true, false, false},
                 {true, false, true, false},
                 {true, true, false, true}};
    for (const auto& c : cases) {
        info->ShowMarker(true, false);
        info->ShowMarker(c.a, c.b);
        EXPECT_EQ(Shown(I::MarkerAHash), c.markerA) << c.a << c.b;
        EXPECT_EQ(Shown(I::MarkerBHash), c.markerB) << c.a << c.b;
    }
}

TEST_F(ItemInfoPaneTest, PageTurnsWrapWithTheirSoundAndAreRefusedWithOnePageOrWhileClosing) {
    info->kind = 1;
    info->id = 1;
    info->pages = BuildItemInfoPages(1, 0, 0, 8, 0, 8); // 0 1 3 5
    ASSERT_EQ(info->pages.count, 4);
    EXPECT_TRUE(info->PrevPage());
    EXPECT_EQ(info->page, 3);
    EXPECT_TRUE(info->NextPage());
    EXPECT_EQ(info->page, 0);
    EXPECT_EQ(g_sounds, (std::vector<i32>{25, 25}));
    EXPECT_EQ(info->rememberedPage, 0);
    // The tab list's choice of the page shown does nothing.
    info->OnPageSelect(0);
    info->OnPageSelect(2);
    EXPECT_EQ(info->page, 2);
    EXPECT_EQ(info->rememberedPage, 2);
    EXPECT_EQ(g_sounds.size(), 3u);
    // Closing, one page, or an entry without details: no turn.
    info->lastMessage = 7;
    EXPECT_FALSE(info->NextPage());
    info->lastMessage = 6;
    info->pages = BuildItemInfoPages(3, 0, 0, 8, 0, 8); // 1 5
    info->pages.count = 1;
    EXPECT_FALSE(info->NextPage());
    info->pages = BuildItemInfoPages(1, 0, 0, 8, 0, 8);
    info->id = 0;
    EXPECT_FALSE(info->NextPage());
    EXPECT_EQ(g_sounds.size(), 3u);
    // The close button's callback is the owner's, when there is one.
    int closes = 0;
    info->InvokeCloseCallback();
    info->closeCallback = [&closes] { ++closes; };
    info->InvokeCloseCallback();
    EXPECT_EQ(closes, 1);
}

// The lists below the window take the pad's plain directions; only the modifier with left or
// right turns a page, and the pointer's middle button turns forward.
TEST_F(ItemInfoPaneTest, PageTurnsComeFromTheModifierWithLeftOrRightAndThePointersMiddleButton) {
    info->kind = 1;
    info->id = 1;
    info->lastMessage = 6;
    info->pages = BuildItemInfoPages(1, 0, 0, 8, 0, 8); // 0 1 3 5
    info->flags |= MenuWindowFlags::AcceptsInput;
    const struct {
        u16 source;
        u32 hold, trigger, pointerTrigger;
        int page;
    } cases[] = {
        {InputSourcePad, 0, MenuButton::Up, 0, 0},
        {InputSourcePad, 0, MenuButton::Right, 0, 0},
        {InputSourcePad, MenuButton::Modifier, MenuButton::Right, 0, 1},
        {InputSourcePad, MenuButton::Modifier, MenuButton::Left, 0, 0},
        {InputSourcePad, MenuButton::Modifier, MenuButton::Left, 0, 3},
        {InputSourcePointer, 0, 0, PointerButton::Left, 3},
        {InputSourcePointer, 0, 0, PointerButton::Middle, 0},
    };
    const MenuInputState saved = g_menuInputState;
    for (const auto& c : cases) {
        g_menuInputState.source = c.source;
        g_menuInputState.hold = c.hold;
        g_menuInputState.trigger = c.trigger;
        g_menuInputState.pointer.trigger = c.pointerTrigger;
        (void)info->Procedure(WindowMsg{WindowMsgId::Input, 0, 0, 0});
        EXPECT_EQ(info->page, c.page) << c.source << " " << c.hold << " " << c.trigger << " " << c.pointerTrigger;
    }
    g_menuInputState = saved;
}

// The holders of a carried entry are listed once per unit, of a skill or spell once per slot holding it,
// and only for an entry shown for the army's own side (or for no unit).
TEST_F(ItemInfoPaneTest, TheHoldersOfCarriedEntriesAndSpellsComeFromTheRoster) {
    const ARMY saved = g_army;
    for (ARMY_UNIT_SLOT& slot : g_army.roster)
        slot.inUse = 0;
    g_army.roster[2].inUse = 1;
    g_army.roster[2].param.linkedIds[0] = g_army.roster[2].param.linkedIds[3] = 4;
    g_army.roster[2].param.setSpells[1] = g_army.roster[2].param.setSpells[2] = 1004;
    g_army.roster[7].param.abilities.slots[0].id = g_army.roster[7].param.abilities.slots[3].id = 2;
    g_army.roster[7].inUse = 1;
    g_army.roster[7].param.linkedIds[1] = 4;
    g_army.roster[9].param.linkedIds[1] = 4; // not in use
    UNIT_PARAM foe{};
    foe.side = 2;
    const struct {
        int kind, id;
        const UNIT_PARAM* unit;
        std::vector<i16> holders;
    } cases[] = {{3, 4, nullptr, {2, 7}},
                 {5, 1004, nullptr, {2, 2}},
                 {4, 2, nullptr, {7, 7}},
                 {3, 4, &foe, {}},
                 {5, 4, nullptr, {}}};
    for (const auto& c : cases) {
        info->SetItem(c.kind, c.id, c.unit);
        EXPECT_EQ(std::vector<i16>(info->holders, info->holders + info->holderCount), c.holders)
            << c.kind << " " << c.id;
    }
    g_army = saved;
}

// Every roster unit with the move in all eight of its slots: each is one holder, and the list
// holds them all without running past its end.
TEST_F(ItemInfoPaneTest, AMoveInEverySlotOfEveryUnitNamesEachUnitOnce) {
    const ARMY saved = g_army;
    for (ARMY_UNIT_SLOT& slot : g_army.roster) {
        slot.inUse = 1;
        for (i16& held : slot.param.heldArts)
            held = 31;
    }
    info->SetItem(6, 31, nullptr);
    ASSERT_EQ(info->holderCount, ArmyRosterSlotsForInfo);
    for (int h = 0; h < info->holderCount; ++h)
        EXPECT_EQ(info->holders[h], h);
    g_army = saved;
}

TEST_F(ItemInfoPaneTest, PresetsMoveTheWindowByTheirLocatorOrToTheirFixedPlaces) {
    const struct {
        int preset;
        f32 x, y;
    } cases[] = {{4, 120, -30}, {0, 0, 0}, {11, -700, -2}, {12, -620, -2}, {3, -620, -2}, {13, -620, -2}};
    // A preset without a locator pane (3 here) or out of the table leaves the window where it is.
    for (const auto& c : cases) {
        info->Place(c.preset);
        EXPECT_EQ(info->x, c.x) << c.preset;
        EXPECT_EQ(info->y, c.y) << c.preset;
    }
    // The shop's layouts know only presets 2 and 3; 11 and 12 need no pane in either.
    info->mode = 1;
    info->Place(4);
    EXPECT_EQ(info->x, -620);
    info->Place(11);
    EXPECT_EQ(info->x, -700);
}

TEST_F(ItemInfoPaneTest, TheDetailFlagFollowsTheEntry) {
    const struct {
        int kind, id;
        bool details;
    } cases[] = {{0, 5, false}, {1, 0, false}, {1, -1, false}, {4, 2048, false},
                 {4, 12, true}, {1, 1, true},  {7, 0, true}};
    for (const auto& c : cases) {
        info->kind = c.kind;
        info->id = c.id;
        info->UpdateDetailFlag();
        EXPECT_EQ(info->detailFlag, c.details) << c.kind << " " << c.id;
    }
}

TEST(ItemInfoPagesTest, EachKindAndVariantTakesItsPagesWithTheClassAndHolderPagesItNeeds) {
    const struct {
        int kind, variant, classes, capacity, holders, perPage;
        std::vector<int> types;
        int firstUnitPage;
    } cases[] = {
        {1, 0, 2, 8, 0, 8, {0, 1, 3, 5}, 3},
        {1, 0, 2, 8, 8, 8, {0, 1, 3, 5}, 3},
        {1, 0, 2, 8, 9, 8, {0, 1, 3, 5, 5}, 3},
        {1, 1, 9, 8, 0, 8, {0, 1, 3, 4, 5}, 4},
        {2, 0, 2, 8, 17, 8, {0, 1, 2, 3, 5, 5, 5}, 4},
        {2, 2, 2, 8, 0, 8, {6, 0, 1, 2, 3, 5}, 5},
        {3, 0, 2, 8, 0, 8, {1, 5}, 1},
        {3, 2, 2, 8, 0, 8, {6, 1, 5}, 2},
        {5, 2, 9, 8, 30, 8, {6, 1, 3, 4}, -1}, // no holders page in the shop's fifth mode
        {6, 0, 2, 8, 20, 0, {1, 5}, 1},        // no room given: one holders page
        {7, 0, 2, 8, 5, 8, {}, -1},
        {0, 0, 2, 8, 5, 8, {}, -1},
        {9, 0, 2, 8, 5, 8, {}, -1},
    };
    for (const auto& c : cases) {
        const ItemInfoPages p = BuildItemInfoPages(c.kind, c.variant, c.classes, c.capacity, c.holders, c.perPage);
        EXPECT_EQ(std::vector<int>(p.types, p.types + p.count), c.types)
            << c.kind << "/" << c.variant << "/" << c.holders;
        EXPECT_EQ(p.firstUnitPage, c.firstUnitPage) << c.kind << "/" << c.variant;
    }
    // More holders than pages can hold stop at the page room.
    EXPECT_EQ(BuildItemInfoPages(1, 0, 2, 8, 1000, 1).count, ItemInfoMaxPages);
}

TEST(ItemInfoRangeTest, EachShapeShowsItsNumbers) {
    const struct {
        int shape, reach, inner, height;
        int main, innerShown, heightShown;
        bool dash, noRange, fourth;
    } cases[] = {
        {1, 3, 0, 0, 2, -1, 1, false, false, true},   {1, 1, 0, 4, 1, -1, 4, false, false, true}, // at least 1
        {2, 4, 1, 2, 3, 1, 2, true, false, true},    // inner below reach - 1: the dash
        {13, 4, 3, 2, 3, -1, 2, false, false, true}, // inner at reach - 1: the inner reach alone
        {4, 1, 0, 0, 1, -1, 1, false, false, true},   {6, 3, 0, 5, 3, -1, 5, false, false, true},
        {11, 0, 0, 5, 1, -1, -1, false, false, true}, {12, 3, 0, 5, -1, -1, -1, false, false, false},
        {9, 3, 0, 5, -1, -1, -1, false, false, true}, {0, 3, 0, 5, -1, -1, -1, false, true, true},
        {7, 3, 0, 5, -1, -1, -1, false, true, true},  {17, 3, 0, 5, -1, -1, -1, false, true, true},
    };
    for (const auto& c : cases) {
        const ItemInfoRange r = ComputeItemInfoRange(c.shape, c.reach, c.inner, c.height);
        EXPECT_EQ(r.main, c.main) << c.shape;
        EXPECT_EQ(r.inner, c.innerShown) << c.shape;
        EXPECT_EQ(r.height, c.heightShown) << c.shape;
        EXPECT_EQ(r.dash, c.dash) << c.shape;
        EXPECT_EQ(r.noRange, c.noRange) << c.shape;
        EXPECT_EQ(r.fourthFrame, c.fourth) << c.shape;
    }
}

TEST(ItemInfoEntryTest, BonusRowsClassWearingAndDetailsFollowTheRecord) {
    u8 record[ItemRecordBytes] = {};
    record[39] = 2;
    record[40] = 5;
    record[57] = 1; // element kind 0, no value: still lit
    record[46] = 0;
    record[47] = 9; // race without a kind: empty
    ItemInfoBonusRow rows[3];
    ReadItemInfoBonusRows(record, rows);
    EXPECT_TRUE(rows[0].lit());
    EXPECT_EQ(rows[0].kind, 1);
    EXPECT_EQ(rows[0].value, 5);
    EXPECT_TRUE(rows[1].lit());
    EXPECT_EQ(rows[1].kind, 0);
    EXPECT_FALSE(rows[2].lit());
    EXPECT_EQ(rows[2].type, 2);

    // A mask with bits 16-63 set: the class row's low 6 bits choose the bit.
    const u64 high = ~u64(0xFFFF);
    EXPECT_TRUE(ItemInfoClassWears(high, 16));
    EXPECT_TRUE(ItemInfoClassWears(high, 63));
    EXPECT_FALSE(ItemInfoClassWears(high, 15));
    EXPECT_FALSE(ItemInfoClassWears(high, 64 + 3));
    EXPECT_TRUE(ItemInfoClassWears(high, 64 + 40));

    const struct {
        int kind, id, variant, category;
        bool details;
    } cases[] = {
        {0, 5, 0, 0, false},     {1, 0, 0, 0, false},    {7, 0, 0, 0, true},
        {4, 2048, 0, 0, false},  {4, 2047, 0, 0, true},  {3, 1001, 0, 33, false},
        {3, 1001, 1, 37, false}, {3, 1001, 2, 33, true}, {3, 1001, 0, 34, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ItemInfoHasDetails(c.kind, c.id, c.variant, c.category), c.details) << c.kind << "/" << c.id;
    }
}

// The main page's value rows: 0 leaves the placeholder; a value below its compared value takes
// colour row 3, a marked one row 4 (before the fall); the number is the absolute value.
TEST(ItemInfoMainPageTest, ValueRowsChooseNumberPlaceholderAndColour) {
    const struct {
        i16 value, compared;
        bool mark, number;
        i32 shown;
        u8 colour;
    } cases[] = {
        {0, 0, false, false, 0, 0}, {0, 0, true, false, 0, 0},  {-3, 0, false, true, 3, 3},
        {4, 0, false, true, 4, 0},  {7, 7, false, true, 7, 0},  {-2, 0, true, true, 2, 4},
        {6, 9, false, true, 6, 3},
    };
    for (const auto& c : cases) {
        const ItemInfoNumberLook look = GetItemInfoStatLook({c.value, c.compared, c.mark});
        EXPECT_EQ(look.number, c.number) << c.value;
        EXPECT_EQ(look.shown, c.shown) << c.value;
        EXPECT_EQ(look.colourRow, c.colour) << c.value;
    }
}

i32 LimitOfFive(u16 base, u32 byte) {
    return base == 7 && (byte == 40 || byte == 49 || byte == 60) ? 5 : -1;
}

// A weapon's record read into the main page's rows: the bonus rows by their byte pairs, marked
// at the base item's limit; the parameter bonuses and the five values with their compared values.
TEST(ItemInfoMainPageTest, RecordRowsTakeTheirBytesAndTheUpgradeMarks) {
    u8 record[ItemRecordBytes] = {};
    record[2] = 3;                    // a weapon category
    record[39] = 1, record[40] = 5;   // attack type 0 at +5: at the limit
    record[57] = 0, record[58] = 9;   // element without a kind: empty whatever its value
    record[46] = 3, record[47] = 0xFE; // race 2 at -2
    record[29] = 0xFD, record[36] = 4;
    record[25] = 200, record[26] = 0, record[27] = 0xFE, record[37] = 1, record[38] = 0xF9;
    record[24] = 12;
    ItemInfoMainRows rows = BuildItemInfoMainRows(record, 7, LimitOfFive);
    EXPECT_TRUE(rows.bonus[0].lit());
    EXPECT_EQ(rows.bonus[0].value, 5);
    EXPECT_TRUE(rows.bonus[0].mark);
    EXPECT_FALSE(rows.bonus[1].lit());
    EXPECT_FALSE(rows.bonus[1].mark);
    EXPECT_EQ(rows.bonus[2].kind, 2);
    EXPECT_EQ(rows.bonus[2].value, -2);
    EXPECT_FALSE(rows.bonus[2].mark);
    EXPECT_EQ(rows.first[0].value, -3);
    EXPECT_EQ(rows.first[7].value, 4);
    EXPECT_EQ(GetItemInfoStatLook(rows.first[0]).colourRow, 3);
    // Byte 25 is unsigned and compared with itself: 200 in its own colour.
    EXPECT_EQ(rows.second[0].value, 200);
    EXPECT_EQ(GetItemInfoStatLook(rows.second[0]).colourRow, 0);
    EXPECT_FALSE(GetItemInfoStatLook(rows.second[1]).number);
    EXPECT_EQ(rows.second[2].value, -2);
    EXPECT_EQ(GetItemInfoStatLook(rows.second[2]).colourRow, 3);
    EXPECT_EQ(rows.second[4].value, 1);
    EXPECT_EQ(GetItemInfoStatLook(rows.extra).shown, 7);
    EXPECT_EQ(GetItemInfoStatLook(rows.extra).colourRow, 3);
    EXPECT_EQ(rows.cost, 12);

    // No base item, or a category past the weapons: no marks.
    EXPECT_FALSE(BuildItemInfoMainRows(record, 0, LimitOfFive).bonus[0].mark);
    record[2] = 22;
    EXPECT_FALSE(BuildItemInfoMainRows(record, 7, LimitOfFive).bonus[0].mark);
    record[2] = 3;
    record[40] = 4; // below the limit
    EXPECT_FALSE(BuildItemInfoMainRows(record, 7, LimitOfFive).bonus[0].mark);
}

// A shown unit: the first group takes the unit's bonuses; an item above the chapter's item level
// takes the view's values, marked where the view capped them, rows 0 and 1 marked when the record
// has the byte.
TEST(ItemInfoMainPageTest, AShownUnitsBonusesAndTheChaptersItemViewReplaceTheRecordsValues) {
    u8 record[ItemRecordBytes] = {};
    record[2] = 1;
    record[29] = 9, record[30] = 0xFE, record[36] = 3;
    record[25] = 40, record[26] = 0, record[27] = 2, record[37] = 6;
    i8 unitBonus[12] = {};
    unitBonus[2] = 5, unitBonus[3] = -2, unitBonus[9] = 3;

    ItemInfoMainRows rows = BuildItemInfoMainRows(record, 0, LimitOfFive);
    ApplyItemInfoUnitValues(rows, record, unitBonus, nullptr, nullptr);
    EXPECT_EQ(rows.first[0].value, 5) << "the unit's capped bonus, not the record's 9";
    EXPECT_EQ(rows.first[1].value, -2);
    EXPECT_EQ(rows.first[7].value, 3);
    EXPECT_FALSE(rows.first[0].mark);
    EXPECT_EQ(rows.second[0].value, 40) << "without the view the second group keeps the record";
    EXPECT_FALSE(rows.second[0].mark);

    u8 view[ItemRecordBytes] = {};
    u8 capped[12] = {};
    view[29] = 4, view[30] = 0xFE, view[25] = 30, view[26] = 0, view[27] = 2, view[28] = 1, view[37] = 2;
    capped[2] = 1, capped[10] = 1;
    rows = BuildItemInfoMainRows(record, 0, LimitOfFive);
    ApplyItemInfoUnitValues(rows, record, unitBonus, view, capped);
    const struct {
        const ItemInfoStatRow& row;
        i16 value;
        bool mark;
        u8 colour;
    } cases[] = {
        {rows.first[0], 4, true, 4},    {rows.first[1], -2, false, 3},  {rows.second[0], 30, true, 4},
        {rows.second[1], 0, false, 0},  {rows.second[2], 2, false, 0},  {rows.second[3], 1, false, 0},
        {rows.second[4], 2, true, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.row.value, c.value) << c.value;
        EXPECT_EQ(c.row.mark, c.mark) << c.value;
        EXPECT_EQ(GetItemInfoStatLook(c.row).colourRow, c.colour) << c.value;
    }
}

// The modifier page: a 0 dims its icon and shows the placeholder; a value shows in the number,
// or the marked number at its limit, with the negative marker below 0. Cells read races from
// byte 48, elements from 59 and attack types from 41.
TEST(ItemInfoModifierPageTest, CellsDimEmptyValuesAndMarkTheLimit) {
    const struct {
        i16 value;
        bool mark;
        u8 alpha;
        bool number, marked, negative, placeholder;
    } cases[] = {
        {0, false, 63, false, false, false, true},
        {0, true, 63, false, false, false, true},
        {-4, false, 255, true, false, true, false},
        {3, true, 255, false, true, false, false},
    };
    for (const auto& c : cases) {
        const ItemInfoModifierLook look = GetItemInfoModifierLook(c.value, c.mark);
        EXPECT_EQ(look.iconAlpha, c.alpha) << c.value;
        EXPECT_EQ(look.number, c.number) << c.value;
        EXPECT_EQ(look.markedNumber, c.marked) << c.value;
        EXPECT_EQ(look.negative, c.negative) << c.value;
        EXPECT_EQ(look.placeholder, c.placeholder) << c.value;
    }
    u8 record[ItemRecordBytes] = {};
    record[48] = 2, record[49] = 5, record[56] = 0xFF;
    record[59] = 0xFA, record[60] = 6, record[66] = 1;
    record[41] = 3, record[43] = 0xFE;
    const ItemInfoModifiers m = BuildItemInfoModifiers(record, 7, LimitOfFive);
    EXPECT_EQ(m.race[0].value, 2);
    EXPECT_TRUE(m.race[1].mark);
    EXPECT_FALSE(m.race[0].mark);
    EXPECT_EQ(m.race[8].value, -1);
    EXPECT_EQ(m.element[0].value, -6);
    EXPECT_TRUE(m.element[1].mark);
    EXPECT_EQ(m.element[7].value, 1);
    EXPECT_EQ(m.attack[0].value, 3);
    EXPECT_EQ(m.attack[2].value, -2);
    EXPECT_FALSE(BuildItemInfoModifiers(record, 0, LimitOfFive).race[1].mark);
}

// Abilities 1002 and 1003 both teach action 4 (the first teaches it); 1005 names no action.
// Action 4: cost 3, label 2 with number 6, range 1 3 1 0, element 2; action 9 number 40.
class ItemInfoActionFiguresTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        saved = g_army;
        GameDataWriter w;
        auto& abilities = w.table(15, 16);
        abilities.setU16(2, 4, 4);
        abilities.setU16(3, 4, 4);
        abilities.setU16(5, 4, 0);
        auto& actions = w.table(18, 180);
        actions.setU8(4, 3, 3);
        actions.setU8(4, 7, 2);
        actions.setU16(4, 8, 6);
        const u8 range[4] = {1, 3, 1, 0};
        for (u32 i = 0; i < 4; ++i)
            actions.setU8(4, 13 + i, range[i]);
        actions.setU8(4, 61, 2);
        actions.setU8(9, 130, 40);
        actions.setU8(10, 0, 0);
        LoadGameData(w);
        SetItemCount(g_army, 1002, 3);
        SetItemCount(g_army, 1003, 5);
    }
    void TearDown() override {
        g_army = saved;
        kivo_test::GameDataTest::TearDown();
    }
    ARMY saved;
};

TEST_F(ItemInfoActionFiguresTest, SpellsTakeTheirAbilitysActionAndTheFirstTeachersStockAndFinishersTheirNumber) {
    struct Case {
        int kind, id;
        bool valid;
        u16 action;
        u32 taught;
        u16 number;
    };
    const Case cases[] = {
        {5, 1002, true, 4, 3, 0},
        {5, 1003, true, 4, 3, 0}, // the first teacher's copies, not its own
        {5, 4, true, 4, 3, 0},
        {6, 9, true, 9, 0, 40},
        {5, 1005, false, 0, 0, 0},
        {1, 4, false, 0, 0, 0},
        {6, 0, false, 0, 0, 0},
        // A skill the table lacks has its panel with empty figures; 2048 has none.
        {4, 4, true, 0, 0, 0},
        {4, 2048, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ItemInfoActionFigures f = GetItemInfoActionFigures(c.kind, c.id);
        EXPECT_EQ(f.valid, c.valid) << c.kind << "/" << c.id;
        EXPECT_EQ(f.action, c.action) << c.kind << "/" << c.id;
        EXPECT_EQ(f.teachingStock, c.taught) << c.kind << "/" << c.id;
        EXPECT_EQ(f.number, c.number) << c.kind << "/" << c.id;
    }
    const ItemInfoActionFigures spell = GetItemInfoActionFigures(5, 1002);
    EXPECT_EQ(spell.cost, 3);
    EXPECT_EQ(spell.labelValue, 2);
    EXPECT_EQ(spell.labelNumber, 6);
    EXPECT_EQ(std::vector<u8>(spell.range, spell.range + 4), (std::vector<u8>{1, 3, 1, 0}));
    EXPECT_EQ(spell.element, 2);
}

TEST_F(ItemInfoActionFiguresTest, SkillsTakeTheirActionSpellsCountTheirCarriersAndFinishersFindTheirSkill) {
    GameDataWriter w;
    auto& abilities = w.table(15, 16);
    abilities.setU16(2, 4, 4);
    auto& actions = w.table(18, 180);
    actions.setU8(4, 3, 3);
    actions.setU8(9, 2, 5);
    auto& skills = w.table(27, 16);
    skills.setU16(2, 4, 4);
    skills.setU8(1, 6, 7);
    skills.setU8(3, 6, 5);
    skills.setU8(6, 6, 5);
    LoadGameData(w);
    g_army.roster[0].inUse = 1;
    g_army.roster[0].param.setSpells[1] = 1002;
    g_army.roster[0].param.setSpells[2] = 1002;
    g_army.roster[1].inUse = 1;
    g_army.roster[2].param.setSpells[0] = 1002; // not in use

    const ItemInfoActionFigures skill = GetItemInfoActionFigures(4, 2);
    EXPECT_TRUE(skill.valid);
    EXPECT_EQ(skill.action, 4);
    EXPECT_EQ(skill.cost, 3);
    // A member carrying the spell twice counts once; a slot out of use not at all.
    EXPECT_EQ(GetItemInfoActionFigures(5, 1002).carriers, 1u);
    // The first skill row of the finishing move's group.
    EXPECT_EQ(GetItemInfoActionFigures(6, 9).skill, 3);
    EXPECT_EQ(GetItemInfoActionFigures(6, 4).skill, 0);
}

TEST(ItemInfoSkillGaugeTest, TheGaugeIsFullAtTheCapAndAtLeastOneWithAnyExperience) {
    struct Case {
        i32 level, experience, cap, requirement;
        u8 gauge;
        u32 whole;
        u8 tenths;
        bool full;
    };
    const Case cases[] = {
        {1, 0, 5, 300, 0, 0, 0, false},    {1, 1, 5, 300, 1, 0, 1, false},    {1, 150, 5, 300, 50, 1, 5, false},
        {1, 291, 5, 300, 97, 2, 9, false}, {1, 200, 5, 300, 66, 2, 0, false}, {5, 150, 5, 300, 100, 1, 0, true},
        {6, 0, 5, 300, 100, 0, 0, true},
    };
    for (const Case& c : cases) {
        const ItemInfoSkillGauge g = GetItemInfoSkillGauge(c.level, c.experience, c.cap, c.requirement);
        EXPECT_EQ(g.gauge, c.gauge) << c.level << "/" << c.experience;
        EXPECT_EQ(g.whole, c.whole) << c.level << "/" << c.experience;
        EXPECT_EQ(g.tenths, c.tenths) << c.level << "/" << c.experience;
        EXPECT_EQ(g.full, c.full) << c.level << "/" << c.experience;
    }
}

} // namespace item_info_test

namespace item_info_test {

class ItemInfoMaterialsTest : public kivo_test::GameDataTest {};

TEST_F(ItemInfoMaterialsTest, TheInformationKindOfAnIdFollowsItsRecordsCategory) {
    GameDataWriter w;
    auto& items = w.table(13, 152);
    auto& abilities = w.table(15, 64);
    items.ensureRows(8);
    abilities.ensureRows(8);
    const struct {
        u16 id;
        u8 category;
        int kind;
    } cases[] = {{1, 1, 1},  {2, 6, 0},     {3, 21, 1},    {4, 22, 2},    {5, 29, 2},
                 {6, 30, 0}, {1001, 34, 5}, {1002, 33, 3}, {1003, 37, 3}, {1004, 38, 0}};
    for (const auto& c : cases)
        (c.id < 1000 ? items : abilities).setU8(c.id % 1000, 2, c.category);
    LoadGameData(w);
    for (const auto& c : cases)
        EXPECT_EQ(GetItemInfoType(c.id), c.kind) << "id " << c.id << ", category " << int(c.category);
}

// The materials page: a material short of its need is dimmed only when no shop offers it, what
// units wear is not free for it, and a record with more pairs than four is cut to four.
TEST_F(ItemInfoMaterialsTest, AShortMaterialThatNoShopOffersIsDimmedAndExtraPairsAreCut) {
    const ARMY saved = g_army;
    for (ARMY_UNIT_SLOT& slot : g_army.roster)
        slot.inUse = 0;
    g_army.stock = ArmyStock{};
    SetItemCount(g_army, 4, 1);
    SetItemCount(g_army, 6, 3);
    SetItemCount(g_army, 7, 2);
    const EquippedStock savedWorn = g_equippedStock;
    g_equippedStock = EquippedStock{};
    (void)AddStockItem(g_equippedStock.blocks[0], 7); // one of the two sevens is worn
    ItemRequirement requirement{};
    const u16 pairs[4][2] = {{4, 2}, {5, 1}, {6, 2}, {7, 2}};
    for (int k = 0; k < 4; ++k) {
        requirement.pairs[k][0] = pairs[k][0];
        requirement.pairs[k][1] = pairs[k][1];
    }
    requirement.count = 6;
    ItemInfoMaterialRow rows[4];
    ASSERT_EQ(BuildItemInfoMaterialRows(
                  requirement, +[](u16 id) { return id == 4; }, rows),
              4u);
    const struct {
        u16 id;
        i32 owned, reserved;
        bool notSold, dimmed;
    } want[] = {{4, 1, 0, false, false}, {5, 0, 0, true, true}, {6, 3, 0, true, false}, {7, 1, 1, true, true}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rows[k].id, want[k].id) << "row " << k;
        EXPECT_EQ(rows[k].owned, want[k].owned) << "row " << k;
        EXPECT_EQ(rows[k].reserved, want[k].reserved) << "row " << k;
        EXPECT_EQ(rows[k].notSold, want[k].notSold) << "row " << k;
        EXPECT_EQ(rows[k].dimmed, want[k].dimmed) << "row " << k;
    }
    requirement.count = 0;
    EXPECT_EQ(BuildItemInfoMaterialRows(requirement, nullptr, rows), 0u);
    g_equippedStock = savedWorn;
    g_army = saved;
}

} // namespace item_info_test
