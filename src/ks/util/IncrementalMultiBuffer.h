#pragma once
// N bump buffers over one storage block, one of them current: per-frame memory that is written
// in one half while the GPU may still read the other.
#include "common/Types.h"
#include "ks/util/IncrementalBuffer.h"

namespace ks::util {

template <u32 N> class IncrementalMultiBuffer : public ks::fnd::IAllocator {
public:
    // A half over memory its owner hands in.
    class Half : public IncrementalBuffer {
    public:
        Half() : IncrementalBuffer(nullptr, 0) {}
        using IncrementalBuffer::attach;
    };

    IncrementalMultiBuffer() = default;
    ~IncrementalMultiBuffer() override { release(); }
    IncrementalMultiBuffer(const IncrementalMultiBuffer&) = delete;
    IncrementalMultiBuffer& operator=(const IncrementalMultiBuffer&) = delete;

    // Splits `storage` into N halves of `halfSize` bytes; with `owner` the storage is freed
    // through it by release(). Half 0 becomes current.
    void setUp(void* storage, u32 halfSize, ks::memory::MemoryPool* owner) {
        release();
        m_storage = storage;
        m_owner = owner;
        m_owned = owner != nullptr && storage != nullptr;
        for (u32 i = 0; i < N; ++i)
            m_halves[i].attach(storage != nullptr ? static_cast<u8*>(storage) + u64{halfSize} * i : nullptr,
                               storage != nullptr ? halfSize : 0);
        m_current = 0;
    }
    // Frees owned storage; every allocation fails afterwards.
    void release() {
        if (m_owned && m_owner != nullptr) m_owner->free(m_storage);
        m_storage = nullptr;
        m_owner = nullptr;
        m_owned = false;
        for (Half& h : m_halves)
            h.attach(nullptr, 0);
        m_current = 0;
    }

    void* allocate(u64 size, u32 alignment) override { return m_halves[m_current].allocate(size, alignment); }
    void free(void*) override {}

    // The next half becomes current (the last wraps to the first).
    void switchHalf() { m_current = m_current + 1 < static_cast<i32>(N) ? m_current + 1 : 0; }
    void resetCurrent() { m_halves[m_current].reset(); }

    i32 getCurrentIndex() const { return m_current; }
    IncrementalBuffer& getHalf(u32 i) { return m_halves[i]; }
    IncrementalBuffer& getCurrent() { return m_halves[m_current]; }
    void* getStorage() const { return m_storage; }
    bool isOwned() const { return m_owned; }

private:
    void* m_storage = nullptr;
    Half m_halves[N];
    i32 m_current = 0;
    bool m_owned = false;
    ks::memory::MemoryPool* m_owner = nullptr;
};

} // namespace ks::util
