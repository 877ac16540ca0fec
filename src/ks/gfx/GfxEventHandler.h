#pragma once
#include "ks/util/EventTransactor.h"

namespace ks::gfx {

// Listener of graphics-core events. The effect and layout modules join event group 0.
class GfxEventHandler : public ks::util::IEventListener<GfxEventHandler> {
protected:
    GfxEventHandler() = default;
    ~GfxEventHandler() = default;
};

// The graphics core's fan-out joins the global list once, whatever its registered flag says.
class GfxEventTransactor : public ks::util::EventTransactor<GfxEventHandler> {
public:
    explicit GfxEventTransactor(ks::memory::MemoryPool* allocator = nullptr)
        : ks::util::EventTransactor<GfxEventHandler>(allocator, ks::util::EventRegistration::UniqueInList) {}
};

} // namespace ks::gfx
