// The tarot answers: answer 1 preselected on every opening, a cursor that does not wrap,
// previous beating decide in one press, the buttons' own rules and silence while disabled.
#include "NewGameTestSupport.h"
#include "kivo/application/newgame/MenuTarot.h"
#include "kivo/framework/MenuInputState.h"

namespace {

using namespace Kivo::Application::Title;
using Kivo::Framework::MenuInputState;
using Kivo::Framework::MenuWindow;
namespace Btn = Kivo::Framework::MenuButton;
using Log = std::vector<std::string>;

class TarotTest : public newgametest::NewGameTest {
protected:
    MenuTarot* Make(bool withButtons) {
        MenuTarot* w = MenuTarot::Create();
        EXPECT_NE(w, nullptr);
        if (withButtons) {
            using T = ks::lyt::PaneType;
            ks::lyt::RootParam* root = NewRoot();
            root->getData().size[0] = 480;
            root->getData().size[1] = 270;
            for (int i = 0; i < 3; ++i)
                Add(root, T::Button, MenuTarot::AnswerButtons[i], 100, 20, 0, 40.0f * i);
            Attach(w, root);
            w->BindPanes();
        }
        w->listener = &notes;
        return w;
    }
    static void Open(MenuTarot* w) {
        MenuWindow::OpenWithParam(Kivo::Framework::GetMenuRootWindow(0)->root, w, nullptr);
    }
    static MenuInputState Pad(u32 trigger) {
        MenuInputState s;
        s.trigger = trigger;
        return s;
    }
    newgametest::Notes notes;
};

TEST_F(TarotTest, OpeningPreselectsTheMiddleAnswerAndTheCursorDoesNotWrap) {
    MenuTarot* w = Make(false);
    w->answer = 0;
    Open(w);
    EXPECT_EQ(w->answer, 1);
    EXPECT_EQ(w->inputEnabled, 1);
    const struct {
        u32 trigger;
        int answer;
    } presses[] = {{Btn::Left, 0}, {Btn::Left, 0}, {Btn::Right, 1}, {Btn::Right, 2}, {Btn::Right, 2}};
    for (const auto& p : presses)
        w->HandleInput(Pad(p.trigger));
    EXPECT_EQ(w->answer, 2);
    EXPECT_EQ(notes.log, (Log{"select 0", "select 1", "select 2"})) << "no report at either end";
    w->HandleInput(Pad(Btn::Left | Btn::Decide));
    EXPECT_EQ(w->answer, 1);
    EXPECT_EQ(notes.log.back(), "select 1") << "previous beats decide in one press";
    w->HandleInput(Pad(Btn::Decide));
    EXPECT_EQ(notes.log.back(), "decide 1");
    EXPECT_EQ(w->transitionState(), Kivo::Framework::MenuWindowAnim::Closed) << "a decide closes the window";
    EXPECT_EQ(w->flags & Kivo::Framework::MenuWindowFlags::DestroyOnClose, 0u) << "but keeps it for the next card";
}

TEST_F(TarotTest, NothingIsReportedWhileDisabled) {
    MenuTarot* w = Make(false);
    Open(w);
    w->Enable(false);
    w->HandleInput(Pad(Btn::Left));
    w->OnButtonSelect(0);
    w->OnButtonDecide(1);
    EXPECT_TRUE(notes.log.empty());
    EXPECT_EQ(w->answer, 1);
    w->Enable(true);
    w->OnButtonSelect(0);
    EXPECT_EQ(notes.log, Log{"select 0"});
    MenuInputState touch = Pad(Btn::Right);
    touch.source = Kivo::Framework::InputSourcePointer;
    w->HandleInput(touch);
    EXPECT_EQ(w->answer, 0) << "touch goes through the buttons only";
}

TEST_F(TarotTest, ButtonsDecideOnlyTheCurrentAnswerAndHitTestsFindThem) {
    MenuTarot* w = Make(true);
    Open(w);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w->HitTest(w->buttonCentres[i].x, w->buttonCentres[i].y), i);
    }
    EXPECT_EQ(w->HitTest(w->buttonCentres[2].x, w->buttonCentres[2].y + 100), -1);
    w->OnButtonDecide(0);
    EXPECT_TRUE(notes.log.empty()) << "a decide on another answer does nothing";
    w->OnButtonSelect(1);
    EXPECT_TRUE(notes.log.empty()) << "selecting the current answer reports nothing";
    w->OnButtonDecide(1);
    EXPECT_EQ(notes.log, Log{"decide 1"}) << "the preselected answer decides at once";
}

} // namespace
