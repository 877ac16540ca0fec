#include <gtest/gtest.h>

#include <cstdint>

#include "ks/fnd/Allocator.h"
#include "ks/memory/MemoryPool.h"

namespace {

TEST(AllocatorTest, PoolAllocatorUsesItsPoolAndGlobalTheCHeap) {
    alignas(16) static unsigned char block[8192];
    ks::memory::MemoryPoolDesc desc;
    desc.memory = block;
    desc.size = sizeof(block);
    desc.name = "allocator test";
    ks::memory::MemoryPool* pool = ks::memory::createMemoryPool(desc);
    ASSERT_NE(pool, nullptr);

    ks::fnd::PoolAllocator poolAllocator(pool);
    ks::fnd::GlobalAllocator global;
    ks::fnd::IAllocator* allocators[] = {&poolAllocator, &global};
    for (ks::fnd::IAllocator* a : allocators) {
        void* p = a->allocate(100, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(pool->contains(p), a == &poolAllocator);
        EXPECT_EQ(pool->getAllocationCount(), a == &poolAllocator ? 1u : 0u);
        a->free(p);
        EXPECT_EQ(pool->getAllocationCount(), 0u);
    }
    EXPECT_EQ(poolAllocator.allocate(1u << 20, 16), nullptr); // larger than the pool

    ks::fnd::PoolAllocator none;
    EXPECT_EQ(none.allocate(16, 16), nullptr);
    none.free(nullptr);
    pool->~MemoryPool();
}

} // namespace
