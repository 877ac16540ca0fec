#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ks/tlsf/Tlsf.h"

namespace ks::tlsf {
namespace {

constexpr size_t kControlSize = 6536;

// A real page-aligned block (plus `misalign` bytes) with guard bytes after it, so writes past the
// end are seen and alignment gaps are the same on every run.
class Arena {
public:
    explicit Arena(size_t bytes, size_t misalign = 0) : bytes_(bytes), storage_(bytes + misalign + kGuard + 4096) {
        auto addr = reinterpret_cast<std::uintptr_t>(storage_.data());
        mem_ = reinterpret_cast<unsigned char*>((addr + 4095) & ~std::uintptr_t(4095)) + misalign;
        std::memset(mem_ + bytes_, kGuardByte, kGuard);
    }

    unsigned char* mem() const { return mem_; }
    bool guardIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (mem_[bytes_ + i] != kGuardByte) return false;
        return true;
    }

private:
    static constexpr size_t kGuard = 64;
    static constexpr unsigned char kGuardByte = 0xA5;
    size_t bytes_;
    std::vector<unsigned char> storage_;
    unsigned char* mem_;
};

struct Block {
    void* ptr;
    size_t size;
    bool used;
    bool operator==(const Block&) const = default;
};

std::vector<Block> blocksOf(pool_t pool) {
    std::vector<Block> out;
    tlsf_walk_pool(
        pool,
        [](void* ptr, size_t size, int used, void* user) {
            static_cast<std::vector<Block>*>(user)->push_back({ptr, size, used != 0});
        },
        &out);
    return out;
}

size_t totalFree(pool_t pool) {
    size_t total = 0;
    for (const Block& b : blocksOf(pool))
        if (!b.used) total += b.size;
    return total;
}

class TlsfPool : public ::testing::Test {
protected:
    static constexpr size_t kBytes = 0x10000;
    static constexpr size_t kFirstFree = 58984; // (0x10000 - 6536 - 16) rounded down to 8

    void SetUp() override {
        tlsf = tlsf_create_with_pool(arena.mem(), kBytes, &pool);
        ASSERT_NE(tlsf, nullptr);
        ASSERT_NE(pool, nullptr);
    }

    void expectPristine() {
        const std::vector<Block> blocks = blocksOf(pool);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_FALSE(blocks[0].used);
        EXPECT_EQ(blocks[0].size, kFirstFree);
        EXPECT_EQ(tlsf_check(tlsf), 0);
        EXPECT_EQ(tlsf_check_pool(pool), 0);
        EXPECT_TRUE(arena.guardIntact());
    }

    Arena arena{kBytes};
    tlsf_t tlsf = nullptr;
    pool_t pool = nullptr;
};

TEST(TlsfParameters, SizesOfTheLayout) {
    EXPECT_EQ(tlsf_size(), kControlSize);
    EXPECT_EQ(tlsf_align_size(), 8u);
    EXPECT_EQ(tlsf_block_size_min(), 24u);
    EXPECT_EQ(tlsf_block_size_max(), size_t(1) << 32);
    EXPECT_EQ(tlsf_pool_overhead(), 16u);
    EXPECT_EQ(tlsf_alloc_overhead(), 8u);
}

TEST_F(TlsfPool, FreshPoolIsOneFreeBlockAfterTheControlStructure) {
    EXPECT_EQ(pool, arena.mem() + kControlSize);
    const std::vector<Block> blocks = blocksOf(pool);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, kFirstFree);
    EXPECT_FALSE(blocks[0].used);
    // The first size word lies at the pool start; the payload follows it.
    EXPECT_EQ(blocks[0].ptr, arena.mem() + kControlSize + 8);
    size_t sizeWord;
    std::memcpy(&sizeWord, arena.mem() + kControlSize, sizeof sizeWord);
    EXPECT_EQ(sizeWord & ~size_t(3), kFirstFree);
    EXPECT_EQ(sizeWord & 3, 1u); // free, previous not free
    expectPristine();
}

TEST_F(TlsfPool, RequestsRoundToTheBlockGrain) {
    struct Case {
        size_t request;
        size_t block;
    };
    const Case cases[] = {{1, 24},    {8, 24},    {24, 24},   {25, 32},     {100, 104},
                          {255, 256}, {256, 256}, {257, 264}, {1000, 1000}, {4097, 4104}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        void* p = tlsf_malloc(tlsf, c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
        EXPECT_EQ(tlsf_block_size(p), c.block);
        // The block costs its payload plus the 8-byte size word.
        EXPECT_EQ(totalFree(pool), kFirstFree - c.block - 8);
        std::memset(p, 0xCD, c.request);
        tlsf_free(tlsf, p);
        expectPristine();
    }
}

TEST_F(TlsfPool, RefusedRequests) {
    const size_t refused[] = {0, size_t(1) << 32, (size_t(1) << 32) - 1, SIZE_MAX, SIZE_MAX - 3, kFirstFree + 1};
    for (size_t size : refused) {
        SCOPED_TRACE(size);
        EXPECT_EQ(tlsf_malloc(tlsf, size), nullptr);
        EXPECT_EQ(tlsf_memalign(tlsf, 64, size), nullptr);
    }
    expectPristine();
}

TEST_F(TlsfPool, LargestRequestIsBoundedByTheSearchRounding) {
    // A search rounds up to the next list, so the single 58,984-byte block (list [58368, 59392))
    // serves requests up to its list's lower bound only.
    EXPECT_EQ(tlsf_malloc(tlsf, 58369), nullptr);
    void* big = tlsf_malloc(tlsf, 58368);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(tlsf_block_size(big), 58368u);
    EXPECT_EQ(totalFree(pool), kFirstFree - 58368 - 8);

    // The 608-byte rest sits at the bottom of its own list and is taken whole.
    void* rest = tlsf_malloc(tlsf, 608);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(tlsf_block_size(rest), 608u);
    EXPECT_EQ(totalFree(pool), 0u);
    EXPECT_EQ(tlsf_malloc(tlsf, 1), nullptr);
    EXPECT_EQ(tlsf_check(tlsf), 0);

    tlsf_free(tlsf, big);
    tlsf_free(tlsf, rest);
    expectPristine();
}

TEST_F(TlsfPool, AlignedAllocations) {
    struct Case {
        size_t leading; // a block taken first, to shift where the free space starts
        size_t align;
        size_t size;
    };
    const Case cases[] = {{0, 1, 10},     {0, 8, 10},      {0, 16, 1},    {0, 32, 100},    {0, 64, 64},
                          {24, 16, 40},   {8, 32, 8},      {16, 64, 200}, {40, 128, 1000}, {0, 256, 3000},
                          {100, 4096, 1}, {0, 4096, 5000}, {1, 8192, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "leading " << c.leading << " align " << c.align << " size " << c.size);
        void* lead = c.leading ? tlsf_malloc(tlsf, c.leading) : nullptr;
        void* p = c.align <= 8 ? tlsf_malloc(tlsf, c.size) : tlsf_memalign(tlsf, c.align, c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.align, 0u);
        EXPECT_GE(tlsf_block_size(p), c.size);
        std::memset(p, 0x5A, c.size);
        EXPECT_EQ(tlsf_check(tlsf), 0);
        EXPECT_EQ(tlsf_check_pool(pool), 0);
        // Every block lies inside the pool and none overlaps the next.
        const std::vector<Block> blocks = blocksOf(pool);
        for (size_t i = 0; i + 1 < blocks.size(); ++i)
            EXPECT_EQ(static_cast<unsigned char*>(blocks[i].ptr) + blocks[i].size + 8, blocks[i + 1].ptr);
        tlsf_free(tlsf, p);
        tlsf_free(tlsf, lead);
        expectPristine();
    }
}

TEST_F(TlsfPool, SmallAlignmentsTakeThePlainPath) {
    void* plain = tlsf_malloc(tlsf, 40);
    tlsf_free(tlsf, plain);
    for (size_t align : {size_t(1), size_t(2), size_t(4), size_t(8)}) {
        void* p = tlsf_memalign(tlsf, align, 40);
        EXPECT_EQ(p, plain) << align;
        EXPECT_EQ(tlsf_block_size(p), 40u);
        tlsf_free(tlsf, p);
    }
    expectPristine();
}

TEST_F(TlsfPool, LeadingGapBecomesAFreeBlock) {
    void* p = tlsf_memalign(tlsf, 4096, 64);
    ASSERT_NE(p, nullptr);
    const std::vector<Block> blocks = blocksOf(pool);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_FALSE(blocks[0].used); // the gap before the aligned block
    EXPECT_GE(blocks[0].size, 24u);
    EXPECT_EQ(blocks[1].ptr, p);
    EXPECT_TRUE(blocks[1].used);
    EXPECT_FALSE(blocks[2].used);
    // The gap is reusable.
    void* small = tlsf_malloc(tlsf, 16);
    EXPECT_EQ(small, blocks[0].ptr);
    tlsf_free(tlsf, small);
    tlsf_free(tlsf, p);
    expectPristine();
}

TEST_F(TlsfPool, FreeMergesNeighboursInAnyOrder) {
    const int orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 2, 0, 3}, {0, 2, 1, 3}, {2, 0, 3, 1}, {1, 3, 0, 2}};
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2] << order[3]);
        void* p[4] = {tlsf_malloc(tlsf, 24), tlsf_malloc(tlsf, 300), tlsf_malloc(tlsf, 5000), tlsf_malloc(tlsf, 64)};
        for (void* q : p)
            ASSERT_NE(q, nullptr);
        for (int i : order) {
            tlsf_free(tlsf, p[i]);
            EXPECT_EQ(tlsf_check(tlsf), 0);
            EXPECT_EQ(tlsf_check_pool(pool), 0);
            // No two free blocks stay side by side.
            const std::vector<Block> blocks = blocksOf(pool);
            for (size_t k = 0; k + 1 < blocks.size(); ++k)
                EXPECT_FALSE(!blocks[k].used && !blocks[k + 1].used);
        }
        expectPristine();
    }
}

TEST_F(TlsfPool, FreedBlockIsReusedFirst) {
    void* a = tlsf_malloc(tlsf, 100);
    void* b = tlsf_malloc(tlsf, 100);
    tlsf_free(tlsf, a);
    EXPECT_EQ(tlsf_malloc(tlsf, 100), a);
    tlsf_free(tlsf, nullptr); // ignored
    tlsf_free(tlsf, a);
    tlsf_free(tlsf, b);
    expectPristine();
}

TEST_F(TlsfPool, ReallocateInPlaceAndByMoving) {
    // Grows into a free successor without moving.
    void* a = tlsf_malloc(tlsf, 100);
    std::memset(a, 0x11, 100);
    void* grown = tlsf_realloc(tlsf, a, 1000);
    EXPECT_EQ(grown, a);
    EXPECT_EQ(tlsf_block_size(grown), 1000u);
    EXPECT_EQ(static_cast<unsigned char*>(grown)[99], 0x11);

    // Shrinks in place and hands the tail back.
    const size_t freeBefore = totalFree(pool);
    void* shrunk = tlsf_realloc(tlsf, grown, 200);
    EXPECT_EQ(shrunk, a);
    EXPECT_EQ(tlsf_block_size(shrunk), 200u);
    EXPECT_EQ(totalFree(pool), freeBefore + 800);

    // With a used successor, growing moves and keeps the contents.
    void* fence = tlsf_malloc(tlsf, 24);
    EXPECT_EQ(fence, static_cast<unsigned char*>(a) + 208);
    for (int i = 0; i < 200; ++i)
        static_cast<unsigned char*>(shrunk)[i] = static_cast<unsigned char>(i);
    void* moved = tlsf_realloc(tlsf, shrunk, 400);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(static_cast<unsigned char*>(moved)[i], static_cast<unsigned char>(i));
    EXPECT_EQ(tlsf_check(tlsf), 0);
    EXPECT_EQ(tlsf_check_pool(pool), 0);

    tlsf_free(tlsf, fence);
    tlsf_free(tlsf, moved);
    expectPristine();
}

TEST_F(TlsfPool, ReallocateEdges) {
    void* p = tlsf_realloc(tlsf, nullptr, 50); // allocates
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tlsf_block_size(p), 56u);
    std::memset(p, 0x77, 50);

    // Sizes no block can have fail and leave the block as it was.
    for (size_t huge : {size_t(1) << 32, SIZE_MAX, SIZE_MAX - 3}) {
        EXPECT_EQ(tlsf_realloc(tlsf, p, huge), nullptr) << huge;
        EXPECT_EQ(tlsf_block_size(p), 56u);
        EXPECT_EQ(static_cast<unsigned char*>(p)[49], 0x77);
    }
    // Too big for the pool: null, old block intact.
    void* fence = tlsf_malloc(tlsf, 24);
    EXPECT_EQ(tlsf_realloc(tlsf, p, kFirstFree), nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(p)[0], 0x77);
    tlsf_free(tlsf, fence);

    EXPECT_EQ(tlsf_realloc(tlsf, p, 0), nullptr); // frees
    expectPristine();
}

TEST_F(TlsfPool, RandomWorkloadKeepsEveryBlockIntact) {
    struct Live {
        unsigned char* ptr;
        size_t size;
        unsigned char fill;
    };
    std::mt19937 rng(12345);
    std::vector<Live> live;
    auto verify = [](const Live& l) {
        for (size_t i = 0; i < l.size; ++i)
            if (l.ptr[i] != l.fill) return false;
        return true;
    };
    for (int step = 0; step < 4000; ++step) {
        const unsigned op = rng() % 10;
        if (op < 5 || live.empty()) {
            const size_t size = (rng() % 4 == 0) ? 256 + rng() % 3000 : 1 + rng() % 200;
            const size_t align = size_t(1) << (rng() % 8);
            auto* p =
                static_cast<unsigned char*>(align <= 8 ? tlsf_malloc(tlsf, size) : tlsf_memalign(tlsf, align, size));
            if (!p) continue;
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
            const auto fill = static_cast<unsigned char>(rng());
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        } else if (op < 8) {
            const size_t i = rng() % live.size();
            ASSERT_TRUE(verify(live[i]));
            tlsf_free(tlsf, live[i].ptr);
            live[i] = live.back();
            live.pop_back();
        } else {
            Live& l = live[rng() % live.size()];
            ASSERT_TRUE(verify(l));
            const size_t size = 1 + rng() % 2000;
            auto* p = static_cast<unsigned char*>(tlsf_realloc(tlsf, l.ptr, size));
            if (!p) continue;
            for (size_t i = 0; i < std::min(size, l.size); ++i)
                ASSERT_EQ(p[i], l.fill);
            l.ptr = p;
            l.size = size;
            std::memset(p, l.fill, size);
        }
        if (step % 250 == 0) {
            ASSERT_EQ(tlsf_check(tlsf), 0) << step;
            ASSERT_EQ(tlsf_check_pool(pool), 0) << step;
        }
    }
    for (const Live& l : live) {
        ASSERT_TRUE(verify(l));
        tlsf_free(tlsf, l.ptr);
    }
    expectPristine();
}

// The allocator's messages go to the log (standard error); standard output stays empty.
std::string captureLog(void (*fn)(void*), void* arg) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    fn(arg);
    std::fflush(stdout);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    return log;
}

TEST(TlsfMessages, MisalignedMemoryIsRefused) {
    Arena arena(0x2000, 4);
    std::string out = captureLog([](void* m) { EXPECT_EQ(tlsf_create(m), nullptr); }, arena.mem());
    EXPECT_EQ(out, "tlsf_create: Memory must be aligned to 8 bytes.\n");

    out = captureLog([](void* m) { EXPECT_EQ(tlsf_create_with_pool(m, 0x2000), nullptr); }, arena.mem());
    EXPECT_EQ(out, "tlsf_create: Memory must be aligned to 8 bytes.\n");

    Arena good(0x4000);
    tlsf_t tlsf = tlsf_create(good.mem());
    ASSERT_NE(tlsf, nullptr);
    out = captureLog(
        [](void* m) { EXPECT_EQ(tlsf_add_pool(m, static_cast<unsigned char*>(m) + 6537, 0x1000), nullptr); }, tlsf);
    EXPECT_EQ(out, "tlsf_add_pool: Memory must be aligned by 8 bytes.\n");
}

TEST(TlsfMessages, PoolSizeLimits) {
    const char* sizeMessage = "tlsf_add_pool: Memory size must be between 0x28 and 0x100000000 bytes.\n";
    struct Case {
        size_t bytes; // whole range, control structure included
        bool usable;
        size_t firstBlock;
    };
    const Case cases[] = {
        {kControlSize + 40, true, 24}, {kControlSize + 47, true, 24}, {kControlSize + 48, true, 32},
        {kControlSize + 39, false, 0}, {kControlSize + 16, false, 0}, {kControlSize + 3, false, 0},
        {kControlSize, false, 0},      {kControlSize - 1, false, 0},  {100, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Arena arena(c.bytes);
        struct Run {
            Arena* arena;
            size_t bytes;
            tlsf_t tlsf;
            pool_t pool;
        } run{&arena, c.bytes, nullptr, nullptr};
        const std::string out = captureLog(
            [](void* r) {
                auto* run = static_cast<Run*>(r);
                run->tlsf = tlsf_create_with_pool(run->arena->mem(), run->bytes, &run->pool);
            },
            &run);
        EXPECT_TRUE(arena.guardIntact());
        if (c.usable) {
            EXPECT_EQ(out, "");
            ASSERT_NE(run.pool, nullptr);
            const std::vector<Block> blocks = blocksOf(run.pool);
            ASSERT_EQ(blocks.size(), 1u);
            EXPECT_EQ(blocks[0].size, c.firstBlock);
            void* p = tlsf_malloc(run.tlsf, 1);
            EXPECT_NE(p, nullptr);
            EXPECT_EQ(tlsf_malloc(run.tlsf, 1), nullptr);
            tlsf_free(run.tlsf, p);
        } else {
            EXPECT_EQ(out, sizeMessage);
            EXPECT_EQ(run.pool, nullptr);
            // A control structure without a pool serves nothing.
            if (run.tlsf) {
                EXPECT_EQ(tlsf_malloc(run.tlsf, 1), nullptr);
            }
        }
        EXPECT_TRUE(arena.guardIntact());
    }
}

TEST_F(TlsfPool, NullWalkerListsEveryBlock) {
    void* a = tlsf_malloc(tlsf, 1);
    void* b = tlsf_malloc(tlsf, 300);
    tlsf_free(tlsf, a);
    const std::vector<Block> blocks = blocksOf(pool);
    ASSERT_EQ(blocks.size(), 3u);

    std::string expected;
    for (const Block& blk : blocks) {
        char line[128];
        std::snprintf(line, sizeof line, "\t%p %s size: %x (%p)\n", blk.ptr, blk.used ? "used" : "free",
                      static_cast<unsigned>(blk.size), static_cast<void*>(static_cast<unsigned char*>(blk.ptr) - 16));
        expected += line;
    }
    const std::string out = captureLog([](void* p) { tlsf_walk_pool(p, nullptr, nullptr); }, pool);
    EXPECT_EQ(out, expected);
    EXPECT_NE(out.find(" free size: 18 ("), std::string::npos);
    EXPECT_NE(out.find(" used size: 130 ("), std::string::npos);
    tlsf_free(tlsf, b);
}

TEST_F(TlsfPool, ChecksReportBrokenStructures) {
    void* a = tlsf_malloc(tlsf, 100);
    void* b = tlsf_malloc(tlsf, 100);
    tlsf_free(tlsf, a);
    ASSERT_EQ(tlsf_check(tlsf), 0);
    ASSERT_EQ(tlsf_check_pool(pool), 0);

    // Clear the previous-free bit of b: the physical walk sees a free block not announced.
    size_t* sizeWord = reinterpret_cast<size_t*>(static_cast<unsigned char*>(b) - 8);
    const size_t saved = *sizeWord;
    *sizeWord &= ~size_t(2);
    EXPECT_LT(tlsf_check_pool(pool), 0);
    EXPECT_LT(tlsf_check(tlsf), 0); // a's successor no longer says a is free
    *sizeWord = saved;

    // Mark b free without listing it: two free neighbours.
    *sizeWord |= 1;
    EXPECT_LT(tlsf_check_pool(pool), 0);
    *sizeWord = saved;
    EXPECT_EQ(tlsf_check(tlsf), 0);
    EXPECT_EQ(tlsf_check_pool(pool), 0);
    tlsf_free(tlsf, b);
    expectPristine();
}

// Death-test patterns match the failure line literally.
std::string literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
        out += c;
    }
    return out;
}

using TlsfDeathTest = TlsfPool;

TEST_F(TlsfDeathTest, DoubleFreeStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    void* p = tlsf_malloc(tlsf, 64);
    void* fence = tlsf_malloc(tlsf, 64);
    (void)fence;
    tlsf_free(tlsf, p);
    EXPECT_DEATH(tlsf_free(tlsf, p),
                 literal("Kesto/src/tlsf/tlsf:1172: tlsf_free: Assertion `!block_is_free(block) && \"block already "
                         "marked as free\"' failed."));
    EXPECT_DEATH(tlsf_realloc(tlsf, p, 128),
                 literal("Kesto/src/tlsf/tlsf:1217: tlsf_realloc: Assertion `!block_is_free(block) && \"block "
                         "already marked as free\"' failed."));
}

TEST_F(TlsfDeathTest, CorruptedHeadersAreCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    void* a = tlsf_malloc(tlsf, 64);
    void* b = tlsf_malloc(tlsf, 64);
    void* c = tlsf_malloc(tlsf, 64);
    tlsf_free(tlsf, b);

    // A stray write over a used block's size word that sets its free bit.
    EXPECT_DEATH(
        {
            *reinterpret_cast<size_t*>(static_cast<unsigned char*>(a) - 8) |= 1;
            tlsf_free(tlsf, a);
        },
        literal("tlsf_free: Assertion `!block_is_free(block) && \"block already marked as free\"' failed."));

    // A free block whose list link was overwritten with zero.
    EXPECT_DEATH(
        {
            std::memset(b, 0, 16);
            tlsf_malloc(tlsf, 64);
        },
        literal("Kesto/src/tlsf/tlsf:575: remove_free_block: Assertion `prev && \"prev_free field can not be "
                "null\"' failed."));

    // The previous-free bit set on c although b's neighbour a is used: merging finds a used block.
    EXPECT_DEATH(
        {
            void* b2 = tlsf_malloc(tlsf, 64); // b again; a and b used now
            (void)b2;
            size_t* cSize = reinterpret_cast<size_t*>(static_cast<unsigned char*>(c) - 8);
            *cSize |= 2;
            *reinterpret_cast<void**>(static_cast<unsigned char*>(c) - 16) = static_cast<unsigned char*>(b2) - 16;
            tlsf_free(tlsf, c);
        },
        literal("Kesto/src/tlsf/tlsf:680: block_merge_prev: Assertion `block_is_free(prev) && \"prev block is not "
                "free though marked as such\"' failed."));
}

TEST_F(TlsfDeathTest, AlignmentMustBeAPowerOfTwo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(tlsf_memalign(tlsf, 24, 10),
                 literal("Kesto/src/tlsf/tlsf:470: align_up: Assertion `0 == (align & (align - 1)) && \"must align "
                         "to a power of two\"' failed."));
}

} // namespace
} // namespace ks::tlsf
