#include "ov/collision/CollisionKesto.h"

#include <new>

#include "ks/collision/DynamicsWorld.h"
#include "ks/memory/Allocation.h"
#include "ks/thread/Thread.h"
#include "ov/graphics/GraphicsManager.h"

namespace Ov::Collision::Kesto {

namespace {

template <class T, class... Args> T* CreateIn(ks::memory::MemoryPool* pool, Args&&... args) {
    void* block = pool != nullptr ? ks::memory::allocateFromPool(pool, sizeof(T), alignof(T) < 16 ? 16 : alignof(T))
                                  : ::operator new(sizeof(T), std::nothrow);
    return block != nullptr ? ::new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

template <class T> void DestroyIn(ks::memory::MemoryPool* pool, T* object) {
    if (object == nullptr) return;
    object->~T();
    if (pool != nullptr)
        ks::memory::free(object);
    else
        ::operator delete(object);
}

} // namespace

PhyshicsJob::PhyshicsJob(CollisionKesto& o) : owner(o) {
    nn::os::InitializeEvent(&trigger, false, nn::os::EventClearMode_AutoClear);
}

PhyshicsJob::~PhyshicsJob() {
    nn::os::FinalizeEvent(&trigger);
}

void PhyshicsJob::run() {
    nn::os::WaitEvent(&trigger);
    while (stop.load(std::memory_order_acquire) == 0) {
        busy.store(1, std::memory_order_release);
        // A trigger that raced with this step's start is absorbed by it.
        nn::os::ClearEvent(&trigger);
        owner.StepWorld();
        busy.store(0, std::memory_order_release);
        nn::os::WaitEvent(&trigger);
    }
}

CollisionKesto::CollisionKesto(ks::memory::MemoryPool* p) : pool(p) {
    nn::os::InitializeMutex(&worldMutex, false, 0);
    ks::collision::DynamicsWorldParam param{pool, -100.0f, -100.0f, -100.0f, 100.0f, 100.0f, 100.0f, 2304};
    ks::collision::DynamicsWorld* w = CreateIn<ks::collision::DynamicsWorld>(pool, param);
    ks::memory::MemoryPool* owningPool = pool;
    if (w != nullptr)
        world = std::shared_ptr<ks::collision::DynamicsWorld>(
            w, [owningPool](ks::collision::DynamicsWorld* x) { DestroyIn(owningPool, x); });

    job = CreateIn<PhyshicsJob>(pool, *this);
    if (job == nullptr) return;
    ks::thread::ThreadDesc desc{};
    desc.name = "collisionSim";
    desc.priority = 16;
    desc.stackSize = 8192;
    desc.runnable = job;
    desc.pool = pool;
    desc.coreMask = 2;
    thread = CreateIn<ks::thread::Thread>(pool, desc);
    if (thread != nullptr) (void)thread->start();
}

CollisionKesto::~CollisionKesto() {
    if (job != nullptr) {
        while (job->busy.load(std::memory_order_acquire) != 0) {
        }
        job->stop.store(1, std::memory_order_release);
        nn::os::SignalEvent(&job->trigger);
    }
    if (thread != nullptr) {
        (void)thread->join();
        DestroyIn(pool, thread);
        thread = nullptr;
    }
    DestroyIn(pool, job);
    job = nullptr;
    nn::os::FinalizeMutex(&worldMutex);
    world.reset();
}

void CollisionKesto::StepWorld() {
    nn::os::LockMutex(&worldMutex);
    if (world) world->step(StepSeconds, 1, StepSeconds);
    nn::os::UnlockMutex(&worldMutex);
}

u64 CollisionKesto::GetStepCount() const {
    return world ? world->getStepCount() : 0;
}

bool CollisionKesto::IsThreadRunning() const {
    return thread != nullptr && thread->isRunning();
}

void CollisionKesto::GetScreenSize(int& width, int& height) {
    Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    width = graphics != nullptr ? graphics->GetScreenWidth() : 0;
    height = graphics != nullptr ? graphics->GetScreenHeight() : 0;
}

void CollisionKesto::SetVectorA(f32 x, f32 y, f32 z) {
    vectorA[0] = x;
    vectorA[1] = y;
    vectorA[2] = z;
}

void CollisionKesto::SetVectorPairB(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) {
    vectorPairB[0][0] = x0;
    vectorPairB[0][1] = y0;
    vectorPairB[0][2] = z0;
    vectorPairB[1][0] = x1;
    vectorPairB[1][1] = y1;
    vectorPairB[1][2] = z1;
}

void CollisionKesto::SetVectorPairC(f32 a0, f32 b0, f32 a1, f32 b1) {
    vectorPairC[0][0] = a0;
    vectorPairC[0][1] = b0;
    vectorPairC[1][0] = a1;
    vectorPairC[1][1] = b1;
}

void CollisionKesto::WaitStep() {
    nn::os::LockMutex(&worldMutex);
    nn::os::UnlockMutex(&worldMutex);
}

void CollisionKesto::StartStep() {
    if (job == nullptr) return;
    while (job->busy.load(std::memory_order_acquire) != 0) {
    }
    nn::os::SignalEvent(&job->trigger);
}

void CollisionKesto::DrawDebugViews(const f32 viewProjection[16]) {
    nn::os::LockMutex(&worldMutex);
    if (drawWorld != 0 && world) {
        ks::collision::Drawer drawer(viewProjection, 0x800E);
        drawer.drawWorld(*world);
        lastDebugLines[0] = static_cast<u32>(drawer.getLines().size());
        drawer.submit();
    }
    if (drawQueryLine != 0) {
        ks::collision::Drawer drawer(viewProjection, 0x800E);
        drawer.drawLine(vectorPairB[0], vectorPairB[1], vectorA);
        lastDebugLines[1] = static_cast<u32>(drawer.getLines().size());
        drawer.submit();
    }
    if (drawRectangle != 0) {
        // The flat rectangle on the ground plane, in the packed colour 0x800000FF.
        ks::collision::Drawer drawer(viewProjection, 0x800C);
        const f32 red[3] = {1.0f, 0.0f, 0.0f};
        const f32 x0 = vectorPairC[0][0], z0 = vectorPairC[0][1], x1 = vectorPairC[1][0], z1 = vectorPairC[1][1];
        const f32 c[4][3] = {{x0, 0.0f, z0}, {x1, 0.0f, z0}, {x1, 0.0f, z1}, {x0, 0.0f, z1}};
        for (int i = 0; i < 4; ++i)
            drawer.addLine(c[i], c[(i + 1) % 4], red);
        lastDebugLines[2] = static_cast<u32>(drawer.getLines().size());
        drawer.submit();
    }
    nn::os::UnlockMutex(&worldMutex);
}

} // namespace Ov::Collision::Kesto
