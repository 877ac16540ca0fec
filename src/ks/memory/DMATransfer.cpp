#include "ks/memory/DMATransfer.h"

#include <cstring>
#include <new>

namespace ks::memory {

DMATransfer::DMATransfer() : name("dma_transfer") {
    nn::os::InitializeMutex(&mutex, false, 0);
    // The whole storage, including the 4 bytes past the capacity.
    std::memset(buffer.getBuffer(), 0, BufferSize + 4);
}

DMATransfer::~DMATransfer() {
    // The buffer lies inside the object: nothing to release.
    nn::os::FinalizeMutex(&mutex);
}

DMARequest* DMATransfer::request(void* destination, const void* source, u64 size) {
    nn::os::LockMutex(&mutex);
    void* slot = buffer.allocate(sizeof(DMARequest), RequestAlignment);
    DMARequest* record = nullptr;
    if (slot != nullptr) {
        record = ::new (slot) DMARequest();
        record->size = size;
        record->source = source;
        record->destination = destination;
        requests.pushBack(record);
    }
    nn::os::UnlockMutex(&mutex);
    return record;
}

void DMATransfer::queueCopy(void* destination, const void* source, u64 size) {
    nn::os::LockMutex(&mutex);
    if (void* slot = buffer.allocate(sizeof(DMARequest), RequestAlignment)) {
        DMARequest* record = ::new (slot) DMARequest();
        record->size = size;
        record->source = source;
        record->destination = destination;
        requests.pushBack(record);
    } else {
        // Full: the queued copies first, so copies to one place keep their order.
        for (DMARequest& r : requests)
            if (r.size != 0) std::memmove(r.destination, r.source, static_cast<size_t>(r.size));
        resetLocked();
        if (size != 0) std::memmove(destination, source, static_cast<size_t>(size));
    }
    nn::os::UnlockMutex(&mutex);
}

u64 DMATransfer::performAll() {
    nn::os::LockMutex(&mutex);
    u64 copies = 0;
    for (DMARequest& r : requests) {
        if (r.size != 0) std::memmove(r.destination, r.source, static_cast<size_t>(r.size));
        ++copies;
    }
    resetLocked();
    nn::os::UnlockMutex(&mutex);
    return copies;
}

void DMATransfer::reset() {
    nn::os::LockMutex(&mutex);
    resetLocked();
    nn::os::UnlockMutex(&mutex);
}

void DMATransfer::resetLocked() {
    requests.clear();
    buffer.reset();
}

} // namespace ks::memory
