#include "ov/collision/CollisionKesto.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ks/collision/DebugDraw.h"
#include "ks/collision/DynamicsBody.h"
#include "ks/collision/DynamicsShape.h"
#include "ks/collision/DynamicsWorld.h"
#include "ks/math/Math.h"
#include "ks/memory/Allocation.h"
#include "ks/thread/Thread.h"
#include "nn/diag/Log.h"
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

class WorldLock {
public:
    explicit WorldLock(nn::os::MutexType& m) : mutex(m) { nn::os::LockMutex(&mutex); }
    ~WorldLock() { nn::os::UnlockMutex(&mutex); }
    WorldLock(const WorldLock&) = delete;
    WorldLock& operator=(const WorldLock&) = delete;

private:
    nn::os::MutexType& mutex;
};

// Engine body flags: static, no contact response, no gravity; capsules kinematic instead of
// static.
constexpr u32 kStaticBodyFlags = 0x105;
constexpr u32 kKinematicBodyFlags = 0x106;
// The filter mask of every game body; queries test only the bodies' groups.
constexpr u32 kBodyFilterMask = 0x10000;

// R = Rz(z) * Ry(y) * Rx(x) with the translation, as 16 floats of four column vectors.
void MakeBodyTransform(const f32 angles[3], const f32 position[3], f32 m[16]) {
    const f32 cx = std::cos(angles[0]), sx = std::sin(angles[0]);
    const f32 cy = std::cos(angles[1]), sy = std::sin(angles[1]);
    const f32 cz = std::cos(angles[2]), sz = std::sin(angles[2]);
    const f32 columns[16] = {cy * cz,
                             cy * sz,
                             -sy,
                             0.0f,
                             sx * sy * cz - cx * sz,
                             sx * sy * sz + cx * cz,
                             sx * cy,
                             0.0f,
                             cx * sy * cz + sx * sz,
                             cx * sy * sz - sx * cz,
                             cx * cy,
                             0.0f,
                             position[0],
                             position[1],
                             position[2],
                             1.0f};
    for (int i = 0; i < 16; ++i)
        m[i] = columns[i];
}

// Column vectors: out = m * v.
void Transform(const f32 m[16], const f32 v[4], f32 out[4]) {
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

} // namespace

CollisionBodyKesto::CollisionBodyKesto(u32 value0, u32 value1, u32 g)
    : userValue0(value0), userValue1(value1), group(g) {}

CollisionBodyKesto::~CollisionBodyKesto() {
    if (listedIn != nullptr) listedIn->Forget(this);
    body.reset();
    shape.reset();
}

void CollisionBodyKesto::SetPosition(f32 x, f32 y, f32 z, bool apply) {
    if (!body) return;
    const f32 p[3] = {x, y, z};
    body->setPosition(p, apply);
}

void CollisionBodyKesto::GetPosition(f32& x, f32& y, f32& z) {
    f32 p[3] = {0.0f, 0.0f, 0.0f};
    if (body) body->getPosition(p);
    x = p[0];
    y = p[1];
    z = p[2];
}

bool CollisionBodyKesto::IsInWorld() {
    return body && body->isInWorld();
}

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
    lastResult = std::make_shared<KiCollisionResult>();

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
    // Without a running physics thread no step ever runs (nor ends): keep no thread at all.
    if (thread != nullptr && !thread->start()) {
        DestroyIn(pool, thread);
        thread = nullptr;
    }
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
    // Bodies the game still holds outlive the service; they no longer report to it.
    for (CollisionBodyKesto* b : bodies)
        b->listedIn = nullptr;
    nn::os::FinalizeMutex(&worldMutex);
    lastResult.reset();
    world.reset();
    bodies.clear();
    bodies.shrink_to_fit();
}

void CollisionKesto::AddBody(const std::shared_ptr<KiCollisionBody>& base) {
    auto* b = static_cast<CollisionBodyKesto*>(base.get());
    if (b == nullptr) return;
    WorldLock lock(worldMutex);
    if (world && b->body) world->addBody(b->body);
    bodies.push_back(b);
    b->listedIn = this;
}

void CollisionKesto::EraseListed(CollisionBodyKesto* b) {
    bodies.erase(std::remove(bodies.begin(), bodies.end(), b), bodies.end());
    b->listedIn = nullptr;
}

void CollisionKesto::RemoveBody(const std::shared_ptr<KiCollisionBody>& base) {
    auto* b = static_cast<CollisionBodyKesto*>(base.get());
    if (b == nullptr) return;
    WorldLock lock(worldMutex);
    if (world && b->body && b->body->isInWorld()) world->removeBody(b->body);
    EraseListed(b);
}

void CollisionKesto::Forget(CollisionBodyKesto* b) {
    WorldLock lock(worldMutex);
    if (world && b->body && b->body->isInWorld()) world->removeBody(b->body);
    EraseListed(b);
    // A result of an earlier query may name the body; it must not be followed afterwards.
    if (lastResult) {
        auto& hits = lastResult->hits;
        hits.erase(std::remove_if(hits.begin(), hits.end(), [b](const CollisionHit& h) { return h.body == b; }),
                   hits.end());
    }
}

void CollisionKesto::RemoveAllBodies() {
    WorldLock lock(worldMutex);
    if (world) world->removeAllBodies();
    for (CollisionBodyKesto* b : bodies)
        b->listedIn = nullptr;
    bodies.clear();
}

std::shared_ptr<CollisionBodyKesto> CollisionKesto::NewBody(const CollisionBodyDesc& desc) {
    CollisionBodyKesto* b = CreateIn<CollisionBodyKesto>(pool, desc.userValue0, desc.userValue1, desc.group);
    if (b == nullptr) return nullptr;
    ks::memory::MemoryPool* owningPool = pool;
    return std::shared_ptr<CollisionBodyKesto>(b, [owningPool](CollisionBodyKesto* x) { DestroyIn(owningPool, x); });
}

void CollisionKesto::FinishBody(CollisionBodyKesto& b, ks::collision::DynamicsShape* shape, ShapeKind kind,
                                const CollisionBodyDesc& desc) {
    b.shape = shape;
    if (!b.shape) return;
    ks::collision::DynamicsBody::InitParam param{
        pool, b.shape, {0.0f, 0.0f, 0.0f}, kind == ShapeKind::Capsule ? kKinematicBodyFlags : kStaticBodyFlags};
    b.body = ks::collision::createCollisionObject<ks::collision::DynamicsBody>(pool, param);
    if (!b.body) return;
    if (kind != ShapeKind::Mesh) {
        const f32 zero[3] = {0.0f, 0.0f, 0.0f};
        b.body->setMass(zero, 0.0f);
    }
    b.body->setCollisionGroup(desc.group);
    b.body->setCollisionMask(kBodyFilterMask);

    f32 m[16];
    MakeBodyTransform(desc.rotation, desc.position, m);
    b.body->setTransform(m, true);
    b.body->setUserIndex(static_cast<i32>(desc.userValue0));
    b.body->setUserIndex2(static_cast<i32>(desc.userValue1));
}

std::shared_ptr<KiCollisionBody> CollisionKesto::CreateBoxBody(const CollisionBodyDesc& desc, f32 halfX, f32 halfY,
                                                               f32 halfZ) {
    WorldLock lock(worldMutex);
    std::shared_ptr<CollisionBodyKesto> b = NewBody(desc);
    if (!b) return nullptr;
    FinishBody(*b, ks::collision::createCollisionObject<ks::collision::DynamicsShapeBox>(pool, halfX, halfY, halfZ),
               ShapeKind::Box, desc);
    return b;
}

std::shared_ptr<KiCollisionBody> CollisionKesto::CreateCapsuleBody(const CollisionBodyDesc& desc, f32 radius,
                                                                   f32 height) {
    WorldLock lock(worldMutex);
    std::shared_ptr<CollisionBodyKesto> b = NewBody(desc);
    if (!b) return nullptr;
    // The game gives the whole height, caps included; the engine shape takes the distance
    // between the caps' centres.
    const f32 between = std::max(height - 2.0f * radius, 0.0f);
    FinishBody(*b, ks::collision::createCollisionObject<ks::collision::DynamicsShapeCapsule>(pool, radius, between),
               ShapeKind::Capsule, desc);
    return b;
}

std::shared_ptr<KiCollisionBody> CollisionKesto::CreateMeshBody(const CollisionBodyDesc& desc, const f32* vertices,
                                                                int vertexCount) {
    WorldLock lock(worldMutex);
    std::shared_ptr<CollisionBodyKesto> b = NewBody(desc);
    if (!b) return nullptr;
    ks::fnd::RefPtr<ks::collision::DynamicsMesh> mesh =
        ks::collision::createCollisionObject<ks::collision::DynamicsMesh>(pool, pool, false);
    if (!mesh) return b;
    const int triangles = vertices != nullptr && vertexCount >= 3 ? vertexCount / 3 : 0;
    for (int i = 0; i < triangles; ++i)
        mesh->addTriangle(vertices + 9 * i, 0);
    FinishBody(*b, ks::collision::createCollisionObject<ks::collision::DynamicsShapeMesh>(pool, mesh), ShapeKind::Mesh,
               desc);
    return b;
}

std::shared_ptr<KiCollisionBody> CollisionKesto::CreateMeshBodyFromTriangles(const CollisionBodyDesc& desc,
                                                                             const CollisionTriangle* triangles,
                                                                             int triangleCount) {
    WorldLock lock(worldMutex);
    std::shared_ptr<CollisionBodyKesto> b = NewBody(desc);
    if (!b) return nullptr;
    ks::fnd::RefPtr<ks::collision::DynamicsMesh> mesh =
        ks::collision::createCollisionObject<ks::collision::DynamicsMesh>(pool, pool, false);
    if (!mesh) return b;
    const int count = triangles != nullptr && triangleCount > 0 ? triangleCount : 0;
    for (int i = 0; i < count; ++i) {
        const CollisionTriangle& t = triangles[i];
        const f32 v[9] = {t.vertices[0][0], t.vertices[0][1], t.vertices[0][2], t.vertices[1][0], t.vertices[1][1],
                          t.vertices[1][2], t.vertices[2][0], t.vertices[2][1], t.vertices[2][2]};
        mesh->addTriangle(v, static_cast<i32>(t.attribute));
    }
    FinishBody(*b, ks::collision::createCollisionObject<ks::collision::DynamicsShapeMesh>(pool, mesh), ShapeKind::Mesh,
               desc);
    return b;
}

std::shared_ptr<KiCollisionResult>& CollisionKesto::RayTestFromScreen(f32 x, f32 y, u32 mask) {
    if (!lastResult) lastResult = std::make_shared<KiCollisionResult>();
    std::vector<CollisionHit>& hits = lastResult->hits;
    hits.clear();
    Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    if (graphics == nullptr) return lastResult;
    const int w = graphics->GetScreenWidth();
    const int h = graphics->GetScreenHeight();
    // A screen without size has no point under the cursor.
    if (w <= 0 || h <= 0) return lastResult;
    if (!(x >= 0.0f && y >= 0.0f && x <= static_cast<f32>(w) && y <= static_cast<f32>(h))) return lastResult;
    const f32 nx = std::clamp(2.0f * x / static_cast<f32>(w) - 1.0f, -1.0f, 1.0f);
    const f32 ny = std::clamp(1.0f - 2.0f * y / static_cast<f32>(h), -1.0f, 1.0f);

    f32 viewProjection[16];
    f32 inverse[16];
    ks::math::mulMatrix44(viewProjection, graphics->projection, graphics->view);
    ks::math::inverse(inverse, viewProjection);
    const f32 nearPoint[4] = {nx, ny, -1.0f, 1.0f};
    const f32 farPoint[4] = {nx, ny, 0.0f, 1.0f};
    f32 start[4], end[4];
    Transform(inverse, nearPoint, start);
    Transform(inverse, farPoint, end);
    // A point at infinity gives no segment to test.
    if (!(std::fabs(start[3]) > 1e-20f) || !(std::fabs(end[3]) > 1e-20f)) return lastResult;
    for (int i = 0; i < 3; ++i) {
        start[i] /= start[3];
        end[i] /= end[3];
    }

    WorldLock lock(worldMutex);
    hits.clear();
    if (!world) return lastResult;
    ks::collision::RayQuery query{};
    query.hits.setPool(pool);
    for (int i = 0; i < 3; ++i) {
        query.from[i] = start[i];
        query.direction[i] = end[i] - start[i];
    }
    query.mask = mask;
    if (!world->rayTest(query)) return lastResult;
    for (u32 i = 0; i < query.hits.size(); ++i) {
        const ks::collision::RayHit& hit = query.hits[i];
        const ks::collision::DynamicsBody* engineBody = ks::collision::getDynamicsBody(hit.object);
        if (engineBody == nullptr) continue;
        f32 position[3];
        engineBody->getPosition(position);
        const f32 dx = hit.point[0] - position[0], dy = hit.point[1] - position[1], dz = hit.point[2] - position[2];
        const auto owner = std::find_if(bodies.begin(), bodies.end(), [engineBody](const CollisionBodyKesto* b) {
            return b->body.get() == engineBody;
        });
        if (owner == bodies.end()) continue;
        CollisionHit out{};
        out.body = *owner;
        for (int k = 0; k < 3; ++k) {
            out.point[k] = hit.point[k];
            out.normal[k] = hit.normal[k];
        }
        out.fraction = hit.fraction;
        out.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        hits.push_back(out);
    }
    return lastResult;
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
    // A step that was started but has not locked the world yet counts as running: StartStep
    // marks it busy, so the game never touches the world (or the pool) under a pending step.
    if (job != nullptr) {
        while (job->busy.load(std::memory_order_acquire) != 0)
            nn::os::YieldThread();
    }
    nn::os::LockMutex(&worldMutex);
    nn::os::UnlockMutex(&worldMutex);
}

void CollisionKesto::StartStep() {
    if (job == nullptr) return;
    while (job->busy.load(std::memory_order_acquire) != 0) {
    }
    // Only a running physics thread clears the byte again.
    if (thread != nullptr) job->busy.store(1, std::memory_order_release);
    nn::os::SignalEvent(&job->trigger);
}

void CollisionKesto::DrawDebugViews(const f32 viewProjection[16], const f32 depth[4]) {
    // Drawn over everything on layer 14 (the rectangle on 12), high in the layer.
    constexpr u8 kLayer = 0x0E, kRectangleLayer = 0x0C, kSubLayer = 0x80;
    constexpr i32 kWireframe = 1;
    const f32 a = depth[0], b = depth[1], c = depth[2], d = depth[3];
    nn::os::LockMutex(&worldMutex);
    if (drawWorld != 0 && world)
        lastDebugLines[0] =
            ks::collision::drawDebugWorld(*world, kWireframe, kLayer, kSubLayer, viewProjection, a, b, c, d, 1.0f);
    if (drawQueryLine != 0)
        lastDebugLines[1] = ks::collision::drawDebugRay(vectorPairB[0], vectorPairB[1], vectorA, kWireframe, kLayer,
                                                        kSubLayer, viewProjection, a, b, c, d, 1.0f);
    if (drawRectangle != 0) {
        // The flat rectangle on the ground plane.
        const f32 x0 = vectorPairC[0][0], z0 = vectorPairC[0][1], x1 = vectorPairC[1][0], z1 = vectorPairC[1][1];
        const f32 corner[4][3] = {{x0, 0.0f, z0}, {x1, 0.0f, z0}, {x1, 0.0f, z1}, {x0, 0.0f, z1}};
        f32 ends[4][2][3];
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k) {
                ends[i][0][k] = corner[i][k];
                ends[i][1][k] = corner[(i + 1) % 4][k];
            }
        lastDebugLines[2] =
            ks::collision::drawDebugLines(ends, 4, 0x800000FFu, kRectangleLayer, kSubLayer, viewProjection, a, b, c, d);
    }
    const int bodyCount = world ? world->getBodyCount() : 0;
    nn::os::UnlockMutex(&worldMutex);
    if (drawWorld != 0)
        nn::diag::LogVerbose(1,
                             "collision: debug lines this frame: %u of the world (%d bodies), %u query, %u rectangle",
                             lastDebugLines[0], bodyCount, drawQueryLine != 0 ? lastDebugLines[1] : 0u,
                             drawRectangle != 0 ? lastDebugLines[2] : 0u);
}

} // namespace Ov::Collision::Kesto
