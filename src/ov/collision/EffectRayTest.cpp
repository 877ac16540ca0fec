#include "ov/collision/EffectRayTest.h"

#include "ks/collision/DynamicsWorld.h"
#include "ks/efx/RayPlacement.h"
#include "nn/os/Mutex.h"
#include "ov/collision/CollisionKesto.h"

namespace Ov::Collision::Kesto {

bool EffectRayTest(CollisionKesto& collision, ks::efx::RayTestInfo& info) {
    ks::collision::DynamicsWorld* world = collision.GetWorld();
    if (world == nullptr || !world->isValid()) return false;
    ks::collision::RayQuery query;
    for (int i = 0; i < 3; ++i) {
        query.from[i] = info.from[i];
        query.direction[i] = info.ray[i];
    }
    nn::os::LockMutex(&collision.GetWorldMutex());
    const bool any = world->rayTest(query);
    const ks::collision::RayHit* closest = nullptr;
    for (u32 i = 0; any && i < query.hits.size(); ++i)
        if (closest == nullptr || query.hits[i].fraction < closest->fraction) closest = &query.hits[i];
    if (closest != nullptr)
        for (int i = 0; i < 3; ++i) {
            info.hitPosition[i] = closest->point[i];
            info.hitNormal[i] = closest->normal[i];
        }
    nn::os::UnlockMutex(&collision.GetWorldMutex());
    // The colour stays the caller's white: bodies carry none.
    return closest != nullptr;
}

void InstallEffectRayTest(const std::shared_ptr<CollisionKesto>& collision) {
    std::weak_ptr<CollisionKesto> weak = collision;
    ks::efx::GlobalCallback::setRayTest([weak](ks::efx::RayTestInfo& info) {
        const std::shared_ptr<CollisionKesto> c = weak.lock();
        return c != nullptr && EffectRayTest(*c, info);
    });
}

} // namespace Ov::Collision::Kesto
