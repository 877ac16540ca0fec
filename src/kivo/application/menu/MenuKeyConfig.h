#pragma once
// The key configuration inside the options window: the keyboard actions with their two keys,
// or the reassignable system actions with one controller button each. A cell is chosen, then
// the next key or button pressed is assigned to it; a key another action holds is exchanged.
#include "common/Types.h"
#include "kivo/application/core/KeyAssignment.h"

namespace Kivo::Framework {
class MenuWindow;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application {

namespace KeyConfig {
struct Row {
    i32 text;
    i32 one;
    i32 action;
};
inline constexpr int KeyboardRows = 24, PadRows = 10;
// Rows 0-23 keyboard actions, 24-33 system actions (decide and cancel have none).
inline constexpr Row Rows[KeyboardRows + PadRows] = {
    {6243, 1, 0},  {6244, 1, 1},  {6245, 1, 2},  {6246, 1, 3},  {6248, 1, 5},  {6249, 1, 6},  {6250, 1, 7},
    {6251, 1, 8},  {6264, 1, 9},  {6265, 1, 10}, {6266, 1, 11}, {6267, 1, 12}, {6252, 1, 13}, {6253, 1, 14},
    {6254, 1, 15}, {6255, 1, 16}, {6256, 1, 17}, {6257, 1, 18}, {6258, 1, 19}, {6259, 1, 20}, {6303, 1, 21},
    {6304, 1, 22}, {6262, 1, 23}, {6343, 1, 24}, {6290, 1, 2},  {6291, 1, 3},  {6292, 1, 4},  {6293, 1, 5},
    {6294, 1, 6},  {6295, 1, 7},  {6305, 1, 8},  {6306, 1, 9},  {6298, 1, 10}, {6344, 1, 11},
};
inline constexpr i32 WarningForbidden = 1091, WarningPrimaryDelete = 1092, WarningPrimaryEmpty = 1093,
                     WarningNoButton = 1094;
inline constexpr i32 KeyboardTitle = 8325, PadTitle = 8410;
inline constexpr u32 PadDecide = 0x200, PadCancel = 0x400;

// What a capture step did.
struct Outcome {
    enum Kind : i32 { Waiting = 0, Assigned = 1, Cancelled = 2 };
    i32 kind = Waiting;
    i32 warning = 0;
    // The rows of an exchange (-1 none) and whether each one's moved key is in set 0.
    i32 swapRowA = -1, swapRowB = -1;
    u8 markA = 1, markB = 1;
};
// `key` pressed for keyboard row `row` in set `set` (0 the first column).
Outcome AssignKey(KEY_ASSIGN_DATA& keys, int row, int set, u32 key);
// The first button of `triggers` in the capture's order; 0 none.
u32 PressedButton(u32 triggers);
// The controller buttons pressed for pad row `row` (0-9).
Outcome AssignButton(KEY_ASSIGN_DATA& keys, int row, u32 triggers);
// The set-1 key of the row's action cleared (second column); the first column refuses.
Outcome DeleteKey(KEY_ASSIGN_DATA& keys, int row, int set);
// The key a keyboard capture takes from the device's pressed table (0: none, keep waiting);
// while the platform keyboard reports its forbidden state (Alt+Enter held) no key is taken and
// `warning` is 1091.
u32 CapturedKey(const u8 (&pressed)[256], bool forbidden, i32* warning);
// A short legend of a key code for the cells (the key glyph table is not in the sample data).
const char* KeyLegend(u32 code);
} // namespace KeyConfig

class MenuKeyConfig {
public:
    virtual ~MenuKeyConfig() = default;
    // Slot 0: a message while the configuration is shown.
    virtual void OnInput(const Framework::MenuInputState& input);
    // Slot 1: the list's events (2 cursor moved, 3 decide, 4 close, 5/6 first/second column).
    virtual void OnListEvent(int event);

    void Bind(Framework::MenuWindow* window) { owner = window; }
    void Open(bool keyboard);
    void Close();
    void UpdateList();
    void SetBackImage();
    void ButtonsControl(int action, bool on);
    void DeleteKey();
    // The per-frame step while a keyboard capture waits for its key.
    void PollKeyboard();
    // Every frame: the keys turn into menu input again once none is held after a capture.
    void Step();

    u8 active = 0;
    u8 capturing = 0;
    u8 forbiddenShown = 0;
    u8 keyboardMode = 1;
    u8 firstColumn = 1;
    i32 cursor = 0;
    i32 top = 0;
    i32 padRowCount = KeyConfig::PadRows;
    i32 swapRowA = -1, swapRowB = -1;
    u8 swapMarkA = 1, swapMarkB = 1;
    u8 releaseWait = 0;
    Framework::MenuWindow* owner = nullptr;

    static constexpr int VisibleRows = 12;

private:
    int RowCount() const { return keyboardMode != 0 ? KeyConfig::KeyboardRows : padRowCount; }
    const KeyConfig::Row& RowAt(int row) const {
        return KeyConfig::Rows[keyboardMode != 0 ? row : KeyConfig::KeyboardRows + row];
    }
    void StartCapture();
    void EndCapture(bool assigned);
    void Take(const KeyConfig::Outcome& outcome);
    void ShowRowHelp();
    void Warn(i32 text);
};

} // namespace Kivo::Application
