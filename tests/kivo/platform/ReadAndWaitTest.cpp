// The synchronous file wait on the game fiber: blocking during start-up, yielding afterwards,
// and giving up at once when the layer shuts down.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FileLayerTestSupport.h"
#include "kivo/application/core/GameFiber.h"
#include "kivo/application/core/GameFramework.h"
#include "ov/threading/KestoFiberManager.h"

namespace {

using namespace filelayer_test;

class ReadAndWaitTest : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        data = Pattern(600, 3);
        Write("held.bin", data);
        WriteTable({});
        MountLayer();
    }
    void TearDown() override {
        Kivo::Application::FiberYieldEnabled = false;
        files.Open();
        FileLayerTest::TearDown();
    }

    // A fiber that reads held.bin with ReadAndWait and records the result.
    std::shared_ptr<Ov::Threading::Fiber> MakeReader(Ov::Threading::Kesto::KestoFiberManager& fibers) {
        Ov::Threading::FiberDesc desc;
        desc.name = Ov::String("MainUpdate");
        desc.stackSize = 256 * 1024;
        desc.body = [this] {
            Kivo::Application::t_inGameFiber = true;
            FileDesc* d = fs->Open("held.bin", 0);
            buffer.assign(data.size(), 0);
            result = d != nullptr ? d->ReadAndWait(buffer.data(), static_cast<u32>(buffer.size())) : 0;
            done = true;
            for (;;)
                Kivo::Application::YieldGameFiber();
        };
        std::shared_ptr<Ov::Threading::Fiber> fiber = fibers.CreateFiber(desc);
        fibers.AddFiber(fiber);
        return fiber;
    }

    std::vector<u8> data;
    std::vector<u8> buffer;
    u32 result = 0xFFFFFFFFu;
    bool done = false;
};

TEST_F(ReadAndWaitTest, DuringStartUpTheFiberBlocksOnTheRequestUntilTheFileIsRead) {
    Ov::Threading::Kesto::KestoFiberManager fibers;
    auto fiber = MakeReader(fibers);
    files.Close("held.bin");
    // The read is let go only once the reader has waited a while at the gate.
    std::thread opener([this] {
        files.WaitAtGate();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        files.Open();
    });
    fibers.Run(); // one pass: the wait does not give the thread back
    opener.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, data.size());
    EXPECT_EQ(buffer, data);
    fibers.RemoveFiber(fiber);
}

TEST_F(ReadAndWaitTest, AfterStartUpTheFiberYieldsAndAShutDownEndsTheWaitWithZero) {
    Kivo::Application::GameFramework::NotifyStartupFinished();
    ASSERT_TRUE(Kivo::Application::FiberYieldEnabled.load());
    Ov::Threading::Kesto::KestoFiberManager fibers;
    auto fiber = MakeReader(fibers);
    files.Close("held.bin");
    fibers.Run();
    files.WaitAtGate();
    for (int frame = 0; frame < 3; ++frame) {
        fibers.Run(); // display frames go on while the read is held
        EXPECT_FALSE(done);
    }
    fs->stopRequested = 1;
    fibers.Run();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, 0u);
    fibers.RemoveFiber(fiber);
}

} // namespace
