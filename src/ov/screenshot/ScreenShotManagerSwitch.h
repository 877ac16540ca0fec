#pragma once
// Screenshots: the overlay image and the platform's capture permission.
namespace Ov::ScreenShot {

class ScreenShotManager {
public:
    virtual ~ScreenShotManager() = default;
    virtual void Update() = 0;
};

namespace Kesto {

// Filled in with the screenshot service.
class ScreenShotManagerSwitch : public ScreenShotManager {
public:
    void Update() override {}
};

} // namespace Kesto
} // namespace Ov::ScreenShot
