#pragma once
// Power management: a timed extension of the platform's user-inactivity time. The game extends
// it (for example each frame of a scene without input) and the extension ends 1800 frames
// after the last call.
#include "common/Types.h"

namespace Ov::PowerManagement {

class PowerManagementManager {
public:
    virtual ~PowerManagementManager() = default;
    virtual void Update() = 0;
    virtual void ExtendInactivityTime() = 0;
};

namespace Kesto {

class PowerManagementManagerSwitch : public PowerManagementManager {
public:
    // 30 s at 60 frames per second.
    static constexpr i32 ExtendFrameCount = 1800;

    ~PowerManagementManagerSwitch() override = default;
    // Once per frame: counts the extension down and gives the normal time back at 0.
    void Update() override;
    void ExtendInactivityTime() override;

    u8 normalInactivity = 1;
    i32 extendFrames = 0;
};

} // namespace Kesto
} // namespace Ov::PowerManagement
