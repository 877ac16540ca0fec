#pragma once
// Menu windows run by a procedure alone (they may load a layout, which builds their draw objects).
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {

// Allocates a plain window in the menu area and initialises it with a zeroed work buffer of
// `workSize` bytes, the procedure and the create argument; null without memory.
MenuWindow* CreateProcWindow(int workSize, MenuWindowProc proc, const MenuWindowArg* arg);

} // namespace Kivo::Framework
