#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "kivo/application/background/BgManager.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/platform/GameFileRead.h"
#include "ov/threading/KestoThreadManager.h"

using namespace Kivo::Application;

namespace {

std::vector<Kivo::Platform::GameFileRequest> g_reads;
std::atomic<std::thread::id> g_readThread;
bool g_failRead = false;

// A file layer over bytes in memory: the allocate and receive callbacks run as they would on
// the read and decode threads.
bool MemoryReader(const Kivo::Platform::GameFileRequest& read, Kivo::Platform::GameFileAllocate allocate,
                  Kivo::Platform::GameFileReceive receive, void* user) {
    g_reads.push_back(read);
    g_readThread = std::this_thread::get_id();
    if (g_failRead) return false;
    const u8 bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, static_cast<u8>(read.index)};
    void* dst = allocate(sizeof(bytes), user);
    if (dst == nullptr) return false;
    std::memcpy(dst, bytes, sizeof(bytes));
    receive(dst, sizeof(bytes), user);
    return true;
}

class BgLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetBgLoadState();
        g_reads.clear();
        g_failRead = false;
        Kivo::Platform::SetGameFileReader(MemoryReader);
        ASSERT_TRUE(CreateBackgroundTaskSlots());
    }
    void TearDown() override {
        ResetBgLoadState(); // joins slot 1
        ShutdownBackgroundTaskSlots();
        Kivo::Platform::SetGameFileReader(nullptr);
    }
    BgManager::LoadState WaitForLoad() {
        for (int i = 0; i < 5000; ++i) {
            const BgManager::LoadState s = BgManager::LoadUpdate();
            if (s != BgManager::LoadRunning) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return BgManager::LoadUpdate();
    }
    Ov::Threading::Kesto::KestoThreadManager threads;
};

TEST_F(BgLoadTest, CommonDataIsReadFromFile100Index999) {
    ASSERT_TRUE(BgManager::LoadBgCommonData());
    ASSERT_EQ(g_reads.size(), 1u);
    EXPECT_EQ(g_reads[0].fileId, 100);
    EXPECT_EQ(g_reads[0].index, 999);
    EXPECT_EQ(g_reads[0].flags, 32u);
    ASSERT_NE(g_bgLoadState.commonData, nullptr);
    EXPECT_EQ(g_bgLoadState.commonData->size, 12u);
    EXPECT_EQ(static_cast<const u8*>(g_bgLoadState.commonData->data)[0], 1);

    Kivo::Platform::SetGameFileReader(nullptr);
    EXPECT_FALSE(BgManager::LoadBgCommonData());
}

TEST_F(BgLoadTest, UpdateLoadRunsOnSlotOneAndPublishesTheBytes) {
    BgManager::RequestUpdateLoad(77);
    const BgManager::LoadState state = WaitForLoad();
    ASSERT_EQ(state, BgManager::LoadDone);
    ASSERT_EQ(g_reads.size(), 1u);
    EXPECT_EQ(g_reads[0].fileId, 150);
    EXPECT_EQ(g_reads[0].index, 77);
    EXPECT_NE(g_readThread.load(), std::this_thread::get_id());
    EXPECT_EQ(g_bgLoadState.updateArrived.load(), 1u);
    ASSERT_NE(g_bgLoadState.updateData, nullptr);
    EXPECT_EQ(static_cast<const u8*>(g_bgLoadState.updateData)[11], 77);
    EXPECT_TRUE(IsBackgroundTaskDone(1));

    // A second load replaces the first one's bytes.
    BgManager::RequestUpdateLoad(5);
    ASSERT_EQ(WaitForLoad(), BgManager::LoadDone);
    EXPECT_EQ(static_cast<const u8*>(g_bgLoadState.updateData)[11], 5);
}

TEST_F(BgLoadTest, FailedReadEndsTheLoadAsFailed) {
    g_failRead = true;
    BgManager::RequestUpdateLoad(3);
    EXPECT_EQ(WaitForLoad(), BgManager::LoadFailed);
    EXPECT_EQ(g_bgLoadState.updateArrived.load(), 0u);
}

} // namespace
