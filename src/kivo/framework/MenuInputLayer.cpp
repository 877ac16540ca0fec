#include "kivo/framework/MenuInputLayer.h"

namespace Kivo::Framework {

MenuInputLayer g_menuInputLayer;
MenuState* g_menuState = nullptr;

void UpdateMenuInput() {
    ++g_menuInputLayer.inputUpdates;
}

void UpdateMenuLayer(int layer, bool input, int flag, bool paused) {
    (void)layer;
    (void)flag;
    ++g_menuInputLayer.layerUpdates;
    if (input) ++g_menuInputLayer.layerUpdatesWithInput;
    if (paused) ++g_menuInputLayer.pausedLayerUpdates;
}

void RunMenuSystemWindows() {
    ++g_menuInputLayer.systemWindowRuns;
}

void ResetMenuWindows(int mode) {
    ++g_menuInputLayer.windowResets;
    g_menuInputLayer.lastResetMode = mode;
}

} // namespace Kivo::Framework
