#pragma once
// The number input of the organize screens: a small modal dialog that sets a whole number digit
// by digit. The cursor stands on one digit column; up and down raise or lower the number by that
// digit's place value within the range, two more buttons jump to the maximum and the minimum,
// and decide or cancel end the dialog. The owner polls it and closes it once it is finished.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application {

// The value rules, apart from the window.
struct NumberInputValue {
    i32 value = 0;
    i32 minimum = 1;
    i32 maximum = 100;
    i32 state = 0; // 0 editing, 1 finished
};
// The digit columns of a range: the characters of the maximum printed in decimal.
int NumberInputDigits(i32 maximum);
// The place value of digit column `cursor` of `digits`; 1 for the ones digit or a hidden cursor.
i32 NumberInputStep(int digits, int cursor);
// The digit list's events: 9 up and 10 down by the cursor's place value (clamped), 11 to the
// maximum, 12 to the minimum, 3 confirm, 4 cancel (the value -1). Answers the sound to play (0
// none): 1 for a step that moves, 24 for a jump that moves. A finished input changes nothing.
i32 ApplyNumberInputEvent(NumberInputValue& v, u64 code, int digits, int cursor);

class OrganizeNumInput : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_organize_dialogs";
    static constexpr int LayoutPart = 2;
    enum Event : u64 { Confirm = 3, Cancel = 4, Up = 9, Down = 10, ToMaximum = 11, ToMinimum = 12 };

    ~OrganizeNumInput() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    void OnEvent(u64 code);
    void MoveCursor(int delta);
    // The digits, the cursor frame and the arrows of the cursor column (none at the ends).
    void Refresh();

    NumberInputValue input;
    int digits = 3;
    int cursor = 2;
    u8 modal = 0; // on the modal stack, with a dimming level pushed

private:
    void OnCreate(i32 value);
    void TakeInput();
    // Hover over a digit column, clicks on the cursor column's arrows and on the buttons.
    void TakePointer(const Framework::MenuInputState& in);
    Framework::MenuDrawObject* Child(int column, u32 id) const;

    Framework::MenuDrawObject* digitList = nullptr;
    Framework::MenuDrawObject* okButton = nullptr;
    Framework::MenuDrawObject* backButton = nullptr;
    Framework::MenuDrawObject* cancelButton = nullptr;
    u8 hoveredButton = 0; // 1 OK, 2 back, 3 cancel
};

extern OrganizeNumInput* OrganizeNumInputInstance;
// Opens the dialog over layer 0 with `value` (made on first use); the window holds the input.
OrganizeNumInput* OpenOrganizeNumInput(i32 value);
// Closes and forgets the dialog; the window tree deletes it.
void CloseOrganizeNumInput();

} // namespace Kivo::Application
