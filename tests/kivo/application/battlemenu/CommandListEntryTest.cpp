// The entry lists of a unit: the count kinds by cost, the rows a unit cannot afford, the
// 300-id cap and the output capacity, items per equipment slot, and the conversion of records
// into panel entries per category.
#include <cstring>
#include <memory>

#include "BattleMenuTestSupport.h"

using namespace Kivo::Application;
using Kivo::Framework::ContextMenuInfo;

namespace {

// Skill ids go in the game's order, by the sort values of their item-table rows: here the ids
// themselves.
class CommandListEntryTest : public battlemenu_test::BattleMenuTest {
protected:
    void SetUp() override {
        BattleMenuTest::SetUp();
        auto& items = w.table(13, 152);
        items.ensureRows(761);
        for (u16 id = 1; id < 761; ++id)
            items.setU16(id, 106, id);
        LoadGameData(w);
    }
};

TEST_F(CommandListEntryTest, SkillCountKindsFollowTheActionCost) {
    GiveSkills({5, 3, 1, 4, 2});
    CommandListEntry out[8];
    ASSERT_EQ(BuildSkillList(unit, out, 8), 5);
    struct Expect {
        i32 id;
        i16 count;
        u8 countKind;
    };
    // Sorted; kind 1 shows no count, 2 is a cost, 3 a second cost kind, 4 and no cost nothing.
    const Expect expect[] = {{1, 5, 0}, {2, 8, 1}, {3, 3, 2}, {4, 0, 0}, {5, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out[i].kind, CommandListEntry::KindSkill);
        EXPECT_EQ(out[i].id, expect[i].id);
        EXPECT_EQ(out[i].count, expect[i].count) << i;
        EXPECT_EQ(out[i].countKind, expect[i].countKind) << i;
        EXPECT_FALSE(out[i].Disabled()) << i;
    }
    EXPECT_EQ(BuildSkillList(nullptr, out, 8), 0);
}

TEST_F(CommandListEntryTest, UnaffordableSkillsAreDisabledButCostFreeOnesNever) {
    GiveSkills({6, 5, 2});
    unit->param.pool1 = 10; // 8 magic points are affordable, 90 are not
    CommandListEntry out[4];
    ASSERT_EQ(BuildSkillList(unit, out, 4), 3);
    EXPECT_FALSE(out[0].Disabled()); // skill 2
    EXPECT_FALSE(out[1].Disabled()); // skill 5: no cost, no checks
    EXPECT_TRUE(out[2].Disabled());  // skill 6
    unit->param.pool1 = 0;
    ASSERT_EQ(BuildSkillList(unit, out, 4), 3);
    EXPECT_TRUE(out[0].Disabled());
    EXPECT_FALSE(out[1].Disabled());
}

// Skills 5, 292 and 338 share action 5, here with a cost of 1 and sealable: the seal status
// refuses the action, 292 needs its ability (188) and 338 its own (80).
class SkillRulesTest : public battlemenu_test::BattleMenuTest {
protected:
    void SetUp() override {
        auto& actions = w.table(18, 180);
        actions.ensureRows(20);
        actions.setU8(5, 7, 1);
        actions.setI16(5, 8, 1);
        actions.setU8(5, 37, 1);
        BattleMenuTest::SetUp();
    }
};

TEST_F(SkillRulesTest, SealedActionsAndTheConditionsOfSkills292And338DisableTheEntry) {
    const struct {
        u16 skill;
        bool sealed;
        bool disabled;
    } cases[] = {
        {5, false, false}, {5, true, true}, {292, false, true}, {338, false, true}, {7, true, false},
    };
    for (const auto& c : cases) {
        unit->param.status.bytes[1] = c.sealed ? u8(1u << 2) : u8(0);
        GiveSkills({c.skill});
        CommandListEntry out[1];
        ASSERT_EQ(BuildSkillList(unit, out, 1), 1);
        EXPECT_EQ(out[0].Disabled(), c.disabled) << "skill " << c.skill << (c.sealed ? " sealed" : "");
    }
}

// 400 listed skills: the holder gives at most 300 after sorting and the output array takes
// what it holds. The arrays are heap blocks of exactly their size, so a write past them is an
// error under the address sanitizer.
TEST_F(CommandListEntryTest, FourHundredSkillsFillTheArrayToCapacityAndNoFurther) {
    std::vector<u16> ids;
    for (u16 id = 400; id >= 1; --id)
        ids.push_back(id);
    GiveSkills(ids);
    auto menuArray = std::make_unique<CommandListEntry[]>(CommandListCapacity);
    EXPECT_EQ(BuildSkillList(unit, menuArray.get(), CommandListCapacity), CommandListCapacity);
    // The holder's first 300 (400 down to 101), sorted, cut at the array's end.
    EXPECT_EQ(menuArray[0].id, 101);
    EXPECT_EQ(menuArray[CommandListCapacity - 1].id, 100 + CommandListCapacity);
    auto wide = std::make_unique<CommandListEntry[]>(400);
    EXPECT_EQ(BuildSkillList(unit, wide.get(), 400), SkillIdLimit);
    EXPECT_EQ(wide[0].id, 101);
    EXPECT_EQ(wide[SkillIdLimit - 1].id, 400);
    EXPECT_EQ(wide[SkillIdLimit].id, 0); // untouched
    EXPECT_EQ(BuildSkillList(unit, wide.get(), 0), 0);
}

TEST_F(CommandListEntryTest, ItemsEquippedTwiceAppearOncePerSlot) {
    auto& items = w.table(13, 160);
    items.ensureRows(40);
    items.setU16(30, 68, 2); // battle action
    items.setU8(30, 70, 1);  // uses are counted
    items.setU16(31, 68, 2);
    LoadGameData(w);
    unit->param.equipment.itemIds[1] = 30;
    unit->param.equipment.itemIds[4] = 30;
    unit->param.equipment.itemIds[5] = 31;
    unit->param.equipment.itemIds[6] = 20; // no battle action
    unit->param.equipment.first[1] = 2;
    unit->param.equipment.first[4] = 0;
    CommandListEntry out[8];
    ASSERT_EQ(BuildItemList(unit, out, 8, 1), 3);
    EXPECT_EQ(out[0].index, 1);
    EXPECT_EQ(out[1].index, 4);
    EXPECT_EQ(out[2].id, 31);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].kind, CommandListEntry::KindItem);
        EXPECT_EQ(out[i].countKind, 1);
        EXPECT_EQ(out[i].displayKind, 28);
        EXPECT_EQ(out[i].uses[0], 1);
    }
    EXPECT_EQ(out[0].count, 2);
    EXPECT_FALSE(out[0].Disabled());
    EXPECT_TRUE(out[1].Disabled()); // no uses left
    EXPECT_NE(out[2].flags & CommandListEntry::FlagUsesNotCounted, 0u);
    EXPECT_EQ(out[2].count, 1);
    // Capacity holds there too.
    EXPECT_EQ(BuildItemList(unit, out, 2, 1), 2);
}

TEST_F(CommandListEntryTest, ConvertRecordsPerCategory) {
    CommandListEntry r[2];
    r[0].Set(CommandListEntry::KindSkill, 7, 12, "first");
    r[0].count = 4;
    r[1].Set(CommandListEntry::KindItem, 2, 3, "second");
    r[1].SetDisabled(true);
    r[1].countKind = 1;
    r[1].count = 9;
    r[1].descriptionText = "uses";
    struct Case {
        int category;
        const char* icon0;
        i32 number0;
        i32 marker1;
        u16 itemIcon0;
    };
    const Case cases[] = {
        {5, "icon_skill_0007", 4, 1, 0xFFFF},
        {6, "icon_spell_0007", 4, 1, 0xFFFF},
        {26, "icon_skill_0012", 4, 1, 0xFFFF},
        {27, "icon_finishblow_0007", 4, 1, 0xFFFF},
        {12, "", -1, 2, 7},
        {11, "icon_skill_0192", -1, 0, 0xFFFF},
    };
    for (const Case& c : cases) {
        std::vector<ContextMenuInfo> group;
        ASSERT_EQ(ConvertRecords(group, r, c.category, 2, nullptr), 2) << c.category;
        EXPECT_STREQ(group[0].iconName, c.icon0) << c.category;
        EXPECT_EQ(group[0].number, c.number0) << c.category;
        EXPECT_EQ(group[1].marker, c.marker1) << c.category;
        EXPECT_EQ(group[0].itemIconId, c.itemIcon0) << c.category;
        EXPECT_EQ(group[0].value, 0);
        EXPECT_EQ(group[1].value, 1);
        EXPECT_STREQ(group[0].label, "first");
        EXPECT_EQ(group[0].enabled, 1);
        EXPECT_EQ(group[1].enabled, 0) << c.category;
    }
    std::vector<ContextMenuInfo> group;
    EXPECT_EQ(ConvertRecords(group, r, 4, 2, nullptr), 0);
    EXPECT_EQ(ConvertRecords(group, r, 28, 2, nullptr), 0);
    EXPECT_TRUE(group.empty());
    EXPECT_TRUE(IsNamedSkill(7));
    EXPECT_FALSE(IsNamedSkill(6));
}

// Action 3's help word is 1: its second text is the help label of text row 762; action 4 has
// none. Action 5's name word is 4: its name is the name label of text row 765, while text row 4
// holds another name.
class ActionSecondTextTest : public battlemenu_test::BattleMenuTest {
protected:
    void SetUp() override {
        auto& actions = w.table(18, 180);
        actions.ensureRows(20);
        actions.setU16(3, 22, 1);
        actions.setU16(5, 148, 4);
        auto& texts = w.table(37, 24);
        texts.ensureRows(800);
        texts.setLabel(762, 16, "ACTION_STRIKE_HELP");
        texts.setLabel(765, 8, "ACTION_GUST");
        texts.setLabel(4, 8, "NOT_AN_ACTION");
        BattleMenuTest::SetUp();
    }
};

TEST_F(ActionSecondTextTest, AnActionsEntryCarriesItsSecondText) {
    CommandListEntry r[2];
    r[0].Set(CommandListEntry::KindSkill, 3, 0, "strike");
    r[1].Set(CommandListEntry::KindSkill, 4, 0, "other");
    std::vector<ContextMenuInfo> group;
    ASSERT_EQ(ConvertRecords(group, r, 6, 2, nullptr), 2);
    ASSERT_NE(group[0].helpText, nullptr);
    EXPECT_STREQ(group[0].helpText, "ACTION_STRIKE_HELP");
    EXPECT_TRUE(group[1].helpText == nullptr || group[1].helpText[0] == '\0');
}

TEST_F(ActionSecondTextTest, AnActionsNameIsItsActionTextRowAndEmptyWithoutOne) {
    EXPECT_STREQ(GetActionNameText(5), "ACTION_GUST");
    EXPECT_STREQ(GetActionNameText(3), "");
}

} // namespace
