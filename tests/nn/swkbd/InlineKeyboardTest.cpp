#include "nn/swkbd/InlineKeyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "nn/swkbd/SwkbdHost.h"

namespace {

using namespace nn::swkbd;

// What the keyboard reported through its callbacks, in order.
struct Record {
    std::vector<std::string> events;
    std::string lastText;
    int lastCursor = -1;
};
Record* g_record = nullptr;

void Note(const std::string& e) {
    if (g_record != nullptr) g_record->events.push_back(e);
}

class InlineKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetForTest();
        g_record = &record;
        work = std::aligned_alloc(0x1000, InlineKeyboard::GetRequiredWorkBufferSize());
        keyboard.SetFinishedInitializeCallback([] { Note("init"); });
        keyboard.SetFinishedKeyboardCallback([] { Note("finished"); });
        keyboard.SetChangedStringCallbackUtf8([](const ChangedStringArgUtf8* a) {
            Note("changed " + std::string(a->text) + " " + std::to_string(a->cursorPos));
            g_record->lastText = a->text;
            g_record->lastCursor = a->cursorPos;
        });
        keyboard.SetMovedCursorCallbackUtf8([](const MovedCursorArgUtf8* a) {
            Note("moved " + std::string(a->text) + " " + std::to_string(a->cursorPos));
            g_record->lastCursor = a->cursorPos;
        });
        keyboard.SetDecidedEnterCallbackUtf8([](const DecidedEnterArgUtf8* a) { Note("enter " + std::string(a->text)); });
        keyboard.SetDecidedCancelCallback([] { Note("cancel"); });
    }
    void TearDown() override {
        keyboard.Finalize();
        std::free(work);
        g_record = nullptr;
        host::ResetForTest();
    }

    // Initialised, then shown.
    void Show() {
        ASSERT_TRUE(keyboard.Initialize(work).IsSuccess());
        ASSERT_EQ(keyboard.Calc(), State_Ready);
        keyboard.Appear(AppearArg{});
        ASSERT_EQ(keyboard.Calc(), State_Shown);
        record.events.clear();
    }

    InlineKeyboard keyboard;
    void* work = nullptr;
    Record record;
};

TEST_F(InlineKeyboardTest, StatesMoveThroughCalc) {
    EXPECT_EQ(keyboard.Calc(), State_Finalized); // not initialised
    EXPECT_FALSE(keyboard.Initialize(nullptr).IsSuccess());
    ASSERT_TRUE(keyboard.Initialize(work).IsSuccess());
    EXPECT_EQ(keyboard.Calc(), State_Ready);
    EXPECT_EQ(record.events, std::vector<std::string>{"init"});
    EXPECT_EQ(keyboard.Calc(), State_Ready);
    keyboard.Appear(AppearArg{});
    EXPECT_EQ(keyboard.Calc(), State_Shown);
    Rect keys{}, line{};
    keyboard.GetTouchRectangles(&keys, &line);
    EXPECT_GT(keys.height + line.height, 0);
    keyboard.Disappear();
    EXPECT_EQ(keyboard.Calc(), State_Ready);
    keyboard.GetTouchRectangles(&keys, &line);
    EXPECT_EQ(keys.height + line.height, 0);
    host::ReportStateOnce(State_Suspended);
    EXPECT_EQ(keyboard.Calc(), State_Suspended);
    EXPECT_EQ(keyboard.Calc(), State_Ready);
    keyboard.Finalize();
    keyboard.Finalize(); // once only
    EXPECT_EQ(keyboard.Calc(), State_Finalized);
    EXPECT_EQ(record.events, (std::vector<std::string>{"init", "finished"}));
}

TEST_F(InlineKeyboardTest, ScriptedInputTypesOneCharacterPerCalcThenEnds) {
    struct Case {
        host::ScriptEnd end;
        i32 finalState;
        const char* last;
    };
    for (const Case& c : {Case{host::ScriptEnd::Decide, State_Decided, "enter aé"},
                          Case{host::ScriptEnd::Cancel, State_Decided, "cancel"},
                          Case{host::ScriptEnd::None, State_Shown, "changed aé 2"}}) {
        SCOPED_TRACE(static_cast<int>(c.end));
        // Waits while the keyboard is hidden; the stray byte 0xFF is skipped.
        host::SetScriptedInput("a\xFF\xC3\xA9", c.end);
        ASSERT_TRUE(keyboard.Initialize(work).IsSuccess());
        EXPECT_EQ(keyboard.Calc(), State_Ready);
        EXPECT_EQ(keyboard.Calc(), State_Ready);
        EXPECT_TRUE(host::HasScriptedInput());
        record.events.clear();
        keyboard.Appear(AppearArg{});
        EXPECT_EQ(keyboard.Calc(), State_Shown);
        EXPECT_EQ(record.events, std::vector<std::string>{"changed a 1"});
        EXPECT_EQ(keyboard.Calc(), State_Shown);
        EXPECT_EQ(keyboard.Calc(), c.finalState);
        EXPECT_EQ(record.events.back(), c.last);
        EXPECT_EQ(record.events.size(), c.end == host::ScriptEnd::None ? 2u : 3u);
        EXPECT_FALSE(host::HasScriptedInput());
        keyboard.Finalize();
        record.events.clear();
    }
}

TEST_F(InlineKeyboardTest, HostKeysEditTheTextAtTheCursor) {
    Show();
    host::OnTextInput("abc");
    host::OnKey(host::Key::Left);
    host::OnKey(host::Key::Backspace);
    host::OnTextInput("\xE2\x82\xAC"); // the euro sign, three bytes
    host::OnKey(host::Key::Right);
    host::OnKey(host::Key::Right); // past the end: ignored
    host::OnKey(host::Key::Return);
    for (int i = 0; i < 7; ++i)
        keyboard.Calc();
    EXPECT_EQ(record.events, (std::vector<std::string>{"changed abc 3", "moved abc 2", "changed ac 1",
                                                       "changed a\xE2\x82\xAC"
                                                       "c 2",
                                                       "moved a\xE2\x82\xAC"
                                                       "c 3",
                                                       "enter a\xE2\x82\xAC"
                                                       "c"}));
    EXPECT_EQ(keyboard.Calc(), State_Decided);
}

TEST_F(InlineKeyboardTest, SetInputTextIsEchoedAndNeverOverruns) {
    Show();
    InputText input{};
    std::string longText(TextMaxUtf8Bytes - 1, 'x');
    longText += "\xC3\xA9"; // would end one byte past the limit: dropped whole
    input.SetUtf8(longText.c_str());
    EXPECT_EQ(input.GetLength(), TextMaxUtf8Bytes - 1);
    keyboard.SetInputText(input);
    keyboard.SetCursorPos(5000);
    EXPECT_EQ(keyboard.GetHostCursor(), TextMaxUtf8Bytes - 1);
    keyboard.Calc();
    ASSERT_EQ(record.events.size(), 1u); // the text and the cursor in one report
    EXPECT_EQ(record.lastText.size(), size_t(TextMaxUtf8Bytes - 1));
    EXPECT_EQ(keyboard.GetHostInputTextCount(), 1u);
    // A full keyboard refuses what does not fit.
    host::OnTextInput("yz");
    keyboard.Calc();
    EXPECT_EQ(std::string(keyboard.GetHostText()).size(), size_t(TextMaxUtf8Bytes - 1));
    host::OnTextInput("y");
    keyboard.Calc();
    EXPECT_EQ(std::string(keyboard.GetHostText()).size(), size_t(TextMaxUtf8Bytes));
}

TEST_F(InlineKeyboardTest, ImageIsNewOnlyAfterAChange) {
    std::size_t size = 0, alignment = 0;
    keyboard.GetImageMemoryRequirement(&size, &alignment);
    i32 w = 0, h = 0;
    keyboard.GetWindowSize(&w, &h);
    ASSERT_GE(size, std::size_t(w) * h * 4);
    EXPECT_EQ(alignment, 0x1000u);
    std::vector<u8> image(size);
    Show();
    EXPECT_FALSE(keyboard.GetImage(image.data(), size - 1)); // too small
    EXPECT_TRUE(keyboard.GetImage(image.data(), size));
    EXPECT_EQ(image[(std::size_t(h - 1) * w) * 4 + 3], 0xFF); // the bottom row is the keys
    EXPECT_FALSE(keyboard.GetImage(image.data(), size));
    keyboard.Calc();
    EXPECT_FALSE(keyboard.GetImage(image.data(), size));
    host::OnTextInput("q");
    keyboard.Calc();
    EXPECT_TRUE(keyboard.GetImage(image.data(), size));
}

// The tray shows its keys: caps lighter than the tray, each with its letter in white.
TEST_F(InlineKeyboardTest, ImageShowsLetteredKeys) {
    std::size_t size = 0, alignment = 0;
    keyboard.GetImageMemoryRequirement(&size, &alignment);
    i32 w = 0, h = 0;
    keyboard.GetWindowSize(&w, &h);
    std::vector<u8> image(size);
    Show();
    ASSERT_TRUE(keyboard.GetImage(image.data(), size));
    struct Probe {
        const char* what;
        i32 x, y;
        u8 shade;
    };
    // The first row starts at x 124 with "Q" (caps 96 x 50, 8 apart, from y 452); its letter's
    // grid starts at (162, 463) in cells of 4, the top row lit in columns 1-3.
    const Probe probes[] = {
        {"the input line", 20, 400, 0x50},
        {"the tray left of the first cap", 100, 460, 0x30},
        {"the Q cap outside its letter", 130, 460, 0x70},
        {"the Q cap beside the letter's top", 163, 464, 0x70},
        {"the top of the Q", 167, 464, 0xF0},
        {"the gap between Q and W", 224, 460, 0x30},
        {"the space bar", 640, 635, 0x70},
        {"the tray below the space bar", 640, 700, 0x30},
    };
    for (const Probe& p : probes) {
        const u8* px = &image[(std::size_t(p.y) * w + p.x) * 4];
        EXPECT_EQ(px[0], p.shade) << p.what;
        EXPECT_EQ(px[3], 0xFF) << p.what;
    }
}

TEST_F(InlineKeyboardTest, HostEventsOnlyReachAShownKeyboard) {
    EXPECT_FALSE(host::IsTextInputActive());
    Show();
    EXPECT_TRUE(host::IsTextInputActive());
    keyboard.Disappear();
    keyboard.Calc();
    EXPECT_FALSE(host::IsTextInputActive());
    host::OnTextInput("late"); // queued until shown again
    keyboard.Appear(AppearArg{});
    keyboard.Calc();
    EXPECT_EQ(record.lastText, "late");
}

} // namespace
