#include "kivo/framework/CreateProcWindow.h"

namespace Kivo::Framework {

namespace {

// A wrapped window so that a layout it loads builds its draw objects; every message goes to
// the procedure.
class ProcWindow final : public MenuWindowWrap {
public:
    explicit ProcWindow(MenuWindowProc p) : proc(p) {}
    u64 Procedure(const WindowMsg& msg) override { return proc != nullptr ? proc(this, msg) : 0; }

private:
    MenuWindowProc proc;
};

} // namespace

// A plain window run by a procedure over a work buffer of its own; null without memory.
MenuWindow* CreateProcWindow(int workSize, MenuWindowProc proc, const MenuWindowArg* arg) {
    MenuWindow* window = NewMenuWindow<ProcWindow>(proc);
    if (window == nullptr) return nullptr;
    window->Initialize(workSize, &MenuWindowWrap::DefaultProcedure, arg);
    return window;
}

} // namespace Kivo::Framework
