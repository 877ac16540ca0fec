#include "ks/fw/Module.h"

#include "ks/memory/Allocation.h"
#include "nn/os/Thread.h"

namespace ks::fw {

namespace {

ModuleList g_moduleLists[Module::ModuleListCount];

// The next module is read before the call, so a hook may leave its own list.
template <class Call> void forEachEnabled(Call call) {
    for (ModuleList& list : g_moduleLists) {
        for (Module* m = list.front(); m != nullptr;) {
            Module* next = m->getNext();
            if (m->isEnabled()) call(*m);
            m = next;
        }
    }
}

} // namespace

Module::~Module() {
    if (listIndex >= 0 && static_cast<u32>(listIndex) < ModuleListCount) g_moduleLists[listIndex].remove(this);
    listIndex = -1;
}

void* Module::operator new(std::size_t size, ks::memory::MemoryPool* pool, unsigned int alignment) noexcept {
    return ks::memory::allocateInPool(pool, size, alignment);
}

void Module::operator delete(void* ptr) {
    ks::memory::free(ptr);
}

void Module::operator delete(void* ptr, ks::memory::MemoryPool*, unsigned int) noexcept {
    ks::memory::free(ptr);
}

bool Module::addToList(u32 index) {
    if (index >= ModuleListCount || listIndex >= 0) return false;
    g_moduleLists[index].pushBack(this);
    listIndex = static_cast<i32>(index);
    return true;
}

const ModuleList& getModuleList(u32 index) {
    return g_moduleLists[index < Module::ModuleListCount ? index : 0];
}

void beginFrameModules() {
    forEachEnabled([](Module& m) { m.beginFrame(); });
}

void updateModules(const FrameUpdateContext& context) {
    forEachEnabled([&](Module& m) { m.update(context); });
}

void postUpdateModules(const FrameUpdateContext& context) {
    forEachEnabled([&](Module& m) { m.postUpdate(context); });
}

void preDrawModules() {
    forEachEnabled([](Module& m) { m.preDraw(); });
}

void drawModules() {
    forEachEnabled([](Module& m) { m.draw(); });
}

void syncModuleJobs() {
    forEachEnabled([](Module& m) { m.syncJobs(); });
}

void endFrameModules() {
    forEachEnabled([](Module& m) { m.endFrame(); });
}

bool finalizeModules() {
    // Every module is asked, so each busy one advances its shutdown on this poll.
    bool busy = false;
    for (ModuleList& list : g_moduleLists)
        for (Module& m : list)
            if (m.isBusy()) busy = true;
    if (busy) return false;
    finalizeAllModules();
    return true;
}

void finalizeAllModules() {
    forEachEnabled([](Module& m) {
        m.finalize();
        m.disable();
    });
}

void teardownModules() {
    // Busy modules usually wait on a worker thread; give it the processor between polls.
    while (!finalizeModules())
        nn::os::YieldThread();
    for (ModuleList& list : g_moduleLists) {
        while (Module* m = list.front())
            delete m; // the destructor unlinks it
        list.clear();
    }
}

} // namespace ks::fw
