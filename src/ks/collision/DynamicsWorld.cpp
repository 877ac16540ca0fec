#include "ks/collision/DynamicsWorld.h"

#include <atomic>
#include <cstring>
#include <new>

#include <btBulletDynamicsCommon.h>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::collision {

namespace {

std::atomic<ks::memory::MemoryPool*> g_physicsPool{nullptr};
std::atomic<u64> g_submittedBatches{0};

void* PhysicsAlloc(size_t size, int alignment) {
    ks::memory::MemoryPool* pool = g_physicsPool.load(std::memory_order_acquire);
    return ks::memory::allocateFromPool(pool, size, static_cast<u32>(alignment < 16 ? 16 : alignment));
}

void PhysicsFree(void* p) {
    ks::memory::free(p);
}

// The library's allocations go to the first world's pool from then on; blocks are released by
// address, so a block from before the switch still finds its owner.
void RoutePhysicsAllocations(ks::memory::MemoryPool* pool) {
    if (pool == nullptr) return;
    ks::memory::MemoryPool* expected = nullptr;
    if (g_physicsPool.compare_exchange_strong(expected, pool))
        btAlignedAllocSetCustomAligned(PhysicsAlloc, PhysicsFree);
}

class LineCollector : public btIDebugDraw {
public:
    explicit LineCollector(Drawer& d) : drawer(d) {}
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override {
        const f32 a[3] = {from.x(), from.y(), from.z()};
        const f32 b[3] = {to.x(), to.y(), to.z()};
        const f32 c[3] = {color.x(), color.y(), color.z()};
        drawer.addLine(a, b, c);
    }
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int mode) override { debugMode = mode; }
    int getDebugMode() const override { return debugMode; }

private:
    Drawer& drawer;
    int debugMode = DBG_DrawWireframe;
};

} // namespace

struct DynamicsWorld::Impl {
    explicit Impl(const DynamicsWorldParam& p)
        : broadphase(btVector3(p.minX, p.minY, p.minZ), btVector3(p.maxX, p.maxY, p.maxZ),
                     static_cast<unsigned short>(p.maxHandles > 0xFFFE ? 0xFFFE : p.maxHandles)),
          dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration) {}

    btDefaultCollisionConfiguration configuration;
    btAxisSweep3 broadphase;
    btCollisionDispatcher dispatcher;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    ks::memory::MemoryPool* pool = nullptr;
};

DynamicsWorld::DynamicsWorld(const DynamicsWorldParam& param) {
    RoutePhysicsAllocations(param.pool);
    void* block = param.pool != nullptr ? ks::memory::allocateFromPool(param.pool, sizeof(Impl), 16)
                                        : ::operator new(sizeof(Impl), std::nothrow);
    if (block == nullptr) return;
    impl = ::new (block) Impl(param);
    impl->pool = param.pool;
}

DynamicsWorld::~DynamicsWorld() {
    if (impl == nullptr) return;
    const bool fromPool = impl->pool != nullptr;
    impl->~Impl();
    if (fromPool)
        ks::memory::free(impl);
    else
        ::operator delete(impl);
    impl = nullptr;
}

int DynamicsWorld::step(f32 timeStep, int maxSubSteps, f32 fixedTimeStep) {
    if (impl == nullptr) return 0;
    ++stepCount;
    return impl->world.stepSimulation(timeStep, maxSubSteps, fixedTimeStep);
}

int DynamicsWorld::getBodyCount() const {
    return impl != nullptr ? impl->world.getNumCollisionObjects() : 0;
}

Drawer::Drawer(const f32 vp[16], u16 l) : layer(l) {
    std::memcpy(viewProjection, vp, sizeof viewProjection);
}

Drawer::~Drawer() = default;

void Drawer::addLine(const f32 from[3], const f32 to[3], const f32 color[3]) {
    Line line;
    std::memcpy(line.from, from, sizeof line.from);
    std::memcpy(line.to, to, sizeof line.to);
    std::memcpy(line.color, color, sizeof line.color);
    lines.push_back(line);
}

void Drawer::drawWorld(DynamicsWorld& world) {
    DynamicsWorld::Impl* impl = world.getImpl();
    if (impl == nullptr) return;
    LineCollector collector(*this);
    impl->world.setDebugDrawer(&collector);
    impl->world.debugDrawWorld();
    impl->world.setDebugDrawer(nullptr);
}

void Drawer::drawLine(const f32 from[3], const f32 to[3], const f32 color[3]) {
    addLine(from, to, color);
    constexpr f32 m = 0.01f;
    for (const f32* p : {from, to}) {
        const f32 x1[3] = {p[0] + m, p[1], p[2]};
        const f32 z1[3] = {p[0], p[1], p[2] + m};
        addLine(p, x1, color);
        addLine(p, z1, color);
    }
}

void Drawer::submit() {
    g_submittedBatches.fetch_add(1, std::memory_order_relaxed);
    lines.clear();
}

u64 Drawer::getSubmittedBatchCount() {
    return g_submittedBatches.load(std::memory_order_relaxed);
}

} // namespace ks::collision
