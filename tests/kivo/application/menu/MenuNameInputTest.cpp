// The name entry's rules that need no layout: the candidate rows, the counter, the maximum by
// language, the answers without a controller, and the keyboard window's cut of a long name and
// the write-back of a kept name (a window without panes: no fonts to check, no widths to fit).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/menu/MenuNameInput.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "kivo/platform/TextScan.h"
#include "kivo/framework/MenuWindow.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using namespace Kivo::Framework;

namespace {

TEST(NameInputRulesTest, CandidateRowsHoldEightCellsAndStopAfterTheLast) {
    EXPECT_TRUE(BuildNameCandidateRows(0).empty());
    const struct {
        int candidates;
        size_t rows;
        int lastCount;
    } cases[] = {{1, 1, 1}, {5, 1, 5}, {8, 1, 8}, {9, 2, 1}, {16, 2, 8}, {17, 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidates);
        const std::vector<NameCandidateRow> rows = BuildNameCandidateRows(c.candidates);
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows.back().count, c.lastCount);
        for (size_t r = 0; r < rows.size(); ++r)
            for (int i = 0; i < NameCandidateRow::Cells; ++i) {
                EXPECT_EQ(rows[r].index[i], int(r) * 8 + i);
                EXPECT_EQ(rows[r].enabled[i] != 0, int(r) * 8 + i < c.candidates);
            }
    }
    EXPECT_EQ(NameCandidateRowOf(10), 1);
    EXPECT_EQ(NameCandidateCellOf(10), 2);
    EXPECT_EQ(NameCandidateRowOf(7), 0);
}

TEST(NameInputRulesTest, CounterAndMaximumFollowTheLanguage) {
    EXPECT_EQ(NameCounterText(0, 8), "0/8");
    EXPECT_EQ(NameCounterText(3, 8), "3/8");
    EXPECT_EQ(NameCounterText(0, 12), "00/12");
    EXPECT_EQ(NameCounterText(12, 12), "12/12");
    const int eight[] = {0, 5, 6, 7};
    const int twelve[] = {1, 2, 3, 4, 8, -1};
    for (int l : eight)
        EXPECT_EQ(NameMaximumCharacters(l), 8) << l;
    for (int l : twelve)
        EXPECT_EQ(NameMaximumCharacters(l), 12) << l;
}

TEST(NameInputRulesTest, WithoutAControllerEveryRequestIsDoneAndCancelled) {
    ASSERT_EQ(g_menuNameInput, nullptr);
    MenuNameInput::OpenParam p;
    EXPECT_FALSE(MenuNameInput::Open(&p));
    EXPECT_TRUE(MenuNameInput::IsDone());
    EXPECT_TRUE(MenuNameInput::IsCancelled());
    MenuNameInput::Close();
    MenuNameInput::Destroy();
}

class NameInputControllerTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        InitMenuSystem();
        controller = MenuNameInput::Create();
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(controller->keyboardWindow, nullptr);
    }
    void TearDown() override {
        MenuNameInput::Destroy();
        ShutdownMenuSystem();
        TaggedTextTest::TearDown();
    }
    MenuNameInput* controller = nullptr;
};

// A thirteenth character is cut off at the maximum of twelve; the counter stays at 12/12.
TEST_F(NameInputControllerTest, ALongNameIsCutToTheMaximum) {
    MenuNameInput::MenuNameInputWindow& k = *controller->keyboardWindow;
    k.maximumCharacters = 12;
    std::u32string text = U"ABCDEFGHIJKLM";
    int count = -1;
    EXPECT_TRUE(k.Validate(text, &count));
    EXPECT_EQ(count, 12);
    EXPECT_EQ(k.validatedName, "ABCDEFGHIJKL");
    EXPECT_STREQ(k.counterText, "12/12");
    std::u32string fits = U"\U0001F600\U0001F600";
    EXPECT_FALSE(k.Validate(fits, &count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(k.validatedName, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    EXPECT_STREQ(k.counterText, "02/12");
}

// Mode 1 without a destination writes the army's buffer, twelve four-byte characters and the
// NUL included; a cancel writes nothing.
TEST_F(NameInputControllerTest, AKeptArmyNameFillsTheStaticBuffer) {
    const ARMY_NAME_SHORT saved = g_army.firstName;
    std::memset(MenuNameInput::ArmyNameBuffer(), 'x', MenuNameInput::ArmyBufferSize);
    SetUnionName(g_army, "Falcons");
    MenuNameInput::OpenParam p;
    p.mode = MenuNameInput::ArmyName;
    p.skipIntro = 1;
    ASSERT_TRUE(MenuNameInput::Open(&p));
    EXPECT_EQ(p.destination, MenuNameInput::ArmyNameBuffer());
    EXPECT_EQ(p.capacity, MenuNameInput::ArmyBufferSize);
    EXPECT_STREQ(p.initialText, "Falcons");
    std::string twelve;
    for (int i = 0; i < 12; ++i)
        twelve += "\xF0\x9F\x98\x80";
    controller->keyboardWindow->validatedName = twelve;
    controller->Commit(true);
    EXPECT_EQ(std::strlen(MenuNameInput::ArmyNameBuffer()), 48u);
    EXPECT_EQ(std::string(MenuNameInput::ArmyNameBuffer()), twelve);
    EXPECT_FALSE(MenuNameInput::IsCancelled());
    EXPECT_EQ(std::string(g_army.firstName.text, sizeof g_army.firstName.text), twelve);
    EXPECT_EQ(g_army.firstName.languageTag, GetLanguage() + 1);

    controller->keyboardWindow->validatedName = "Other";
    controller->Commit(false);
    EXPECT_TRUE(MenuNameInput::IsCancelled());
    EXPECT_EQ(std::string(MenuNameInput::ArmyNameBuffer()), twelve);
    EXPECT_EQ(std::string(g_army.firstName.text, sizeof g_army.firstName.text), twelve);
    g_army.firstName = saved;
}

// A name typed under another text language shows as the fixed name of its id.
TEST(ArmyNameRecord, AnotherLanguagesNameShowsItsFixedName) {
    ARMY_NAME_SHORT typed{};
    std::memcpy(typed.text, "Falcons", 7);
    typed.defaultNameId = 19051;
    typed.languageTag = static_cast<u8>(GetLanguage() + 1);
    EXPECT_STREQ(GetNameRecord(typed).text, "Falcons");
    typed.languageTag = static_cast<u8>(GetLanguage() + 2);
    const ARMY_NAME_SHORT shown = GetNameRecord(typed);
    EXPECT_STRNE(shown.text, "Falcons");
    EXPECT_EQ(shown.languageTag, 0);
    EXPECT_EQ(shown.defaultNameId, 19051);
}

// Without cancel the panel offers three commands; with it four.
TEST_F(NameInputControllerTest, TheCancelCommandFollowsTheCaller) {
    for (u8 allowed : {u8(0), u8(1)}) {
        SCOPED_TRACE(int(allowed));
        if (allowed != 0) {
            // An open controller is only re-activated by a second Open: a fresh one.
            MenuNameInput::Destroy();
            controller = MenuNameInput::Create();
            ASSERT_NE(controller, nullptr);
        }
        char name[64] = {};
        MenuNameInput::OpenParam p;
        p.mode = MenuNameInput::UnitName;
        p.destination = name;
        p.initialText = "Mira";
        p.cancelAllowed = allowed;
        p.skipIntro = 1;
        ASSERT_TRUE(MenuNameInput::Open(&p));
        EXPECT_EQ(controller->keyboardWindow->commandCount, allowed != 0 ? 4 : 3);
        EXPECT_EQ(controller->keyboardWindow->shownText, "Mira");
        // The back button outside text entry asks nothing without cancel.
        EXPECT_EQ(controller->keyboardWindow->OnCommandEvent(CommandCode::Cancel), 1u);
        EXPECT_EQ(controller->cancelQuestionOpen, allowed);
        controller->cancelQuestionOpen = 0;
    }
}

// The pop-up's choice runs the keyboard window's command of that number: "restore" brings the
// default name back over what was typed.
TEST_F(NameInputControllerTest, TheContextMenusChoiceRunsTheWindowsCommand) {
    char name[64] = {};
    MenuNameInput::OpenParam p;
    p.mode = MenuNameInput::UnitName;
    p.destination = name;
    p.initialText = "Mira";
    p.skipIntro = 1;
    ASSERT_TRUE(MenuNameInput::Open(&p));
    MenuNameInput::MenuNameInputWindow& k = *controller->keyboardWindow;
    ASSERT_NE(k.contextMenu, nullptr);
    k.SetNameUtf8("Wren");
    ASSERT_EQ(k.shownText, "Wren");
    EXPECT_TRUE(k.contextMenu->OnSelect(MenuNameInput::MenuNameInputWindow::Restore));
    EXPECT_EQ(k.shownText, "Mira");
    // Without a running text service the pointer's back asks nothing.
    Kivo::Framework::MenuInputState in;
    in.source = Kivo::Framework::InputSourcePointer;
    in.pointer.trigger = Kivo::Framework::PointerButton::Right;
    k.OnPointerInput(in);
    EXPECT_EQ(controller->cancelQuestionOpen, 0);
}

const char* OutsideVariable(u32) {
    return "outside";
}

// While the entry is open its own provider answers the text variables: the subject, the
// counter's maximum (nothing for a one-digit counter) and the name as typed; the close gives the
// program's provider back.
TEST_F(NameInputControllerTest, TheEntryAnswersTheTextVariablesWhileItIsOpen) {
    const struct {
        int language;
        const char* typed;
        const char* maximum;
    } cases[] = {{1, "Mira", "12"}, {0, "Wren", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        Kivo::Application::SetLanguage(c.language);
        Kivo::Platform::SetSubstitutionCallback(&OutsideVariable);
        MenuNameInput::OpenParam p;
        p.mode = MenuNameInput::PlayerName;
        char name[64] = "Arlen";
        p.destination = name;
        p.initialText = name;
        p.skipIntro = 1;
        ASSERT_TRUE(MenuNameInput::Open(&p));
        std::u32string typed(c.typed, c.typed + std::strlen(c.typed));
        int count = 0;
        controller->keyboardWindow->Validate(typed, &count);
        EXPECT_STREQ(Kivo::Platform::CallSubstitution(0),
                     GetMenuText(static_cast<i32>(MenuDataManager::Constant(24)), 0));
        EXPECT_STREQ(Kivo::Platform::CallSubstitution(1), c.maximum);
        EXPECT_STREQ(Kivo::Platform::CallSubstitution(2), c.typed);
        EXPECT_STREQ(Kivo::Platform::CallSubstitution(7), "");
        MenuWindow::Hide(controller, false);
        EXPECT_EQ(Kivo::Platform::GetSubstitutionCallback(), &OutsideVariable);
        EXPECT_STREQ(Kivo::Platform::CallSubstitution(2), "outside");
        MenuNameInput::Destroy();
        controller = MenuNameInput::Create();
        ASSERT_NE(controller, nullptr);
    }
}

// The entry's questions, the decide's and the back's, answer with the confirm label table's
// texts. Rows 35 and 36 of the constants (the organize screens' timings) name other texts here,
// and the table swaps the usual answers, so neither the constants nor the usual ids pass.
TEST_F(NameInputControllerTest, TheQuestionsAnswerWithTheConfirmLabelTable) {
    kivo::tools::MenuDataWriter w;
    auto& answers = w.table(MenuTextFirstWord + 6, 16);
    answers.ensureRows(4);
    answers.setLabel(1, 0, "Yes");
    answers.setLabel(2, 0, "No");
    answers.setLabel(3, 0, "Timing");
    w.setConstant(35, 6003);
    w.setConstant(36, 6003);
    auto& labels = w.table(kivo::tools::MenuDataWriter::kConfirmLabelWord, 4);
    labels.ensureRows(37);
    labels.setU32(35, 0, 6002);
    labels.setU32(36, 0, 6001);
    std::vector<u8> file = w.build();
    file.push_back(0); // loaded files end in a zero byte
    MenuDataManager::Install(file.data(), file.size() - 1);
    UseMenuTextFile(file.data(), file.size() - 1);
    for (bool decide : {true, false}) {
        SCOPED_TRACE(decide ? "decide" : "back");
        char name[64] = {};
        MenuNameInput::OpenParam p;
        p.mode = MenuNameInput::UnitName;
        p.destination = name;
        p.initialText = "Mira";
        p.cancelAllowed = 1;
        p.skipIntro = 1;
        ASSERT_TRUE(MenuNameInput::Open(&p));
        if (decide)
            controller->TryDecide();
        else
            controller->OpenCancelQuestion(false);
        EXPECT_EQ(decide ? controller->confirmQuestionOpen : controller->cancelQuestionOpen, 1);
        const MenuConfirmWindow* dialog = g_confirmWindows.main;
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->param.labels[0], nullptr);
        ASSERT_NE(dialog->param.labels[1], nullptr);
        EXPECT_STREQ(dialog->param.labels[0], "No");
        EXPECT_STREQ(dialog->param.labels[1], "Yes");
        DestroyConfirmWindow();
        MenuNameInput::Destroy();
        controller = MenuNameInput::Create();
        ASSERT_NE(controller, nullptr);
    }
    UseMenuTextFile(nullptr, 0);
    MenuDataManager::Release();
}

} // namespace
