#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ks/collision/DynamicsWorld.h"
#include "ks/collision/DebugDrawRecorder.h"
#include "ks/memory/MemoryArea.h"
#include "ov/collision/CollisionKesto.h"
#include "ov/graphics/KestoGraphicsManager.h"

using Ov::Collision::KiCollision;
using Ov::Collision::Kesto::CollisionKesto;

namespace {

ks::memory::MemoryPool* CollisionPool() {
    return ks::memory::GetAreaPool(25);
}

// Steps run on the physics thread, which keeps to one core; wait until the count reaches `n`
// (or give up after 30 s: a loaded machine can keep that core busy for a long time).
bool WaitForSteps(CollisionKesto& service, u64 n) {
    for (int i = 0; i < 30000 && service.GetStepCount() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return service.GetStepCount() >= n;
}

const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

TEST(CollisionKesto, EachStartStepRunsOneStepOnTheCollisionThread) {
    CollisionKesto service(CollisionPool());
    EXPECT_EQ(KiCollision::GetInstance(), &service);
    ASSERT_NE(service.GetWorld(), nullptr);
    EXPECT_TRUE(service.GetWorld()->isValid());
    // The thread marks itself running once it has started, which a loaded machine can delay.
    for (int i = 0; i < 30000 && !service.IsThreadRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(service.IsThreadRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(service.GetStepCount(), 0u); // waits for the first trigger

    for (u64 frame = 1; frame <= 3; ++frame) {
        service.WaitStep();
        service.StartStep();
        ASSERT_TRUE(WaitForSteps(service, frame));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(service.GetStepCount(), 3u);
}

TEST(CollisionKesto, StepWaitsWhileTheGameHoldsTheWorld) {
    CollisionKesto service(CollisionPool());
    nn::os::LockMutex(&service.GetWorldMutex());
    service.StartStep();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(service.GetStepCount(), 0u);
    nn::os::UnlockMutex(&service.GetWorldMutex());
    EXPECT_TRUE(WaitForSteps(service, 1));
}

TEST(CollisionKesto, DestroyingDuringAStepStopsTheThreadAfterIt) {
    auto service = std::make_unique<CollisionKesto>(CollisionPool());
    service->StartStep();
    service.reset(); // must not hang or crash
    EXPECT_EQ(KiCollision::GetInstance(), nullptr);
}

TEST(CollisionKesto, DebugViewsFollowTheSwitchesAndTheirLayers) {
    CollisionKesto service(CollisionPool());
    kivo::test::DebugDrawRecorder recorder;
    const f32 depth[4] = {32767.5f, 32767.5f, 0.0f, 1.0f};
    EXPECT_EQ(service.vectorA[0], 1.0f); // red until set
    service.DrawDebugViews(kIdentity, depth);
    EXPECT_TRUE(recorder.lines.empty()) << "all switches off";

    service.drawQueryLine = 1;
    service.SetVectorPairB(0, 0, 0, 1, 2, 3);
    service.SetVectorA(0, 1, 0);
    service.drawRectangle = 1;
    service.SetVectorPairC(-1, -1, 1, 1);
    service.drawWorld = 1; // an empty world submits nothing
    service.DrawDebugViews(kIdentity, depth);
    ASSERT_EQ(recorder.lines.size(), 2u);
    struct Case {
        u32 lineCount, color;
        u8 layer;
    };
    const Case cases[] = {{5, 0xFF00FF00u, 0x0E}, {4, 0x800000FFu, 0x0C}};
    for (size_t i = 0; i < 2; ++i) {
        const auto& l = recorder.lines[i];
        EXPECT_EQ(l.vertices.size(), 2 * cases[i].lineCount) << i;
        EXPECT_EQ(l.layer, cases[i].layer) << i;
        EXPECT_EQ(l.subLayer, 0x80) << i;
        for (const auto& v : l.vertices)
            EXPECT_EQ(kivo::test::DebugDrawRecorder::colorOf(v), cases[i].color) << i;
    }
    EXPECT_EQ(service.lastDebugLines[0], 0u);
    EXPECT_EQ(service.lastDebugLines[1], 5u);
    EXPECT_EQ(service.lastDebugLines[2], 4u);
}

TEST(CollisionKesto, ScreenSizeComesFromTheGraphicsManager) {
    CollisionKesto service(CollisionPool());
    int w = -1, h = -1;
    {
        Ov::Graphics::ksGraphics::KestoGraphicsManager graphics(800, 600, 800, 600, nullptr);
        graphics.Initialize();
        service.GetScreenSize(w, h);
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
    }
    service.GetScreenSize(w, h);
    EXPECT_EQ(w, 0);
}
