#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemoryPoolTlsf.h"
#include "ks/tlsf/Tlsf.h"

namespace ks::memory {
namespace {

constexpr u64 kManaged = 0x10000;
constexpr u64 kFirstFree = 58984; // managed range - 6,536 control bytes - 16, rounded down to 8

// A TLSF pool over a real block of caller memory; the pool object takes the block's first 256 bytes.
class TlsfPoolFixture {
public:
    explicit TlsfPoolFixture(u64 managed, u32 flags = 0) : storage_(managed + PoolObjectSize + 4096) {
        auto addr = reinterpret_cast<std::uintptr_t>(storage_.data());
        block_ = reinterpret_cast<u8*>((addr + 4095) & ~std::uintptr_t(4095));
        MemoryPoolDesc desc;
        desc.memory = block_;
        desc.size = managed + PoolObjectSize;
        desc.name = "tlsf-test-pool";
        desc.kind = MemoryPoolKindTlsf;
        desc.flags = flags;
        pool_ = createMemoryPool(desc);
    }
    ~TlsfPoolFixture() {
        if (pool_) pool_->~MemoryPool();
    }

    MemoryPool* operator->() const { return pool_; }
    MemoryPool* get() const { return pool_; }
    MemoryPoolTlsf* tlsf() const { return static_cast<MemoryPoolTlsf*>(pool_); }
    u8* block() const { return block_; }

private:
    std::vector<u8> storage_;
    u8* block_ = nullptr;
    MemoryPool* pool_ = nullptr;
};

TEST(MemoryPoolTlsf, CreatedPoolHasOneFreeBlock) {
    TlsfPoolFixture pool(kManaged);
    ASSERT_NE(pool.get(), nullptr);
    EXPECT_EQ(pool->getBase(), pool.block() + PoolObjectSize);
    EXPECT_EQ(pool->getSize(), kManaged);
    EXPECT_STREQ(pool->getName(), "tlsf-test-pool");
    EXPECT_NE(pool.tlsf()->getBackend(), nullptr);
    EXPECT_EQ(pool.tlsf()->getBackend(), pool->getBase());
    EXPECT_EQ(pool.tlsf()->getTlsfPool(), static_cast<u8*>(pool->getBase()) + 6536);
    EXPECT_EQ(pool->getTotalFreeSize(), kFirstFree);
    EXPECT_EQ(pool->getMaxFreeSize(), kFirstFree);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
    EXPECT_EQ(pool.tlsf()->checkBackend(), 0);
}

TEST(MemoryPoolTlsf, AllocateFreeAndCount) {
    TlsfPoolFixture pool(kManaged);
    void* p = pool->allocate(1, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ks::tlsf::tlsf_block_size(p), 24u);
    EXPECT_TRUE(pool->contains(p));
    EXPECT_EQ(pool->getAllocationCount(), 1u);
    EXPECT_EQ(pool->getTotalFreeSize(), kFirstFree - 32);

    EXPECT_EQ(pool->allocate(0, 8), nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 1u);

    pool->free(p);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
    EXPECT_EQ(pool->getTotalFreeSize(), kFirstFree);
    EXPECT_EQ(pool->getMaxFreeSize(), kFirstFree);
    pool->free(nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST(MemoryPoolTlsf, AlignmentsAndRefusedOnes) {
    TlsfPoolFixture pool(kManaged);
    struct Case {
        u32 alignment;
        bool served;
    };
    const Case cases[] = {{0, true},  {1, true},    {3, true},   {6, true},   {8, true},   {16, true},
                          {64, true}, {4096, true}, {12, false}, {48, false}, {100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        void* p = pool->allocate(40, c.alignment);
        if (!c.served) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        const u32 effective = c.alignment > 8 ? c.alignment : 8;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % effective, 0u);
        pool->free(p);
    }
    EXPECT_EQ(pool->getAllocationCount(), 0u);
    EXPECT_EQ(pool->getTotalFreeSize(), kFirstFree);
    EXPECT_EQ(pool.tlsf()->checkBackend(), 0);
}

TEST(MemoryPoolTlsf, ZeroedAndTaggedForms) {
    TlsfPoolFixture pool(kManaged);
    auto* dirty = static_cast<u8*>(pool->allocate(256, 8));
    std::memset(dirty, 0xEE, 256);
    pool->free(dirty);
    auto* zeroed = static_cast<u8*>(pool->allocateZeroed(256, 8));
    ASSERT_EQ(zeroed, dirty); // the same block comes back, so the fill is visible
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(zeroed[i], 0) << i;
    void* tagged = pool->allocate(10, "tag"); // alignment 16
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(tagged) % 16, 0u);
    EXPECT_EQ(pool->getAllocationCount(), 2u);
    pool->free(zeroed);
    pool->free(tagged);
    EXPECT_EQ(pool->getTotalFreeSize(), kFirstFree);
}

TEST(MemoryPoolTlsf, ReallocateKeepsTheCount) {
    TlsfPoolFixture pool(kManaged);
    void* p = pool->reallocate(nullptr, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 1u);
    std::memset(p, 0x42, 100);
    void* fence = pool->allocate(8, 8);
    void* q = pool->reallocate(p, 2000); // moves past the fence
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_EQ(static_cast<u8*>(q)[99], 0x42);
    EXPECT_EQ(pool->getAllocationCount(), 2u);
    EXPECT_EQ(pool->reallocate(q, u64(1) << 33), nullptr); // refused, q stays
    EXPECT_EQ(static_cast<u8*>(q)[0], 0x42);
    EXPECT_EQ(pool->getAllocationCount(), 2u);
    EXPECT_EQ(pool->reallocate(q, 0), nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 1u);
    pool->free(fence);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
    EXPECT_EQ(pool->getTotalFreeSize(), kFirstFree);
}

TEST(MemoryPoolTlsf, FreeSizesFollowFragmentation) {
    TlsfPoolFixture pool(kManaged);
    void* a = pool->allocate(1000, 8);
    void* b = pool->allocate(20000, 8);
    void* c = pool->allocate(1000, 8);
    const u64 tail = kFirstFree - 3 * 8 - 1000 - 20000 - 1000;
    EXPECT_EQ(pool->getTotalFreeSize(), tail);
    pool->free(b);
    EXPECT_EQ(pool->getMaxFreeSize(), tail > 20000 ? tail : 20000);
    EXPECT_EQ(pool->getTotalFreeSize(), tail + 20000);
    pool->free(a);
    EXPECT_EQ(pool->getMaxFreeSize(), tail > 21008 ? tail : 21008);
    pool->free(c);
    EXPECT_EQ(pool->getMaxFreeSize(), kFirstFree);
}

TEST(MemoryPoolTlsf, FreeAllRebuildsTheBackEnd) {
    TlsfPoolFixture pool(kManaged);
    for (int i = 0; i < 20; ++i)
        ASSERT_NE(pool->allocate(100 + i * 37, 16), nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 20u);
    pool->freeAll();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
    EXPECT_EQ(pool->getTotalFreeSize(), kFirstFree);
    EXPECT_EQ(pool->getMaxFreeSize(), kFirstFree);
    EXPECT_EQ(pool.tlsf()->checkBackend(), 0);
    pool.tlsf()->doWalk();
    EXPECT_NE(pool->allocate(58368, 8), nullptr); // the largest request the fresh block serves
}

void expectServesNothing(MemoryPool* pool) {
    EXPECT_EQ(pool->allocate(1, 8), nullptr);
    EXPECT_EQ(pool->allocate(1, 64), nullptr);
    EXPECT_EQ(pool->reallocate(nullptr, 8), nullptr);
    EXPECT_EQ(pool->getTotalFreeSize(), 0u);
    EXPECT_EQ(pool->getMaxFreeSize(), 0u);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
    static_cast<MemoryPoolBase*>(pool)->doWalk();
}

TEST(MemoryPoolTlsf, RangesTooSmallServeNothing) {
    for (u64 managed : {u64(100), u64(6536), u64(6536 + 39)}) {
        SCOPED_TRACE(managed);
        ::testing::internal::CaptureStderr();
        {
            TlsfPoolFixture pool(managed);
            ASSERT_NE(pool.get(), nullptr);
            expectServesNothing(pool.get());
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "tlsf_add_pool: Memory size must be between 0x28 and 0x100000000 bytes.\n");
    }
}

TEST(MemoryPoolTlsf, MisalignedRangeServesNothing) {
    std::vector<u64> storage(kManaged / 8 + 1);
    MemoryPoolTlsf pool("misaligned", reinterpret_cast<u8*>(storage.data()) + 4, kManaged, 0, nullptr);
    ::testing::internal::CaptureStderr();
    pool.freeAll();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tlsf_create: Memory must be aligned to 8 bytes.\n");
    EXPECT_EQ(pool.getBackend(), nullptr);
    expectServesNothing(&pool);
}

TEST(MemoryPoolTlsf, ThreadSafePoolServesTwoThreads) {
    TlsfPoolFixture pool(kManaged, PoolAttrThreadSafe);
    auto worker = [&pool](int seed) {
        std::vector<void*> held;
        for (int round = 0; round < 200; ++round) {
            for (int i = 0; i < 8; ++i) {
                void* p = pool->allocate(16 + ((seed + i * 13 + round) % 200), 8);
                if (p) {
                    std::memset(p, seed, 16);
                    held.push_back(p);
                }
            }
            for (void* p : held)
                pool->free(p);
            held.clear();
        }
    };
    // Free-space walks run alongside and must only ever see whole blocks.
    std::atomic<bool> done{false};
    std::atomic<int> badReadings{0};
    std::atomic<int> readings{0};
    std::thread observer([&] {
        while (!done.load() || readings.load() == 0) {
            if (pool->getTotalFreeSize() > kFirstFree || pool->getMaxFreeSize() > kFirstFree) badReadings++;
            readings++;
        }
    });
    std::thread t1(worker, 1);
    std::thread t2(worker, 2);
    t1.join();
    t2.join();
    done = true;
    observer.join();
    EXPECT_EQ(badReadings.load(), 0);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
    EXPECT_EQ(pool->getTotalFreeSize(), kFirstFree);
    EXPECT_EQ(pool.tlsf()->checkBackend(), 0);
}

} // namespace
} // namespace ks::memory
