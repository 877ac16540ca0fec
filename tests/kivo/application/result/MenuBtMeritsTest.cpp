#include <gtest/gtest.h>

#include "ResultTestSupport.h"

#include <string>
#include <vector>

#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/result/MenuBtMerits.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"

namespace {

using namespace Kivo::Application;
namespace Fw = Kivo::Framework;
namespace Id = Fw::WindowMsgId;

constexpr int ExtraConditionVariable = 335;

// Objective rows: 1 names stage 1 with conditions 2, 3 and none; 2 has no conditions; 3 starts
// with the leader condition; 4 has three conditions. Texts show their labels (no text manager).
class MenuBtMeritsTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& texts = w.table(37, 24);
        const auto text = [&](u32 row, const char* label) { texts.setLabel(row, 8, label); };
        text(StageTextRow + 1, "STAGE_ONE");
        text(StageTextRow + 2, "STAGE_TWO");
        text(3657 + 1, "COND_LEADER");
        text(3657 + 2, "COND_ROUT");
        text(3657 + 3, "COND_HERO");
        text(3657 + 4, "COND_EXTRA");
        auto& objectives = w.table(47, 84);
        const auto objective = [&](u32 row, u8 name, u8 c0, u8 c1, u8 c2) {
            objectives.setU8(row, ObjectiveNameByte, name);
            objectives.setU8(row, 78, c0);
            objectives.setU8(row, 80, c1);
            objectives.setU8(row, 82, c2);
        };
        objective(1, 1, 2, 3, 0);
        objective(2, 2, 0, 0, 0);
        objective(3, 1, 1, 2, 3);
        objective(4, 2, 2, 3, 2);
        LoadGameData(w);
        // The stage's extra condition is game variable 335, a byte.
        kivo::tools::VariableTableWriter vars;
        vars.setVariable(ExtraConditionVariable, kivo::tools::byteVariable(22));
        LoadVariables(vars);
        savedText = g_textManager;
        g_textManager = nullptr;
        SetExtraCondition(0);
        menuMemory.Start();
        g_battleResultLogs.Clear();
    }
    void TearDown() override {
        g_battleResultLogs.Clear();
        menuMemory.Stop();
        EXPECT_EQ(MenuBtMerits::Instance(), nullptr) << "destroying the card clears its pointer";
        SetExtraCondition(0);
        g_textManager = savedText;
        kivo_test::GameDataTest::TearDown();
    }
    static void SetExtraCondition(u8 kind) {
        const FlagStore store = GameFlagWorkStore();
        if (store.bytes != nullptr) SetVariable(store, ExtraConditionVariable, kind);
    }
    static std::vector<std::string> Lines(const MenuBtMerits::ObjectiveTexts& t) {
        std::vector<std::string> out;
        for (int k = 0; k < t.lineCount; ++k)
            out.emplace_back(t.lines[k]);
        return out;
    }
    static void Step(MenuBtMerits& w, const Fw::MenuInputState& in, int n = 1) {
        for (int i = 0; i < n; ++i) {
            *Fw::GetMenuInputState() = in;
            w.Send(Id::Update);
            Fw::MenuWindow::UpdateTransition(&w);
        }
        *Fw::GetMenuInputState() = Fw::MenuInputState{};
    }
    static Fw::MenuInputState Buttons(u32 trigger) {
        Fw::MenuInputState in;
        in.trigger = trigger;
        return in;
    }
    // Opens a card of `mode` and lets its opening run out.
    MenuBtMerits& Opened(int mode) {
        MenuBtMerits::Param p;
        p.title = "T";
        p.mode = mode;
        MenuBtMerits::Show(p);
        MenuBtMerits* w = MenuBtMerits::Instance();
        EXPECT_NE(w, nullptr);
        Step(*w, {}, 3);
        return *w;
    }

    TEXT_MANAGER* savedText = nullptr;
    result_test::MenuMemory menuMemory{"merits test"};
};

TEST_F(MenuBtMeritsTest, ObjectiveRowsGiveTheTitleAndTheConditionLines) {
    struct Case {
        int kind, id;
        u8 extra;
        const char* title;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {1, 1, 0, "STAGE_ONE", {"COND_ROUT", "COND_HERO"}},
        {2, 1, 4, "STAGE_ONE", {"COND_ROUT", "COND_HERO", "COND_EXTRA"}},
        // No conditions in the row: only the stage's extra condition.
        {1, 2, 4, "STAGE_TWO", {"COND_EXTRA"}},
        {1, 2, 0, "STAGE_TWO", {}},
        // The leader condition needs a battle with a leader: the extra line takes its place.
        {1, 3, 4, "STAGE_ONE", {"COND_ROUT", "COND_HERO", "COND_EXTRA"}},
        // Three conditions leave no room for the extra one.
        {2, 4, 4, "STAGE_TWO", {"COND_ROUT", "COND_HERO", "COND_ROUT"}},
        // Rows below 1 have no conditions; other kinds have no title.
        {1, 0, 0, "", {}},
        {5, 1, 0, "", {"COND_ROUT", "COND_HERO"}},
    };
    for (const Case& c : cases) {
        SetExtraCondition(c.extra);
        MenuBtMerits::ObjectiveTexts t;
        MenuBtMerits::BuildStageObjective(c.kind, c.id, t);
        EXPECT_STREQ(t.title, c.title) << "kind " << c.kind << " row " << c.id;
        EXPECT_EQ(Lines(t), c.lines) << "kind " << c.kind << " row " << c.id << " extra " << int(c.extra);
    }
}

TEST_F(MenuBtMeritsTest, TheCurrentStageTakesItsNameAndObjectiveFromTheVariables) {
    kivo::tools::VariableTableWriter vars;
    vars.setVariable(StageNameVariable, kivo::tools::byteVariable(20));
    vars.setVariable(StageVariantVariable, kivo::tools::byteVariable(21));
    vars.setVariable(ObjectiveVariableRow, kivo::tools::wordVariable(1));
    LoadVariables(vars);
    const FlagStore store = GameFlagWorkStore();
    ASSERT_NE(store.bytes, nullptr);
    SetVariable(store, StageNameVariable, 2);
    SetVariable(store, ObjectiveVariableRow, 4);
    MenuBtMerits::ObjectiveTexts t;
    MenuBtMerits::BuildStageObjective(MenuBtMerits::ModeStage, 1, t);
    EXPECT_STREQ(t.title, "STAGE_TWO") << "the name id of the variable, not of row 1";
    EXPECT_EQ(Lines(t), (std::vector<std::string>{"COND_ROUT", "COND_HERO", "COND_ROUT"})) << "objective row 4";
    SetVariable(store, StageNameVariable, 0);
    SetVariable(store, ObjectiveVariableRow, 0);
}

TEST_F(MenuBtMeritsTest, TheBannerAnimationFollowsTheMeritCount) {
    const std::pair<i32, const char*> cases[] = {
        {0, "AtStart01"}, {1, "AtStart01"}, {2, "AtStart02"}, {3, "AtStart"}, {10, "AtStart"}};
    for (const auto& [count, name] : cases)
        EXPECT_STREQ(MenuBtMerits::StartAnimation(count), name) << count;
}

TEST_F(MenuBtMeritsTest, TheDialogClosesOnlyOnDecideCancelOrAPointerTrigger) {
    EXPECT_TRUE(MenuBtMerits::IsClosed()) << "no card yet";
    MenuBtMerits& w = Opened(MenuBtMerits::ModeDialog);
    EXPECT_EQ(w.priority, 75) << "the default offset puts the card below ordinary windows";
    EXPECT_EQ(w.state, MenuBtMerits::StateOpen);
    EXPECT_FALSE(MenuBtMerits::IsClosed());
    EXPECT_STREQ(w.titleBuffer, "T");

    const struct {
        u32 trigger, pointer;
        bool closes;
    } cases[] = {{0, 0, false}, {4, 0, false}, {1, 0, true}, {2, 0, true}, {0, 1, true}};
    for (const auto& c : cases) {
        MenuBtMerits& card = Opened(MenuBtMerits::ModeDialog);
        ASSERT_EQ(&card, &w) << "one card, reused";
        Fw::MenuInputState in = Buttons(c.trigger);
        in.pointer.trigger = c.pointer;
        *Fw::GetMenuInputState() = in;
        card.Send(Id::Input);
        *Fw::GetMenuInputState() = Fw::MenuInputState{};
        EXPECT_EQ(MenuBtMerits::IsClosed(), c.closes) << c.trigger << "/" << c.pointer;
        Step(card, {}, 3);
        if (!c.closes) {
            EXPECT_FALSE(MenuBtMerits::IsClosed()) << "an update alone never closes a dialog";
            MenuBtMerits::Close();
            Step(card, {}, 3);
        }
    }
}

TEST_F(MenuBtMeritsTest, TheBannerClosesAtTheFirstTriggerOrInput) {
    MenuBtMerits& w = Opened(MenuBtMerits::ModeBanner);
    Step(w, {}, 5);
    EXPECT_FALSE(MenuBtMerits::IsClosed()) << "waits for a trigger";
    Step(w, Buttons(2));
    EXPECT_TRUE(MenuBtMerits::IsClosed());

    MenuBtMerits& again = Opened(MenuBtMerits::ModeBanner);
    ASSERT_FALSE(MenuBtMerits::IsClosed());
    *Fw::GetMenuInputState() = Fw::MenuInputState{};
    again.Send(Id::Input);
    EXPECT_TRUE(MenuBtMerits::IsClosed()) << "any input message ends the banner";
}

TEST_F(MenuBtMeritsTest, MeritRowsComeFromTheBattlesBonusLogAtMostTen) {
    for (int i = 0; i < 12; ++i) {
        ResultBonusEntry e;
        e.value = 10 * (i + 1);
        e.achieved = static_cast<u8>(i % 2);
        g_battleResultLogs.bonuses.push_back(e);
    }
    MenuBtMerits& outside = Opened(MenuBtMerits::ModeDialog);
    EXPECT_EQ(outside.meritCount, 0) << "outside a battle the log is not read";
    MenuBtMerits::Close();
    Step(outside, {}, 3);

    battle_test::CurrentBattle battle;
    MenuBtMerits& w = Opened(MenuBtMerits::ModeStage);
    ASSERT_EQ(w.meritCount, MenuBtMerits::MeritCapacity);
    EXPECT_EQ(w.meritRows[9].value, 100);
    EXPECT_EQ(w.meritRows[1].achieved, 1);
}

} // namespace
