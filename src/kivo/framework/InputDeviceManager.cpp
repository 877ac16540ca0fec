#include "kivo/framework/InputDeviceManager.h"

#include "kivo/framework/MenuLayer.h"

namespace Kivo::Framework {

InputDeviceManager* InputDeviceManager::s_instance = nullptr;

InputDeviceManager::InputDeviceManager() {
    s_instance = this;
    g_menuInputState = MenuInputState{};
    g_menuInputState.repeatDelay = 16;
    g_menuInputState.repeatInterval = 4;
}

InputDeviceManager::~InputDeviceManager() {
    if (s_instance == this) s_instance = nullptr;
}

int GetCursorSeId() {
    return g_menuInputState.inputSource == 2 ? 101 : 1;
}

} // namespace Kivo::Framework
