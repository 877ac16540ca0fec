#pragma once
// GPU memory pools and buffers. A pool is a CPU block (the caller's, or reserved address space
// that the system commits on first touch) with a synthetic GPU address range. The GL buffer
// that mirrors it for drawing is made the first time a replayed command reads it, and CPU
// writes reach it when flushMappedRange() announced them.
#include <mutex>
#include <vector>

#include "nvn/Types.h"

namespace nvn {

struct MemoryPoolBuilder {
    Device* device = nullptr;
    void* storage = nullptr;
    u64 size = 0;
    u32 flags = 0;

    void setDefaults() { *this = MemoryPoolBuilder{}; }
    void setDevice(Device* d) { device = d; }
    void setStorage(void* memory, u64 bytes) {
        storage = memory;
        size = bytes;
    }
    void setFlags(u32 f) { flags = f; }
};

class MemoryPool {
public:
    MemoryPool() = default;
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // False for a missing device, a zero size or an address range the system refuses.
    bool initialize(const MemoryPoolBuilder& builder);
    void finalize();
    bool isInitialized() const { return id != 0; }

    void* map() const { return cpu; }
    BufferAddress getBufferAddress() const { return static_cast<u64>(id) << kPoolAddressShift; }
    u64 getSize() const { return size; }
    u32 getFlags() const { return flags; }
    u32 getId() const { return id; }
    Device* getDevice() const { return device; }

    // CPU writes in [offset, offset + bytes) become visible to commands submitted afterwards.
    void flushMappedRange(u64 offset, u64 bytes);

    // Replay side (the device's thread): the GL buffer, made and brought up to date on demand.
    u32 glBuffer();
    bool hasGlBuffer() const { return mirror != 0; }
    void uploadPending();

private:
    struct Range {
        u64 begin;
        u64 end;
    };

    Device* device = nullptr;
    u8* cpu = nullptr;
    u64 size = 0;
    u64 reservedBytes = 0; // address space reserved here (0: caller storage)
    u32 flags = 0;
    u32 id = 0;
    u32 mirror = 0;
    std::mutex pendingMutex;
    std::vector<Range> pending;
};

struct BufferBuilder {
    Device* device = nullptr;
    MemoryPool* pool = nullptr;
    u64 offset = 0;
    u64 size = 0;

    void setDefaults() { *this = BufferBuilder{}; }
    void setDevice(Device* d) { device = d; }
    void setStorage(MemoryPool* p, u64 off, u64 bytes) {
        pool = p;
        offset = off;
        size = bytes;
    }
};

class Buffer {
public:
    // False when the range lies outside the pool.
    bool initialize(const BufferBuilder& builder);
    void finalize() { *this = Buffer{}; }

    BufferAddress getAddress() const { return pool != nullptr ? pool->getBufferAddress() + offset : 0; }
    u64 getSize() const { return size; }
    void* map() const { return pool != nullptr ? static_cast<u8*>(pool->map()) + offset : nullptr; }
    MemoryPool* getMemoryPool() const { return pool; }
    u64 getMemoryOffset() const { return offset; }

private:
    MemoryPool* pool = nullptr;
    u64 offset = 0;
    u64 size = 0;
};

} // namespace nvn
