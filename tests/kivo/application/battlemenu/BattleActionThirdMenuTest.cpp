// The action menus below the categories: the ability list with its item-use abilities, the third
// menu's decisions and cancels, and the fourth menu's item handed back up the chain.
#include "BattleMenuTestSupport.h"
#include "kivo/application/battlemenu/BattleActionMenu.h"
#include "kivo/application/battlemenu/BattleActionSecondMenu.h"
#include "kivo/application/battlemenu/BattleActionThirdMenu.h"
#include "kivo/application/battlemenu/ContextMenu.h"

using namespace Kivo::Application;

namespace {

constexpr u8 ItemUseAbility = 40; // links action 878
constexpr u8 PaidAbility = 41;    // links action 6: cost kind 2, 90
constexpr u8 BrokenAbility = 42;  // links an action past the table
constexpr u16 AbilityItem = 1001;

class ThirdMenuTest : public battlemenu_test::BattleMenuTest {
protected:
    void SetUp() override {
        BattleMenuTest::SetUp();
        auto& skills = w.table(27, 104);
        skills.setU16(ItemUseAbility, 4, 878);
        skills.setU16(PaidAbility, 4, 6);
        skills.setU16(BrokenAbility, 4, 2000);
        auto& actions = w.table(18, 180);
        actions.ensureRows(900);
        actions.setU16(878, 144, 1);
        auto& abilities = w.table(15, 64);
        abilities.ensureRows(4);
        abilities.setU8(1, 15, 1); // usable with the item-use actions
        LoadGameData(w);
        ContextMenu::Create();
        ASSERT_NE(g_battleActionMenu, nullptr);
        unit->param.traits[0] = ItemUseAbility;
        unit->param.traits[1] = PaidAbility;
        unit->param.abilities.slots[0] = UNIT_ABILITY_SLOT{AbilityItem, 0, 0, 0};
    }
    void TearDown() override {
        ContextMenu::Destroy();
        BattleMenuTest::TearDown();
    }
    BattleCommandRequest Request() const {
        BattleCommandRequest r = BattleCommandRequest::FromFlags(unit, 0, 0, false);
        r.unitIsCurrent = 1;
        return r;
    }
    // The first menu with the whole list, its categories open, and the abilities decided.
    BattleActionThirdMenu* OpenAbilities() {
        g_battleActionMenu->Setup(Request());
        EXPECT_FALSE(g_battleActionMenu->OnDecide(BattleCommand::ActionCategories));
        BattleActionSecondMenu* second = g_battleActionMenu->child;
        if (second == nullptr) return nullptr;
        second->OnDecide(26);
        return second->child;
    }
};

TEST_F(ThirdMenuTest, TheAbilityListKeepsItemUseAbilitiesWithoutCostAndDisablesMissingRows) {
    unit->param.traits[2] = BrokenAbility;
    CommandListEntry entries[CommandListCapacity];
    ASSERT_EQ(BuildAbilityEntries(unit, entries, CommandListCapacity), 3);
    // Collected order, the linked action as id and the ability as index.
    EXPECT_EQ(entries[0].id, 878);
    EXPECT_EQ(entries[0].index, ItemUseAbility);
    EXPECT_EQ(entries[0].displayKind, 26);
    EXPECT_FALSE(entries[0].Disabled());
    EXPECT_EQ(entries[1].id, 6);
    EXPECT_EQ(entries[1].count, 90);
    EXPECT_EQ(entries[1].countKind, 1);
    EXPECT_TRUE(entries[2].Disabled());
    EXPECT_EQ(entries[2].count, 0);
    // Without an ability item in a slot the item-use ability cannot be used.
    unit->param.abilities.slots[0] = UNIT_ABILITY_SLOT{};
    ASSERT_EQ(BuildAbilityEntries(unit, entries, 1), 1);
    EXPECT_TRUE(entries[0].Disabled());
    EXPECT_EQ(BuildAbilityEntries(nullptr, entries, CommandListCapacity), 0);
    // The trait list of the command panel leaves the item-use abilities out.
    EXPECT_EQ(BuildTraitList(unit, entries, CommandListCapacity), 2);
}

TEST_F(ThirdMenuTest, AnItemUseAbilityOpensTheFourthMenuWhoseItemEndsTheWholeChain) {
    BattleActionThirdMenu* third = OpenAbilities();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->command, 26);
    ASSERT_EQ(third->items.size(), 2u);
    // No cost and a sub-menu arrow for the item-use ability; the paid one shows its cost.
    EXPECT_EQ(third->items[0].number, -1);
    EXPECT_EQ(third->items[0].hasSubMenu, 1);
    EXPECT_EQ(third->items[1].number, 90);
    EXPECT_EQ(third->items[1].hasSubMenu, 0);
    EXPECT_STREQ(third->items[1].iconName, "icon_skill_0041");

    third->OnDecide(0);
    EXPECT_EQ(third->state, BattleActionThirdMenu::StateFourth);
    BattleActionFourthMenu* fourth = third->child;
    ASSERT_NE(fourth, nullptr);
    ASSERT_EQ(fourth->items.size(), 1u);
    EXPECT_EQ(fourth->items[0].itemIconId, AbilityItem);
    // Its cancel gives the third menu back its list, on the ability.
    fourth->OnCancel();
    EXPECT_EQ(third->state, BattleActionThirdMenu::StateIdle);
    EXPECT_EQ(third->decided.command, 26);
    g_battleActionMenu->OnUpdate();
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateChild);

    third->OnDecide(0);
    ASSERT_EQ(third->state, BattleActionThirdMenu::StateFourth);
    EXPECT_TRUE(fourth->OnDecide(0));
    CommandRef got;
    ASSERT_TRUE(third->GetDecided(got, true));
    EXPECT_EQ(got, (CommandRef{19, 878, AbilityItem}));
    EXPECT_EQ(third->decidedPosition, 0);
    // The second menu takes it over, then the first hands it back.
    g_battleActionMenu->OnUpdate();
    g_battleActionMenu->OnUpdate();
    CommandRef handed;
    ASSERT_TRUE(g_battleActionMenu->GetDecided(handed));
    EXPECT_EQ(handed, (CommandRef{19, 878, AbilityItem}));
}

TEST_F(ThirdMenuTest, AThirdMenuCancelLeavesTheSecondMenuIdleAndOnTop) {
    BattleActionThirdMenu* third = OpenAbilities();
    ASSERT_NE(third, nullptr);
    BattleActionSecondMenu* second = g_battleActionMenu->child;
    EXPECT_EQ(second->state, BattleActionSecondMenu::StateChild);
    third->OnCancel();
    EXPECT_EQ(third->decided.command, BattleCommand::Cancelled);
    g_battleActionMenu->OnUpdate();
    EXPECT_EQ(second->state, BattleActionSecondMenu::StateIdle);
    EXPECT_TRUE(second->IsTop());
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateChild);
    CommandRef none;
    EXPECT_FALSE(g_battleActionMenu->GetDecided(none));
}

TEST_F(ThirdMenuTest, CommandElevenIsSetUpAsTwentyOneAndIconsFollowTheirCategory) {
    BattleActionThirdMenu* third = OpenAbilities();
    ASSERT_NE(third, nullptr);
    third->Setup(third->request, CommandRef{11, -1, -1}, false);
    // The unit has no attacks: the empty list cancels at once, the preview keeps the command.
    EXPECT_EQ(third->command, 21);
    EXPECT_EQ(third->preview.ref.command, 21);

    const struct {
        int command;
        int id;
        const char* icon;
    } cases[] = {{6, 3, "icon_spell_0003"},
                 {9, 12, "icon_spell_0012"},
                 {26, 41, "icon_skill_0041"},
                 {27, 2, "icon_finishblow_0002"},
                 {14, 3, ""},
                 {5, 3, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_STREQ(GetCommandIconName(c.command, c.id), c.icon);
    }
    // Items go by the item's icon.
    EXPECT_STREQ(GetCommandIconName(12, 1), GetCommandIconName(22, 1));
}

} // namespace
