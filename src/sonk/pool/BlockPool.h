#pragma once
// Fixed-size blocks from one buffer taken once; safe to share between the update thread, the
// render workers and the audio-output thread.
#include "common/Types.h"
#include "nn/os/Mutex.h"

namespace sonk {

class BlockPool {
public:
    // Creates the mutex and empties the pool; once, when the owner is constructed.
    void Init();
    // Expects an empty pool (after Init or Release); 0, or -1 when the buffer cannot be had.
    i32 Create(i32 elementSize, i32 count, i32 memoryTag, i32 alignment);
    void* Alloc();
    void Free(void* element);
    i32 IndexOf(const void* element) const;
    // Returns the buffer; stride, count and used stay until the next Create.
    void Release();
    void Destroy();

    i32 GetStride() const { return m_stride; }
    i32 GetCount() const { return m_count; }
    i32 GetUsed() const;
    // Walks the free list; for checks of the pool's invariant.
    i32 CountFree() const;
    void* GetBase() const { return m_base; }

private:
    mutable nn::os::MutexType m_mutex{};
    void* m_buffer = nullptr;
    void* m_freeHead = nullptr;
    u8* m_base = nullptr;
    i32 m_stride = 0;
    i32 m_count = 0;
    i32 m_used = 0;
};

} // namespace sonk
