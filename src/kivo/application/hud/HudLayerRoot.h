#pragma once
// The root window of menu layer 0, under which the battle HUD's windows open; null before the
// menu system is up.
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

inline Kivo::Framework::MenuWindow* HudLayerRoot() {
    Kivo::Framework::MenuLayerRoot* layer = Kivo::Framework::GetMenuRootWindow(0);
    return layer != nullptr ? layer->root : nullptr;
}

} // namespace Kivo::Application
