#pragma once
// The small animated icon shown while a save or load operation runs: it opens, loops while the
// save/load request holds an operation and closes once the operation has finished or failed;
// a new operation started while it closes after a failure opens it again. At most one exists.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application::MenuSaveLoad {

class MenuSaveLoadProgressIcon : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_save_load_progress_icon";
    static constexpr u32 IconPane = 0x0F82446C;
    static constexpr u32 PlacementPanes[4] = {0xE18C2540, 0x968B15D6, 0x9F3D59FD, 0xCDCCB29A};
    enum : i32 { PhaseFirst = 0, PhaseUpdating = 1, PhaseFailed = 2 };
    enum : i32 { StateOpening = 1, StateRunning = 2, StateClosing = 3 };

    // Creates the icon unless one exists.
    static void Show();
    // Builds and opens the icon with the create message (param1 1 or 0 picks its placement).
    static MenuSaveLoadProgressIcon* Create(const Framework::MenuWindowArg& message);
    static MenuSaveLoadProgressIcon* Current();

    MenuSaveLoadProgressIcon();
    ~MenuSaveLoadProgressIcon() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    Framework::MenuDrawObject* icon;
    i32 phase = PhaseFirst;
    i32 state = 0;
    bool updated = false;

private:
    void OnCreate(u64 placement);
    void Step();
    void Play(const char* name);
    bool Playing(const char* name) const;
    // The update loop has come round to its end (or there is no loop to wait for).
    bool UpdateLoopAtEnd() const;
    bool destroying = false;
};

} // namespace Kivo::Application::MenuSaveLoad
