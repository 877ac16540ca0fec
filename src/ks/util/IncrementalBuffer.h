#pragma once
// Bump allocation over one buffer: blocks are only reclaimed all at once by reset().
#include "common/Types.h"
#include "ks/fnd/Allocator.h"

namespace ks::util {

class IncrementalBuffer : public ks::fnd::IAllocator {
public:
    // Over caller memory, not owned.
    IncrementalBuffer(void* buffer, u32 capacity);
    // Over a block of its own (alignment 16) from the pool; with a null pool from the current
    // area, or the C heap while there is none. An allocation failure leaves capacity 0.
    explicit IncrementalBuffer(u32 capacity, ks::memory::MemoryPool* pool = nullptr);
    ~IncrementalBuffer() override;

    IncrementalBuffer(const IncrementalBuffer&) = delete;
    IncrementalBuffer& operator=(const IncrementalBuffer&) = delete;

    // The cursor rounded up to `alignment`; the cursor then moves to the end of the block,
    // rounded up again. Null, with the cursor left alone, when the block does not fit.
    void* allocate(u64 size, u32 alignment) override;
    void free(void*) override {}

    void reset() { m_cursor = m_start; }

    u32 getCapacity() const { return m_capacity; }
    u64 getUsedSize() const { return static_cast<u64>(m_cursor - m_start); }
    u64 getFreeSize() const { return static_cast<u64>(m_end - m_cursor); }
    void* getBuffer() const { return m_start; }
    bool ownsBuffer() const { return m_ownsBuffer != 0; }

protected:
    void attach(void* buffer, u32 capacity);

private:
    u8 m_ownsBuffer = 0;
    // Where an owned block came from (null: the C heap). Released through it directly: a pool
    // outside the registry cannot take a release by address.
    ks::memory::MemoryPool* m_pool = nullptr;
    u32 m_capacity = 0;
    u8* m_start = nullptr;
    u8* m_end = nullptr;
    u8* m_cursor = nullptr;
};

// The buffer lies inside the object.
template <u32 N> class StaticIncrementalBuffer : public IncrementalBuffer {
public:
    StaticIncrementalBuffer() : IncrementalBuffer(m_storage, N) {}

private:
    alignas(16) u8 m_storage[N + 4];
};

} // namespace ks::util
