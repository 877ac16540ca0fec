#pragma once
// The loading icon: a small animated icon over every screen that appears only when the file
// layer has been busy for a long stretch, and goes again shortly after the layer is idle.
// Made once at start-up; it lives for the whole run.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Platform {
class FileSystem;
}

namespace Kivo::Application {

// The system tick in nanoseconds.
u64 GetElapsedNanoseconds();

// Whether the file layer has a started read that has not ended; false without a layer.
bool FileLayerBusy(Kivo::Platform::FileSystem* files);

class MenuLoadingIcon : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_loading_icon";
    static constexpr u32 IconPane = 0x6DD28E9B;
    static constexpr u32 SpinPane = 0x1AD5BE0D;
    // Busy time before the icon shows, and idle time before it hides again.
    static constexpr u64 ShowAfterMs = 30000;
    static constexpr u64 HideAfterMs = 64;
    enum : i32 { StateHidden = 0, StateShowing = 1, StateShown = 2, StateHiding = 3 };

    static MenuLoadingIcon* Create();
    static MenuLoadingIcon* Current();

    MenuLoadingIcon();
    ~MenuLoadingIcon() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // One timing step at `nowMs` with the file layer `busy` or not.
    void Step(u64 nowMs, bool busy);

    Framework::MenuDrawObject* icon;
    Framework::MenuDrawObject* spin;
    i32 state = StateHidden;
    u64 busyMs = 0;
    u64 idleMs = 0;
    u64 lastTimeMs = 0;
    u8 ticked = 0;

private:
    void OnCreate();
};

} // namespace Kivo::Application
