#pragma once
// The title's top menu window and the background window under it. The top menu steps its flow
// (TopMenuFlow) each frame, hands it the frame's presses and moves its cursor; the flow's
// requests go to the screen fades, the music stream, the title movie and the title controller
// (its owner, which receives the commands). The background plays its timed start and the
// "in" of the title back.
#include "common/Types.h"
#include "kivo/application/title/TopMenuFlow.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct MenuInputState;
}

namespace Kivo::Application::Title {

class TitleBG final : public Framework::MenuWindowWrap {
public:
    static TitleBG* Create();
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Start(bool skip);
    void In();

    i32 loopDelay = -1;
    i32 oneShotDelay = -1;
    i32 loop2Delay = -1;
    u8 shown = 0;
};

class TopMenu final : public Framework::MenuWindowWrap {
public:
    static constexpr u32 MainGroupPane = 0xF4DBDF21u;
    static constexpr u32 OpeningMovieBase = 10;
    static constexpr u32 MovieSpace = 3;

    TopMenu();
    ~TopMenu() override;
    // Made in the menu area with the title controller as its owner; null without memory.
    static TopMenu* Create(Framework::MenuWindow* owner);
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Before each showing (the types of TopMenuFlow::Reset).
    void Reset(u32 type);

    TopMenuFlow& Flow() { return flow_; }
    TitleBG* background = nullptr;

private:
    class Host;
    void OnInput(const Framework::MenuInputState& input);

    Host* host_;
    TopMenuFlow flow_;
};

} // namespace Kivo::Application::Title
