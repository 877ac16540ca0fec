#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"
#include "ks/memory/PoolRegistry.h"

using namespace ks::memory;

namespace {

void ensureAreas() {
    static const bool done = [] {
        SetupMemoryAreas();
        return true;
    }();
    (void)done;
}

struct Expected {
    int id;
    const char* name;
    u64 budget;
    u32 flags;
    u64 blockMiB;
};

constexpr u64 MiB = 0x100000;
const Expected SystemAreas[] = {
    {0, "sys", 0xDC00000, 0x21, 222},     {1, "BATTLE", 0x1E00000, 0, 32},      {2, "OBJECT", 0xBC00000, 0x20, 190},
    {3, "BG", 0x8C00000, 0, 142},         {5, "EFFRAM", 0xA00000, 0, 12},       {6, "EFFROM", 0x1400000, 0, 22},
    {7, "EFFMGC", 0x2400000, 0, 38},      {8, "MENU", 0xC800000, 0, 202},       {9, "FONT", 0x1400000, 0x20, 22},
    {10, "RING", 0x2600000, 0, 40},       {11, "SOUND", 0xF00000, 0, 16},       {12, "SOUND_LIB", 0x1000000, 0x20, 18},
    {13, "FILESYSTEM", 0x2000000, 0, 34}, {14, "STAGE", 0x100000, 0, 2},        {15, "EVENT", 0x2800000, 0, 42},
    {16, "NETWORK", 0x100000, 0, 2},      {17, "TEXT", 0xA00000, 0, 12},        {18, "SAVELOAD", 0x2800000, 0x20, 42},
    {19, "GRAPHICS", 0x1000000, 0, 18},   {20, "DEBUG", 0xA00000, 0, 12},       {21, "DEBUG_MENU", 0x400000, 0, 6},
    {22, "gfx", 0x14000000, 0x20, 322},   {23, "vram", 0x3D800000, 0x400, 986}, {24, "layout", 0x16800000, 0, 362},
    {25, "collision", 0x800000, 0, 10},   {26, "movie", 0x6E00000, 0x20, 112},  {27, "temp", 0x2400000, 0x24, 38},
    {28, "debug", 0x3000000, 0x22, 50},
};

TEST(MemoryArea, DeclarationTableListsThe28AreasInOrder) {
    MemoryAreaDescTable table;
    BuildMemoryAreaDescTable(table);
    ASSERT_EQ(table.count, 28u);
    u64 budgets = 0, blocks = 0;
    for (u64 i = 0; i < 28; ++i) {
        const MemoryAreaDesc& d = table.entries[i];
        EXPECT_EQ(d.id, SystemAreas[i].id);
        EXPECT_STREQ(d.name, SystemAreas[i].name);
        EXPECT_EQ(d.size, SystemAreas[i].budget);
        EXPECT_EQ(d.flags, SystemAreas[i].flags);
        EXPECT_EQ(d.kind, 0u);
        EXPECT_EQ(areaBlockSize(d.size), SystemAreas[i].blockMiB * MiB) << d.name;
        budgets += d.size;
        blocks += areaBlockSize(d.size);
    }
    EXPECT_EQ(budgets, 3096444928u);
    EXPECT_EQ(blocks, 3006 * MiB);
    for (u64 i = 28; i < 64; ++i)
        EXPECT_EQ(table.entries[i].id, -1);
}

TEST(MemoryArea, SetupBuildsEveryAreaPoolWithExactlyItsBudget) {
    ensureAreas();
    const MemoryArea* table = GetMemoryAreaTable();
    for (const Expected& e : SystemAreas) {
        const MemoryArea& a = table[e.id];
        SCOPED_TRACE(e.name);
        ASSERT_NE(a.pool, nullptr);
        EXPECT_EQ(a.id, e.id);
        EXPECT_STREQ(a.name, e.name);
        EXPECT_EQ(a.label, a.name);
        EXPECT_EQ(a.parentId, -1);
        EXPECT_EQ(a.reservedSize, e.budget + 256);
        EXPECT_EQ(a.flags, e.flags | 0x1000000);
        EXPECT_EQ(a.block % MemoryAreaBlockUnit, 0u);
        EXPECT_EQ(reinterpret_cast<u64>(a.pool), a.block);
        EXPECT_EQ(a.pool->getSize(), e.budget);
        EXPECT_EQ(reinterpret_cast<u64>(a.pool->getBase()), a.block + 256);
        EXPECT_EQ(a.pool->getAttributes(), e.flags | 0x1000000);
        EXPECT_STREQ(a.pool->getName(), e.name);
        EXPECT_EQ(GetAreaPool(e.id), a.pool);
        // Registered, so a release by address finds the area.
        EXPECT_EQ(getPoolRangeMap().find(a.block + 256 + e.budget), a.pool);
        const bool threadSafe = e.flags & 0x20;
        EXPECT_EQ(static_cast<MemoryPoolBase*>(a.pool)->getPoolMutex().enabled != 0, threadSafe);
        EXPECT_EQ(static_cast<MemoryPoolBase*>(a.pool)->getMapMutex().enabled != 0, threadSafe);
    }
    // Id 4 is not declared; ids outside the table have no pool.
    for (int id : {4, 29, 127, -1, 128, -2})
        EXPECT_EQ(GetAreaPool(id), nullptr) << id;
    EXPECT_EQ(table[4].id, -1);
}

TEST(MemoryArea, DefaultTemporaryAndFirstAreas) {
    ensureAreas();
    MemorySys& sys = MemorySys::getInstance();
    EXPECT_TRUE(sys.areAreasEnabled());
    EXPECT_EQ(sys.getDefaultAreaId(), 0);
    EXPECT_EQ(sys.getTempAreaId(), 27);
    EXPECT_EQ(sys.getCurrentAreaPool(), GetAreaPool(0));
    EXPECT_EQ(sys.getTempPool(), GetAreaPool(27));
    EXPECT_STREQ(sys.getTempPool()->getName(), "temp");
    // The area made first is the debug area.
    EXPECT_EQ(sys.getDebugAreaId(), 28);
    EXPECT_EQ(sys.getDebugPool(), GetAreaPool(28));

    // Area blocks are usable memory right away.
    MemoryPool* stage = GetAreaPool(14);
    void* p = stage->allocate(0xF0000, 16);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xCD, 0xF0000);
    EXPECT_EQ(stage->allocate(0x20000, 16), nullptr); // past the 1 MiB budget
    stage->free(p);
}

// Creation order shows in the shared mutexes: each thread-safe area takes the lowest free slots,
// so "debug" (created first) holds lower ones than "sys" and the others after it. Only a process
// where no other pool has taken and freed slots yet shows that order, so it runs in a fresh one.
bool threadSafeAreaSlotsFollowCreationOrder() {
    ensureAreas();
    const int threadSafeInOrder[] = {28, 0, 2, 9, 12, 18, 22, 26, 27};
    u32 previous = 0;
    bool ordered = true;
    for (int id : threadSafeInOrder) {
        const u32 slot = static_cast<MemoryPoolBase*>(GetAreaPool(id))->getPoolMutex().slot;
        if (id != threadSafeInOrder[0] && slot <= previous) {
            std::fprintf(stderr, "area %d has slot %u after %u\n", id, slot, previous);
            ordered = false;
        }
        previous = slot;
    }
    std::fflush(stderr);
    return ordered;
}

TEST(MemoryAreaDeathTest, ThreadSafeAreasTakeMutexSlotsInCreationOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(threadSafeAreaSlotsFollowCreationOrder() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(MemoryArea, ShutdownResetSendsSelectionBackAndSetupRestoresIt) {
    ensureAreas();
    MemorySys& sys = MemorySys::getInstance();
    MemoryPool* sysPool = GetAreaPool(0);
    sys.resetAreaSelection();
    EXPECT_FALSE(sys.areAreasEnabled());
    EXPECT_EQ(sys.getDefaultAreaId(), -1);
    EXPECT_EQ(sys.getTempAreaId(), -1);
    EXPECT_EQ(sys.getCurrentAreaPool(), nullptr);
    EXPECT_EQ(sys.getTempPool(), nullptr);
    EXPECT_EQ(sys.getDebugPool(), nullptr);
    EXPECT_EQ(GetAreaPool(0), sysPool); // the areas themselves stay

    // Declaring again creates nothing new and picks the ids up again.
    SetupMemoryAreas();
    EXPECT_EQ(GetAreaPool(0), sysPool);
    EXPECT_EQ(sys.getDefaultAreaId(), 0);
    EXPECT_EQ(sys.getTempAreaId(), 27);
}

TEST(MemoryArea, CustomTableCreatesTheFirstFlaggedAreaFirstAndLastFlagWins) {
    ensureAreas();
    MemoryAreaDescTable table;
    table.entries[0] = {100, "a", 0x10000, 0, 0x20 | 0x01};
    table.entries[1] = {101, "b", 0x10000, 0, 0x20 | 0x02};
    table.entries[2] = {102, "c", 0x10000, 0, 0x20 | 0x02 | 0x04};
    table.entries[3] = {103, "d", 0x10000, 0, 0x20 | 0x01};
    table.entries[4] = {200, "outside", 0x10000, 0, 0x20}; // no table entry for it
    table.count = 5;
    MemorySys& sys = MemorySys::getInstance();
    sys.setupAreas(table);
    auto slot = [](int id) { return static_cast<MemoryPoolBase*>(GetAreaPool(id))->getPoolMutex().slot; };
    ASSERT_NE(GetAreaPool(101), nullptr);
    EXPECT_LT(slot(101), slot(100));
    EXPECT_LT(slot(100), slot(102));
    EXPECT_LT(slot(102), slot(103));
    EXPECT_EQ(sys.getDefaultAreaId(), 103);
    EXPECT_EQ(sys.getTempAreaId(), 102);
    SetupMemoryAreas(); // back to the system's selection
    EXPECT_EQ(sys.getDefaultAreaId(), 0);
    EXPECT_EQ(sys.getTempAreaId(), 27);
}

void* g_lateBlock = nullptr;

void releaseLateBlock() {
    ks::memory::free(g_lateBlock);
}

// A static that outlives the area table releases its area block at exit, after the block went
// back to the operating system: the release is dropped and the process ends normally.
TEST(MemoryAreaDeathTest, ReleaseAfterTheAreasAreGoneAtExitIsHarmless) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(releaseLateBlock);
            ensureAreas();
            g_lateBlock = GetAreaPool(1)->allocate(64, 16);
            if (!g_lateBlock) std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A look-up of an area before any pool exists makes the area table before the pool registry;
// the table's exit-time teardown still takes its pools out of a registry that is alive.
TEST(MemoryAreaDeathTest, AnEarlyAreaLookUpStillEndsTheProcessCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (GetAreaPool(1) != nullptr) std::_Exit(3);
            ensureAreas();
            if (GetAreaPool(1) == nullptr) std::_Exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
