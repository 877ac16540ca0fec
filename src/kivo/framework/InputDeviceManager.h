#pragma once
// The game's input devices over the framework's input manager. Filled in when the menu
// framework exists.
#include "common/Types.h"

namespace Kivo::Framework {

class InputDeviceManager {
public:
    InputDeviceManager();
    virtual ~InputDeviceManager();
    void Update() { ++updateCount; }
    void Release() {}

    u32 updateCount = 0;
    static InputDeviceManager* GetInstance() { return s_instance; }

private:
    static InputDeviceManager* s_instance;
};

} // namespace Kivo::Framework
