#include "kivo/framework/LayoutBatchMaker.h"

#include "ks/lyt/InstanceManager.h"
#include "ov/graphics/KestoGraphicsManager.h"

namespace Kivo::Framework {

bool LayoutBatchMakers::Queue(Ov::Graphics::ksGraphics::KestoGraphicsManager& graphics,
                              const ks::lyt::InstanceHandle& handle) {
    ks::lyt::InstanceManager* instances = ks::lyt::InstanceManager::getInstance();
    if (instances == nullptr || !instances->isValidHandle(handle)) return false;
    if (handle.slot < 0 || static_cast<u32>(handle.slot) >= slots) return false;
    graphics.DrawDunmar(static_cast<u32>(handle.slot), false);
    return true;
}

} // namespace Kivo::Framework
