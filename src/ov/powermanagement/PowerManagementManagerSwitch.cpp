#include "ov/powermanagement/PowerManagementManagerSwitch.h"

#include "nn/oe/ApplicationServices.h"

namespace Ov::PowerManagement::Kesto {

void PowerManagementManagerSwitch::ExtendInactivityTime() {
    extendFrames = ExtendFrameCount;
    if (normalInactivity == 1) {
        normalInactivity = 0;
        nn::oe::SetUserInactivityDetectionTimeExtended(true);
    }
}

void PowerManagementManagerSwitch::Update() {
    if (extendFrames == 0) return;
    if (--extendFrames == 0) {
        normalInactivity = 1;
        nn::oe::SetUserInactivityDetectionTimeExtended(false);
    }
}

} // namespace Ov::PowerManagement::Kesto
