#pragma once
#include <pthread.h>
#include "common/Types.h"

namespace nn::mem {

// A thread-safe general allocator over one caller-given block. Free blocks coalesce with
// their neighbours; a request that does not fit returns null. Alignments are powers of two.
class StandardAllocator {
public:
    StandardAllocator();
    StandardAllocator(void* address, std::size_t size);
    ~StandardAllocator();
    StandardAllocator(const StandardAllocator&) = delete;
    StandardAllocator& operator=(const StandardAllocator&) = delete;

    void Initialize(void* address, std::size_t size);
    void Initialize(void* address, std::size_t size, bool enableCache);
    void Finalize();

    // Alignment 16 by default; smaller alignments give 16, others must be powers of two
    // (null otherwise). A size of 0 still gives a block of its own.
    void* Allocate(std::size_t size);
    void* Allocate(std::size_t size, std::size_t alignment);
    // Null is ignored; a pointer that is not a live block of this allocator stops the program.
    void Free(void* address);
    // Null acts as Allocate, size 0 as Free (returns null). Grows in place when the next block
    // is free and large enough, else moves; on failure returns null and leaves the block alone.
    void* Reallocate(void* address, std::size_t newSize);
    // Usable bytes of a live block (at least what was asked for); 0 for anything else.
    std::size_t GetSizeOf(const void* address) const;

    // Usable bytes over all free blocks, and the largest single request that would succeed.
    std::size_t GetTotalFreeSize() const;
    std::size_t GetAllocatableSize() const;
    bool IsInitialized() const { return m_initialized; }
    bool Owns(const void* address) const;

private:
    struct Header;
    static constexpr int BinCount = 64;

    Header* FindFit(std::size_t size, std::size_t alignment);
    void* AllocateLocked(std::size_t size, std::size_t alignment);
    void FreeLocked(void* address);
    void* ReallocateLocked(void* address, std::size_t newSize);
    // The header of a live block whose payload starts at address; null when there is none.
    Header* LiveHeader(const void* address) const;
    Header* NextOf(Header* block) const;
    void InsertFree(Header* block);
    void RemoveFree(Header* block);
    // Gives the bytes of an allocated block above `size` back when they form a block of their own.
    void TrimTail(Header* block, std::size_t size);

    mutable pthread_mutex_t m_mutex;
    u8* m_base = nullptr;
    std::size_t m_size = 0;
    // Free blocks by size class (floor of log2 of the block size), each a doubly linked list.
    Header* m_bins[BinCount] = {};
    std::size_t m_freeBytes = 0;
    bool m_initialized = false;
};

} // namespace nn::mem
