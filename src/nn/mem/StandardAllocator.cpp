#include "nn/mem/StandardAllocator.h"

#include <cstring>

#include "nn/diag/Abort.h"

namespace nn::mem {

// Every block, free or allocated, starts with the first two words; the links exist only in
// free blocks, inside what would be the payload. Blocks tile the managed range exactly and
// no two free blocks are neighbours.
struct StandardAllocator::Header {
    std::size_t prevSize;    // size of the block just below, 0 for the first block
    std::size_t sizeAndUsed; // block size, header included; bit 0 set while allocated
    Header* nextFree;
    Header* prevFree;
};

namespace {

constexpr std::size_t Granule = 16;
constexpr std::size_t HeaderSize = 16;
constexpr std::size_t MinBlockSize = 32; // a header and the two free-list links
constexpr std::size_t DefaultAlignment = 16;

constexpr std::size_t RoundUp(std::size_t v, std::size_t a) {
    return (v + a - 1) & ~(a - 1);
}
constexpr uintptr_t AlignUp(uintptr_t v, std::size_t a) {
    return (v + a - 1) & ~static_cast<uintptr_t>(a - 1);
}

int BinOf(std::size_t blockSize) {
    return 63 - __builtin_clzll(static_cast<unsigned long long>(blockSize));
}

[[noreturn]] void Corrupt(const char* function, const void* address) {
    nn::diag::detail::AbortImpl("", function, "", 0, nullptr,
                                "StandardAllocator: %p is not a live block of this allocator", address);
}

// Block size from a header address (the second word of every header).
std::size_t SizeOf(const void* header) {
    std::size_t v;
    std::memcpy(&v, static_cast<const u8*>(header) + sizeof(std::size_t), sizeof(v));
    return v & ~std::size_t{1};
}

} // namespace

StandardAllocator::StandardAllocator() {
    pthread_mutex_init(&m_mutex, nullptr);
}

StandardAllocator::StandardAllocator(void* address, std::size_t size) : StandardAllocator() {
    Initialize(address, size);
}

StandardAllocator::~StandardAllocator() {
    pthread_mutex_destroy(&m_mutex);
}

void StandardAllocator::Initialize(void* address, std::size_t size) {
    Initialize(address, size, false);
}

void StandardAllocator::Initialize(void* address, std::size_t size, bool /*enableCache*/) {
    pthread_mutex_lock(&m_mutex);
    m_initialized = false;
    m_base = nullptr;
    m_size = 0;
    m_freeBytes = 0;
    for (Header*& bin : m_bins)
        bin = nullptr;
    if (address != nullptr) {
        uintptr_t begin = AlignUp(reinterpret_cast<uintptr_t>(address), Granule);
        uintptr_t end = reinterpret_cast<uintptr_t>(address) + size;
        if (end > begin && (end - begin) / Granule * Granule >= MinBlockSize) {
            m_base = reinterpret_cast<u8*>(begin);
            m_size = (end - begin) / Granule * Granule;
            auto* first = reinterpret_cast<Header*>(m_base);
            first->prevSize = 0;
            first->sizeAndUsed = m_size;
            InsertFree(first);
            m_initialized = true;
        }
    }
    pthread_mutex_unlock(&m_mutex);
}

void StandardAllocator::Finalize() {
    pthread_mutex_lock(&m_mutex);
    m_initialized = false;
    m_base = nullptr;
    m_size = 0;
    m_freeBytes = 0;
    for (Header*& bin : m_bins)
        bin = nullptr;
    pthread_mutex_unlock(&m_mutex);
}

StandardAllocator::Header* StandardAllocator::NextOf(Header* block) const {
    u8* next = reinterpret_cast<u8*>(block) + SizeOf(block);
    return next < m_base + m_size ? reinterpret_cast<Header*>(next) : nullptr;
}

void StandardAllocator::InsertFree(Header* block) {
    std::size_t size = SizeOf(block);
    block->sizeAndUsed = size;
    int bin = BinOf(size);
    block->prevFree = nullptr;
    block->nextFree = m_bins[bin];
    if (m_bins[bin] != nullptr) m_bins[bin]->prevFree = block;
    m_bins[bin] = block;
    m_freeBytes += size - HeaderSize;
}

void StandardAllocator::RemoveFree(Header* block) {
    std::size_t size = SizeOf(block);
    int bin = BinOf(size);
    if (block->prevFree != nullptr) {
        block->prevFree->nextFree = block->nextFree;
    } else {
        m_bins[bin] = block->nextFree;
    }
    if (block->nextFree != nullptr) block->nextFree->prevFree = block->prevFree;
    m_freeBytes -= size - HeaderSize;
}

StandardAllocator::Header* StandardAllocator::LiveHeader(const void* address) const {
    if (!m_initialized || address == nullptr) return nullptr;
    auto* p = static_cast<const u8*>(address);
    if (p < m_base + HeaderSize || p >= m_base + m_size) return nullptr;
    if (static_cast<std::size_t>(p - m_base) % Granule != 0) return nullptr;
    auto* block = reinterpret_cast<Header*>(const_cast<u8*>(p) - HeaderSize);
    std::size_t size = SizeOf(block);
    if ((block->sizeAndUsed & 1) == 0 || size < MinBlockSize || size % Granule != 0) return nullptr;
    u8* b = reinterpret_cast<u8*>(block);
    if (size > static_cast<std::size_t>(m_base + m_size - b)) return nullptr;
    // The neighbours' boundary tags must agree with this block.
    if (b + size < m_base + m_size && reinterpret_cast<Header*>(b + size)->prevSize != size) return nullptr;
    if (block->prevSize != 0) {
        if (block->prevSize > static_cast<std::size_t>(b - m_base)) return nullptr;
        if (SizeOf(b - block->prevSize) != block->prevSize) return nullptr;
    } else if (b != m_base) {
        return nullptr;
    }
    return block;
}

StandardAllocator::Header* StandardAllocator::FindFit(std::size_t size, std::size_t alignment) {
    for (int bin = BinOf(size); bin < BinCount; ++bin) {
        for (Header* h = m_bins[bin]; h != nullptr; h = h->nextFree) {
            std::size_t blockSize = SizeOf(h);
            if (blockSize < size) continue;
            uintptr_t payload = reinterpret_cast<uintptr_t>(h) + HeaderSize;
            uintptr_t aligned = AlignUp(payload, alignment);
            // A gap in front must be able to stand as a free block of its own.
            if (aligned != payload && aligned - payload < MinBlockSize)
                aligned = AlignUp(payload + MinBlockSize, alignment);
            std::size_t lead = aligned - payload;
            if (lead <= blockSize && blockSize - lead >= size) return h;
        }
    }
    return nullptr;
}

void StandardAllocator::TrimTail(Header* block, std::size_t size) {
    std::size_t blockSize = SizeOf(block);
    if (blockSize - size < MinBlockSize) return;
    auto* tail = reinterpret_cast<Header*>(reinterpret_cast<u8*>(block) + size);
    tail->prevSize = size;
    tail->sizeAndUsed = blockSize - size;
    block->sizeAndUsed = size | 1;
    Header* next = NextOf(tail);
    if (next != nullptr && (next->sizeAndUsed & 1) == 0) {
        RemoveFree(next);
        tail->sizeAndUsed = SizeOf(tail) + SizeOf(next);
        next = NextOf(tail);
    }
    if (next != nullptr) next->prevSize = SizeOf(tail);
    InsertFree(tail);
}

void* StandardAllocator::AllocateLocked(std::size_t size, std::size_t alignment) {
    if (!m_initialized || size > m_size) return nullptr;
    if (alignment == 0) alignment = DefaultAlignment;
    if ((alignment & (alignment - 1)) != 0 || alignment > m_size) return nullptr;
    if (alignment < DefaultAlignment) alignment = DefaultAlignment;
    std::size_t need = RoundUp(size == 0 ? 1 : size, Granule) + HeaderSize;

    Header* h = FindFit(need, alignment);
    if (h == nullptr) return nullptr;
    RemoveFree(h);

    uintptr_t payload = reinterpret_cast<uintptr_t>(h) + HeaderSize;
    uintptr_t aligned = AlignUp(payload, alignment);
    if (aligned != payload && aligned - payload < MinBlockSize) aligned = AlignUp(payload + MinBlockSize, alignment);
    std::size_t lead = aligned - payload;
    std::size_t blockSize = SizeOf(h);
    Header* block = h;
    if (lead != 0) {
        block = reinterpret_cast<Header*>(reinterpret_cast<u8*>(h) + lead);
        block->prevSize = lead;
        block->sizeAndUsed = blockSize - lead;
        h->sizeAndUsed = lead;
        InsertFree(h);
        blockSize -= lead;
    }
    block->sizeAndUsed = blockSize | 1;
    if (Header* next = NextOf(block)) next->prevSize = blockSize;
    TrimTail(block, need);
    return reinterpret_cast<u8*>(block) + HeaderSize;
}

void StandardAllocator::FreeLocked(void* address) {
    Header* block = LiveHeader(address);
    if (block == nullptr) Corrupt("StandardAllocator::Free", address);
    std::size_t size = SizeOf(block);
    block->sizeAndUsed = size;
    Header* next = NextOf(block);
    if (next != nullptr && (next->sizeAndUsed & 1) == 0) {
        RemoveFree(next);
        size += SizeOf(next);
        block->sizeAndUsed = size;
    }
    if (block->prevSize != 0) {
        auto* prev = reinterpret_cast<Header*>(reinterpret_cast<u8*>(block) - block->prevSize);
        if ((prev->sizeAndUsed & 1) == 0) {
            RemoveFree(prev);
            size += SizeOf(prev);
            prev->sizeAndUsed = size;
            block = prev;
        }
    }
    if (Header* after = NextOf(block)) after->prevSize = size;
    InsertFree(block);
}

void* StandardAllocator::ReallocateLocked(void* address, std::size_t newSize) {
    Header* block = LiveHeader(address);
    if (block == nullptr) Corrupt("StandardAllocator::Reallocate", address);
    if (newSize > m_size) return nullptr;
    std::size_t need = RoundUp(newSize, Granule) + HeaderSize;
    std::size_t blockSize = SizeOf(block);
    if (need <= blockSize) {
        TrimTail(block, need);
        return address;
    }
    Header* next = NextOf(block);
    if (next != nullptr && (next->sizeAndUsed & 1) == 0 && blockSize + SizeOf(next) >= need) {
        RemoveFree(next);
        blockSize += SizeOf(next);
        block->sizeAndUsed = blockSize | 1;
        if (Header* after = NextOf(block)) after->prevSize = blockSize;
        TrimTail(block, need);
        return address;
    }
    void* moved = AllocateLocked(newSize, DefaultAlignment);
    if (moved == nullptr) return nullptr; // the old block stays as it was
    std::memcpy(moved, address, SizeOf(block) - HeaderSize);
    FreeLocked(address);
    return moved;
}

void* StandardAllocator::Allocate(std::size_t size) {
    return Allocate(size, DefaultAlignment);
}

void* StandardAllocator::Allocate(std::size_t size, std::size_t alignment) {
    pthread_mutex_lock(&m_mutex);
    void* p = AllocateLocked(size, alignment);
    pthread_mutex_unlock(&m_mutex);
    return p;
}

void StandardAllocator::Free(void* address) {
    if (address == nullptr) return;
    pthread_mutex_lock(&m_mutex);
    FreeLocked(address);
    pthread_mutex_unlock(&m_mutex);
}

void* StandardAllocator::Reallocate(void* address, std::size_t newSize) {
    if (address == nullptr) return Allocate(newSize);
    if (newSize == 0) {
        Free(address);
        return nullptr;
    }
    pthread_mutex_lock(&m_mutex);
    void* p = ReallocateLocked(address, newSize);
    pthread_mutex_unlock(&m_mutex);
    return p;
}

std::size_t StandardAllocator::GetSizeOf(const void* address) const {
    pthread_mutex_lock(&m_mutex);
    Header* block = LiveHeader(address);
    std::size_t size = block != nullptr ? SizeOf(block) - HeaderSize : 0;
    pthread_mutex_unlock(&m_mutex);
    return size;
}

std::size_t StandardAllocator::GetTotalFreeSize() const {
    pthread_mutex_lock(&m_mutex);
    std::size_t bytes = m_freeBytes;
    pthread_mutex_unlock(&m_mutex);
    return bytes;
}

std::size_t StandardAllocator::GetAllocatableSize() const {
    pthread_mutex_lock(&m_mutex);
    std::size_t best = 0;
    // The largest block is in the highest non-empty size class.
    for (int bin = BinCount - 1; bin >= 0 && best == 0; --bin) {
        for (Header* h = m_bins[bin]; h != nullptr; h = h->nextFree) {
            std::size_t payload = SizeOf(h) - HeaderSize;
            if (payload > best) best = payload;
        }
    }
    pthread_mutex_unlock(&m_mutex);
    return best;
}

bool StandardAllocator::Owns(const void* address) const {
    pthread_mutex_lock(&m_mutex);
    auto* p = static_cast<const u8*>(address);
    bool owns = m_initialized && p >= m_base && p < m_base + m_size;
    pthread_mutex_unlock(&m_mutex);
    return owns;
}

} // namespace nn::mem
