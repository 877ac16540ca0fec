#pragma once
// The screen filter: one resident full-screen window that dims what lies behind a modal window.
// Every opener pushes a level (its alpha at its own priority) and pops it when it closes, so
// nested dialogs each dim what lies under them. The filter draws itself; it has no layout.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class MenuFilter : public Framework::MenuWindowWrap {
public:
    static constexpr int MaxLevels = 10;

    struct Level {
        i32 priority = 0;
        i32 alpha = 0;
        u8 fadingOut = 0;
    };

    MenuFilter() { closing = 1; }
    // A filter that goes (with its menu layer too) is never left published.
    ~MenuFilter() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // `transition` and `fade` are in sixteenths of a frame; alpha 0 means 127. A push past
    // the tenth level is refused with a log line and changes nothing.
    static bool Push(u32 transition, u32 priority, u32 alpha);
    static void Pop(u32 fade);
    static void SetPriority(u32 priority);
    static MenuFilter* Get();

    // The rectangle's alpha (0-255) before the window's draw state modulates it.
    u32 FadeAlpha() const;

    i32 levelCount = 0;
    Level levels[MaxLevels];
    u8 phase = 0;
    u16 fadeCounter = 0;
    u16 fadeLength = 0;
    u8 closing = 0;
    // The layout's picture that stands for the rectangle; null without the layout.
    Framework::MenuDrawObject* rect = nullptr;
};

// The resident filter; null when no level is pushed.
inline MenuFilter* g_menuFilter = nullptr;

} // namespace Kivo::Application
