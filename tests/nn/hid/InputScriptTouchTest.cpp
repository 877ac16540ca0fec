#include <gtest/gtest.h>
#include <string>
#include "nn/hid/HidHost.h"
#include "nn/hid/InputScript.h"
#include "nn/hid/Mouse.h"

namespace nn::hid::host {
namespace {

class InputScriptTouchTest : public ::testing::Test {
protected:
    void SetUp() override { ResetForTest(); }
    void TearDown() override { ResetForTest(); }
};

// A finger is reported through the mouse: where it lands the pointer goes, and the left button
// is held until it lifts.
TEST_F(InputScriptTouchTest, AFingerDrivesThePointerWithTheLeftButton) {
    InputScript s;
    std::string error;
    ASSERT_TRUE(ParseInputScript("1 touch down 400 300\n3 touch move 420 310\n4 touch up\n", "t", &s, &error))
        << error;
    SetInputScript(s);
    const struct {
        i32 x, y;
        u32 buttons;
    } expected[] = {{0, 0, 0}, {400, 300, 1u << MouseButton_Left}, {400, 300, 1u << MouseButton_Left},
                    {420, 310, 1u << MouseButton_Left}, {420, 310, 0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(&e - expected);
        AdvanceFrame();
        MouseState m;
        GetMouseState(&m);
        if (&e == expected) continue; // nothing attached before the first touch
        EXPECT_NE(m.attributes & MouseAttribute_IsConnected, 0u);
        EXPECT_EQ(m.x, e.x);
        EXPECT_EQ(m.y, e.y);
        EXPECT_EQ(m.buttons, e.buttons);
    }
}

TEST_F(InputScriptTouchTest, BadTouchLinesNameTheFileAndLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"10 touch", "s.txt:1: 'touch' needs down, move or up"},
        {"10 touch tap 1 2", "s.txt:1: unknown touch action 'tap'"},
        {"10 touch down 1921 0", "s.txt:1: 'touch down' takes a point, X from 0 to 1920 and Y from 0 to 1080"},
        {"10 touch move 5", "s.txt:1: 'touch move' takes a point, X from 0 to 1920 and Y from 0 to 1080"},
        {"10 touch up 5", "s.txt:1: 'touch up' takes nothing more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        InputScript s;
        std::string error;
        EXPECT_FALSE(ParseInputScript(c.text, "s.txt", &s, &error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
} // namespace nn::hid::host
