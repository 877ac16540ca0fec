#pragma once
// The pause window of event scenes: the pause button (or a touch) pops up a two-command menu,
// skip the rest of the scene or open the options window. While the menu is open the game is
// paused, the scene's sounds are held and the screen is dimmed. The event system makes it the
// first time a step script starts and keeps it for the rest of the game.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuContextMenu;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application {

class EventPause : public Framework::MenuWindowWrap {
public:
    enum State : u8 { Idle = 0, MenuOpen = 1, OptionsOpen = 2 };
    static constexpr i32 SkipCommand = 410;
    static constexpr i32 OptionsCommand = 411;
    static constexpr int OptionsPriority = 55;
    static constexpr i16 SkipLockedHelp = 5100;
    static constexpr u8 Priority = 53;
    static constexpr u32 PauseButton = 0x100;
    static constexpr u32 AnchorPane = 0x3D01A5B2u;

    // Made in the menu area and opened under menu layer 0; null without memory.
    static EventPause* Create();
    ~EventPause() override;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void HandleInput(const Framework::MenuInputState& input);
    void OpenPauseMenu(i32 x, i32 y);
    void HandleChoice(i32 index);
    void Resume(bool skip);
    // The game-state step's close of a menu it no longer allows: the scene goes on unskipped.
    void Close();

    Framework::MenuContextMenu* menu = nullptr;
    // The pause input is accepted (the game-state step's may-open byte).
    u8 enabled = 0;
    u8 state = Idle;
    // The command chosen in the menu; -1 while none.
    i32 chosen = -1;
};

// The scenes' pause window, kept once made.
inline EventPause* g_eventPause = nullptr;

// The event input's pause window (null: none registered).
void SetEventPauseWindow(bool on, EventPause* window);
EventPause* GetEventPauseWindow();

} // namespace Kivo::Application
