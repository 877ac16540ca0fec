// The battle action header: the icon an action record resolves to (finishing moves by
// category, the skill-link row of a skill action, an ability's item icon, an item's skill
// link), the dismiss by cancel only while armed and the button enabled, and a hide disarming it.
#include "BattleMenuTestSupport.h"
#include "kivo/application/battlemenu/BattleActionHeader.h"
#include "kivo/framework/MenuWindow.h"

namespace battlemenu_test {
namespace {

using Kivo::Framework::MenuInputState;
namespace Id = Kivo::Framework::WindowMsgId;

// Actions (word 18): 8 and 11 are of category 18, 13 of category 30 (a finishing move), 14 of
// none. Skill-link row 8 (word 27) is the first kind-4 row naming action 8 (the shared set-up
// gives row r action r). Ability 1001 has icon 7 of
// variant 2; item 4 links skill row 6 by its byte 71.
class BattleActionHeaderTest : public BattleMenuTest {
protected:
    void SetUp() override {
        auto& actions = w.table(18, 180);
        actions.ensureRows(20);
        actions.setU8(11, 2, 18);
        actions.setU8(8, 2, 18);
        actions.setU8(13, 2, 30);
        auto& links = w.table(27, 104);
        links.ensureRows(500);
        links.setU8(8, 2, 4);
        auto& abilities = w.table(15, 64);
        abilities.ensureRows(4);
        abilities.setU16(1, 22, 7);
        abilities.setU8(1, 24, 2);
        auto& items = w.table(13, 200);
        items.ensureRows(8);
        items.setU8(4, 71, 6);
        BattleMenuTest::SetUp();
    }
    void TearDown() override {
        DestroyBattleActionHeader();
        g_battleLogState = 0;
        BattleMenuTest::TearDown();
    }
    static std::string IconOf(ActionHeaderRecord r) {
        BattleActionHeader::ShowForAction(r, true);
        const char* icon = GetBattleActionHeaderIcon();
        return icon != nullptr ? icon : "(none)";
    }
};

TEST_F(BattleActionHeaderTest, ActionRecordsResolveToTheIconsOfTheirKinds) {
    const struct {
        ActionHeaderRecord record;
        const char* icon;
    } cases[] = {
        {{3, 11, 0, 8}, "icon_skill_0008"},       // both of category 18: the skill-link row naming 8
        {{3, 11, 0, 14}, "icon_spell_0014"},      // the action is no skill: its spell icon
        {{3, 14, 0, 13}, "icon_finishblow_0014"}, // category 30: the finishing move of the first id
        {{4, 5, 0, 13}, "icon_finishblow_0005"},  {{4, 5, 0, 14}, "icon_skill_0005"},
        {{5, 1001, 0, 0}, "item_icon_0007_02"}, // an ability: its item icon
        {{5, 4, 0, 0}, "icon_skill_0006"},      // an item with a skill link in byte 71
    };
    for (const auto& c : cases) {
        const ActionHeaderRecord& r = c.record;
        EXPECT_EQ(IconOf(r), c.icon) << "kind " << int(r.kind) << " first " << r.first << " action " << r.action;
    }
    ASSERT_NE(GetBattleActionHeader(), nullptr);
    EXPECT_EQ(GetBattleActionHeader()->shown, 1);
}

TEST_F(BattleActionHeaderTest, NothingShowsWhileTheBattleLogIsOpen) {
    g_battleLogState = 1;
    BattleActionHeader::ShowForAction({4, 5, 0, 14}, true);
    EXPECT_EQ(GetBattleActionHeader(), nullptr);
}

TEST_F(BattleActionHeaderTest, CancelDismissesOnlyWhileArmedAndWithTheButtonEnabled) {
    MenuInputState& in = Kivo::Framework::g_menuInputState;
    auto cancel = [&](BattleActionHeader* h) {
        in.decideKind = Kivo::Framework::DecideCancel;
        h->Send(Id::Input);
        in.decideKind = Kivo::Framework::DecideNone;
        return h->dismissed != 0;
    };
    ShowBattleActionHeader("Strike", "icon_skill_0001", true, true);
    BattleActionHeader* h = GetBattleActionHeader();
    ASSERT_NE(h, nullptr);
    // Before the open has started the header is not armed.
    BattleActionHeader::s_inputArmed = 0;
    EXPECT_FALSE(cancel(h));
    BattleActionHeader::s_inputArmed = 1;
    EXPECT_TRUE(cancel(h));
    EXPECT_TRUE(IsBattleActionHeaderDismissed());

    // A show clears the dismissal; with the button disabled cancel never dismisses.
    ShowBattleActionHeader("Strike", "icon_skill_0001", true, false);
    EXPECT_FALSE(IsBattleActionHeaderDismissed());
    BattleActionHeader::s_inputArmed = 1;
    EXPECT_FALSE(cancel(h));

    ShowBattleActionHeader("Strike", "icon_skill_0001", true, true);
    HideBattleActionHeader();
    EXPECT_EQ(BattleActionHeader::s_inputArmed, -1);
    EXPECT_FALSE(cancel(h)) << "after a hide";
    EXPECT_EQ(h->shown, 0);
    EXPECT_STREQ(GetBattleActionHeaderText(), "Strike") << "the remembered text outlives the hide";
}

TEST_F(BattleActionHeaderTest, TheIconNameIsKeptBoundedAndTerminated) {
    std::string longName(700, 'x');
    ShowBattleActionHeader("Long", longName.c_str(), true, true);
    const char* kept = GetBattleActionHeaderIcon();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::strlen(kept), BattleActionHeader::IconNameCapacity - 1);
}

} // namespace
} // namespace battlemenu_test
