#pragma once
#include <atomic>
#include <memory>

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
}

namespace Ov::Collision::Kesto {

class CollisionKesto;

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

    void GetScreenSize(int& width, int& height) override;
    void SetVectorA(f32 x, f32 y, f32 z) override;
    void SetVectorPairB(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) override;
    void SetVectorPairC(f32 a0, f32 b0, f32 a1, f32 b1) override;
    void WaitStep() override;
    void StartStep() override;
    void DrawDebugViews(const f32 viewProjection[16]) override;

    // Runs one step under the world lock (the physics thread).
    void StepWorld();

    u64 GetStepCount() const;
    bool IsThreadRunning() const;
    ks::collision::DynamicsWorld* GetWorld() const { return world.get(); }
    const char* GetJobName() const { return jobName; }
    nn::os::MutexType& GetWorldMutex() { return worldMutex; }
    // The line counts of the last debug drawing: world, query line, rectangle.
    u32 lastDebugLines[3] = {};

    f32 vectorA[3] = {1.0f, 0.0f, 0.0f};
    f32 vectorPairB[2][3] = {};
    f32 vectorPairC[2][2] = {};

private:
    ks::memory::MemoryPool* pool;
    std::shared_ptr<ks::collision::DynamicsWorld> world;
    nn::os::MutexType worldMutex;
    const char* jobName = "physcjob";
    ks::thread::Thread* thread = nullptr;
    PhyshicsJob* job = nullptr;
};

} // namespace Ov::Collision::Kesto
