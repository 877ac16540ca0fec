// The birthday input over the real menu layers: stepping with wrap and clamp against the
// month table, the rows each layout lets the cursor reach, the touch arrows, and the close
// that stores the game date and the union name.
#include <cstring>

#include "NewGameTestSupport.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/newgame/BirthDayInputMenu.h"
#include "kivo/application/newgame/NewGameRecords.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/framework/MenuInputState.h"

namespace {

using namespace Kivo::Application;
using namespace Kivo::Application::Title;
using Kivo::Framework::MenuInputState;
namespace Btn = Kivo::Framework::MenuButton;
using newgametest::NewGameTest;

class BirthDayTest : public NewGameTest {
protected:
    void TearDown() override {
        BirthDayInputMenu::Global() = nullptr;
        NewGameTest::TearDown();
    }
    BirthDayInputMenu* Make(int language) {
        SetLanguage(language);
        BirthDayInputMenu* w = BirthDayInputMenu::Create();
        EXPECT_NE(w, nullptr);
        return w;
    }
    static MenuInputState Pad(u32 trigger, u32 repeat = 0, u32 hold = 0) {
        MenuInputState s;
        s.trigger = trigger;
        s.repeat = repeat;
        s.hold = hold;
        return s;
    }
};

TEST_F(BirthDayTest, StepsWrapOrClampAndTheDayFollowsTheNewMonth) {
    enum Op { StepWrap, StepClamp, JumpTo, Max };
    struct Case {
        const char* what;
        int language;
        int month, day;
        Op op;
        int row;
        bool up;
        int wantMonth, wantDay;
    };
    const Case cases[] = {
        {"clamp: January 31 to February keeps February's 28", 0, 1, 31, StepClamp, 1, true, 2, 28},
        {"wrap: the same clamp of the day", 0, 1, 31, StepWrap, 1, true, 2, 28},
        {"wrap: up from December is January", 0, 12, 5, StepWrap, 1, true, 1, 5},
        {"wrap: down from January is December", 0, 1, 5, StepWrap, 1, false, 12, 5},
        {"clamp: up from December stays", 0, 12, 5, StepClamp, 1, true, 12, 5},
        {"wrap: day 31 up is 1", 0, 1, 31, StepWrap, 3, true, 1, 1},
        {"wrap: day 1 down is the month's last", 0, 4, 1, StepWrap, 3, false, 4, 30},
        {"the day's tens step by 10", 0, 1, 5, StepWrap, 2, true, 1, 15},
        {"wrap: tens past the end give 1", 0, 2, 25, StepWrap, 2, true, 2, 1},
        {"clamp: tens stop at the end", 0, 2, 25, StepClamp, 2, true, 2, 28},
        {"day-first: rows 0-1 are the day", 2, 3, 5, StepWrap, 0, true, 3, 15},
        {"day-first: row 3 is the month", 2, 1, 31, StepClamp, 3, true, 2, 28},
        {"jump: month up from 3 gives 12", 0, 3, 31, JumpTo, 1, true, 12, 31},
        {"jump: month up from 12 gives 1", 0, 12, 1, JumpTo, 1, true, 1, 1},
        {"jump: day down from 1 gives the length", 0, 2, 1, JumpTo, 3, false, 2, 28},
        {"jump: day up at the length gives 1", 0, 2, 28, JumpTo, 3, true, 2, 1},
        {"to max: the day", 0, 6, 2, Max, 3, true, 6, 30},
        {"to max: the month", 0, 6, 31, Max, 1, true, 12, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BirthDayInputMenu* w = Make(c.language);
        w->month = c.month;
        w->day = c.day;
        switch (c.op) {
        case StepWrap:
        case StepClamp:
            w->Step(c.row, c.up, c.op == StepWrap);
            break;
        case JumpTo:
            w->Jump(c.row, c.up);
            break;
        case Max:
            w->ToMax(c.row);
            break;
        }
        EXPECT_EQ(w->month, c.wantMonth);
        EXPECT_EQ(w->day, c.wantDay);
    }
}

TEST_F(BirthDayTest, TheCursorReachesOnlyTheRowsItsLayoutShows) {
    struct Case {
        const char* what;
        int language;
        std::vector<u32> presses; // repeat bits, one a frame
        std::vector<int> rows;    // the row after each
    };
    const Case cases[] = {
        {"month first: the month's tens are never reached",
         0,
         {Btn::Left, Btn::Right, Btn::Right, Btn::Right, Btn::Left, Btn::Left, Btn::Left},
         {1, 2, 3, 3, 2, 1, 1}},
        {"day first: the month's tens row is skipped both ways",
         2,
         {Btn::Right, Btn::Right, Btn::Left, Btn::Left, Btn::Left},
         {3, 3, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BirthDayInputMenu* w = Make(c.language);
        w->inputEnabled = 1;
        for (size_t i = 0; i < c.presses.size(); ++i) {
            w->HandleInput(Pad(0, c.presses[i]));
            EXPECT_EQ(w->row, c.rows[i]) << "press " << i;
        }
    }
}

TEST_F(BirthDayTest, PadInputIsTakenOnlyOnceOpenAndNotFromThePointer) {
    BirthDayInputMenu* w = Make(0);
    w->row = 3;
    w->HandleInput(Pad(Btn::Up));
    EXPECT_EQ(w->day, 1) << "input not yet enabled";
    w->inputEnabled = 1;
    MenuInputState touch = Pad(Btn::Up);
    touch.source = Kivo::Framework::InputSourcePointer;
    w->HandleInput(touch);
    EXPECT_EQ(w->day, 1) << "touch works through the arrows";
    w->HandleInput(Pad(Btn::Up, Btn::Up));
    EXPECT_EQ(w->day, 2) << "a trigger and a repeat in one frame step once";
    w->HandleInput(Pad(0, Btn::Up, Btn::Modifier));
    EXPECT_EQ(w->day, 31) << "held modifier with a repeat: to the month's end";
    w->HandleInput(Pad(0, Btn::Down, Btn::Modifier));
    EXPECT_EQ(w->day, 1);
    w->HandleInput(Pad(Btn::Down, 0, Btn::Modifier));
    EXPECT_EQ(w->day, 31) << "held modifier with a trigger: jump";
    EXPECT_EQ(w->birthday.dayCount, 30u) << "the display refresh keeps the game date";
}

TEST_F(BirthDayTest, AHeldTouchArrowRunsToTheEndAndANewPressRearms) {
    BirthDayInputMenu* w = Make(0);
    w->inputEnabled = 1;
    w->armed = 1;
    w->day = 28;
    for (int i = 0; i < 10; ++i)
        w->OnArrowPress(1, 1, true);
    EXPECT_EQ(w->day, 31) << "the held arrow stops at the month's last day";
    EXPECT_EQ(w->armed, 0);
    w->armed = 1; // a new press
    w->OnArrowPress(1, 1, true);
    EXPECT_EQ(w->day, 1) << "and wraps on a new press";
    w->month = 2;
    w->armed = 1;
    for (int i = 0; i < 3; ++i)
        w->OnArrowPress(0, 1, false);
    EXPECT_EQ(w->month, 1) << "down stops at 1";
    EXPECT_EQ(w->armed, 0);
}

TEST_F(BirthDayTest, ShowsTheValuesOfItsLanguageVariant) {
    using T = ks::lyt::PaneType;
    BirthDayInputMenu* w = Make(1);
    ks::lyt::RootParam* root = NewRoot();
    // Both variants carry number panes of the same names; the shown group's are used.
    ks::lyt::PaneParamBase* other = Add(root, T::Group, 0x876D76E8u);
    Add(other, T::Numeric, BirthDayInputMenu::SecondNumberPane);
    ks::lyt::PaneParamBase* group = Add(root, T::Group, 0x1E642752u);
    Add(group, T::Numeric, BirthDayInputMenu::FirstNumberPane);
    Add(group, T::Numeric, BirthDayInputMenu::SecondNumberPane);
    Add(group, T::Text, 0x1414E381u);
    Add(root, T::Numeric, BirthDayInputMenu::GameDayPane);
    Attach(w, root);
    w->BindPanes();
    auto* day = dynamic_cast<Kivo::Framework::MenuNumDrawObject*>(w->dayValue);
    auto* gameDay = dynamic_cast<Kivo::Framework::MenuNumDrawObject*>(w->gameDayValue);
    ASSERT_NE(day, nullptr);
    ASSERT_NE(gameDay, nullptr);
    day->SetDigitCount(2);
    gameDay->SetDigitCount(2);
    EXPECT_EQ(w->dayValue->pane->getParent()->getParam(), group);
    EXPECT_FALSE(w->monthValue->IsVisible()) << "this variant names the month";
    EXPECT_FALSE(w->FindDrawObject(0x876D76E8u)->IsVisible());
    w->inputEnabled = 1;
    w->month = 3;
    w->row = 3;
    w->HandleInput(Pad(Btn::Up));
    // March 2 is day-of-year 31 + 28 + 1 = 60: game month 2 (24 + 25 days before), day 11.
    EXPECT_EQ(day->value, 2);
    EXPECT_EQ(w->birthday.month, 2);
    EXPECT_EQ(w->birthday.day, 11);
    EXPECT_EQ(gameDay->value, 12) << "the game day is shown from 1";
}

TEST_F(BirthDayTest, OpensThenDecidesAndItsCloseStoresTheGameDateAndUnionName) {
    newgametest::Notes notes;
    BirthDayInputMenu* w = BirthDayInputMenu::CreateGlobal(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(BirthDayInputMenu::CreateGlobal(0), w) << "one global window";
    w->listener = &notes;
    EXPECT_EQ(w->state, BirthDayInputMenu::Opened);
    EXPECT_EQ(Kivo::Graphics::g_screenFades.currentColour[2], 0xFFFFFFFFu) << "white at once on opening";
    Frames(1);
    EXPECT_EQ(notes.log, std::vector<std::string>{"birthday open"}) << "no delays in this layout";
    EXPECT_EQ(w->inputEnabled, 1);
    w->month = 3;
    w->day = 5;
    w->HandleInput(Pad(Btn::Up)); // row 1: April
    EXPECT_EQ(w->month, 4);
    w->HandleInput(Pad(Btn::Decide));
    EXPECT_EQ(w->state, BirthDayInputMenu::Confirmed);
    EXPECT_EQ(notes.log.back(), "birthday decide");
    w->HandleInput(Pad(Btn::Up));
    EXPECT_EQ(w->month, 4) << "no input once decided";
    std::memset(&g_army.firstName, 0x5A, sizeof g_army.firstName);
    for (int i = 0; i < 5 && w->done == 0; ++i)
        Frames(1);
    ASSERT_EQ(w->done, 1);
    EXPECT_EQ(w->state, BirthDayInputMenu::Closed);
    // April 5: 31 + 28 + 31 + 4 = 94 days in: game month 3 (73 days before in the long year),
    // day 21.
    const GAME_DATE stored = GetStoredBirthday();
    EXPECT_EQ(stored.dayCount, 94u);
    EXPECT_EQ(GetBirthdayRecordByte6(stored), 3);
    EXPECT_EQ(GetBirthdayRecordByte7(stored), 21);
    EXPECT_STREQ(g_army.firstName.text, "Union of month 3");
    EXPECT_EQ(g_army.firstName.defaultNameId, 19054);
    EXPECT_EQ(g_army.firstName.languageTag, GetLanguage() + 1);
    BirthDayInputMenu::DestroyGlobal();
    EXPECT_EQ(BirthDayInputMenu::Global(), nullptr);
}

// Out of line: gcc 12 takes the inlined appends to a short string for an overflow.
[[gnu::noinline]] std::string repeatedThen(size_t count, char c, const char* tail) {
    return std::string(count, c).append(tail);
}

TEST_F(BirthDayTest, AUnionNameIsCutWholeCharactersAndAMissingTextLeavesItEmpty) {
    const std::string fits = repeatedThen(46, 'a', "\xC3\xA9" "zz"); // the 2-byte character ends at 48
    SetUnionNameRecord(g_army, fits.c_str(), 19051, 2);
    EXPECT_EQ(std::string(g_army.firstName.text, 48), fits.substr(0, 48)) << "all 48 bytes are kept";
    EXPECT_EQ(g_army.firstName.zero, 0);
    const std::string crosses = repeatedThen(47, 'a', "\xC3\xA9"); // the 2-byte character would end at 49
    SetUnionNameRecord(g_army, crosses.c_str(), 19051, 2);
    EXPECT_EQ(std::strlen(g_army.firstName.text), 47u) << "a character that does not fit whole is left out";
    SetUnionNameRecord(g_army, nullptr, 19052, 0);
    EXPECT_STREQ(g_army.firstName.text, "");
    EXPECT_EQ(g_army.firstName.defaultNameId, 19052);
}

} // namespace

TEST_F(BirthDayTest, StoringABirthdayKeepsTheRecordsYear) {
    GAME_PROGRESS_RECORD& p = GetProgressRecord();
    const GAME_PROGRESS_RECORD saved = p;
    GAME_DATE start;
    start.year = 2;
    start.month = 7;
    start.day = 10;
    GAME_DATE::Normalize(&start);
    p.valueA32 = start.dayCount;
    p.valueA16 = start.year;
    p.valueA8[0] = start.month;
    p.valueA8[1] = start.day;
    GAME_DATE birthday;
    birthday.month = 3;
    birthday.day = 21;
    StoreBirthday(birthday);
    GAME_DATE expected = start;
    GAME_DATE::SetMonth(&expected, 3);
    GAME_DATE::SetDay(&expected, 21);
    const GAME_DATE stored = GetStoredBirthday();
    EXPECT_EQ(stored.year, 2);
    EXPECT_EQ(stored.month, 3);
    EXPECT_EQ(stored.day, 21);
    EXPECT_EQ(stored.dayCount, expected.dayCount);
    EXPECT_GT(stored.dayCount, 700u) << "two years in";
    p = saved;
}
