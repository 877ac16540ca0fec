#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "nn/mem/StandardAllocator.h"

namespace {

// A heap block of its own for each allocator under test.
struct Arena {
    explicit Arena(std::size_t size) : size(size), data(static_cast<u8*>(std::aligned_alloc(64, size))) {}
    ~Arena() { std::free(data); }
    std::size_t size;
    u8* data;
};

void Fill(void* p, std::size_t n, u8 seed) {
    auto* b = static_cast<u8*>(p);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<u8>(seed + i * 7);
}

bool Holds(const void* p, std::size_t n, u8 seed) {
    auto* b = static_cast<const u8*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        if (b[i] != static_cast<u8>(seed + i * 7)) return false;
    }
    return true;
}

TEST(StandardAllocator, HonoursAlignments) {
    Arena arena(1 << 20);
    nn::mem::StandardAllocator a(arena.data, arena.size);
    const std::size_t initialFree = a.GetTotalFreeSize();
    std::vector<void*> blocks;
    u8 seed = 0;
    for (std::size_t alignment : {1u, 8u, 16u, 32u, 64u, 256u, 4096u, 65536u}) {
        for (std::size_t size : {1u, 24u, 1000u, 5000u}) {
            void* p = a.Allocate(size, alignment);
            ASSERT_NE(p, nullptr) << alignment << " " << size;
            std::size_t effective = alignment < 16 ? 16 : alignment;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % effective, 0u) << alignment << " " << size;
            EXPECT_GE(a.GetSizeOf(p), size);
            EXPECT_TRUE(a.Owns(p));
            Fill(p, size, ++seed);
            blocks.push_back(p);
        }
    }
    seed = 0;
    std::size_t i = 0;
    for (std::size_t alignment : {1u, 8u, 16u, 32u, 64u, 256u, 4096u, 65536u}) {
        (void)alignment;
        for (std::size_t size : {1u, 24u, 1000u, 5000u})
            EXPECT_TRUE(Holds(blocks[i++], size, ++seed));
    }
    for (void* p : blocks)
        a.Free(p);
    EXPECT_EQ(a.GetTotalFreeSize(), initialFree); // alignment gaps went back too
    EXPECT_EQ(a.Allocate(64, 24), nullptr);       // not a power of two
    EXPECT_EQ(a.Allocate(64, std::size_t{1} << 30), nullptr);
}

TEST(StandardAllocator, RefusesWhatDoesNotFit) {
    Arena arena(256 * 1024);
    nn::mem::StandardAllocator a(arena.data, arena.size);
    std::size_t largest = a.GetAllocatableSize();
    EXPECT_GT(largest, 200u * 1024);
    EXPECT_EQ(a.Allocate(largest + 1), nullptr);
    EXPECT_EQ(a.Allocate(~std::size_t{0}), nullptr);
    void* all = a.Allocate(largest);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(a.Allocate(1), nullptr);
    EXPECT_EQ(a.GetAllocatableSize(), 0u);
    EXPECT_EQ(a.Reallocate(all, largest + 64), nullptr); // failure leaves the block alone
    EXPECT_EQ(a.GetSizeOf(all), largest);
    a.Free(all);
    EXPECT_EQ(a.GetAllocatableSize(), largest);
    EXPECT_FALSE(a.Owns(arena.data + arena.size));
    int outside;
    EXPECT_FALSE(a.Owns(&outside));
}

TEST(StandardAllocator, ReallocateKeepsContents) {
    Arena arena(64 * 1024);
    nn::mem::StandardAllocator a(arena.data, arena.size);
    const std::size_t initialFree = a.GetTotalFreeSize();

    void* p = a.Reallocate(nullptr, 100); // acts as Allocate
    ASSERT_NE(p, nullptr);
    Fill(p, 100, 1);
    void* grown = a.Reallocate(p, 400); // the next block is free: grows in place
    EXPECT_EQ(grown, p);
    EXPECT_TRUE(Holds(grown, 100, 1));

    void* fence = a.Allocate(32); // now the neighbour is taken
    ASSERT_NE(fence, nullptr);
    Fill(grown, 400, 2);
    void* moved = a.Reallocate(grown, 2000);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, grown);
    EXPECT_TRUE(Holds(moved, 400, 2));

    void* shrunk = a.Reallocate(moved, 50); // shrinking stays put
    EXPECT_EQ(shrunk, moved);
    EXPECT_TRUE(Holds(shrunk, 50, 2));

    EXPECT_EQ(a.Reallocate(shrunk, 0), nullptr); // size 0 frees
    a.Free(fence);
    EXPECT_EQ(a.GetTotalFreeSize(), initialFree);
}

TEST(StandardAllocator, FreedBlocksCoalesceBackToFullCapacity) {
    enum Order { Forward, Backward, OddsThenEvens, Shuffled };
    for (Order order : {Forward, Backward, OddsThenEvens, Shuffled}) {
        Arena arena(512 * 1024);
        nn::mem::StandardAllocator a(arena.data, arena.size);
        const std::size_t largest = a.GetAllocatableSize();
        const std::size_t initialFree = a.GetTotalFreeSize();
        std::size_t firstCount = 0;
        for (int round = 0; round < 2; ++round) {
            std::vector<void*> blocks;
            while (void* p = a.Allocate(1000))
                blocks.push_back(p);
            if (round == 0) {
                firstCount = blocks.size();
                EXPECT_GT(firstCount, 400u);
            } else {
                EXPECT_EQ(blocks.size(), firstCount) << "order " << order;
            }
            std::vector<std::size_t> idx(blocks.size());
            for (std::size_t i = 0; i < idx.size(); ++i)
                idx[i] = i;
            if (order == Backward) std::reverse(idx.begin(), idx.end());
            if (order == OddsThenEvens) {
                std::stable_partition(idx.begin(), idx.end(), [](std::size_t i) { return i % 2 == 1; });
            }
            if (order == Shuffled) std::shuffle(idx.begin(), idx.end(), std::mt19937(42));
            for (std::size_t i : idx)
                a.Free(blocks[i]);
            EXPECT_EQ(a.GetAllocatableSize(), largest) << "order " << order;
            EXPECT_EQ(a.GetTotalFreeSize(), initialFree) << "order " << order;
        }
    }
}

TEST(StandardAllocator, ThreadsSharingItLoseNothing) {
    Arena arena(4 << 20);
    nn::mem::StandardAllocator a(arena.data, arena.size);
    const std::size_t largest = a.GetAllocatableSize();
    std::atomic<int> corrupted{0};
    auto work = [&](unsigned seed) {
        std::mt19937 rng(seed);
        struct Live {
            void* p;
            std::size_t n;
            u8 seed;
        };
        std::vector<Live> live;
        for (int i = 0; i < 4000; ++i) {
            if (live.size() < 64 && (rng() % 3 != 0 || live.empty())) {
                std::size_t n = 1 + rng() % 3000;
                std::size_t alignment = std::size_t{16} << (rng() % 4);
                void* p = rng() % 4 == 0 ? a.Allocate(n, alignment) : a.Allocate(n);
                if (p == nullptr) continue;
                u8 s = static_cast<u8>(rng());
                Fill(p, n, s);
                live.push_back({p, n, s});
            } else {
                std::size_t k = rng() % live.size();
                Live l = live[k];
                if (!Holds(l.p, l.n, l.seed)) ++corrupted;
                if (rng() % 2 == 0) {
                    std::size_t n = 1 + rng() % 3000;
                    void* q = a.Reallocate(l.p, n);
                    if (q != nullptr) {
                        if (!Holds(q, std::min(n, l.n), l.seed)) ++corrupted;
                        Fill(q, n, l.seed);
                        live[k] = {q, n, l.seed};
                        continue;
                    }
                }
                a.Free(l.p);
                live[k] = live.back();
                live.pop_back();
            }
        }
        for (Live& l : live) {
            if (!Holds(l.p, l.n, l.seed)) ++corrupted;
            a.Free(l.p);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(work, 1000 + t);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(a.GetAllocatableSize(), largest);
}

TEST(StandardAllocator, UnalignedOrTinyBlocks) {
    Arena arena(4096);
    nn::mem::StandardAllocator a;
    a.Initialize(arena.data + 3, 4000, false);
    ASSERT_TRUE(a.IsInitialized());
    void* p = a.Allocate(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_GE(static_cast<u8*>(p), arena.data + 3);
    EXPECT_LE(static_cast<u8*>(p) + 100, arena.data + 3 + 4000);
    a.Free(p);
    a.Finalize();
    EXPECT_EQ(a.Allocate(1), nullptr);

    nn::mem::StandardAllocator tiny(arena.data, 16);
    EXPECT_FALSE(tiny.IsInitialized());
    EXPECT_EQ(tiny.Allocate(1), nullptr);
    EXPECT_EQ(tiny.GetAllocatableSize(), 0u);
}

TEST(StandardAllocatorDeathTest, ForeignAndDoubleFreesStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Arena arena(64 * 1024);
    nn::mem::StandardAllocator a(arena.data, arena.size);
    void* p = a.Allocate(64);
    ASSERT_NE(p, nullptr);
    EXPECT_DEATH(
        {
            a.Free(p);
            a.Free(p);
        },
        "not a live block");
    int outside;
    EXPECT_DEATH(a.Free(&outside), "not a live block");
    EXPECT_DEATH(a.Free(static_cast<u8*>(p) + 16), "not a live block");
    EXPECT_EQ(a.GetSizeOf(static_cast<u8*>(p) + 16), 0u);
}

} // namespace
