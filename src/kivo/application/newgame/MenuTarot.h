#pragma once
// The invisible input layer over a tarot card's three answers: three answer buttons, a cursor
// that does not wrap, decide by button, pad or touch, and every move and the decision
// reported to character creation.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct MenuInputState;
}

namespace Kivo::Application::Title {

class ChrMakeListener;

class MenuTarot : public Framework::MenuWindowWrap {
public:
    static constexpr u32 AnswerButtons[3] = {0x6DD28E9Bu, 0x1DB87A14u, 0x8D076785u};

    struct Point {
        f32 x = 0, y = 0;
    };

    static MenuTarot* Create();
    ~MenuTarot() override;

    u64 Procedure(const Framework::WindowMsg& msg) override;

    // The answer buttons of the window's draw objects: callbacks and centres (the create
    // message does it after loading the layout).
    void BindPanes();
    void Enable(bool on);
    // The first answer button whose rectangle holds the point; -1 when none does.
    int HitTest(f32 px, f32 py) const;
    void OnButtonSelect(int i);
    void OnButtonDecide(int i);
    void HandleInput(const Framework::MenuInputState& input);

    i32 answer = 1;
    ChrMakeListener* listener = nullptr;
    u8 inputEnabled = 0;
    Point buttonCentres[3];

private:
    void CloseSelf();
};

} // namespace Kivo::Application::Title
