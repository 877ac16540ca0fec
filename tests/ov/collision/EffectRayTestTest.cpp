// Effect ray tests answered by the collision world.
#include <gtest/gtest.h>

#include <memory>

#include "ks/efx/RayPlacement.h"
#include "ks/memory/MemoryArea.h"
#include "ov/collision/CollisionKesto.h"
#include "ov/collision/EffectRayTest.h"

using Ov::Collision::CollisionBodyDesc;
using Ov::Collision::Kesto::CollisionKesto;

namespace {

ks::efx::RayTestInfo Down(f32 x, f32 z) {
    ks::efx::RayTestInfo info;
    info.from[0] = x;
    info.from[1] = 10.0f;
    info.from[2] = z;
    info.ray[1] = -20.0f;
    return info;
}

} // namespace

TEST(EffectRayTest, TheInstalledHookHitsTheTopOfABoxAndMissesWithoutOne) {
    auto service = std::make_shared<CollisionKesto>(ks::memory::GetAreaPool(25));
    Ov::Collision::Kesto::InstallEffectRayTest(service);
    ks::efx::RayTestInfo empty = Down(1.0f, 2.0f);
    EXPECT_FALSE(ks::efx::GlobalCallback::rayTest(empty)) << "an empty world";
    EXPECT_EQ(empty.hitPosition[1], 0.0f);

    // Two boxes under the ray: the closer (higher) top is the hit.
    auto low = service->CreateBoxBody(CollisionBodyDesc{{0, -4, 0, 1}, {0, 0, 0, 0}, 1, 0, 0}, 5, 1, 5);
    auto high = service->CreateBoxBody(CollisionBodyDesc{{0, 0, 0, 1}, {0, 0, 0, 0}, 1, 0, 0}, 5, 1, 5);
    service->AddBody(low);
    service->AddBody(high);
    ks::efx::RayTestInfo info = Down(1.0f, 2.0f);
    ASSERT_TRUE(ks::efx::GlobalCallback::rayTest(info));
    EXPECT_NEAR(info.hitPosition[0], 1.0f, 1e-4f);
    EXPECT_NEAR(info.hitPosition[1], 1.0f, 1e-4f);
    EXPECT_NEAR(info.hitPosition[2], 2.0f, 1e-4f);
    EXPECT_NEAR(info.hitNormal[1], 1.0f, 1e-4f);
    EXPECT_EQ(info.color, 0xFFFFFFFFu);
    ks::efx::RayTestInfo beside = Down(8.0f, 2.0f);
    EXPECT_FALSE(ks::efx::GlobalCallback::rayTest(beside));

    // Once the service is gone the hook misses.
    service->RemoveAllBodies();
    low.reset();
    high.reset();
    service.reset();
    ks::efx::RayTestInfo after = Down(1.0f, 2.0f);
    EXPECT_FALSE(ks::efx::GlobalCallback::rayTest(after));
    ks::efx::GlobalCallback::setRayTest(nullptr);
}
