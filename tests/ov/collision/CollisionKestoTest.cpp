#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ks/collision/DynamicsWorld.h"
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

TEST(CollisionKesto, DebugViewsFollowTheSwitches) {
    CollisionKesto service(CollisionPool());
    EXPECT_EQ(service.vectorA[0], 1.0f); // red until set
    service.DrawDebugViews(kIdentity);
    EXPECT_EQ(service.lastDebugLines[1], 0u);

    service.drawQueryLine = 1;
    service.SetVectorPairB(0, 0, 0, 1, 2, 3);
    service.SetVectorA(0, 1, 0);
    const u64 batches = ks::collision::Drawer::getSubmittedBatchCount();
    service.DrawDebugViews(kIdentity);
    EXPECT_EQ(service.lastDebugLines[1], 5u); // the line and four markers
    service.drawRectangle = 1;
    service.SetVectorPairC(-1, -1, 1, 1);
    service.drawWorld = 1;
    service.DrawDebugViews(kIdentity);
    EXPECT_EQ(service.lastDebugLines[2], 4u);
    EXPECT_EQ(ks::collision::Drawer::getSubmittedBatchCount(), batches + 4);
}

TEST(CollisionDrawer, QueryLineCarriesShortMarkersAtBothEnds) {
    ks::collision::Drawer drawer(kIdentity, 0x800E);
    const f32 from[3] = {1, 2, 3}, to[3] = {4, 5, 6}, color[3] = {1, 0, 0};
    drawer.drawLine(from, to, color);
    ASSERT_EQ(drawer.getLines().size(), 5u);
    for (size_t i = 1; i < 5; ++i) {
        const auto& l = drawer.getLines()[i];
        const f32 dx = l.to[0] - l.from[0], dy = l.to[1] - l.from[1], dz = l.to[2] - l.from[2];
        EXPECT_NEAR(dx * dx + dy * dy + dz * dz, 0.0001f, 1e-7f);
        EXPECT_EQ(dy, 0.0f);
    }
    EXPECT_EQ(drawer.getLayer(), 0x800E);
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
