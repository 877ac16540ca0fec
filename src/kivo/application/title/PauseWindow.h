#pragma once
// The small pause menu over a movie or a credit roll: a press of the menu button (or a pointer
// press) pops up a one-entry context menu whose entry skips. The owner hands its input on and
// hears of the menu through three callbacks it keeps together.
#include <functional>

#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuContextMenu;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application::TextSeq {

// The owner's callback block, in this order.
struct PauseCallbacks {
    std::function<void()> onMenuOpened;
    // False: closed without skipping.
    std::function<void(bool)> onMenuClosed;
    std::function<void()> onSkip;
};

class PauseWindow : public Framework::MenuWindowWrap {
public:
    enum MenuState : u8 { NotReady = 0, Ready = 1, MenuShown = 2 };
    static constexpr i32 SkipCommand = 410;
    static constexpr u32 Priority = 53;
    static constexpr u32 MenuButton = 0x100;
    static constexpr u32 AnchorPane = 0x3D01A5B2u;

    // Made in the menu area and opened (create message param1 = menu kind 0, 1 or 2) as a window
    // of `owner`; not yet shown. Null without memory.
    static PauseWindow* Create(i32 menuKind, u64 owner = 0);
    // The owner shows it after setting `callbacks`: under menu layer 0, or as a child of
    // `parent`, which then takes it down with its own tree.
    void Show(Framework::MenuWindow* parent = nullptr);

    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The context menu's choice.
    void OnSelect(long value);
    // The owner's input of this frame (WindowMsg 13 handed on).
    void HandleInput(const Framework::MenuInputState& input);

    PauseCallbacks* callbacks = nullptr;
    Framework::MenuContextMenu* menu = nullptr;
    u8 menuState = NotReady;
    i32 menuKind = 0;
    i32 selected = -1;
    // The menu has joined a layer tree (its first pop-up).
    u8 menuShownOnce = 0;
    Framework::MenuWindowRef menuRef;

private:
    void OpenMenu(i32 x, i32 y);
    void CloseMenu();
    void StepMenu();
};

} // namespace Kivo::Application::TextSeq
