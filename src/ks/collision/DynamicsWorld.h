#pragma once
// The engine's physics world over the physics library: a sweep-and-prune broadphase over a
// world box, a dispatcher, a constraint solver and a discrete dynamics world. The library's
// allocations go to the engine allocator.
#include <atomic>

#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

class btCollisionObject;
class btIDebugDraw;
class btCollisionWorld;

namespace ks::memory {
class MemoryPool;
}

namespace ks::collision {

class DynamicsBody;

// The world's internal tick callback: every penetrating contact point of the step marks both
// bodies (`DynamicsBody::MarkContact`), in manifold order then point order. The step is unused.
void UpdateBodyContacts(btCollisionWorld* world, f32 timeStep);

struct RayHit {
    f32 point[3];
    f32 normal[3];
    // 0 at the ray's start, 1 at its end.
    f32 fraction;
    // Its user pointer is the DynamicsBody.
    const btCollisionObject* object;
};

// The body whose rigid body the object is; null for null or a foreign object.
DynamicsBody* getDynamicsBody(const btCollisionObject* object);

// A growable hit list in the query's pool (the C heap without one).
class RayHitArray {
public:
    RayHitArray() = default;
    explicit RayHitArray(ks::memory::MemoryPool* pool) : pool(pool) {}
    ~RayHitArray();
    RayHitArray(const RayHitArray&) = delete;
    RayHitArray& operator=(const RayHitArray&) = delete;

    // False when the pool had no room; the list then keeps what it had.
    bool resize(u32 count);
    void clear() { count = 0; }
    u32 size() const { return count; }
    RayHit& operator[](u32 i) { return data[i]; }
    const RayHit& operator[](u32 i) const { return data[i]; }
    void setPool(ks::memory::MemoryPool* p) { pool = p; }

private:
    ks::memory::MemoryPool* pool = nullptr;
    RayHit* data = nullptr;
    u32 count = 0;
    u32 capacity = 0;
};

struct RayQuery {
    f32 from[3];
    // End minus start.
    f32 direction[3];
    u32 reserved0 = 0;
    u32 mask = 0xFFFFFFFFu;
    u32 reserved1 = 0;
    // Non-zero: hits on the back faces of triangle meshes are dropped.
    u8 backFaceRejection = 0;
    RayHitArray hits;
};

struct DynamicsWorldParam {
    ks::memory::MemoryPool* pool;
    f32 minX, minY, minZ;
    f32 maxX, maxY, maxZ;
    u32 maxHandles;
};

class DynamicsWorld {
public:
    explicit DynamicsWorld(const DynamicsWorldParam& param);
    ~DynamicsWorld();
    DynamicsWorld(const DynamicsWorld&) = delete;
    DynamicsWorld& operator=(const DynamicsWorld&) = delete;

    // False when the world could not be built; such a world steps and draws nothing.
    bool isValid() const { return impl != nullptr; }
    // Returns the number of simulation sub-steps taken.
    int step(f32 timeStep, int maxSubSteps, f32 fixedTimeStep);
    // Runs at the start of every step, on the stepping thread.
    using StepCallback = void (*)(void* context);
    void setStepCallback(StepCallback callback, void* context) {
        stepCallback = callback;
        stepContext = context;
    }
    // At most one sub-step of 1/60 s.
    int stepSimulation(f32 timeStep);
    u64 getStepCount() const { return stepCount.load(std::memory_order_acquire); }
    // Collision objects in the physics world.
    int getBodyCount() const;

    // A body already in the world, or one that could not be built, is left as it is.
    void addBody(const ks::fnd::RefPtr<DynamicsBody>& body);
    // A body outside the world is left as it is.
    void removeBody(const ks::fnd::RefPtr<DynamicsBody>& body);
    void removeAllBodies();
    // The bodies in the world, in the order they were added.
    u32 getBodyListSize() const { return bodyCount; }
    DynamicsBody* getBodyListEntry(u32 i) const { return i < bodyCount ? bodies[i] : nullptr; }

    // Every hit along the segment, in the library's order. False when nothing was hit; the
    // hit list is then left as it was.
    bool rayTest(RayQuery& query);

    // The world's debug drawing through `drawer`, which is the world's only for the call.
    void debugDraw(btIDebugDraw* drawer);

    // The library's world under this one, or null for a world that could not be built.
    btCollisionWorld* getCollisionWorld() const;

    struct Impl;
    Impl* getImpl() const { return impl; }

private:
    bool growBodies();

    Impl* impl = nullptr;
    // Read by the game while the physics thread steps.
    std::atomic<u64> stepCount{0};
    StepCallback stepCallback = nullptr;
    void* stepContext = nullptr;
    ks::memory::MemoryPool* pool = nullptr;
    DynamicsBody** bodies = nullptr;
    u32 bodyCount = 0;
    u32 bodyCapacity = 0;
};

} // namespace ks::collision
