#pragma once
// Engine modules: services that the frame loop drives hook by hook. Every module sits in one of
// four lists; each hook visits list 0, 1, 2 and then 3, and within a list the modules in the
// order they were added.
#include <cstddef>

#include "common/Types.h"
#include "ks/fnd/Activatable.h"
#include "ks/fnd/IntrusiveList.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::fw {

// Handed to the update and post-update hooks.
struct FrameUpdateContext {
    f32 deltaSeconds = 0.0f; // the last frame's duration in seconds
    f32 deltaFrames = 0.0f;  // the same in logic frames (60 per second)
    u8 valid = 1;
};

class Module : public ks::fnd::IntrusiveList<Module>::Node, public ks::fnd::Activatable {
public:
    static constexpr u32 ModuleListCount = 4;
    // A list index of all ones places a module in no list.
    static constexpr u32 NoList = 0xFFFFFFFFu;

    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    // Leaves its list when it is in one.
    virtual ~Module();

    virtual void initialize() = 0;
    virtual void finalize() = 0;
    // Shutdown polls: a module tears itself down over several calls, answering true until done.
    virtual bool isBusy() { return false; }
    virtual void beginFrame() = 0;
    virtual void update(const FrameUpdateContext& context) = 0;
    virtual void postUpdate(const FrameUpdateContext& context) = 0;
    virtual void preDraw() = 0;
    virtual void draw() = 0;
    // A hook that no runner calls.
    virtual void spareHook() = 0;
    virtual void syncJobs() = 0;
    virtual void endFrame() = 0;

    // Modules live in memory pools: `new (pool, alignment) T(...)` is null when the pool has no
    // room, and a delete gives the block back to whichever pool holds it.
    static void* operator new(std::size_t size, ks::memory::MemoryPool* pool, unsigned int alignment) noexcept;
    static void operator delete(void* ptr);
    static void operator delete(void* ptr, ks::memory::MemoryPool* pool, unsigned int alignment) noexcept;

    const char* getName() const { return name; }
    i32 getShutdownStage() const { return shutdownStage; }
    i32 getListIndex() const { return listIndex; }

    // Appends the module at the end of list `index`; false when the index is not a list or the
    // module is in a list already.
    bool addToList(u32 index);

    const char* name = "unnamed";
    i32 shutdownStage = 0;
    i32 listIndex = -1;
};

using ModuleList = ks::fnd::IntrusiveList<Module>;

// List `index` (0-3); the lists are static and shared by the whole program.
const ModuleList& getModuleList(u32 index);

void beginFrameModules();
void updateModules(const FrameUpdateContext& context);
void postUpdateModules(const FrameUpdateContext& context);
void preDrawModules();
void drawModules();
void syncModuleJobs();
void endFrameModules();

// Asks every module of every list, enabled or not, whether it is busy; when none is, finalises
// the enabled ones (finalizeAllModules) and answers true.
bool finalizeModules();
// Calls finalize on every enabled module and disables it.
void finalizeAllModules();
// Shutdown: polls finalizeModules until it succeeds, then deletes every module of every list.
void teardownModules();

} // namespace ks::fw
