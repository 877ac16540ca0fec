#pragma once
// The layout engine's common event channel, "lyt_common_event": layout-wide notifications that
// are neither responses nor resource changes.
#include "common/Types.h"
#include "ks/util/EventTransactor.h"

namespace ks::lyt {

class LytCommonEventHandler : public ks::util::IEventListener<LytCommonEventHandler> {
public:
    virtual void onLytCommonReserved() {}
    // An instance manager has been built: the layout engine can register instances again.
    virtual void onInstanceManagerCreated() {}

protected:
    LytCommonEventHandler() = default;
    ~LytCommonEventHandler() = default;
};

class LytCommonEventTransactor : public ks::util::EventTransactor<LytCommonEventHandler> {
public:
    static constexpr const char* Name = "lyt_common_event";

    explicit LytCommonEventTransactor(ks::memory::MemoryPool* allocator = nullptr)
        : ks::util::EventTransactor<LytCommonEventHandler>(allocator) {}

    // Built on first use, its entries from a 16 KiB pool of its own.
    static LytCommonEventTransactor& getInstance();
};

} // namespace ks::lyt
