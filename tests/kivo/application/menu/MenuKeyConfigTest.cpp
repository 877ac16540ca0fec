#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/menu/MenuKeyConfig.h"

using namespace Kivo::Application;
using KeyConfig::Outcome;

namespace {

// Rows 0 and 1 are actions 0 and 1; row 4 is action 5, whose second key is empty.
TEST(KeyConfigCapture, KeyboardExchangesAndRefusals) {
    struct Case {
        const char* what;
        int row, set;
        u32 key;
        i32 kind, warning;
        u32 a0, a1, b0, b1; // keys of the row's action and of action 1 after the step
        i32 swapA, swapB;
        u8 markA, markB;
    } cases[] = {
        // Action 0 takes action 1's first key; action 1 gets action 0's old one.
        {"first keys exchanged", 0, 0, 19, Outcome::Assigned, 0, 19, 95, 23, 89, 0, 1, 1, 1},
        // Action 5 has no second key: taking action 1's first key would leave it empty.
        {"primary left empty", 4, 1, 19, Outcome::Waiting, 1093, 113, 0, 19, 89, -1, -1, 1, 1},
        // Action 5 takes action 1's second key; action 1's second key becomes 0.
        {"second key moved", 4, 1, 89, Outcome::Assigned, 0, 113, 89, 19, 0, 4, 1, 0, 0},
        {"a free key", 0, 1, 50, Outcome::Assigned, 0, 23, 50, 19, 89, -1, -1, 1, 1},
        // Editing action 0's first key with its own second key exchanges the two.
        {"own keys exchanged", 0, 0, 95, Outcome::Assigned, 0, 95, 23, 19, 89, 0, 0, 1, 0},
        // Editing the second key with the action's own first key changes nothing.
        {"own first key", 0, 1, 23, Outcome::Assigned, 0, 23, 95, 19, 89, -1, -1, 1, 1},
    };
    for (const Case& c : cases) {
        KEY_ASSIGN_DATA keys = KEY_ASSIGN_DATA::Defaults();
        const int action = KeyConfig::Rows[c.row].action;
        const Outcome o = KeyConfig::AssignKey(keys, c.row, c.set, c.key);
        EXPECT_EQ(o.kind, c.kind) << c.what;
        EXPECT_EQ(o.warning, c.warning) << c.what;
        EXPECT_EQ(keys.GetKey(0, action), c.a0) << c.what;
        EXPECT_EQ(keys.GetKey(1, action), c.a1) << c.what;
        EXPECT_EQ(keys.GetKey(0, 1), c.b0) << c.what;
        EXPECT_EQ(keys.GetKey(1, 1), c.b1) << c.what;
        EXPECT_EQ(o.swapRowA, c.swapA) << c.what;
        EXPECT_EQ(o.swapRowB, c.swapB) << c.what;
        EXPECT_EQ(o.markA, c.markA) << c.what;
        EXPECT_EQ(o.markB, c.markB) << c.what;
    }
}

// Alt+Enter held on the platform keyboard refuses every key with warning 1091; otherwise the
// lowest pressed code is taken, and nothing pressed keeps the capture waiting.
TEST(KeyConfigCapture, KeyboardKeysAreTakenUnlessThePlatformForbids) {
    struct Case {
        const char* what;
        bool forbidden;
        std::vector<u32> down;
        u32 key;
        i32 warning;
    } cases[] = {
        {"one key", false, {50}, 50, 0},
        {"the lowest of two", false, {90, 19}, 19, 0},
        {"none pressed", false, {}, 0, 0},
        {"forbidden with a key", true, {50}, 0, KeyConfig::WarningForbidden},
        {"forbidden alone", true, {}, 0, KeyConfig::WarningForbidden},
    };
    for (const Case& c : cases) {
        u8 pressed[256] = {};
        for (u32 k : c.down)
            pressed[k] = 1;
        i32 warning = -1;
        EXPECT_EQ(KeyConfig::CapturedKey(pressed, c.forbidden, &warning), c.key) << c.what;
        EXPECT_EQ(warning, c.warning) << c.what;
    }
}

TEST(KeyConfigCapture, DeletingKeysByColumn) {
    KEY_ASSIGN_DATA keys = KEY_ASSIGN_DATA::Defaults();
    Outcome o = KeyConfig::DeleteKey(keys, 0, 0);
    EXPECT_EQ(o.warning, KeyConfig::WarningPrimaryDelete);
    EXPECT_EQ(o.kind, Outcome::Cancelled);
    EXPECT_EQ(keys.GetKey(0, 0), 23u);
    o = KeyConfig::DeleteKey(keys, 0, 1);
    EXPECT_EQ(o.warning, 0);
    EXPECT_EQ(keys.GetKey(1, 0), 0u);
    EXPECT_EQ(keys.GetKey(0, 0), 23u);
}

TEST(KeyConfigCapture, ControllerButtons) {
    // Pad row 0 is system action 2 (0x100), row 1 action 3 (0x800).
    struct Case {
        const char* what;
        u32 triggers;
        i32 kind, warning;
        u32 row0, row1;
        i32 swapA, swapB;
    } cases[] = {
        {"another row's button", 0x800, Outcome::Cancelled, 0, 0x800, 0x100, 0, 1},
        {"the decide button", 0x200, Outcome::Waiting, 1094, 0x100, 0x800, -1, -1},
        {"no button", 0, Outcome::Waiting, 1094, 0x100, 0x800, -1, -1},
        {"cancel ends it", 0x400, Outcome::Cancelled, 0, 0x100, 0x800, -1, -1},
        {"its own button", 0x100, Outcome::Cancelled, 0, 0x100, 0x800, -1, -1},
        // The capture's order puts 0x800 before 0x1 when both come at once.
        {"order of buttons", 0x801, Outcome::Cancelled, 0, 0x800, 0x100, 0, 1},
    };
    for (const Case& c : cases) {
        KEY_ASSIGN_DATA keys = KEY_ASSIGN_DATA::Defaults();
        const Outcome o = KeyConfig::AssignButton(keys, 0, c.triggers);
        EXPECT_EQ(o.kind, c.kind) << c.what;
        EXPECT_EQ(o.warning, c.warning) << c.what;
        EXPECT_EQ(keys.GetSystemButton(2), c.row0) << c.what;
        EXPECT_EQ(keys.GetSystemButton(3), c.row1) << c.what;
        EXPECT_EQ(o.swapRowA, c.swapA) << c.what;
        EXPECT_EQ(o.swapRowB, c.swapB) << c.what;
        EXPECT_EQ(keys.GetSystemButton(0), 0x200u) << c.what << ": decide is never moved";
    }
    // A button no row holds: the row takes it.
    KEY_ASSIGN_DATA keys = KEY_ASSIGN_DATA::Defaults();
    keys.SetSystemButton(11, 0);
    const Outcome o = KeyConfig::AssignButton(keys, 0, 0x20000);
    EXPECT_EQ(keys.GetSystemButton(2), 0x20000u);
    EXPECT_EQ(o.swapRowA, -1);
}

} // namespace
