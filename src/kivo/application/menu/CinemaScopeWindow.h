#pragma once
// The letterbox bars of a scene: an opaque band at the top and the bottom of the menu space,
// each softened towards the picture by a short gradient. The window has no layout; it draws
// its four rectangles itself. One program-wide pointer names the current one.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class CinemaScopeWindow : public Framework::MenuWindowWrap {
public:
    static constexpr u8 Priority = 52;

    struct Rect {
        f32 x = 0, y = 0, w = 0, h = 0;
    };
    enum Bar : int { TopBand = 0, TopGradient = 1, BottomBand = 2, BottomGradient = 3, BarCount = 4 };

    // Made in the menu area, created and opened under menu layer 0 (or under `owner`); null
    // without memory.
    static CinemaScopeWindow* Create(Framework::MenuWindow* owner, const Framework::MenuWindowArg* arg);
    ~CinemaScopeWindow() override;

    u64 Procedure(const Framework::WindowMsg& msg) override;

    Rect rects[BarCount];
    // Corner colours of the gradients: top-left, bottom-left, top-right, bottom-right.
    u32 topColors[4] = {};
    u32 bottomColors[4] = {};
};

// The shown letterbox window; null when none.
inline CinemaScopeWindow* g_cinemaScopeWindow = nullptr;

// The shown letterbox window destroyed (nothing without one) and forgotten at once.
void CloseLetterboxWindow();

} // namespace Kivo::Application
