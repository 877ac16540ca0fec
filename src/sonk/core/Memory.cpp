#include "sonk/core/Memory.h"

#include <cstdint>
#include <cstring>

namespace sonk {

namespace {

struct HookRecord {
    AllocCallback allocate;
    FreeCallback release;
    u32* useCount;
};
static_assert(sizeof(HookRecord) == 24);

HookRecord* g_hooks = nullptr;

} // namespace

void InstallMemoryHooks(AllocCallback allocate, FreeCallback release) {
    if (g_hooks != nullptr || allocate == nullptr || release == nullptr) return;
    auto* record = static_cast<HookRecord*>(allocate(sizeof(HookRecord), kMemTagCore));
    if (record == nullptr) return;
    record->allocate = allocate;
    record->release = release;
    record->useCount = static_cast<u32*>(allocate(sizeof(u32), kMemTagCore));
    if (record->useCount == nullptr) {
        release(record);
        return;
    }
    *record->useCount = 1;
    g_hooks = record;
}

void RemoveMemoryHooks() {
    if (g_hooks == nullptr) return;
    if (--*g_hooks->useCount != 0) return;
    HookRecord* record = g_hooks;
    g_hooks = nullptr;
    FreeCallback release = record->release;
    release(record->useCount);
    release(record);
}

bool HasMemoryHooks() {
    return g_hooks != nullptr;
}

void* Alloc(std::size_t size, i32 tag) {
    if (g_hooks == nullptr) return nullptr;
    const std::size_t total = size + sizeof(BlockHeader);
    auto* raw = static_cast<u8*>(g_hooks->allocate(total, tag));
    if (raw == nullptr) return nullptr;
    const BlockHeader header{kBlockMagic, tag, total};
    std::memcpy(raw, &header, sizeof(header));
    return raw + sizeof(BlockHeader);
}

void Free(void* block) {
    if (g_hooks == nullptr || block == nullptr) return;
    g_hooks->release(static_cast<u8*>(block) - sizeof(BlockHeader));
}

void* AllocAligned(std::size_t alignment, std::size_t size, i32 tag) {
    if (g_hooks == nullptr) return nullptr;
    const std::size_t total = size + alignment + 23;
    auto* raw = static_cast<u8*>(g_hooks->allocate(total, tag));
    if (raw == nullptr) return nullptr;
    const BlockHeader header{kBlockMagic, tag, total};
    std::memcpy(raw, &header, sizeof(header));
    const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(raw) + alignment + 23) & ~(alignment - 1);
    u8* result = reinterpret_cast<u8*>(aligned);
    std::memcpy(result - 8, &raw, sizeof(raw));
    return result;
}

void FreeAligned(void* block) {
    if (g_hooks == nullptr || block == nullptr) return;
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<u8*>(block) - 8, sizeof(raw));
    g_hooks->release(raw);
}

} // namespace sonk
