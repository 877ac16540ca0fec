#include "kivo/framework/MenuInputLayer.h"

namespace Kivo::Framework {

MenuInputLayer g_menuInputLayer;
MenuState* g_menuState = nullptr;

void UpdateMenuInput() {
    ++g_menuInputLayer.inputUpdates;
}

void RunMenuSystemWindows() {
    ++g_menuInputLayer.systemWindowRuns;
}

void ResetMenuWindows(int mode) {
    ++g_menuInputLayer.windowResets;
    g_menuInputLayer.lastResetMode = mode;
}

} // namespace Kivo::Framework
