#include <gtest/gtest.h>
#include <string>
#include "nn/hid/HidHost.h"
#include "nn/hid/InputScript.h"
#include "nn/hid/Keyboard.h"
#include "nn/swkbd/InlineKeyboard.h"
#include "nn/swkbd/SwkbdHost.h"

namespace nn::hid::host {
namespace {

class InputScriptTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetForTest();
        swkbd::host::ResetForTest();
    }
    void TearDown() override {
        ResetForTest();
        swkbd::host::ResetForTest();
    }
};

TEST_F(InputScriptTextTest, TextLinesKeepTheirQuotedText) {
    const struct {
        const char* line;
        const char* text;
    } good[] = {
        {"5 text \"Arlen\"", "Arlen"},
        {"5 TEXT \"two words\"   # a comment", "two words"},
        {"5 text \"a # is text\"", "a # is text"},
        {"5 text \"say \\\"hi\\\" \\\\ ok\"", "say \"hi\" \\ ok"},
        {"5 text \"\xC3\xA9t\xC3\xA9\"", "\xC3\xA9t\xC3\xA9"},
        {"5 text \"\"", ""},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.line);
        InputScript s;
        std::string error;
        ASSERT_TRUE(ParseInputScript(c.line, "t", &s, &error)) << error;
        ASSERT_EQ(s.events.size(), 1u);
        EXPECT_EQ(s.events[0].action, InputScriptAction::Text);
        EXPECT_EQ(s.events[0].text, c.text);
    }
    const char* bad[] = {"5 text Arlen", "5 text \"open", "5 text \"a\" b", "5 text \"\\n\""};
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        InputScript s;
        std::string error;
        EXPECT_FALSE(ParseInputScript(line, "t", &s, &error));
        EXPECT_EQ(error.rfind("t:1: ", 0), 0u) << error;
    }
}

// Typed text and the editing keys reach a shown keyboard; with none shown the keys are the game's.
TEST_F(InputScriptTextTest, ALineTypesIntoAShownKeyboardAndItsKeysGoThere) {
    InputScript s;
    std::string error;
    ASSERT_TRUE(ParseInputScript("0 key down 42\n1 key up 42\n2 text \"ab\"\n3 key down 42\n4 key down 40\n", "t", &s,
                                 &error))
        << error;
    SetInputScript(s);
    AdvanceFrame();
    KeyboardState k;
    GetKeyboardState(&k);
    EXPECT_TRUE(k.keys.Test(42)) << "no keyboard shown: Backspace is the game's";

    alignas(0x1000) static u8 work[0x10000];
    swkbd::InlineKeyboard keyboard;
    ASSERT_TRUE(keyboard.Initialize(work).IsSuccess());
    std::string decided = "(none)";
    static std::string* s_decided = nullptr;
    s_decided = &decided;
    keyboard.SetDecidedEnterCallbackUtf8([](const swkbd::DecidedEnterArgUtf8* arg) {
        s_decided->assign(arg->text, static_cast<size_t>(arg->textLength));
    });
    (void)keyboard.Calc();
    swkbd::AppearArg appear{};
    keyboard.Appear(appear);
    (void)keyboard.Calc();
    ASSERT_TRUE(swkbd::host::IsTextInputActive());
    for (int frame = 1; frame <= 4; ++frame) {
        AdvanceFrame();
        for (int i = 0; i < 3; ++i)
            (void)keyboard.Calc();
    }
    GetKeyboardState(&k);
    EXPECT_FALSE(k.keys.Test(40)) << "Return went to the keyboard";
    EXPECT_EQ(decided, "a");
    keyboard.Finalize();
}

} // namespace
} // namespace nn::hid::host
