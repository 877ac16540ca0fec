#pragma once
#include <new>
#include <utility>

#include "common/Types.h"

namespace sonk {

// Every engine block comes from the game's callbacks and starts with this header.
struct BlockHeader {
    u32 magic;
    i32 tag;
    u64 size; // bytes asked of the allocate callback, header included
};
static_assert(sizeof(BlockHeader) == 16);

inline constexpr u32 kBlockMagic = 0x6B0D6B0D;

// Memory tags of the engine's blocks.
enum MemoryTag : i32 {
    kMemTagCore = 0,
    kMemTagMixer = 1,
    kMemTagEffect = 2,
    kMemTagSecondQueue = 3,
    kMemTagMusic = 4,
    kMemTagDecoder = 5,
};

using AllocCallback = void* (*)(std::size_t size, i32 tag);
using FreeCallback = void (*)(void* block);

// Does nothing when hooks are installed already; stays uninstalled when the hook record itself
// cannot be allocated.
void InstallMemoryHooks(AllocCallback allocate, FreeCallback release);
void RemoveMemoryHooks();
bool HasMemoryHooks();

void* Alloc(std::size_t size, i32 tag);
void Free(void* block);
// alignment is a power of two of at least 8.
void* AllocAligned(std::size_t alignment, std::size_t size, i32 tag);
void FreeAligned(void* block);

// Engine objects live in aligned engine blocks.
template <typename T, typename... Args> T* New(i32 tag, Args&&... args) {
    void* p = AllocAligned(alignof(T) < 8 ? 8 : alignof(T), sizeof(T), tag);
    return p != nullptr ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T> void Delete(T* object) {
    if (object == nullptr) return;
    object->~T();
    FreeAligned(object);
}

// An engine array: one aligned block holding the element count in its first 8 bytes, then the
// elements.
template <typename T> T* NewArray(u64 count, i32 tag) {
    static_assert(alignof(T) <= 8);
    void* p = AllocAligned(8, count * sizeof(T) + 8, tag);
    if (p == nullptr) return nullptr;
    *static_cast<u64*>(p) = count;
    T* items = reinterpret_cast<T*>(static_cast<u8*>(p) + 8);
    for (u64 i = 0; i < count; ++i)
        new (items + i) T();
    return items;
}

template <typename T> void DeleteArray(T* items) {
    if (items == nullptr) return;
    u8* start = reinterpret_cast<u8*>(items) - 8;
    const u64 count = *reinterpret_cast<u64*>(start);
    for (u64 i = 0; i < count; ++i)
        items[i].~T();
    FreeAligned(start);
}

} // namespace sonk
