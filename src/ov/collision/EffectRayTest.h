#pragma once
// The effect runtime's ray-test hook answered by the collision world.
#include <memory>

namespace ks::efx {
struct RayTestInfo;
}

namespace Ov::Collision::Kesto {

class CollisionKesto;

// The closest hit along the ray, under the world lock: effect updates run on their own workers
// while the physics thread may step. No world or no hit: a miss, the record as it was.
bool EffectRayTest(CollisionKesto& collision, ks::efx::RayTestInfo& info);
// Installs the test for as long as the collision service lives; afterwards it misses.
void InstallEffectRayTest(const std::shared_ptr<CollisionKesto>& collision);

} // namespace Ov::Collision::Kesto
