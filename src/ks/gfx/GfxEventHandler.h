#pragma once
#include "common/Types.h"
#include "ks/util/EventTransactor.h"

namespace ks::gfx {

class Screen;

// Listener of graphics-core events. The effect and layout modules join event group 0 and keep
// the empty handlers.
class GfxEventHandler : public ks::util::IEventListener<GfxEventHandler> {
public:
    virtual void onScreenDrawBegin(Screen*) {}
    virtual void onLayerDrawBegin(Screen*, u32) {}
    virtual void onLayerDrawEnd(Screen*, u32) {}
    virtual void onScreenDrawEnd(Screen*) {}
    virtual void onFrameEnd() {}

protected:
    GfxEventHandler() = default;
    virtual ~GfxEventHandler() = default;
};

// The graphics core's fan-out joins the global list once, whatever its registered flag says.
class GfxEventTransactor : public ks::util::EventTransactor<GfxEventHandler> {
public:
    explicit GfxEventTransactor(ks::memory::MemoryPool* allocator = nullptr)
        : ks::util::EventTransactor<GfxEventHandler>(allocator, ks::util::EventRegistration::UniqueInList) {}
};

} // namespace ks::gfx
