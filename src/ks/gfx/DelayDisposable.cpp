#include "ks/gfx/DelayDisposable.h"

#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

DelayDisposeList::DelayDisposeList(ks::memory::MemoryPool* pool) : nodePool(pool) {
    sentinel.prev = sentinel.next = &sentinel;
    sentinel.disposable = nullptr;
}

DelayDisposeList::~DelayDisposeList() {
    disposeChain(takeDue(true));
}

void* DelayDisposeList::allocateNode() {
    return nodePool != nullptr ? nodePool->allocate(sizeof(Node), 8) : ks::memory::cheap::Malloc(sizeof(Node));
}

void DelayDisposeList::freeNode(Node* node) {
    if (nodePool != nullptr)
        nodePool->free(node);
    else
        ks::memory::cheap::Free(node);
}

void DelayDisposeList::add(DelayDisposable* d) {
    if (d == nullptr) return;
    d->addReference();
    void* memory = allocateNode();
    lock.lock();
    if (memory != nullptr) {
        Node* n = static_cast<Node*>(memory);
        n->disposable = d;
        n->next = &sentinel;
        n->prev = sentinel.prev;
        sentinel.prev->next = n;
        sentinel.prev = n;
    } else {
        d->overflowNext = nullptr;
        (overflowLast != nullptr ? overflowLast->overflowNext : overflowFirst) = d;
        overflowLast = d;
    }
    ++count;
    lock.unlock();
}

DelayDisposable* DelayDisposeList::takeDue(bool all) {
    DelayDisposable* first = nullptr;
    DelayDisposable* last = nullptr;
    auto append = [&](DelayDisposable* d) {
        d->overflowNext = nullptr;
        (last != nullptr ? last->overflowNext : first) = d;
        last = d;
    };
    lock.lock();
    for (Node* n = sentinel.next; n != &sentinel;) {
        Node* next = n->next;
        if (all || n->disposable->tick()) {
            n->prev->next = n->next;
            n->next->prev = n->prev;
            --count;
            append(n->disposable);
            freeNode(n);
        }
        n = next;
    }
    DelayDisposable* keptFirst = nullptr;
    DelayDisposable* keptLast = nullptr;
    for (DelayDisposable* d = overflowFirst; d != nullptr;) {
        DelayDisposable* next = d->overflowNext;
        if (all || d->tick()) {
            --count;
            append(d);
        } else {
            d->overflowNext = nullptr;
            (keptLast != nullptr ? keptLast->overflowNext : keptFirst) = d;
            keptLast = d;
        }
        d = next;
    }
    overflowFirst = keptFirst;
    overflowLast = keptLast;
    lock.unlock();
    return first;
}

// Outside the lock: disposing an object may queue further disposables.
void DelayDisposeList::disposeChain(DelayDisposable* d) {
    while (d != nullptr) {
        DelayDisposable* next = d->overflowNext;
        d->overflowNext = nullptr;
        d->dispose();
        d->releaseReference();
        d = next;
    }
}

bool DelayDisposeList::tick() {
    disposeChain(takeDue(false));
    lock.lock();
    const bool remain = count != 0;
    lock.unlock();
    return remain;
}

} // namespace ks::gfx
