#pragma once
// A small vertical zoom gauge: a knob between a top and a bottom mark, placed each frame for the
// value its user writes. One at a time; the encyclopedia's chart opens it, the world map's
// teardown closes it.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

class MenuZoomSlider : public Framework::MenuWindowWrap {
public:
    ~MenuZoomSlider() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The knob's y for the stored value between the marks' y positions.
    i16 KnobY() const;

    // Makes the slider when there is none, opens it under menu layer 0's root and resets its
    // range to 0-1 and its value to 0.
    static MenuZoomSlider* Open(u8 priority);

    Framework::MenuDrawObject* knob = nullptr;
    Framework::MenuDrawObject* topMark = nullptr;
    Framework::MenuDrawObject* bottomMark = nullptr;
    i16 topY = 0, bottomY = 0;
    f32 minimum = 0.0f, maximum = 1.0f, value = 0.0f;
    u32 userWord = 0;
};

extern MenuZoomSlider* g_menuZoomSlider;

} // namespace Kivo::Application
