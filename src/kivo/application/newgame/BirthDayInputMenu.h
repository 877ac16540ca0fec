#pragma once
// The hero's birthday during character creation: month and day of the real calendar edited
// digit by digit with the pad or the touch arrows, shown with the game-calendar date and its
// word. Closing stores the game date in the progress record and names the union after it.
#include "common/Types.h"
#include "kivo/application/data/GAME_DATE.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application::Title {

class ChrMakeListener;

class BirthDayInputMenu : public Framework::MenuWindowWrap {
public:
    // A teardown by any route lets go of the global pointer that other screens share.
    ~BirthDayInputMenu() override;
    static constexpr u32 OkButton = 0x6EE96BF0u;
    static constexpr u32 OpenPane = 0x6DD28E9Bu;
    static constexpr u32 MonthArrowList = 0xD8819D45u;
    static constexpr u32 DayArrowList = 0x8D1DB23Bu;
    static constexpr u32 ArrowUp[2] = {0x0A6216D9u, 0xEAB7FFC7u};
    static constexpr u32 ArrowDown[2] = {0x7A08E256u, 0x3224B088u};
    static constexpr u32 FirstNumberPane = 0xAF86ADD3u;
    static constexpr u32 SecondNumberPane = 0x13792798u;
    static constexpr u32 GameDayPane = 0xB236D073u;
    static constexpr i32 UnionNameText = 19051;
    static constexpr i32 MonthNameText = 8287;
    static constexpr int Groups = 4;
    static constexpr int UnionNameBytes = 48;

    enum State : i32 { Created = 0, Opened = 1, Confirmed = 2, Closed = 3 };

    // The window of the global pointer: made when there is none (the flag is kept unread).
    static BirthDayInputMenu* CreateGlobal(u64 flag);
    static BirthDayInputMenu* Create(u64 flag = 0);
    // Starts closing the global window and clears the pointer.
    static void DestroyGlobal();
    static BirthDayInputMenu*& Global();

    // A real-calendar month and day as a game date: day-of-year days after day 0.
    static GAME_DATE ToGameDate(int month, int day);

    u64 Procedure(const Framework::WindowMsg& msg) override;

    void Decide();
    // Row 0-3 steps by 10 (rows 0 and 2) or 1, wrapping or clamping; the day always ends inside
    // the month it belongs to after the change.
    void Step(int row, bool up, bool wrap);
    void Jump(int row, bool up);
    void ToMax(int row);
    void SelectRow(int r);
    void HandleInput(const Framework::MenuInputState& input);
    // The touch arrows of an item (0-1) of list 0 (rows 0-1) or 1 (rows 2-3).
    void OnArrowPress(int list, int item, bool up);

    bool IsMonthRow(int r) const { return monthFirst != 0 ? r < 2 : r >= 2; }
    int MonthLength() const;

    Framework::MenuDrawObject* monthArrows = nullptr;
    Framework::MenuDrawObject* dayArrows = nullptr;
    Framework::MenuDrawObject* monthValue = nullptr;
    Framework::MenuDrawObject* dayValue = nullptr;
    Framework::MenuDrawObject* wordImage = nullptr;
    Framework::MenuDrawObject* gameDayValue = nullptr;
    Framework::MenuDrawObject* monthName = nullptr;
    Framework::MenuDrawObject* okButton = nullptr;
    GAME_DATE birthday;
    i32 month = 1;
    i32 day = 1;
    i8 row = 1;
    i8 firstRow = 1;
    u8 monthFirst = 1;
    u8 done = 0;
    i32 state = Created;
    ChrMakeListener* listener = nullptr;
    u8 inputEnabled = 0;
    u8 armed = 0;
    i32 wordDelay = 0;
    i32 menuDelay = 0;
    u8 wordPending = 0;
    u8 menuPending = 0;

    // Finds the panes of the language's variant in the window's draw objects and resets the
    // fields (the create message does it after loading the layout).
    void BindPanes();

private:
    void Setup();
    void Close();
    void RefreshDisplay();
    void RefreshArrows();
    int& Field(int r) { return IsMonthRow(r) ? month : day; }
};

} // namespace Kivo::Application::Title
