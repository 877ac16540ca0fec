#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "ks/collision/DynamicsBody.h"
#include "ks/collision/DynamicsShape.h"
#include "ks/collision/DynamicsWorld.h"
#include "ks/memory/MemoryArea.h"
#include "ov/collision/CollisionKesto.h"
#include "ov/graphics/KestoGraphicsManager.h"

using Ov::Collision::CollisionBodyDesc;
using Ov::Collision::CollisionTriangle;
using Ov::Collision::KiCollisionBody;
using Ov::Collision::Kesto::CollisionBodyKesto;
using Ov::Collision::Kesto::CollisionKesto;

namespace {

const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

CollisionBodyDesc Desc(f32 x, f32 y, f32 z, u32 group = 1, f32 rx = 0, f32 ry = 0, f32 rz = 0) {
    return CollisionBodyDesc{{x, y, z, 1}, {rx, ry, rz, 0}, group, 11, 22};
}

CollisionBodyKesto& Kesto(const std::shared_ptr<KiCollisionBody>& body) {
    return static_cast<CollisionBodyKesto&>(*body);
}

// An 800 x 600 screen; with identity matrices a screen point (x, y) casts the ray along -z at
// (2x/800 - 1, 1 - 2y/600) from z = -1 to z = 0.
class CollisionQueryTest : public ::testing::Test {
protected:
    CollisionQueryTest() : graphics(800, 600, 800, 600, nullptr), service(ks::memory::GetAreaPool(25)) {
        graphics.Initialize();
        std::copy(kIdentity, kIdentity + 16, graphics.projection);
        std::copy(kIdentity, kIdentity + 16, graphics.view);
    }

    std::shared_ptr<KiCollisionBody> AddBox(f32 x, f32 y, f32 z, u32 group = 1, f32 half = 0.1f) {
        auto body = service.CreateBoxBody(Desc(x, y, z, group), half, half, half);
        service.AddBody(body);
        return body;
    }

    std::vector<Ov::Collision::CollisionHit>& Query(f32 x, f32 y, u32 mask = 0xFFFFFFFFu) {
        return service.RayTestFromScreen(x, y, mask)->hits;
    }

    Ov::Graphics::ksGraphics::KestoGraphicsManager graphics;
    CollisionKesto service;
};

} // namespace

TEST(CollisionBodies, EachKindGetsItsEngineFlagsAndPlacement) {
    CollisionKesto service(ks::memory::GetAreaPool(25));
    const f32 vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    struct Case {
        const char* kind;
        std::shared_ptr<KiCollisionBody> body;
        u32 flags;
    };
    const Case cases[] = {
        {"box", service.CreateBoxBody(Desc(1, 2, 3, 0x40), 1, 1, 1), 0x105},
        {"capsule", service.CreateCapsuleBody(Desc(1, 2, 3, 0x40), 0.5f, 3.0f), 0x106},
        {"mesh", service.CreateMeshBody(Desc(1, 2, 3, 0x40), vertices, 3), 0x105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_NE(c.body, nullptr);
        CollisionBodyKesto& b = Kesto(c.body);
        ASSERT_TRUE(b.body);
        EXPECT_EQ(b.body->getFlags(), c.flags);
        EXPECT_EQ(b.body->getCollisionGroup(), 0x40);
        EXPECT_EQ(b.body->getCollisionMask(), 0x10000);
        EXPECT_EQ(b.body->getUserIndex(), 11);
        EXPECT_EQ(b.body->getUserIndex2(), 22);
        EXPECT_EQ(b.userValue0, 11u);
        EXPECT_EQ(b.group, 0x40u);
        EXPECT_FALSE(c.body->IsInWorld()); // the game adds it
        f32 x, y, z;
        c.body->GetPosition(x, y, z);
        EXPECT_EQ(x, 1.0f);
        EXPECT_EQ(y, 2.0f);
        EXPECT_EQ(z, 3.0f);
    }
    EXPECT_TRUE(service.GetBodies().empty());
}

TEST(CollisionBodies, MeshesTakeWholeTrianglesOnly) {
    CollisionKesto service(ks::memory::GetAreaPool(25));
    f32 vertices[30];
    for (int i = 0; i < 30; ++i)
        vertices[i] = static_cast<f32>((i * 7) % 5);
    CollisionTriangle triangles[2] = {};
    for (auto& t : triangles) {
        t.vertices[1][0] = 1;
        t.vertices[2][1] = 1;
    }
    struct Case {
        std::shared_ptr<KiCollisionBody> body;
        int triangles;
    };
    const Case cases[] = {
        {service.CreateMeshBody(Desc(0, 0, 0), vertices, 7), 2},
        {service.CreateMeshBody(Desc(0, 0, 0), vertices, 9), 3},
        {service.CreateMeshBody(Desc(0, 0, 0), vertices, 2), 0},
        {service.CreateMeshBody(Desc(0, 0, 0), nullptr, 6), 0},
        {service.CreateMeshBodyFromTriangles(Desc(0, 0, 0), triangles, 2), 2},
        {service.CreateMeshBodyFromTriangles(Desc(0, 0, 0), triangles, 0), 0},
        {service.CreateMeshBodyFromTriangles(Desc(0, 0, 0), triangles, -1), 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        auto* shape = dynamic_cast<ks::collision::DynamicsShapeMesh*>(Kesto(cases[i].body).shape.get());
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->getMesh()->getTriangleCount(), cases[i].triangles);
        EXPECT_EQ(shape->isEmpty(), cases[i].triangles == 0);
        service.AddBody(cases[i].body); // an empty mesh is a body like any other
    }
    service.StartStep();
    service.WaitStep();
}

TEST_F(CollisionQueryTest, ScreenEdgesAreInsideAndBeyondThemNothingIs) {
    struct Case {
        f32 x, y;
        f32 boxX, boxY;
        bool hit;
    };
    const Case cases[] = {
        {400, 300, 0, 0, true},     {800, 300, 1, 0, true},      {400, 600, 0, -1, true},
        {0, 0, -1, 1, true},        {-0.5f, 300, -1, 0, false},  {400, -0.5f, 0, 1, false},
        {800.5f, 300, 1, 0, false}, {400, 600.5f, 0, -1, false}, {200, 150, 0.5f, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        service.RemoveAllBodies();
        auto box = AddBox(c.boxX, c.boxY, -0.5f);
        auto& hits = Query(c.x, c.y);
        ASSERT_EQ(hits.size(), c.hit ? 1u : 0u);
        if (c.hit) {
            EXPECT_EQ(hits[0].body, &Kesto(box));
            // The ray runs from z = -1 towards z = 0 and meets the face at z = -0.6.
            EXPECT_NEAR(hits[0].point[2], -0.6f, 1e-4f);
            EXPECT_NEAR(hits[0].fraction, 0.4f, 1e-4f);
            EXPECT_NEAR(hits[0].distance, 0.1f, 1e-4f);
            EXPECT_NEAR(hits[0].normal[2], -1.0f, 1e-4f);
        }
    }
}

TEST_F(CollisionQueryTest, ScreenWithoutSizeHasNothingUnderThePoint) {
    AddBox(0, 0, -0.5f);
    graphics.Resize(0, 0);
    EXPECT_TRUE(Query(0, 0).empty());
}

TEST_F(CollisionQueryTest, RayFollowsTheInverseOfProjectionTimesView) {
    // P scales x, y by 2 and z by 0.5; V moves the world 5 back. Through (P V)^-1 the ray runs
    // from z = 3 to z = 5, and x, y are halved. The other order would start at z = 8.
    const f32 p[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    const f32 v[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    std::copy(p, p + 16, graphics.projection);
    std::copy(v, v + 16, graphics.view);
    auto box = AddBox(0.5f, 0, 4);
    auto& hits = Query(800, 300);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].point[2], 3.9f, 1e-4f);
    EXPECT_NEAR(hits[0].fraction, 0.45f, 1e-4f);
    EXPECT_NEAR(hits[0].normal[2], -1.0f, 1e-4f);
    EXPECT_TRUE(Query(400, 300).empty());
}

TEST_F(CollisionQueryTest, BodiesAreTurnedByTheirEulerAngles) {
    // A long box along x; a quarter turn about Z lays it along y.
    const f32 quarter = 1.5707964f;
    struct Case {
        f32 rz;
        f32 x, y;
        bool hit;
    };
    for (const Case c : {Case{0, 520, 300, true}, Case{0, 400, 210, false}, Case{quarter, 520, 300, false},
                         Case{quarter, 400, 210, true}}) {
        SCOPED_TRACE(testing::Message() << c.rz << " at " << c.x << ", " << c.y);
        service.RemoveAllBodies();
        auto body = service.CreateBoxBody(Desc(0, 0, -0.5f, 1, 0, 0, c.rz), 0.5f, 0.05f, 0.05f);
        service.AddBody(body);
        EXPECT_EQ(Query(c.x, c.y).size(), c.hit ? 1u : 0u);
    }
}

TEST_F(CollisionQueryTest, CapsuleHeightIncludesItsCaps) {
    // Radius 0.2, total height 1.6: the capsule reaches y = 0.8.
    auto capsule = service.CreateCapsuleBody(Desc(0, 0, -0.5f), 0.2f, 1.6f);
    service.AddBody(capsule);
    EXPECT_EQ(Query(400, 300 - 0.7f * 300).size(), 1u);
    EXPECT_TRUE(Query(400, 300 - 0.9f * 300).empty());
    EXPECT_TRUE(Query(400 + 0.3f * 400, 300).empty());
}

TEST_F(CollisionQueryTest, QueryMaskSelectsByGroupAndUnlistedBodiesAreDropped) {
    auto near = AddBox(0, 0, -0.2f, 0x2);
    auto far = AddBox(0, 0, -0.8f, 0x4);
    struct Case {
        u32 mask;
        std::vector<CollisionBodyKesto*> bodies;
    };
    const Case cases[] = {
        {0x6, {&Kesto(near), &Kesto(far)}},
        {0x2, {&Kesto(near)}},
        {0x4, {&Kesto(far)}},
        {0x1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        auto& hits = Query(400, 300, c.mask);
        ASSERT_EQ(hits.size(), c.bodies.size());
        // Unsorted: compare as sets.
        for (CollisionBodyKesto* b : c.bodies)
            EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [b](const auto& h) { return h.body == b; }));
    }

    // In the world but never listed: the engine hits it, the service drops it.
    auto stray = service.CreateBoxBody(Desc(0, 0, -0.5f, 0x8), 0.1f, 0.1f, 0.1f);
    service.GetWorld()->addBody(Kesto(stray).body);
    EXPECT_TRUE(Query(400, 300, 0x8).empty());
}

TEST_F(CollisionQueryTest, BodyAddedTwiceIsListedTwiceAndRemovedFromBoth) {
    auto box = AddBox(0, 0, -0.5f);
    service.AddBody(box);
    ASSERT_EQ(service.GetBodies().size(), 2u);
    EXPECT_EQ(service.GetWorld()->getBodyListSize(), 1u);
    auto& hits = Query(400, 300);
    ASSERT_EQ(hits.size(), 1u); // one engine hit, matched to the first entry
    EXPECT_EQ(hits[0].body, &Kesto(box));

    service.RemoveBody(box);
    EXPECT_TRUE(service.GetBodies().empty());
    EXPECT_FALSE(box->IsInWorld());
    EXPECT_TRUE(Query(400, 300).empty());
}

TEST_F(CollisionQueryTest, ReleasedBodyLeavesTheListAndTheLastResult) {
    auto keep = AddBox(0, 0, -0.8f);
    auto gone = AddBox(0, 0, -0.2f);
    ASSERT_EQ(Query(400, 300).size(), 2u);
    gone.reset();
    ASSERT_EQ(service.GetBodies().size(), 1u);
    EXPECT_EQ(service.GetBodies()[0], &Kesto(keep));
    ASSERT_EQ(service.GetLastResult()->hits.size(), 1u);
    EXPECT_EQ(service.GetLastResult()->hits[0].body, &Kesto(keep));
    EXPECT_EQ(service.GetWorld()->getBodyListSize(), 1u);
    EXPECT_EQ(Query(400, 300).size(), 1u);
}

TEST_F(CollisionQueryTest, PositionWithoutApplyWaitsForTheNextBind) {
    auto body = service.CreateBoxBody(Desc(0, 0, -0.5f), 0.1f, 0.1f, 0.1f);
    body->SetPosition(0.5f, 0, -0.5f, false);
    f32 x, y, z;
    body->GetPosition(x, y, z);
    EXPECT_EQ(x, 0.5f);
    service.AddBody(body);
    // The rigid body still sits where it was created.
    EXPECT_EQ(Query(400, 300).size(), 1u);
    EXPECT_TRUE(Query(600, 300).empty());
    body->SetPosition(0.5f, 0, -0.5f, true);
    service.StartStep(); // the step refreshes the bounds
    service.WaitStep();
    for (int i = 0; i < 5000 && service.GetStepCount() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    service.WaitStep();
    EXPECT_EQ(Query(600, 300).size(), 1u);
}

TEST(CollisionBodies, BodiesOutliveTheService) {
    std::shared_ptr<KiCollisionBody> body;
    {
        CollisionKesto service(ks::memory::GetAreaPool(25));
        body = service.CreateBoxBody(Desc(0, 0, 0), 1, 1, 1);
        service.AddBody(body);
        EXPECT_TRUE(body->IsInWorld());
    }
    EXPECT_FALSE(body->IsInWorld());
    body.reset(); // must not reach the gone service
}

namespace {

// Holds each step at its start until the test lets it go.
struct StepGate {
    std::promise<void> entered;
    std::shared_future<void> release;
    std::atomic<int> steps{0};

    static void Hold(void* context) {
        auto* gate = static_cast<StepGate*>(context);
        if (gate->steps.fetch_add(1) == 0) gate->entered.set_value();
        gate->release.wait();
    }
};

} // namespace

TEST(CollisionStep, WaitStepBlocksWhileAStepRuns) {
    CollisionKesto service(ks::memory::GetAreaPool(25));
    std::promise<void> release;
    StepGate gate;
    gate.release = release.get_future().share();
    service.GetWorld()->setStepCallback(&StepGate::Hold, &gate);

    service.StartStep();
    gate.entered.get_future().wait();
    EXPECT_TRUE(service.IsStepRunning());
    auto waiter = std::async(std::launch::async, [&] { service.WaitStep(); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    release.set_value();
    waiter.get();
    EXPECT_EQ(service.GetStepCount(), 1u);
}

TEST(CollisionStep, WaitStepRightAfterStartStepWaitsForThatStepToRunAndEnd) {
    // The physics thread may not have woken yet when the game asks; the step still counts as
    // running, so the game never works on the world under a step that is about to begin.
    CollisionKesto service(ks::memory::GetAreaPool(25));
    for (u64 i = 1; i <= 300; ++i) {
        service.StartStep();
        service.WaitStep();
        ASSERT_EQ(service.GetStepCount(), i);
        ASSERT_FALSE(service.IsStepRunning());
    }
}

TEST(CollisionStep, SecondStartStepWaitsForTheRunningStepAndTriggersOneMore) {
    CollisionKesto service(ks::memory::GetAreaPool(25));
    std::promise<void> release;
    StepGate gate;
    gate.release = release.get_future().share();
    service.GetWorld()->setStepCallback(&StepGate::Hold, &gate);

    service.StartStep();
    gate.entered.get_future().wait();
    auto second = std::async(std::launch::async, [&] { service.StartStep(); });
    // It spins on the busy byte while the first step runs.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    release.set_value();
    second.get();
    for (int i = 0; i < 5000 && service.GetStepCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    service.WaitStep();
    EXPECT_EQ(service.GetStepCount(), 2u);
    EXPECT_EQ(gate.steps.load(), 2);
}

TEST(CollisionStep, ManyFramesLoseNoStep) {
    CollisionKesto service(ks::memory::GetAreaPool(25));
    for (u64 frame = 1; frame <= 200; ++frame) {
        service.WaitStep();
        service.StartStep();
        // The frame's own work; the step must have started before the next frame's wait
        // can be sure to see it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (service.GetStepCount() < frame && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        ASSERT_EQ(service.GetStepCount(), frame);
    }
    service.WaitStep();
    EXPECT_EQ(service.GetStepCount(), 200u);
}
