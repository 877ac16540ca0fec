#pragma once
// The framework's layouts reach the graphics manager's render list as layout draws: the
// instance in the handle's slot is drawn at the makers' layer position when the list is made.
#include "common/Types.h"
#include "ks/lyt/Instance.h"

namespace Ov::Graphics::ksGraphics {
class KestoGraphicsManager;
}

namespace Kivo::Framework {

class LayoutBatchMakers {
public:
    explicit LayoutBatchMakers(u32 slots) : slots(slots) {}
    // Queues the layout draw of the handle's instance; false for a handle the instance manager
    // does not hold.
    bool Queue(Ov::Graphics::ksGraphics::KestoGraphicsManager& graphics, const ks::lyt::InstanceHandle& handle);

private:
    u32 slots;
};

} // namespace Kivo::Framework
