#pragma once
// The pointer state of the frame as layout instances take it.
#include "common/Types.h"
#include "ks/lyt/PointerInput.h"

namespace Kivo::Framework {

// The menu input state's pointer in layout space while the pointer is the input source; else
// no pointer (-1000, -1000) and no buttons. The press and release edges are taken against the
// hold of the previous call: the game pass may run more than once between two layout steps,
// and an edge of the menu state would then be gone by the time the layout looks.
class LayoutPointerInput {
public:
    ks::lyt::PointerInput next();

private:
    u8 held = 0;
};

} // namespace Kivo::Framework
