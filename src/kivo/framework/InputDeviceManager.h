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

    // The mouse speed from the options' pointer-speed byte (0-100, 50 = unchanged).
    static f32 PointerSpeedFactor(u8 optionValue) { return f32(optionValue - 50) * 0.014f + 1.0f; }
    void OnSystemSaveDataChanged(u8 pointerSpeedOption) { pointerSpeed = PointerSpeedFactor(pointerSpeedOption); }

    f32 pointerSpeed = 1.0f;

private:
    static InputDeviceManager* s_instance;
};

// The sound of a cursor move: the pointer has its own.
int GetCursorSeId();

} // namespace Kivo::Framework
