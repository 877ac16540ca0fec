#pragma once
// The memory system singleton: which area is the default and which the temporary one, and
// whether allocations are routed to areas at all. Built on first use by every allocation path
// and never destroyed.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/system/SystemBase.h"

namespace ks::memory {

class MemoryPool;
struct MemoryAreaDescTable;

class MemorySys : public ks::system::SystemBase,
                  public ks::fnd::Singleton<MemorySys, ks::fnd::SingletonLifetime::NeverDestroyed> {
public:
    // What to hand out when a pool had nothing; never installed by the system itself.
    using AllocationFailureHandler = void* (*)(MemoryPool* pool, u64 size, u32 alignment);

    // The system-singleton operations; the memory system has nothing to do in them.
    void initialize(const ks::system::SystemInitParam& param) override;
    void update() override;
    void finalize() override;

    void setupAreas(const MemoryAreaDescTable& table);

    // The pool of the default area, or null while there is none.
    MemoryPool* getCurrentAreaPool() const;
    // The pool of the temporary area, or null while there is none.
    MemoryPool* getTempPool() const;
    // The pool of the debug area (the one made first), or null while there is none.
    MemoryPool* getDebugPool() const;

    // Shutdown: every kept area id reads -1 again and operator new goes back to the C heap.
    void resetAreaSelection();

    bool areAreasEnabled() const { return areasEnabled != 0; }
    i32 getDefaultAreaId() const { return areaIds.defaultAreaId; }
    i32 getTempAreaId() const { return areaIds.tempAreaId; }
    i32 getDebugAreaId() const { return areaIds.debugAreaId; }
    AllocationFailureHandler getAllocationFailureHandler() const { return allocationFailureHandler; }
    void setAllocationFailureHandler(AllocationFailureHandler handler) { allocationFailureHandler = handler; }

private:
    friend class ks::fnd::Singleton<MemorySys, ks::fnd::SingletonLifetime::NeverDestroyed>;
    MemorySys();
    ~MemorySys() = default;

    // The 512-byte block of area ids that the shutdown fills with 0xFF.
    struct AreaIds {
        i32 defaultAreaId;
        i32 tempAreaId;
        i32 debugAreaId;
        i32 reserved[125];
    };
    static_assert(sizeof(AreaIds) == 512);

    AreaIds areaIds;
    AllocationFailureHandler allocationFailureHandler = nullptr;
    u8 areasEnabled = 0;
};

} // namespace ks::memory
