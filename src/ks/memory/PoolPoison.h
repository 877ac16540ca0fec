#pragma once
// Under AddressSanitizer the pools tell it which of their bytes are free: a block's user bytes
// are poisoned while it is free and unpoisoned when it is handed out, so a use after free inside
// a pool is reported as one outside it would be. The allocators' own code (free-list links,
// boundary tags, coalescing, the caches) runs unchecked, since it is the one reader of free
// blocks. Every other build, and one configured without KIVO_POOL_POISON, compiles this to
// nothing.
#include <cstddef>

#if defined(KIVO_POOL_POISON) && defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KS_POOL_POISON 1
#endif
#endif
#ifndef KS_POOL_POISON
#define KS_POOL_POISON 0
#endif

#if KS_POOL_POISON
#include <sanitizer/asan_interface.h>
// For a function that reads or writes free blocks.
#define KS_POOL_UNCHECKED __attribute__((no_sanitize("address")))
// Around a whole allocator: every function between the two is unchecked.
#define KS_POOL_UNCHECKED_BEGIN \
    _Pragma("clang attribute push(__attribute__((no_sanitize(\"address\"))), apply_to = function)")
#define KS_POOL_UNCHECKED_END _Pragma("clang attribute pop")
#else
#define KS_POOL_UNCHECKED
#define KS_POOL_UNCHECKED_BEGIN
#define KS_POOL_UNCHECKED_END
#endif

namespace ks::memory {

// Bytes that became free: any read or write of them is a report.
inline void poisonFreeBytes(const void* p, std::size_t n) {
#if KS_POOL_POISON
    if (p && n) ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// Bytes handed to an owner (a block's header word and payload).
inline void unpoisonLiveBytes(const void* p, std::size_t n) {
#if KS_POOL_POISON
    if (p && n) ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

} // namespace ks::memory
