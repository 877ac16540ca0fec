#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include "nn/hid/HidHost.h"
#include "nn/hid/InputScript.h"

namespace nn::hid::host {
namespace {

TEST(InputScriptTest, GoodLines) {
    const char* text = "# title comment\n"
                       "\n"
                       "0 press A B   # two buttons\n"
                       "  12\tRELEASE a\r\n"
                       "12 stick R -0.5 1\n"
                       "13 key down 40\n"
                       "13 key up 255\n"
                       "20 mouse move -3 7\n"
                       "20 mouse press left back\n"
                       "21 mouse release left\n"
                       "22 mouse wheel -2\n"
                       "30 press StickL RightSR Plus";
    InputScript s;
    std::string error;
    ASSERT_TRUE(ParseInputScript(text, "good.txt", &s, &error)) << error;
    ASSERT_EQ(s.events.size(), 10u);
    struct Expect {
        i64 frame;
        InputScriptAction action;
        i32 line;
    };
    const Expect expected[] = {
        {0, InputScriptAction::Press, 3},        {12, InputScriptAction::Release, 4},
        {12, InputScriptAction::Stick, 5},       {13, InputScriptAction::KeyDown, 6},
        {13, InputScriptAction::KeyUp, 7},       {20, InputScriptAction::MouseMove, 8},
        {20, InputScriptAction::MousePress, 9},  {21, InputScriptAction::MouseRelease, 10},
        {22, InputScriptAction::MouseWheel, 11}, {30, InputScriptAction::Press, 12},
    };
    for (std::size_t i = 0; i < s.events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.events[i].frame, expected[i].frame);
        EXPECT_EQ(s.events[i].action, expected[i].action);
        EXPECT_EQ(s.events[i].line, expected[i].line);
    }
    EXPECT_EQ(s.events[0].buttons, NpadButtonBit(NpadButton_A) | NpadButtonBit(NpadButton_B));
    EXPECT_EQ(s.events[1].buttons, NpadButtonBit(NpadButton_A));
    EXPECT_EQ(s.events[2].stick, 1);
    EXPECT_FLOAT_EQ(s.events[2].x, -0.5f);
    EXPECT_FLOAT_EQ(s.events[2].y, 1.0f);
    EXPECT_EQ(s.events[4].value, 255);
    EXPECT_EQ(s.events[5].value, -3);
    EXPECT_EQ(s.events[5].value2, 7);
    EXPECT_EQ(s.events[6].buttons, (1u << MouseButton_Left) | (1u << MouseButton_Back));
    EXPECT_EQ(s.events[8].value, -2);
    EXPECT_EQ(s.events[9].buttons,
              NpadButtonBit(NpadButton_StickL) | NpadButtonBit(NpadButton_RightSR) | NpadButtonBit(NpadButton_Plus));
}

TEST(InputScriptTest, BadLinesNameTheFileAndLine) {
    struct Case {
        std::string_view text;
        const char* error;
    };
    const Case cases[] = {
        {"press A", "s.txt:1: expected a frame number, found 'press'"},
        {"10 press A\n# fine\n5 press B", "s.txt:3: frame 5 comes before frame 10"},
        {"-1 press A", "s.txt:1: expected a frame number, found '-1'"},
        {"10", "s.txt:1: missing command after the frame number"},
        {"10 jump", "s.txt:1: unknown command 'jump'"},
        {"10 press", "s.txt:1: 'press' needs at least one button"},
        {"\n\n10 press A Q", "s.txt:3: unknown button 'Q'"},
        {"10 stick L 1.5 0", "s.txt:1: stick values must be numbers from -1 to 1"},
        {"10 stick L nan 0", "s.txt:1: stick values must be numbers from -1 to 1"},
        {"10 stick M 0 0", "s.txt:1: unknown stick 'M' (L or R)"},
        {"10 stick L 0", "s.txt:1: 'stick' takes L or R and two values"},
        {"10 key down 256", "s.txt:1: key usage must be a number from 0 to 255"},
        {"10 key down 4x", "s.txt:1: key usage must be a number from 0 to 255"},
        {"10 key hold 4", "s.txt:1: expected 'down' or 'up' after 'key', found 'hold'"},
        {"10 mouse move 1", "s.txt:1: 'mouse move' takes two whole numbers"},
        {"10 mouse press thumb", "s.txt:1: unknown mouse button 'thumb'"},
        {"10 mouse fly", "s.txt:1: unknown mouse action 'fly'"},
        {"10 mouse at 1921 0", "s.txt:1: 'mouse at' takes a point, X from 0 to 1920 and Y from 0 to 1080"},
        {"10 mouse at 5", "s.txt:1: 'mouse at' takes a point, X from 0 to 1920 and Y from 0 to 1080"},
        {"99999999999999999999999 press A", "s.txt:1: expected a frame number, found '99999999999999999999999'"},
        // Bytes that cannot be printed (and the backslash) come out escaped.
        {"10 press A\x1b[2J", "s.txt:1: unknown button 'A\\x1b[2J'"},
        {"10 j\xc3\xa9\\\x7f\x01mp", "s.txt:1: unknown command 'j\\xc3\\xa9\\x5c\\x7f\\x01mp'"},
        {std::string_view("1\0 press A", 10), "s.txt:1: expected a frame number, found '1\\x00'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        InputScript s;
        s.events.push_back({});
        std::string error;
        EXPECT_FALSE(ParseInputScript(c.text, "s.txt", &s, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(s.events.size(), 1u) << "a failed parse leaves the output alone";
    }
}

class InputScriptFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetForTest();
        dir = std::filesystem::temp_directory_path() /
              ("kivo-input-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        ResetForTest();
    }
    std::string write(const char* name, const char* text) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path dir;
};

TEST_F(InputScriptFileTest, LoadedScriptDrivesTheVirtualPadOnItsFrames) {
    const std::string path = write("run.txt", "2 press A\n4 release A\n4 press Down\n5 key down 44\n");
    std::string error;
    ASSERT_TRUE(LoadInputScript(path, &error)) << error;
    NpadHandheldState state;
    KeyboardState keys;
    for (i64 frame = 0; frame < 7; ++frame) {
        AdvanceFrame();
        GetNpadState(&state, NpadId_Handheld);
        GetKeyboardState(&keys);
        SCOPED_TRACE(frame);
        EXPECT_EQ((state.buttons & NpadButtonBit(NpadButton_A)) != 0, frame >= 2 && frame < 4);
        EXPECT_EQ((state.buttons & NpadButtonBit(NpadButton_Down)) != 0, frame >= 4);
        EXPECT_EQ(keys.keys.Test(44), frame >= 5);
    }
    EXPECT_FALSE(IsUsingSdl()) << "a scripted run reads no real devices";
}

TEST_F(InputScriptFileTest, MissingAndBadFilesFailWithTheirName) {
    std::string error;
    const std::string missing = (dir / "none.txt").string();
    EXPECT_FALSE(LoadInputScript(missing, &error));
    EXPECT_EQ(error, missing + ": cannot open the input script");
    const std::string bad = write("bad.txt", "1 press A\n2 press Nothing\n");
    EXPECT_FALSE(LoadInputScript(bad, &error));
    EXPECT_EQ(error, bad + ":2: unknown button 'Nothing'");
}

TEST_F(InputScriptFileTest, MouseEventsAttachTheMouse) {
    InputScript s;
    std::string error;
    ASSERT_TRUE(ParseInputScript("1 mouse move 10 -4\n1 mouse press right\n2 mouse wheel 3\n", "m", &s, &error));
    SetInputScript(s);
    MouseState m;
    AdvanceFrame();
    GetMouseState(&m);
    EXPECT_EQ(m.attributes & MouseAttribute_IsConnected, 0u);
    AdvanceFrame();
    MouseState states[4];
    ASSERT_EQ(GetMouseStates(states, 4), 2);
    EXPECT_NE(states[0].attributes & MouseAttribute_IsConnected, 0u);
    EXPECT_EQ(states[0].buttons, 1u << MouseButton_Right);
    EXPECT_EQ(states[1].deltaX, 10);
    EXPECT_EQ(states[1].deltaY, -4);
    EXPECT_EQ(states[0].x, 10);
    AdvanceFrame();
    GetMouseState(&m);
    EXPECT_EQ(m.wheelDelta, 3);
}

// A run that starts without a keyboard (the pad's run) has one from the script's first key on.
TEST_F(InputScriptFileTest, AScriptedKeyConnectsTheKeyboard) {
    InputScript s;
    std::string error;
    ASSERT_TRUE(ParseInputScript("2 key down 44\n3 key up 44\n", "k", &s, &error)) << error;
    SetKeyboardConnected(false);
    SetInputScript(s);
    // As in the other scripts, frame n's events are seen after the (n + 1)th step.
    const bool connected[] = {false, false, true, true};
    const bool held[] = {false, false, true, false};
    for (int frame = 1; frame <= 4; ++frame) {
        AdvanceFrame();
        KeyboardState keys;
        GetKeyboardState(&keys);
        EXPECT_EQ((keys.attributes & KeyboardAttribute_IsConnected) != 0, connected[frame - 1]) << frame;
        EXPECT_EQ(keys.keys.Test(44), held[frame - 1]) << frame;
    }
}

TEST_F(InputScriptFileTest, MouseAtPutsThePointerAtAPoint) {
    InputScript s;
    std::string error;
    ASSERT_TRUE(ParseInputScript("1 mouse move 10 -4\n2 mouse at 960 540\n3 mouse at 0 1080\n", "m", &s, &error))
        << error;
    SetInputScript(s);
    const struct { i32 x, y, dx, dy; } expected[] = {{10, -4, 10, -4}, {960, 540, 950, 544}, {0, 1080, -960, 540}};
    AdvanceFrame();
    for (const auto& e : expected) {
        AdvanceFrame();
        MouseState m;
        GetMouseState(&m);
        EXPECT_EQ(m.x, e.x);
        EXPECT_EQ(m.y, e.y);
        EXPECT_EQ(m.deltaX, e.dx);
        EXPECT_EQ(m.deltaY, e.dy);
    }
}

} // namespace
} // namespace nn::hid::host
