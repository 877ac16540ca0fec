#include "kivo/framework/InputDeviceManager.h"

namespace Kivo::Framework {

InputDeviceManager* InputDeviceManager::s_instance = nullptr;

InputDeviceManager::InputDeviceManager() {
    s_instance = this;
}

InputDeviceManager::~InputDeviceManager() {
    if (s_instance == this) s_instance = nullptr;
}

} // namespace Kivo::Framework
