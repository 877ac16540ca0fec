#pragma once
// The name plate: a small plate that shows a name next to a tab, a unit or a command. It has
// two plate variants, can close itself after a number of frames and keeps inside the safe area.
#include "common/Types.h"
#include "kivo/application/menu/MenuSelectHelpListener.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

class MenuNameWindow : public Framework::MenuWindowWrap, public MenuSelectHelpListener {
public:
    static constexpr const char* LayoutName = "mn_name_window";
    static constexpr u32 FramePane = 0x84B12BAE;
    static constexpr u32 PlatePanes[2] = {0x2D5AF8F7, 0x5A5DC861};
    // The safe area of clamped positions, in the 1920 x 1080 placement space.
    static constexpr int SafeLeft = 96, SafeRight = 1824, SafeTop = 54, SafeBottom = 1026;
    static constexpr int SlowMoveMs = 1666;

    static MenuNameWindow* Create(int priority, bool secondFlag);
    // The margin added to a name's width (read once, at the first creation of the run).
    static u16 Margin();

    MenuNameWindow();
    ~MenuNameWindow() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // Shows `variant` (0 or 1) for `frames` frames; 0 or less never closes by itself.
    void SetType(int variant, int frames);
    void SetName(const char* text);
    void SetPosition(short x, short y, bool slow, bool clamp);
    void StartMoveOpen(int countdown);
    void StartMoveClose();
    // Slides a shown plate out and hides it at once (the sample's plate has no closing animation
    // of its own, and a plate left shown stays over the screens that follow); a plate already put
    // away is left alone.
    static void PutAway(MenuNameWindow* plate);

    void OnSelectHelpOpened() override;
    void OnSelectHelpClosed() override;

    i32 variant = 0;
    i32 closeCountdown = 0;
    i32 anchor = -1;
    u8 closed = 0;
    u8 secondFlag = 0;
    // The plate steps aside while the select help is open.
    u8 selectHelpSwitch = 1;
    // Frame, the variant-0 plate and the variant-1 plate (also the name text of variant 0).
    Framework::MenuDrawObject* objects[3];

private:
    Framework::MenuDrawObject* Plate() const;
    Framework::MenuDrawObject* NameText() const;
    void OnCreate(u64 priority);
    void CloseSequence();
    u8 activeAtSelectHelp = 0;
};

} // namespace Kivo::Application
