#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>

#include "nn/os/CoreMapping.h"
#include "nn/os/Memory.h"
#include "nn/os/Results.h"
#include "nn/os/Tick.h"

namespace {

std::size_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long long total = 0, resident = 0;
    if (f == nullptr) return 0;
    if (std::fscanf(f, "%llu %llu", &total, &resident) != 2) resident = 0;
    std::fclose(f);
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST(MemoryBlock, SizesMustBeNonZeroMultiplesOfTheUnit) {
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{0x1FFFFF}, std::size_t{0x200001}, std::size_t{0x300000}}) {
        uintptr_t address = 123;
        EXPECT_EQ(nn::os::AllocateMemoryBlock(&address, size), nn::os::ResultInvalidParameter()) << size;
        EXPECT_EQ(address, 0u) << size;
    }
    EXPECT_EQ(nn::os::AllocateMemoryBlock(nullptr, 0x200000), nn::os::ResultInvalidParameter());
}

TEST(MemoryBlock, LargeReservationsCommitNothingUpFront) {
    // About what the memory areas take at start-up, in a few blocks.
    const std::size_t sizes[] = {std::size_t{986} << 20, std::size_t{362} << 20, std::size_t{1646} << 20,
                                 std::size_t{2} << 20};
    uintptr_t blocks[4] = {};
    std::size_t before = ResidentBytes();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(nn::os::AllocateMemoryBlock(&blocks[i], sizes[i]).IsSuccess()) << i;
        EXPECT_EQ(blocks[i] % nn::os::MemoryBlockUnitSize, 0u);
        auto* p = reinterpret_cast<volatile u8*>(blocks[i]);
        p[0] = 0xAB; // first and last pages are usable
        p[sizes[i] - 1] = 0xCD;
        EXPECT_EQ(p[0], 0xAB);
        EXPECT_EQ(p[sizes[i] - 1], 0xCD);
    }
    std::size_t after = ResidentBytes();
    EXPECT_LT(after > before ? after - before : 0, std::size_t{64} << 20);
    for (int i = 0; i < 4; ++i)
        nn::os::FreeMemoryBlock(blocks[i], sizes[i]);
}

TEST(MemoryInfo, ReportsTheMachineAndRecordsTheHeapSize) {
    nn::os::MemoryInfo info;
    nn::os::QueryMemoryInfo(&info);
    EXPECT_GT(info.totalAvailableMemorySize, 0);
    EXPECT_GT(info.totalUsedMemorySize, 0u);
    EXPECT_LE(info.totalUsedMemorySize, static_cast<std::size_t>(info.totalAvailableMemorySize));
    EXPECT_GE(info.threadCount, 1);

    std::size_t heap =
        (static_cast<std::size_t>(info.totalAvailableMemorySize) - info.totalUsedMemorySize) & ~std::size_t{0x1FFFFF};
    EXPECT_TRUE(nn::os::SetMemoryHeapSize(heap).IsSuccess());
    nn::os::QueryMemoryInfo(&info);
    EXPECT_EQ(info.totalMemoryHeapSize, heap);
    EXPECT_TRUE(nn::os::SetMemoryHeapSize(0).IsSuccess());
    EXPECT_TRUE(nn::os::SetMemoryHeapSize(0x200000 + 1).IsFailure());
}

TEST(HostArgs, AreKeptAsGiven) {
    char a0[] = "kivo", a1[] = "--frames";
    char* argv[] = {a0, a1, nullptr};
    nn::os::SetHostArgs(2, argv);
    EXPECT_EQ(nn::os::GetHostArgc(), 2);
    EXPECT_EQ(nn::os::GetHostArgv(), argv);
}

TEST(Tick, IsMonotonicNanoseconds) {
    EXPECT_EQ(nn::os::GetSystemTickFrequency(), 1000000000);
    nn::os::Tick a = nn::os::GetSystemTick();
    nn::os::Tick b = nn::os::GetSystemTick();
    EXPECT_GE((b - a).GetInt64Value(), 0);
    EXPECT_EQ(nn::os::ConvertToTimeSpan(nn::os::Tick(1500000)).GetMilliSeconds(), 1);
    EXPECT_EQ(nn::os::ConvertToTick(nn::TimeSpan::FromMicroSeconds(7)).GetInt64Value(), 7000);
}

TEST(CoreMapping, PrioritiesMapToNice) {
    struct Case {
        int priority, nice;
    } cases[] = {{0, 0}, {15, 0}, {16, 0}, {17, 1}, {24, 8}, {31, 15}, {-4, 0}, {99, 15}};
    for (const Case& c : cases)
        EXPECT_EQ(nn::os::host::PriorityToNice(c.priority), c.nice) << c.priority;
}

TEST(CoreMapping, ConsoleCoresLandOnTheProcessCpus) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int n = nn::os::host::HostCpuCount();
    ASSERT_EQ(n, CPU_COUNT(&allowed));
    cpu_set_t set;
    EXPECT_FALSE(nn::os::host::MapCoreMaskToCpuSet(0, &set));
    EXPECT_FALSE(nn::os::host::MapCoreMaskToCpuSet(0x8, &set)); // no fourth application core
    struct Case {
        u64 mask;
        int cores;
    } cases[] = {{1, 1}, {2, 1}, {4, 1}, {6, 2}, {7, 3}};
    for (const Case& c : cases) {
        ASSERT_TRUE(nn::os::host::MapCoreMaskToCpuSet(c.mask, &set)) << c.mask;
        EXPECT_EQ(CPU_COUNT(&set), std::min(c.cores, n)) << c.mask;
        cpu_set_t outside;
        CPU_XOR(&outside, &set, &allowed);
        CPU_AND(&outside, &outside, &set);
        EXPECT_EQ(CPU_COUNT(&outside), 0) << "mask " << c.mask << " left the process's CPUs";
    }
}

} // namespace
