#pragma once
// Recorded input for a run: a text file of frame-stamped events for the virtual pad, the
// keyboard and the mouse. The grammar is described in InputScript.cpp.
#include <string>
#include <string_view>
#include <vector>
#include "common/Types.h"

namespace nn::hid::host {

enum class InputScriptAction : u8 {
    Press,        // buttons: npad button bits
    Release,      // buttons
    Stick,        // stick (0 left, 1 right), x, y in -1..1
    KeyDown,      // usage
    KeyUp,        // usage
    MouseMove,    // dx, dy
    MousePress,   // mouse button bits
    MouseRelease, // mouse button bits
    MouseWheel,   // wheel
    MouseTo,      // x, y: the pointer placed at a point of the 1920 by 1080 pointer space
    Text,         // text: typed into a shown software keyboard
};

struct InputScriptEvent {
    i64 frame;
    InputScriptAction action;
    u64 buttons;
    i32 stick;
    float x;
    float y;
    i32 value; // usage, wheel steps, a mouse delta (dx in value, dy in value2) or a point
    i32 value2;
    i32 line;
    std::string text; // Text: UTF-8
};

struct InputScript {
    std::string name;
    std::vector<InputScriptEvent> events; // frames never decrease
};

// Parses `text`; on the first bad line returns false with "NAME:LINE: reason" in *error.
bool ParseInputScript(std::string_view text, const std::string& name, InputScript* script, std::string* error);

} // namespace nn::hid::host
