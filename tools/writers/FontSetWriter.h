#pragma once
// The layouts' font set, the payload of an archive entry named "fontset": per font name of the
// text styles, the engine font it stands for and the engine fonts of some pane states.
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct FontSetStateDesc {
    u32 state = 0;
    std::string fontName;
};

struct FontSetFontDesc {
    std::string name;       // as the text styles name it
    std::string secondName; // the engine font, as registered with the text font provider
    std::vector<FontSetStateDesc> states;
};

// Throws std::invalid_argument for a name of 64 bytes or more.
Bytes fontSetPayload(const std::vector<FontSetFontDesc>& fonts);

} // namespace kivo::tools
