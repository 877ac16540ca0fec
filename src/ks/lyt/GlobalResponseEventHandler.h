#pragma once
#include "ks/util/EventTransactor.h"

namespace ks::lyt {

class PaneBase;

// Listener of the layout engine's global response events.
class GlobalResponseEventHandler : public ks::util::IEventListener<GlobalResponseEventHandler> {
public:
    // The layout module is starting the layout engine.
    virtual void onLayoutStart() {}
    virtual void onGlobalReserved1() {}
    virtual void onHoverIn(PaneBase&) {}
    virtual void onGlobalReserved2() {}
    virtual void onGlobalReserved3() {}
    virtual void onDecide(PaneBase&) {}
    virtual void onDecideRejected(PaneBase&) {}
    virtual void onGlobalReserved4() {}

protected:
    GlobalResponseEventHandler() = default;
    ~GlobalResponseEventHandler() = default;
};

// The global response fan-out sets its registered flag itself and joins the global list
// without looking for itself there.
class GlobalResponseEventTransactor : public ks::util::EventTransactor<GlobalResponseEventHandler> {
public:
    explicit GlobalResponseEventTransactor(ks::memory::MemoryPool* allocator = nullptr)
        : ks::util::EventTransactor<GlobalResponseEventHandler>(allocator, ks::util::EventRegistration::Unchecked) {}

    // Built on first use, its entries from a 16 KiB pool of its own.
    static GlobalResponseEventTransactor& getInstance();
};

} // namespace ks::lyt
