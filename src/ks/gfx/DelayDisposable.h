#pragma once
// Objects the GPU may still read (textures, buffers, shader groups) are not destroyed at once:
// their owners hand a small disposer to the graphics system's list, which ticks it at the end of
// every frame and disposes the object once the disposer says enough frames have passed.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/thread/SpinLock.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class DelayDisposable : public ks::fnd::IntrusiveRefCounter {
public:
    // True when the object may be disposed now.
    virtual bool tick() = 0;
    virtual void dispose() = 0;

private:
    friend class DelayDisposeList;
    // The list's overflow link, used when no list node could be allocated.
    DelayDisposable* overflowNext = nullptr;
};

// Counts end-of-frame ticks: with counter 1 the object goes at the second tick after queuing.
class DelayDisposableVsync : public DelayDisposable {
public:
    explicit DelayDisposableVsync(i32 frames = 1) : counter(frames) {}
    bool tick() override { return counter-- <= 0; }

    i32 counter;
};

class DelayDisposeList {
public:
    // Nodes come from `nodePool` (the graphics system's generic pool), or the C heap without one.
    explicit DelayDisposeList(ks::memory::MemoryPool* nodePool);
    // Disposes every queued object now, in queue order, whatever its counter says.
    ~DelayDisposeList();
    DelayDisposeList(const DelayDisposeList&) = delete;
    DelayDisposeList& operator=(const DelayDisposeList&) = delete;

    // Queues one counted reference (any thread). When no node can be allocated the disposable
    // goes on the overflow chain through its own link, so it is still disposed on time. Null
    // does nothing.
    void add(DelayDisposable* disposable);
    // Ticks every entry once, in order; the ones that answer true are disposed and released.
    // Answers whether entries remain.
    bool tick();

    bool isEmpty() const { return count == 0; }
    u64 getCount() const { return count; }
    bool isEnabled() const { return enabled != 0; }

private:
    struct Node {
        Node* prev;
        Node* next;
        DelayDisposable* disposable;
    };

    void* allocateNode();
    void freeNode(Node* node);
    // Unlinks everything whose tick answers true (or everything, with `all`) under the lock and
    // answers it as one chain through the overflow links, in queue order.
    DelayDisposable* takeDue(bool all);
    static void disposeChain(DelayDisposable* chain);

    Node sentinel;
    u64 count = 0;
    ks::memory::MemoryPool* nodePool;
    DelayDisposable* overflowFirst = nullptr;
    DelayDisposable* overflowLast = nullptr;
    ks::thread::SpinLock lock;
    u8 enabled = 1;
};

} // namespace ks::gfx
