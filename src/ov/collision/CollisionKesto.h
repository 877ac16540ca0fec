#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/thread/Runnable.h"
#include "nn/os/Event.h"
#include "nn/os/Mutex.h"
#include "ov/collision/KiCollision.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::thread {
class Thread;
}
namespace ks::collision {
class DynamicsWorld;
class DynamicsShape;
class DynamicsBody;
} // namespace ks::collision

namespace Ov::Collision::Kesto {

class CollisionKesto;

class CollisionBodyKesto : public KiCollisionBody {
public:
    CollisionBodyKesto(u32 userValue0, u32 userValue1, u32 group);
    // Drops the body, then the shape. A body still listed leaves its service's list and world
    // first, so the list never points at a freed body.
    ~CollisionBodyKesto() override;

    void SetPosition(f32 x, f32 y, f32 z, bool apply) override;
    void GetPosition(f32& x, f32& y, f32& z) override;
    bool IsInWorld() override;

    u32 userValue0;
    u32 userValue1;
    u32 group;
    ks::fnd::RefPtr<ks::collision::DynamicsShape> shape;
    ks::fnd::RefPtr<ks::collision::DynamicsBody> body;

private:
    friend class CollisionKesto;
    // The service that lists the body; cleared when it leaves the list or the service goes.
    CollisionKesto* listedIn = nullptr;
};

// The body of the "collisionSim" thread: one world step per trigger.
class PhyshicsJob : public ks::thread::Runnable {
public:
    explicit PhyshicsJob(CollisionKesto& owner);
    ~PhyshicsJob() override;
    void run() override;

    CollisionKesto& owner;
    const char* eventName = "physicsRunTrigger";
    nn::os::EventType trigger;
    std::atomic<u8> busy{0};
    std::atomic<u8> stop{0};
};

class CollisionKesto : public KiCollision {
public:
    static constexpr f32 StepSeconds = 1.0f / 60.0f;

    explicit CollisionKesto(ks::memory::MemoryPool* pool);
    // Waits for a running step, then stops and joins the thread.
    ~CollisionKesto() override;

    void AddBody(const std::shared_ptr<KiCollisionBody>& body) override;
    void RemoveBody(const std::shared_ptr<KiCollisionBody>& body) override;
    void RemoveAllBodies() override;
    void GetScreenSize(int& width, int& height) override;
    std::shared_ptr<KiCollisionResult>& RayTestFromScreen(f32 x, f32 y, u32 mask) override;
    void SetVectorA(f32 x, f32 y, f32 z) override;
    void SetVectorPairB(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) override;
    void SetVectorPairC(f32 a0, f32 b0, f32 a1, f32 b1) override;
    std::shared_ptr<KiCollisionBody> CreateBoxBody(const CollisionBodyDesc& desc, f32 halfX, f32 halfY,
                                                   f32 halfZ) override;
    std::shared_ptr<KiCollisionBody> CreateCapsuleBody(const CollisionBodyDesc& desc, f32 radius, f32 height) override;
    std::shared_ptr<KiCollisionBody> CreateMeshBody(const CollisionBodyDesc& desc, const f32* vertices,
                                                    int vertexCount) override;
    std::shared_ptr<KiCollisionBody> CreateMeshBodyFromTriangles(const CollisionBodyDesc& desc,
                                                                 const CollisionTriangle* triangles,
                                                                 int triangleCount) override;
    void WaitStep() override;
    void StartStep() override;
    void DrawDebugViews(const f32 viewProjection[16], const f32 depth[4]) override;

    // Runs one step under the world lock (the physics thread).
    void StepWorld();

    u64 GetStepCount() const;
    bool IsStepRunning() const { return job != nullptr && job->busy.load(std::memory_order_acquire) != 0; }
    bool IsThreadRunning() const;
    ks::collision::DynamicsWorld* GetWorld() const { return world.get(); }
    const char* GetJobName() const { return jobName; }
    const std::vector<CollisionBodyKesto*>& GetBodies() const { return bodies; }
    const std::shared_ptr<KiCollisionResult>& GetLastResult() const { return lastResult; }
    nn::os::MutexType& GetWorldMutex() { return worldMutex; }
    // The line counts of the last debug drawing (world, query line, rectangle), for the log.
    u32 lastDebugLines[3] = {};

    f32 vectorA[3] = {1.0f, 0.0f, 0.0f};
    f32 vectorPairB[2][3] = {};
    f32 vectorPairC[2][2] = {};

private:
    friend class CollisionBodyKesto;
    enum class ShapeKind { Box, Capsule, Mesh };
    // Under the world lock: a wrapper from the pool, then (once its shape is built) the engine
    // body over the shape and its placement.
    std::shared_ptr<CollisionBodyKesto> NewBody(const CollisionBodyDesc& desc);
    void FinishBody(CollisionBodyKesto& body, ks::collision::DynamicsShape* shape, ShapeKind kind,
                    const CollisionBodyDesc& desc);
    // A listed body that is going away: out of the world and the list.
    void Forget(CollisionBodyKesto* body);
    void EraseListed(CollisionBodyKesto* body);

    ks::memory::MemoryPool* pool;
    std::vector<CollisionBodyKesto*> bodies;
    std::shared_ptr<ks::collision::DynamicsWorld> world;
    std::shared_ptr<KiCollisionResult> lastResult;
    nn::os::MutexType worldMutex;
    const char* jobName = "physcjob";
    ks::thread::Thread* thread = nullptr;
    PhyshicsJob* job = nullptr;
};

} // namespace Ov::Collision::Kesto
