#include "ks/collision/DynamicsWorld.h"

#include <new>

#include <btBulletDynamicsCommon.h>

#include "ks/collision/DynamicsBody.h"
#include "ks/collision/DynamicsShape.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::collision {

namespace {

btDefaultCollisionConstructionInfo ConstructionInfo() {
    btDefaultCollisionConstructionInfo info;
    // The world holds few bodies; larger needs fall back to the allocator.
    info.m_defaultMaxPersistentManifoldPoolSize = 16;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    info.m_customCollisionAlgorithmMaxElementSize = 0;
    info.m_useEpaPenetrationAlgorithm = 1;
    return info;
}

// Bullet type of a triangle-mesh shape.
constexpr int kTriangleMeshShapeType = TRIANGLE_MESH_SHAPE_PROXYTYPE;

// The triangle's (b - a) x (c - a) in the shape's space, or false when the mesh cannot give it.
bool GeometricNormal(const btStridingMeshInterface& meshInterface, int part, int triangle, btVector3& normal) {
    if (part < 0 || part >= meshInterface.getNumSubParts() || triangle < 0) return false;
    const unsigned char* vertexBase = nullptr;
    const unsigned char* indexBase = nullptr;
    int numVerts = 0, vertexStride = 0, indexStride = 0, numFaces = 0;
    PHY_ScalarType vertexType = PHY_FLOAT, indexType = PHY_INTEGER;
    meshInterface.getLockedReadOnlyVertexIndexBase(&vertexBase, numVerts, vertexType, vertexStride, &indexBase,
                                                   indexStride, numFaces, indexType, part);
    bool ok = triangle < numFaces && vertexBase != nullptr && indexBase != nullptr;
    btVector3 v[3];
    for (int k = 0; ok && k < 3; ++k) {
        const unsigned char* idx = indexBase + static_cast<std::size_t>(triangle) * indexStride;
        long index = -1;
        if (indexType == PHY_INTEGER)
            index = reinterpret_cast<const int*>(idx)[k];
        else if (indexType == PHY_SHORT)
            index = reinterpret_cast<const unsigned short*>(idx)[k];
        else if (indexType == PHY_UCHAR)
            index = idx[k];
        if (index < 0 || index >= numVerts) {
            ok = false;
            break;
        }
        const unsigned char* vp = vertexBase + static_cast<std::size_t>(index) * vertexStride;
        if (vertexType == PHY_FLOAT) {
            const float* f = reinterpret_cast<const float*>(vp);
            v[k].setValue(f[0], f[1], f[2]);
        } else if (vertexType == PHY_DOUBLE) {
            const double* d = reinterpret_cast<const double*>(vp);
            v[k].setValue(static_cast<btScalar>(d[0]), static_cast<btScalar>(d[1]), static_cast<btScalar>(d[2]));
        } else {
            ok = false;
        }
        v[k] *= meshInterface.getScaling();
    }
    meshInterface.unLockReadOnlyVertexBase(part);
    if (ok) normal = (v[1] - v[0]).cross(v[2] - v[0]);
    return ok;
}

class Custom_AllHitsRayResultCallback : public btCollisionWorld::AllHitsRayResultCallback {
public:
    Custom_AllHitsRayResultCallback(const btVector3& from, const btVector3& to, u8 backFace)
        : AllHitsRayResultCallback(from, to), backFaceRejection(backFace) {}

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        if (backFaceRejection != 0 && IsBackFace(result)) return m_closestHitFraction;
        return AllHitsRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }

private:
    bool IsBackFace(const btCollisionWorld::LocalRayResult& result) const {
        const btCollisionObject* object = result.m_collisionObject;
        if (object == nullptr || result.m_localShapeInfo == nullptr) return false;
        const btCollisionShape* shape = object->getCollisionShape();
        if (shape == nullptr || shape->getShapeType() != kTriangleMeshShapeType) return false;
        const int triangle = result.m_localShapeInfo->m_triangleIndex;
        btVector3 direction = m_rayToWorld - m_rayFromWorld;
        const btScalar length = direction.length();
        direction = length > 0.0f ? direction / length : btVector3(0.0f, 0.0f, 0.0f);

        btVector3 normal(0.0f, 0.0f, 0.0f);
        const auto* body = static_cast<const DynamicsBody*>(object->getUserPointer());
        const auto* meshShape = body != nullptr ? dynamic_cast<const DynamicsShapeMesh*>(body->getShape()) : nullptr;
        if (meshShape != nullptr && meshShape->getMesh() != nullptr && triangle >= 0) {
            f32 stored[3];
            meshShape->getMesh()->getTriangleNormal(static_cast<u32>(triangle), stored);
            normal.setValue(stored[0], stored[1], stored[2]);
        }
        if (normal.length2() < 1.1920929e-07f) {
            const auto* triangleShape = static_cast<const btTriangleMeshShape*>(shape);
            if (!GeometricNormal(*triangleShape->getMeshInterface(), result.m_localShapeInfo->m_shapePart, triangle,
                                 normal))
                return false;
        }
        // The mesh's normal is in the body's space; the ray is in the world's.
        normal = object->getWorldTransform().getBasis() * normal;
        return direction.dot(normal) > 0.0f;
    }

    u8 backFaceRejection;
};

} // namespace

struct DynamicsWorld::Impl {
    explicit Impl(const DynamicsWorldParam& p)
        : configuration(ConstructionInfo()),
          broadphase(btVector3(p.minX, p.minY, p.minZ), btVector3(p.maxX, p.maxY, p.maxZ),
                     static_cast<unsigned short>(p.maxHandles > 0xFFFE ? 0xFFFE : p.maxHandles)),
          dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration) {}

    btDefaultCollisionConfiguration configuration;
    btAxisSweep3 broadphase;
    btCollisionDispatcher dispatcher;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    ks::memory::MemoryPool* pool = nullptr;
};

void UpdateBodyContacts(btCollisionWorld* world, f32) {
    if (world == nullptr) return;
    btDispatcher* dispatcher = world->getDispatcher();
    if (dispatcher == nullptr) return;
    const int manifolds = dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        if (manifold == nullptr) continue;
        DynamicsBody* a = getDynamicsBody(manifold->getBody0());
        DynamicsBody* b = getDynamicsBody(manifold->getBody1());
        for (int p = 0; p < manifold->getNumContacts(); ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // A touch (0) or a NaN distance is no penetration.
            if (!(point.getDistance() < 0.0f)) continue;
            if (a != nullptr) a->MarkContact(b, static_cast<u32>(point.m_index1));
            if (b != nullptr) b->MarkContact(a, static_cast<u32>(point.m_index0));
        }
    }
}

namespace {
void InternalTick(btDynamicsWorld* world, btScalar timeStep) {
    UpdateBodyContacts(world, timeStep);
}
} // namespace

DynamicsBody* getDynamicsBody(const btCollisionObject* object) {
    return object != nullptr ? static_cast<DynamicsBody*>(object->getUserPointer()) : nullptr;
}

RayHitArray::~RayHitArray() {
    freeCollisionBlock(data);
}

bool RayHitArray::resize(u32 n) {
    if (n > capacity) {
        u32 grown = capacity == 0 ? 1 : capacity * 2;
        if (grown < n) grown = n;
        auto* block = static_cast<RayHit*>(allocateCollisionBlock(pool, sizeof(RayHit) * grown, alignof(RayHit)));
        if (block == nullptr) return false;
        for (u32 i = 0; i < count; ++i)
            block[i] = data[i];
        freeCollisionBlock(data);
        data = block;
        capacity = grown;
    }
    count = n;
    return true;
}

DynamicsWorld::DynamicsWorld(const DynamicsWorldParam& param) : pool(param.pool) {
    routePhysicsAllocations(param.pool);
    // Reserved in full, so adding bodies up to the handle limit never reallocates.
    bodyCapacity = param.maxHandles;
    bodies = bodyCapacity != 0 ? static_cast<DynamicsBody**>(allocateCollisionBlock(
                                     pool, sizeof(DynamicsBody*) * bodyCapacity, alignof(DynamicsBody*)))
                               : nullptr;
    if (bodies == nullptr) bodyCapacity = 0;
    void* block = param.pool != nullptr ? ks::memory::allocateFromPool(param.pool, sizeof(Impl), 16)
                                        : ::operator new(sizeof(Impl), std::nothrow);
    if (block == nullptr) return;
    impl = ::new (block) Impl(param);
    impl->pool = param.pool;
    impl->world.setInternalTickCallback(&InternalTick, nullptr);
}

DynamicsWorld::~DynamicsWorld() {
    removeAllBodies();
    freeCollisionBlock(bodies);
    bodies = nullptr;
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
    if (stepCallback != nullptr) stepCallback(stepContext);
    stepCount.fetch_add(1, std::memory_order_acq_rel);
    return impl->world.stepSimulation(timeStep, maxSubSteps, fixedTimeStep);
}

int DynamicsWorld::stepSimulation(f32 timeStep) {
    return step(timeStep, 1, 1.0f / 60.0f);
}

int DynamicsWorld::getBodyCount() const {
    return impl != nullptr ? impl->world.getNumCollisionObjects() : 0;
}

bool DynamicsWorld::growBodies() {
    const u32 capacity = bodyCapacity == 0 ? 1 : bodyCapacity * 2;
    auto* grown = static_cast<DynamicsBody**>(
        allocateCollisionBlock(pool, sizeof(DynamicsBody*) * capacity, alignof(DynamicsBody*)));
    if (grown == nullptr) return false;
    for (u32 i = 0; i < bodyCount; ++i)
        grown[i] = bodies[i];
    freeCollisionBlock(bodies);
    bodies = grown;
    bodyCapacity = capacity;
    return true;
}

void DynamicsWorld::addBody(const ks::fnd::RefPtr<DynamicsBody>& body) {
    if (impl == nullptr || !body || !body->isValid() || body->isInWorld()) return;
    // The list and the world agree: a body that cannot be listed stays out.
    if (bodyCount == bodyCapacity && !growBodies()) return;
    body->addReference();
    bodies[bodyCount++] = body.get();
    impl->world.addRigidBody(body->getRigidBody(), body->getCollisionGroup(), body->getCollisionMask());
}

void DynamicsWorld::removeBody(const ks::fnd::RefPtr<DynamicsBody>& body) {
    if (impl == nullptr || !body || !body->isInWorld()) return;
    impl->world.removeRigidBody(body->getRigidBody());
    for (u32 i = 0; i < bodyCount; ++i) {
        if (bodies[i] != body.get()) continue;
        for (u32 j = i + 1; j < bodyCount; ++j)
            bodies[j - 1] = bodies[j];
        --bodyCount;
        body->releaseReference();
        break;
    }
}

void DynamicsWorld::removeAllBodies() {
    if (impl != nullptr)
        for (u32 i = 0; i < bodyCount; ++i)
            impl->world.removeRigidBody(bodies[i]->getRigidBody());
    const u32 n = bodyCount;
    bodyCount = 0;
    for (u32 i = 0; i < n; ++i)
        bodies[i]->releaseReference();
}

bool DynamicsWorld::rayTest(RayQuery& query) {
    if (impl == nullptr) return false;
    const btVector3 from(query.from[0], query.from[1], query.from[2]);
    const btVector3 to = from + btVector3(query.direction[0], query.direction[1], query.direction[2]);
    Custom_AllHitsRayResultCallback callback(from, to, query.backFaceRejection);
    // All group bits: the library also tests the body's mask against the query's group.
    callback.m_collisionFilterGroup = -1;
    callback.m_collisionFilterMask = static_cast<int>(query.mask);
    callback.m_flags = 0;
    callback.m_closestHitFraction = 1.0f;
    impl->world.rayTest(from, to, callback);

    const int n = callback.m_collisionObjects.size();
    if (n == 0) return false;
    if (!query.hits.resize(static_cast<u32>(n))) return false;
    for (int i = 0; i < n; ++i) {
        RayHit& hit = query.hits[static_cast<u32>(i)];
        const btVector3& p = callback.m_hitPointWorld[i];
        const btVector3& nrm = callback.m_hitNormalWorld[i];
        hit.point[0] = p.x();
        hit.point[1] = p.y();
        hit.point[2] = p.z();
        hit.normal[0] = nrm.x();
        hit.normal[1] = nrm.y();
        hit.normal[2] = nrm.z();
        hit.fraction = callback.m_hitFractions[i];
        hit.object = callback.m_collisionObjects[i];
    }
    return true;
}

btCollisionWorld* DynamicsWorld::getCollisionWorld() const {
    return impl != nullptr ? &impl->world : nullptr;
}

void DynamicsWorld::debugDraw(btIDebugDraw* drawer) {
    if (impl == nullptr) return;
    impl->world.setDebugDrawer(drawer);
    impl->world.debugDrawWorld();
    impl->world.setDebugDrawer(nullptr);
}

} // namespace ks::collision
