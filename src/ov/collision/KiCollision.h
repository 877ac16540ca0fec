#pragma once
// The framework's collision service: one physics world stepped on a thread of its own, once
// per game frame, in parallel with the frame's drawing; the game's bodies and the ray queries
// for the point under a screen position.
#include <memory>
#include <vector>

#include "common/Types.h"

namespace Ov::Collision {

namespace Kesto {
class CollisionBodyKesto;
}

struct CollisionBodyDesc {
    f32 position[4];
    // Euler angles in radians about X, Y and Z.
    f32 rotation[4];
    u32 group;
    u32 userValue0;
    u32 userValue1;
};

struct alignas(16) CollisionTriangle {
    f32 vertices[3][4];
    u32 attribute;
};
static_assert(sizeof(CollisionTriangle) == 64);

struct CollisionHit {
    Kesto::CollisionBodyKesto* body;
    f32 point[4];
    f32 normal[4];
    // Along the query segment: 0 at its start, 1 at its end.
    f32 fraction;
    // From the hit point to the hit body's position.
    f32 distance;
};

// In the engine's order; the caller sorts when it needs the nearest.
class KiCollisionResult {
public:
    std::vector<CollisionHit> hits;
};

class KiCollisionBody {
public:
    KiCollisionBody() = default;
    KiCollisionBody(const KiCollisionBody&) = delete;
    KiCollisionBody& operator=(const KiCollisionBody&) = delete;
    virtual ~KiCollisionBody() = default;

    virtual void SetPosition(f32 x, f32 y, f32 z, bool apply) = 0;
    virtual void GetPosition(f32& x, f32& y, f32& z) = 0;
    virtual bool IsInWorld() = 0;
};

class KiCollision {
public:
    KiCollision() { s_instance = this; }
    KiCollision(const KiCollision&) = delete;
    KiCollision& operator=(const KiCollision&) = delete;
    virtual ~KiCollision() {
        if (s_instance == this) s_instance = nullptr;
    }

    // The body takes part in queries while listed; the game keeps it alive meanwhile.
    virtual void AddBody(const std::shared_ptr<KiCollisionBody>& body) = 0;
    virtual void RemoveBody(const std::shared_ptr<KiCollisionBody>& body) = 0;
    virtual void RemoveAllBodies() = 0;
    virtual void GetScreenSize(int& width, int& height) = 0;
    // Every listed body under the screen point (pixels) whose group shares a bit with `mask`.
    virtual std::shared_ptr<KiCollisionResult>& RayTestFromScreen(f32 x, f32 y, u32 mask) = 0;
    virtual void SetVectorA(f32 x, f32 y, f32 z) = 0;
    virtual void SetVectorPairB(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) = 0;
    virtual void SetVectorPairC(f32 a0, f32 b0, f32 a1, f32 b1) = 0;
    // New bodies, not yet in the world.
    virtual std::shared_ptr<KiCollisionBody> CreateBoxBody(const CollisionBodyDesc& desc, f32 halfX, f32 halfY,
                                                           f32 halfZ) = 0;
    // `height` from the bottom of the lower cap to the top of the upper one; axis Y.
    virtual std::shared_ptr<KiCollisionBody> CreateCapsuleBody(const CollisionBodyDesc& desc, f32 radius,
                                                               f32 height) = 0;
    // Every three vertices of x, y, z make one triangle; a remainder is ignored.
    virtual std::shared_ptr<KiCollisionBody> CreateMeshBody(const CollisionBodyDesc& desc, const f32* vertices,
                                                            int vertexCount) = 0;
    virtual std::shared_ptr<KiCollisionBody> CreateMeshBodyFromTriangles(const CollisionBodyDesc& desc,
                                                                         const CollisionTriangle* triangles,
                                                                         int triangleCount) = 0;
    // Returns once no step runs.
    virtual void WaitStep() = 0;
    // Triggers the next step once the running one (if any) has finished.
    virtual void StartStep() = 0;
    // Draws the views that the three switches enable, under the world lock. `depth` holds the
    // camera's depth scale, bias and range, which the lines' depth is snapped by.
    virtual void DrawDebugViews(const f32 viewProjection[16], const f32 depth[4]) = 0;

    static KiCollision* GetInstance() { return s_instance; }

    // Set by the game: the physics world, the query line, the debug rectangle.
    u8 drawWorld = 0;
    u8 drawQueryLine = 0;
    u8 drawRectangle = 0;

private:
    static inline KiCollision* s_instance = nullptr;
};

} // namespace Ov::Collision
