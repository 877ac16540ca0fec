#pragma once
// Power management: the inactivity extension.
namespace Ov::PowerManagement {

class PowerManagementManager {
public:
    virtual ~PowerManagementManager() = default;
    virtual void Update() = 0;
};

namespace Kesto {

// Filled in with the power management service.
class PowerManagementManagerSwitch : public PowerManagementManager {
public:
    void Update() override {}
};

} // namespace Kesto
} // namespace Ov::PowerManagement
