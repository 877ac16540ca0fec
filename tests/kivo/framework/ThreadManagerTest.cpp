#include "kivo/framework/ThreadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/threading/KestoThreadManager.h"

namespace {

using Kivo::Framework::ThreadDesc;
using Kivo::Framework::ThreadManager;

TEST(ThreadDescTest, SetNameNumbersWithOneBlankAndCutsToTheField) {
    ThreadDesc d;
    d.Init();
    EXPECT_EQ(d.entry, nullptr);
    EXPECT_EQ(d.priority, 0u);
    EXPECT_EQ(d.stackSize, 0u);
    d.SetName("bg thread", true, 2);
    EXPECT_STREQ(d.name, "bg thread 2");
    d.SetName("FileSystem::Read", false, 7);
    EXPECT_STREQ(d.name, "FileSystem::Read");
    d.SetName("a name that is far too long for the field", false, 0);
    EXPECT_EQ(std::strlen(d.name), sizeof d.name - 1);
}

struct Seen {
    std::atomic<int> runs{0};
    unsigned size = 99;
    const void* address = reinterpret_cast<const void*>(1);
    int value = 0;
};
Seen g_seen;

int Body(unsigned size, const void* argument) {
    g_seen.size = size;
    g_seen.address = argument;
    if (argument != nullptr && size == sizeof(int)) std::memcpy(&g_seen.value, argument, sizeof(int));
    ++g_seen.runs;
    return 0;
}

TEST(GameThreadManagerTest, ThreadsGetTheirOwnCopyOfTheArgumentOrNone) {
    if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    Ov::Threading::Kesto::KestoThreadManager framework;
    ThreadDesc d;
    d.Init();
    d.SetName("test thread", true, 1);
    d.entry = Body;
    d.priority = 32;
    d.stackSize = 32768;
    std::shared_ptr<Ov::Threading::Thread> thread = ThreadManager::CreateThread(d);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->priority, 32);
    EXPECT_EQ(thread->stackSize, 32768);

    ASSERT_TRUE(ThreadManager::StartThread(thread, 0, nullptr));
    thread->Join();
    EXPECT_EQ(g_seen.size, 0u);
    EXPECT_EQ(g_seen.address, nullptr);

    {
        int local = 1234; // gone before the body reads its copy
        ASSERT_TRUE(ThreadManager::StartThread(thread, sizeof local, &local));
    }
    thread->Join();
    EXPECT_EQ(g_seen.size, sizeof(int));
    EXPECT_NE(g_seen.address, nullptr);
    EXPECT_EQ(g_seen.value, 1234);

    // Without new data the copy stays as it was.
    ASSERT_TRUE(ThreadManager::StartThread(thread, 0, nullptr));
    thread->Join();
    EXPECT_EQ(g_seen.value, 1234);
    EXPECT_EQ(g_seen.runs, 3);

    d.entry = nullptr;
    EXPECT_EQ(ThreadManager::CreateThread(d), nullptr);
}

} // namespace
