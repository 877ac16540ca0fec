#include "kivo/framework/MenuInputLayer.h"

#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuLayer.h"

namespace Kivo::Framework {

MenuInputLayer g_menuInputLayer;
MenuState* g_menuState = nullptr;

namespace {
// The one menu state object, handed out from the menu start-up on.
MenuState g_menuStateObject;
} // namespace

void SetUpMenuState() {
    g_menuStateObject = MenuState{};
    g_menuState = &g_menuStateObject;
}

void ReleaseMenuState() {
    g_menuState = nullptr;
}

namespace {

void ClearMovement(PointerBlock& b) {
    b.moveX = b.moveY = 0.0f;
    b.dragStartX = b.dragStartY = 0.0f;
    b.wheel = b.wheelStep = 0;
}

} // namespace

void ClearMenuPointerMovement() {
    ClearMovement(g_inputDevices.mouse.block);
    ClearMovement(g_menuInputState.pointer);
}

void ResetMenuWindows(int) {
    MenuLayerRoot* layer = GetMenuRootWindow(0);
    if (layer == nullptr || layer->root == nullptr) return;
    MenuWindow::RemoveClosedChildren(layer->root);
}

} // namespace Kivo::Framework
