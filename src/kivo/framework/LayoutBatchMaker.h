#pragma once
// The framework's layout batch maker: queued with the graphics manager's render list, it sets
// the layer of the layout instance in its slot and draws that instance when the list is made.
#include <vector>

#include "common/Types.h"
#include "ks/lyt/Instance.h"
#include "ov/graphics/KiDrawingBatchMaker.h"

namespace Ov::Graphics::ksGraphics {
class KestoGraphicsManager;
}

namespace Kivo::Framework {

class LayoutBatchMaker final : public Ov::Graphics::ksGraphics::KiDrawingBatchMaker {
public:
    explicit LayoutBatchMaker(i32 slot = -1)
        : Ov::Graphics::ksGraphics::KiDrawingBatchMaker(Ov::Graphics::ksGraphics::BatchMakerPlain), slot(slot) {}
    void Make(const ks::gfx::LayerPosition& position) override;

    i32 slot;
};

// One maker per instance slot, reused every frame: the render list holds its makers only until
// the frame is made.
class LayoutBatchMakers {
public:
    explicit LayoutBatchMakers(u32 slots);
    // False for a handle the instance manager does not hold.
    bool Queue(Ov::Graphics::ksGraphics::KestoGraphicsManager& graphics, const ks::lyt::InstanceHandle& handle);

private:
    std::vector<LayoutBatchMaker> makers;
};

} // namespace Kivo::Framework
