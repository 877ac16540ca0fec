#include "nvn/MemoryPool.h"

#include <sys/mman.h>

#include <algorithm>

#include "nvn/Device.h"
#include "nvn/GlContext.h"

namespace nvn {

using detail::gl;

MemoryPool::~MemoryPool() {
    finalize();
}

bool MemoryPool::initialize(const MemoryPoolBuilder& builder) {
    finalize();
    if (builder.device == nullptr || builder.size == 0) return false;
    u8* memory = static_cast<u8*>(builder.storage);
    if (memory == nullptr) {
        // Address space only: pages are committed when first written.
        void* p =
            mmap(nullptr, builder.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return false;
        memory = static_cast<u8*>(p);
        reservedBytes = builder.size;
    }
    const u32 newId = builder.device->registerPool(this);
    if (newId == 0) {
        if (reservedBytes != 0) munmap(memory, reservedBytes);
        reservedBytes = 0;
        return false;
    }
    device = builder.device;
    cpu = memory;
    size = builder.size;
    flags = builder.flags;
    id = newId;
    return true;
}

void MemoryPool::finalize() {
    if (id == 0) return;
    if (mirror != 0 && detail::hasContext()) gl.DeleteBuffers(1, &mirror);
    mirror = 0;
    device->unregisterPool(id);
    if (reservedBytes != 0) munmap(cpu, reservedBytes);
    reservedBytes = 0;
    cpu = nullptr;
    size = 0;
    id = 0;
    device = nullptr;
    std::lock_guard<std::mutex> lock(pendingMutex);
    pending.clear();
}

void MemoryPool::flushMappedRange(u64 offset, u64 bytes) {
    if (id == 0 || offset >= size || bytes == 0) return;
    Range r{offset, std::min(size, offset + std::min(bytes, size))};
    std::lock_guard<std::mutex> lock(pendingMutex);
    // Only what was written goes up: a range spanning a gap would overwrite what the GPU wrote
    // there (transform-feedback captures live in pools too). Kept sorted and disjoint.
    auto first = std::lower_bound(pending.begin(), pending.end(), r.begin,
                                  [](const Range& p, u64 begin) { return p.end < begin; });
    auto last = first;
    while (last != pending.end() && last->begin <= r.end) {
        r.begin = std::min(r.begin, last->begin);
        r.end = std::max(r.end, last->end);
        ++last;
    }
    first = pending.erase(first, last);
    pending.insert(first, r);
}

u32 MemoryPool::glBuffer() {
    if (mirror == 0 && id != 0) {
        gl.CreateBuffers(1, &mirror);
        gl.NamedBufferStorage(mirror, static_cast<GLsizeiptr>(size), nullptr, GL_DYNAMIC_STORAGE_BIT);
    }
    uploadPending();
    return mirror;
}

void MemoryPool::uploadPending() {
    if (mirror == 0) return;
    std::vector<Range> ranges;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        if (pending.empty()) return;
        ranges.swap(pending);
    }
    for (const Range& r : ranges)
        gl.NamedBufferSubData(mirror, static_cast<GLintptr>(r.begin), static_cast<GLsizeiptr>(r.end - r.begin),
                              cpu + r.begin);
}

bool Buffer::initialize(const BufferBuilder& builder) {
    *this = Buffer{};
    if (builder.pool == nullptr || !builder.pool->isInitialized()) return false;
    if (builder.offset > builder.pool->getSize() || builder.size > builder.pool->getSize() - builder.offset)
        return false;
    pool = builder.pool;
    offset = builder.offset;
    size = builder.size;
    return true;
}

} // namespace nvn
