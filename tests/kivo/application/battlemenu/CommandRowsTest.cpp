// The command rows of a unit: its action rows with their costs and the rules that disable
// them, its weapon rows by category, the ability-779 row, the availability checks with their
// reason texts and help line, and the category filter of action lists.
#include <functional>
#include <string>

#include "BattleMenuTestSupport.h"
#include "kivo/application/battlemenu/CommandRows.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;

namespace {

constexpr u16 SwordA = 3, ShieldB = 7;

// Items 3 (category 4, flag A) and 7 (category 5, flag B); class 2's own weapons are 11 (A)
// and 12 (B) when a test gives them.
class CommandRowsTest : public battlemenu_test::BattleMenuTest {
protected:
    void SetUp() override {
        BattleMenuTest::SetUp();
        auto& items = w.table(13, 152);
        items.ensureRows(16);
        items.setU8(SwordA, 2, 4);
        items.setU8(ShieldB, 2, 5);
        auto& categories = w.table(43, 8);
        categories.ensureRows(8);
        categories.setU8(4, 2, 1);
        categories.setU8(5, 3, 1);
        LoadGameData(w);
    }
    void TearDown() override {
        g_battleRequestB = nullptr;
        BattleMenuTest::TearDown();
    }
    CommandListEntry ActionRow(u16 id) {
        CommandListEntry row;
        FillActionEntries(unit, &row, &id, 1);
        return row;
    }
};

TEST_F(CommandRowsTest, ActionRowsShowTheCostOfTheirCostType) {
    struct Case {
        u16 action;
        bool trait10;
        i16 cost;
        u8 costType;
    } cases[] = {
        {1, false, 5, 0}, {2, false, 8, 1}, {3, false, 3, 2}, {4, false, 0, 2}, // cost type 4 never shows its cost
        {2, true, 0, 1},                                                        // trait 10 waives a cost of type 2
        {3, true, 3, 2},                                                        // but no other
        {5, false, 0, 0},
    };
    for (const Case& c : cases) {
        unit->param.traits[0] = c.trait10 ? 10 : 0;
        const CommandListEntry row = ActionRow(c.action);
        EXPECT_EQ(row.kind, CommandRow::ActionKind) << c.action;
        EXPECT_EQ(row.id, c.action);
        EXPECT_EQ(row.index, 0);
        EXPECT_EQ(row.displayKind, CommandRow::IconAction);
        EXPECT_EQ(row.count, c.cost) << c.action << " trait " << c.trait10;
        EXPECT_EQ(row.countKind, c.costType) << c.action << " trait " << c.trait10;
        EXPECT_FALSE(row.Disabled()) << c.action;
    }
    // Nothing is written without a unit or for no ids.
    CommandListEntry untouched[2];
    untouched[0].kind = -7;
    const u16 ids[2] = {1, 2};
    FillActionEntries(nullptr, untouched, ids, 2);
    FillActionEntries(unit, untouched, ids, 0);
    EXPECT_EQ(untouched[0].kind, -7);
}

// Each rule alone disables its action (action 5 is free and usable otherwise).
TEST_F(CommandRowsTest, EachDisableRuleDisablesTheActionRow) {
    auto& actions = w.table(18, 180);
    auto& matrix = w.table(53, 8);
    auto& terrain = w.table(28, 36);
    terrain.ensureRows(4);
    auto& abilities = w.table(15, 64);
    abilities.ensureRows(8);
    struct Case {
        const char* rule;
        u16 action;
        std::function<void()> set;
        bool disabled;
    };
    const Case cases[] = {
        {"nothing", 5, [] {}, false},
        {"the cost is not met", 6, [] {}, true},
        {"the class may not", 5, [&] { unit->param.classId = 3; }, true},
        {"the class value 255", 5, [&] { matrix.setU8(1, 2, 255); }, true},
        {"sealed", 5,
         [&] {
             actions.setU8(5, 37, 1);
             battle_test::GiveStatus(*unit, 10);
         },
         true},
        {"sealable without the status", 5, [&] { actions.setU8(5, 37, 1); }, false},
        {"another terrain element", 5, [&] { actions.setU8(5, 24, 7); }, true},
        {"its terrain element", 5,
         [&] {
             actions.setU8(5, 24, 7);
             terrain.setU8(0, 20, 7);
         },
         false},
        {"an item use without an item ability", 878, [] {}, true},
        {"an item use with an item ability", 878,
         [&] {
             abilities.setU8(5, 15, 1);
             unit->param.abilities.slots[2].id = 1005;
         },
         false},
        {"a locked item ability", 878,
         [&] {
             abilities.setU8(5, 15, 1);
             unit->param.abilities.slots[2].id = 1005;
             unit->param.abilities.slots[2].a = 1;
         },
         true},
        {"not available", 5,
         [&] {
             actions.setU16(5, 168, 12);
             battle_test::GiveStatus(*unit, 12);
         },
         true},
    };
    for (const Case& c : cases) {
        actions.setU8(5, 37, 0);
        actions.setU8(5, 24, 0);
        actions.setU16(5, 168, 0);
        matrix.setU8(1, 2, 1);
        terrain.setU8(0, 20, 0);
        abilities.setU8(5, 15, 0);
        unit->param.classId = 2;
        unit->param.abilities.slots[2] = {};
        std::fill(std::begin(unit->param.status.bytes), std::end(unit->param.status.bytes), u8{0});
        c.set();
        LoadGameData(w);
        EXPECT_EQ(ActionRow(c.action).Disabled(), c.disabled) << c.rule;
    }
}

TEST_F(CommandRowsTest, WeaponRowsByCategoryWithTheSpecialCommandAndTheClassWeapons) {
    auto& classes = w.table(16, 200);
    classes.ensureRows(4);
    classes.setU16(2, 74, 11);
    classes.setU16(2, 76, 12);
    LoadGameData(w);
    struct Row {
        i32 kind;
        i32 id;
        i16 icon;
        bool held;
    };
    struct Case {
        const char* what;
        u16 hands[2];
        bool dualWield; // the ability in slot 0
        int (*fill)(const UNIT*, CommandListEntry*);
        std::vector<Row> rows;
    };
    const Row special{CommandRow::SpecialKind, 0, 21, false};
    const Case cases[] = {
        {"both categories",
         {SwordA, ShieldB},
         true,
         FillWeaponCommandEntries,
         {{10, SwordA, 21, true}, {10, ShieldB, 22, true}}},
        {"A only", {SwordA, ShieldB}, false, FillWeaponCommandEntriesA, {{10, SwordA, 21, true}}},
        {"B only", {SwordA, ShieldB}, false, FillWeaponCommandEntriesB, {{10, ShieldB, 22, true}}},
        // Both hands' weapons strike together; the class weapon A only while the hands hold
        // no weapon of category A.
        {"two A weapons",
         {SwordA, SwordA},
         true,
         FillWeaponCommandEntries,
         {special, {10, SwordA, 21, true}, {10, SwordA, 21, true}, {10, 12, 22, true}}},
        {"two A weapons without the ability",
         {SwordA, SwordA},
         false,
         FillWeaponCommandEntries,
         {{10, SwordA, 21, true}, {10, SwordA, 21, true}, {10, 12, 22, true}}},
        {"two A weapons, B only", {SwordA, SwordA}, true, FillWeaponCommandEntriesB, {{10, 12, 22, true}}},
        {"bare hands", {0, 0}, true, FillWeaponCommandEntries, {{10, 11, 21, false}, {10, 12, 22, true}}},
        {"bare hands, A", {0, 0}, false, FillWeaponCommandEntriesA, {{10, 11, 21, false}}},
    };
    for (const Case& c : cases) {
        unit->param.equipment.itemIds[0] = c.hands[0];
        unit->param.equipment.itemIds[1] = c.hands[1];
        unit->param.abilities.slots[0].id = c.dualWield ? 192 : 0;
        CommandListEntry out[CommandRow::WeaponRowLimit];
        ASSERT_EQ(c.fill(unit, out), static_cast<int>(c.rows.size())) << c.what;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(out[i].kind, c.rows[i].kind) << c.what << " row " << i;
            EXPECT_EQ(out[i].id, c.rows[i].id) << c.what << " row " << i;
            EXPECT_EQ(out[i].displayKind, c.rows[i].icon) << c.what << " row " << i;
            EXPECT_EQ((out[i].flags & CommandRow::FlagHeld) != 0, c.rows[i].held) << c.what << " row " << i;
            EXPECT_EQ(out[i].index, 0);
            EXPECT_EQ(out[i].countKind, 0);
            EXPECT_FALSE(out[i].Disabled());
        }
    }
    CommandListEntry out[CommandRow::WeaponRowLimit];
    EXPECT_EQ(FillWeaponCommandEntries(nullptr, out), 0);
}

// Ability 779 (skill row 779) is held through ability slot 0 (1005, of its group); its skill
// stands for item-use action 880 or, in the last case, for action 5.
TEST_F(CommandRowsTest, TheAbility779RowStandsForAnItemUseActionOnly) {
    auto& skills = w.table(27, 104);
    skills.ensureRows(800);
    auto& abilities = w.table(15, 64);
    abilities.ensureRows(8);
    abilities.setU8(5, 15, 1); // usable from items
    struct Case {
        const char* what;
        u16 action;
        u8 lock;
        i32 kind;
        bool disabled;
    } cases[] = {
        {"item use", 880, 0, CommandRow::ActionKind, false},
        {"its item ability locked", 880, 1, CommandRow::ActionKind, true},
        {"another action", 5, 0, 0, false},
    };
    EXPECT_FALSE(HasAbility779(unit));
    EXPECT_EQ(MakeAbility779Command(unit).kind, 0);
    for (const Case& c : cases) {
        skills.setU16(779, 4, c.action);
        LoadGameData(w);
        unit->param.abilities.slots[0] = {1005, c.lock, 0, 0};
        ASSERT_TRUE(HasAbility779(unit)) << c.what;
        const CommandListEntry row = MakeAbility779Command(unit);
        EXPECT_EQ(row.kind, c.kind) << c.what;
        if (c.kind == 0) continue;
        EXPECT_EQ(row.id, c.action);
        EXPECT_EQ(row.index, 779);
        EXPECT_EQ(row.displayKind, CommandRow::IconSkill);
        EXPECT_EQ(row.Disabled(), c.disabled) << c.what;
        // The trait list, which leaves the item-use actions out, carries it.
        CommandListEntry traits[4];
        ASSERT_EQ(BuildTraitList(unit, traits, 4), 1) << c.what;
        EXPECT_EQ(traits[0].id, c.action);
    }
}

TEST_F(CommandRowsTest, CheckCommandGivesTheResultWithItsReasonText) {
    auto& actions = w.table(18, 180);
    actions.setU16(7, 168, 12); // not available under status 12
    actions.setU8(8, 37, 1);    // silenced
    actions.setU8(9, 24, 7);    // another terrain
    LoadGameData(w);
    battle_test::GiveStatus(*unit, 12);
    battle_test::GiveStatus(*unit, 10);
    struct Case {
        u16 action;
        i32 result;
        i32 text;
        bool usable;
    } cases[] = {
        {5, 0, -1, true}, {6, 7, 3583, true}, {7, 9, 5078, false}, {8, 1, 3594, true}, {9, 2, 3590, true},
    };
    for (const Case& c : cases) {
        const CommandCheck got = SplitCommandCheck(CheckCommand(3, c.action, unit));
        EXPECT_EQ(got.result, c.result) << c.action;
        EXPECT_EQ(got.textId, c.text) << c.action;
        EXPECT_EQ(IsCommandUsable(3, c.action, unit), c.usable) << c.action;
    }
    EXPECT_EQ(CommandReasonText(8), -1);
    EXPECT_EQ(CommandReasonText(13), 5093);
    EXPECT_EQ(CommandReasonText(14), -1);
}

TEST_F(CommandRowsTest, TheHelpLineShowsABattleTextOrTheMenuTextOfResultsNineAndThirteen) {
    auto& texts = w.table(37, 24);
    texts.ensureRows(3600);
    texts.setLabel(3583, 8, "not enough magic");
    texts.setLabel(3590, 8, "not on this ground");
    LoadGameData(w);
    kivo::tools::MenuDataWriter menu;
    auto& table5 = menu.table(MenuTextFirstWord + 5, 16);
    table5.ensureRows(100);
    table5.setLabel(78, 0, "unavailable");
    table5.setLabel(78, 8, "cannot be used now");
    std::vector<u8> menuData = menu.build();
    menuData.push_back(0);
    UseMenuTextFile(menuData.data(), menuData.size() - 1);
    auto shown = [] {
        static char out[HelpTextCapacity];
        MenuHelp::GetText(out);
        return std::string(out);
    };
    struct Case {
        CommandCheck check;
        const char* text;
    } cases[] = {{{2, 3590}, "not on this ground"}, {{7, 3583}, "not enough magic"}, {{9, 5078}, "cannot be used now"}};
    BattleMenu::CommandPreviewInfo info;
    for (const Case& c : cases) {
        ShowCommandHelp(c.check, &info);
        EXPECT_EQ(shown(), c.text) << c.check.result;
    }
    ShowCommandHelp({8, -1}, &info);
    EXPECT_EQ(shown(), "cannot be used now"); // no reason: the line stays
    UseMenuTextFile(nullptr, 0);
}

TEST_F(CommandRowsTest, FilterActionsByCategoryKeepsTheOrderPerMode) {
    auto& skills = w.table(27, 104);
    skills.setU8(67, 6, 3);
    skills.setU8(68, 6, 4);
    skills.setU8(69, 6, 5);
    auto& actions = w.table(18, 180);
    const u8 categories[] = {0, 3, 0, 4, 5, 3, 9};
    for (u32 a = 1; a <= 6; ++a)
        actions.setU8(a, 2, categories[a]);
    LoadGameData(w);
    const u16 in[] = {5, 1, 2, 3, 4, 6};
    struct Case {
        int mode;
        std::vector<u16> kept;
    } cases[] = {{0, {2, 6}}, {1, {5, 1}}, {2, {3}}, {3, {4}}, {4, {5, 1, 2, 3, 4, 6}}, {5, {}}, {-1, {}}};
    for (const Case& c : cases) {
        u16 out[6] = {};
        const int n = FilterActionsByCategory(out, in, 6, c.mode);
        EXPECT_EQ(std::vector<u16>(out, out + n), c.kept) << c.mode;
    }
    u16 out[6] = {};
    const int n = FilterActionsByRow(out, in, 6, 68);
    EXPECT_EQ(std::vector<u16>(out, out + n), (std::vector<u16>{3}));
}

TEST_F(CommandRowsTest, FinishSneakInAsksRequestBAndMakesSceneTypeFiveCurrent) {
    int requests = 0;
    static int* counter;
    counter = &requests;
    g_battleRequestB = [] { ++*counter; };
    ClearDeferredCalls();
    FinishSneakIn();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(g_gameStateSwitch.sceneKind, 5u);
    EXPECT_EQ(g_deferredCalls.top, DeferredCallStack::Size);
}

} // namespace

namespace {

// The spell lists by school: the actions of the unit's set spells (abilities 1001 and 1002,
// actions 3 and 4) go through the category filter into action rows.
TEST_F(CommandRowsTest, SpellListsOfASchoolAreTheFilteredActionRows) {
    auto& abilities = w.table(15, 64);
    abilities.ensureRows(4);
    abilities.setU16(1, 4, 3);
    abilities.setU16(2, 4, 4);
    auto& skills = w.table(27, 104);
    skills.setU8(67, 6, 5);
    skills.setU8(68, 6, 6);
    skills.setU8(69, 6, 7);
    w.table(18, 180).setU8(4, 2, 5); // action 4 is of the first reference category
    LoadGameData(w);
    unit->param.setSpells[0] = 1001;
    unit->param.setSpells[1] = 1002;
    struct Case {
        int school;
        std::vector<i32> ids;
    } cases[] = {{0, {3}}, {1, {4}}, {2, {}}, {3, {}}};
    for (const Case& c : cases) {
        CommandListEntry out[4];
        const int n = BuildSpellList(unit, out, 4, c.school);
        std::vector<i32> ids;
        for (int i = 0; i < n; ++i) {
            ids.push_back(out[i].id);
            EXPECT_EQ(out[i].kind, CommandRow::ActionKind);
            EXPECT_EQ(out[i].displayKind, CommandRow::IconAction);
        }
        EXPECT_EQ(ids, c.ids) << c.school;
    }
    CommandListEntry one[1];
    EXPECT_EQ(BuildSpellList(unit, one, 1, 0), 1);
    EXPECT_EQ(one[0].count, 3); // action 3's cost, of cost type 3
}

} // namespace
