#include "kivo/framework/LayoutBatchMaker.h"

#include "ks/gfx/Screen.h"
#include "ks/lyt/InstanceManager.h"
#include "ov/graphics/KestoGraphicsManager.h"

namespace Kivo::Framework {

void LayoutBatchMaker::Make(const ks::gfx::LayerPosition& position) {
    ks::lyt::InstanceManager* instances = ks::lyt::InstanceManager::getInstance();
    if (instances == nullptr) return;
    const u8 layer[2] = {position.layer, position.subLayer};
    instances->setLayer(layer, slot);
    (void)instances->drawSlot(slot);
}

LayoutBatchMakers::LayoutBatchMakers(u32 slots) {
    makers.reserve(slots);
    for (u32 i = 0; i < slots; ++i)
        makers.emplace_back(static_cast<i32>(i));
}

bool LayoutBatchMakers::Queue(Ov::Graphics::ksGraphics::KestoGraphicsManager& graphics,
                              const ks::lyt::InstanceHandle& handle) {
    ks::lyt::InstanceManager* instances = ks::lyt::InstanceManager::getInstance();
    if (instances == nullptr || !instances->isValidHandle(handle)) return false;
    if (handle.slot < 0 || static_cast<u32>(handle.slot) >= makers.size()) return false;
    graphics.QueueMaker(&makers[static_cast<u32>(handle.slot)]);
    return true;
}

} // namespace Kivo::Framework
