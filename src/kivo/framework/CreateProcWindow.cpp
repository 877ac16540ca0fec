#include "kivo/framework/CreateProcWindow.h"

namespace Kivo::Framework {

// A plain window run by a procedure over a work buffer of its own; null without memory.
MenuWindow* CreateProcWindow(int workSize, MenuWindowProc proc, const MenuWindowArg* arg) {
    MenuWindow* window = NewMenuWindow<MenuWindow>();
    if (window == nullptr) return nullptr;
    window->Initialize(workSize, proc, arg);
    return window;
}

} // namespace Kivo::Framework
