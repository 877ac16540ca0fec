#pragma once
// The framework's input service.
namespace Ov::Input {

class InputManager {
public:
    virtual ~InputManager() = default;
    // Once per fixed-step update, before the game's own update.
    virtual void Update() = 0;
    // The game's menu mouse cursor asks for the mouse state.
    virtual void UpdateMouse() = 0;
};

namespace Kesto {

// Filled in with the framework input (pads, mouse, keyboard over the engine input).
class KestoInputManager : public InputManager {
public:
    void Update() override { ++updateCount; }
    void UpdateMouse() override { ++mouseUpdateCount; }

    unsigned updateCount = 0;
    unsigned mouseUpdateCount = 0;
};

} // namespace Kesto
} // namespace Ov::Input
