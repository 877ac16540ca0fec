// This executable links the program's global operator new and delete, so GoogleTest itself
// allocates through them: from the process allocator first, from the C heap once it is
// installed and from the "sys" area once the areas are set up.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "ks/memory/Allocation.h"
#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"
#include "ks/memory/PoolRegistry.h"
#include "nn/mem/StandardAllocator.h"
#include "ov/memory/Memory.h"

using namespace ks::memory;

namespace {

constexpr std::size_t HeapSize = 16 << 20;

// The program entry's C heap: installed once and kept, since blocks handed out from it may be
// released at any later time.
nn::mem::StandardAllocator& cHeap() {
    alignas(64) static u8 block[HeapSize];
    alignas(nn::mem::StandardAllocator) static u8 storage[sizeof(nn::mem::StandardAllocator)];
    static nn::mem::StandardAllocator* heap = [] {
        auto* h = ::new (static_cast<void*>(storage)) nn::mem::StandardAllocator();
        h->Initialize(block, HeapSize, false);
        cheap::Install(h);
        return h;
    }();
    return *heap;
}

void ensureAreas() {
    static const bool done = [] {
        SetupMemoryAreas();
        return true;
    }();
    (void)done;
}

bool inAnyArea(const void* p) {
    for (int id = 0; id < MemoryAreaCount; ++id) {
        MemoryPool* pool = GetAreaPool(id);
        if (pool && pool->contains(p)) return true;
    }
    return false;
}

// Runs `body` with the area selection cleared as the shutdown leaves it, then restores it.
template <class F> void withoutAreas(F&& body) {
    MemorySys& sys = MemorySys::getInstance();
    const bool enabled = sys.areAreasEnabled();
    sys.resetAreaSelection();
    body();
    if (enabled) SetupMemoryAreas();
}

TEST(OperatorNew, BeforeSetupBlocksComeFromTheCHeapAndGoBackThere) {
    nn::mem::StandardAllocator& heap = cHeap();
    withoutAreas([&] {
        const std::size_t free0 = heap.GetTotalFreeSize();
        auto* p = new int(42);
        auto* a = new char[1000];
        EXPECT_TRUE(heap.Owns(p));
        EXPECT_TRUE(heap.Owns(a));
        EXPECT_FALSE(inAnyArea(p));
        EXPECT_EQ(getPoolRangeMap().find(reinterpret_cast<unsigned long>(p)), nullptr);
        delete p;
        delete[] a;
        EXPECT_EQ(heap.GetTotalFreeSize(), free0);

        // A C-heap block released with operator delete reaches the C heap as well.
        void* m = cheap::Malloc(300);
        ASSERT_TRUE(heap.Owns(m));
        ::operator delete(m);
        EXPECT_EQ(heap.GetTotalFreeSize(), free0);
    });
}

TEST(OperatorNew, AfterSetupBlocksComeFromTheDefaultArea) {
    cHeap();
    ensureAreas();
    MemoryPool* sys = GetAreaPool(0);
    ASSERT_NE(sys, nullptr);
    const u32 count0 = sys->getAllocationCount();

    auto* p = new int(7);
    EXPECT_TRUE(sys->contains(p));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(sys->getAllocationCount(), count0 + 1);
    delete p;
    EXPECT_EQ(sys->getAllocationCount(), count0);

    struct alignas(256) Wide {
        u8 bytes[300];
    };
    auto* w = new Wide[3];
    EXPECT_TRUE(sys->contains(w));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 256, 0u);
    delete[] w;

    // Every delete form releases by address.
    void* forms[] = {::operator new(10), ::operator new[](10), ::operator new(10, std::nothrow),
                     ::operator new(10, std::align_val_t(64))};
    for (void* f : forms)
        EXPECT_TRUE(sys->contains(f));
#if defined(__cpp_sized_deallocation)
    ::operator delete(forms[0], std::size_t(10));
    ::operator delete(forms[3], std::size_t(10), std::align_val_t(64));
#else
    ::operator delete(forms[0]);
    ::operator delete(forms[3], std::align_val_t(64));
#endif
    ::operator delete[](forms[1]);
    ::operator delete(forms[2], std::nothrow);
    EXPECT_EQ(sys->getAllocationCount(), count0);

    // A block from before the set-up is still released to the C heap.
    void* early = nullptr;
    withoutAreas([&] { early = ::operator new(64); });
    EXPECT_FALSE(sys->contains(early));
    EXPECT_TRUE(cHeap().Owns(early));
    ::operator delete(early);
}

TEST(OperatorNew, ExhaustionEndsTheProgramNamingTheAreaAndNothrowYieldsNull) {
    cHeap();
    ensureAreas();
    const std::size_t huge = std::size_t(1) << 40;
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new(huge, std::align_val_t(64), std::nothrow), nullptr);
    withoutAreas([&] { EXPECT_EQ(::operator new(huge, std::nothrow), nullptr); });

    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const char* area = GetAreaPool(0)->getName();
    EXPECT_DEATH((void)::operator new(huge), std::string("area \"") + area + "\" cannot supply 1099511627776 bytes");
    EXPECT_DEATH((void)::operator new[](huge, std::align_val_t(64)),
                 "cannot supply 1099511627776 bytes \\(alignment 64\\)");
    withoutAreas(
        [&] { EXPECT_DEATH((void)::operator new(huge), "area \"C heap\" cannot supply 1099511627776 bytes"); });

    // A zero-sized request still gets a block of its own.
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    ::operator delete(a);
    ::operator delete(b);
    ::operator delete(nullptr);
}

TEST(OperatorNew, GoogleTestAndTheLibraryKeepWorkingOnTheAreas) {
    cHeap();
    ensureAreas();
    MemoryPool* sys = GetAreaPool(0);
    std::map<std::string, std::vector<std::string>> table;
    for (int i = 0; i < 2000; ++i)
        table["key" + std::to_string(i % 97)].push_back(std::string(i % 300, 'x'));
    EXPECT_EQ(table.size(), 97u);
    const std::string big(1000, 'z');
    EXPECT_TRUE(sys->contains(big.data()));
    EXPECT_EQ(testing::PrintToString(table["key5"].size()), "21");
    EXPECT_NONFATAL_FAILURE(ADD_FAILURE() << std::string(500, 'y'), "yyyy");
    table.clear();
}

TEST(OvMemory, AllocateNamesAnAreaAndNegativeIdsMeanSys) {
    cHeap();
    ensureAreas();
    struct Case {
        Ov::Memory::MemorySpaces area;
        int poolId;
    };
    const Case cases[] = {{Ov::Memory::MemorySpaces(-2), 0}, {Ov::Memory::MemorySpaces(-1), 0},
                          {Ov::Memory::MS_MENU, 8},          {Ov::Memory::MS_BATTLE, 1},
                          {Ov::Memory::MS_SAVELOAD, 18},     {Ov::Memory::MS_debug, 28}};
    for (const Case& c : cases) {
        MemoryPool* pool = GetAreaPool(c.poolId);
        const u32 count0 = pool->getAllocationCount();
        void* p = Ov::Memory::Allocate(256, 64, c.area, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(pool->contains(p)) << c.poolId;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        EXPECT_EQ(pool->getAllocationCount(), count0 + 1);
        Ov::Memory::Free(p);
        EXPECT_EQ(pool->getAllocationCount(), count0);
    }
    EXPECT_EQ(Ov::Memory::Allocate(16, 8, Ov::Memory::MemorySpaces(4), __FILE__, __LINE__), nullptr);
    EXPECT_EQ(Ov::Memory::Allocate(16, 8, Ov::Memory::MemorySpaces(200), __FILE__, __LINE__), nullptr);
    EXPECT_EQ(Ov::Memory::Allocate(u64(1) << 40, 8, Ov::Memory::MS_STAGE, __FILE__, __LINE__), nullptr);
    Ov::Memory::FreeBlock(nullptr);
}

TEST(CHeap, FailuresSetEnomem) {
    nn::mem::StandardAllocator& heap = cHeap();
    struct Case {
        const char* what;
        void* (*call)();
    };
    const Case cases[] = {
        {"calloc overflow", [] { return cheap::Calloc(u64(1) << 33, u64(1) << 32); }},
        {"calloc too large", [] { return cheap::Calloc(HeapSize, 2); }},
        {"malloc too large", [] { return cheap::Malloc(HeapSize * 2); }},
        {"aligned too large", [] { return cheap::AlignedAlloc(64, HeapSize * 2); }},
        {"alignment not a power of two", [] { return cheap::AlignedAlloc(48, 64); }},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(c.call(), nullptr) << c.what;
        EXPECT_EQ(errno, ENOMEM) << c.what;
    }
    void* p = cheap::Calloc(10, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(heap.Owns(p));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(static_cast<u8*>(p)[i], 0);
    void* a = cheap::AlignedAlloc(256, 10);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 256, 0u);
    errno = 0;
    EXPECT_EQ(cheap::Realloc(p, HeapSize * 2), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    p = cheap::Realloc(p, 5000);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(static_cast<u8*>(p)[i], 0);
    cheap::Free(p);
    cheap::Free(a);
    cheap::Free(nullptr);
}

TEST(AllocationEntryPoints, HoldersAndTheFailureHandler) {
    cHeap();
    ensureAreas();
    MemoryPool* menu = GetAreaPool(8);
    const u32 count0 = menu->getAllocationCount();

    struct Holder {
        MemoryPool* pool;
    } holder{menu};
    void* p = allocateFromPool(menu, 100, 16);
    EXPECT_FALSE(FreeIfOwned(&holder, reinterpret_cast<void*>(1)));
    EXPECT_TRUE(FreeIfOwned(&holder, p));
    EXPECT_EQ(menu->getAllocationCount(), count0);

    CompressibleData data{allocateZeroedFromPool(menu, 64, 8), 64};
    ASSERT_NE(data.data, nullptr);
    FreeCompressibleData(&data);
    EXPECT_EQ(data.data, nullptr);
    EXPECT_EQ(data.size, 0u);

    PoolBlock block{menu, new (menu, 32u) u64[4]};
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.block) % 32, 0u);
    block.release();
    EXPECT_EQ(block.block, nullptr);
    EXPECT_EQ(menu->getAllocationCount(), count0);

    // The memory system's handler answers for a pool that has nothing.
    static u64 spare[4];
    MemorySys& sys = MemorySys::getInstance();
    sys.setAllocationFailureHandler([](MemoryPool*, u64, u32) -> void* { return spare; });
    EXPECT_EQ(allocateFromPool(GetAreaPool(14), u64(1) << 30, 8), spare);
    sys.setAllocationFailureHandler(nullptr);
    EXPECT_EQ(allocateFromPool(GetAreaPool(14), u64(1) << 30, 8), nullptr);
    EXPECT_EQ(allocateFromPool(nullptr, 8, 8), nullptr);
}

} // namespace
