#include "ks/collision/DynamicsShape.h"

#include <atomic>
#include <cstring>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <LinearMath/btAlignedAllocator.h>

#include "ks/collision/PhysicsNew.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/CHeap.h"

namespace ks::collision {

namespace {

std::atomic<ks::memory::MemoryPool*> g_physicsPool{nullptr};

void* PhysicsAllocAligned(size_t size, int alignment) {
    const u32 align = static_cast<u32>(alignment < 16 ? 16 : alignment);
    ks::memory::MemoryPool* pool = g_physicsPool.load(std::memory_order_acquire);
    if (pool != nullptr) return ks::memory::allocateFromPool(pool, size, align);
    return ks::memory::cheap::AlignedAlloc(align, size);
}

void* PhysicsAlloc(size_t size) {
    return PhysicsAllocAligned(size, 16);
}

void PhysicsFree(void* block) {
    ks::memory::free(block);
}

} // namespace

void routePhysicsAllocations(ks::memory::MemoryPool* pool) {
    static const bool installed = [] {
        btAlignedAllocSetCustom(PhysicsAlloc, PhysicsFree);
        btAlignedAllocSetCustomAligned(PhysicsAllocAligned, PhysicsFree);
        return true;
    }();
    (void)installed;
    if (pool != nullptr) g_physicsPool.store(pool, std::memory_order_release);
}

void* allocateCollisionBlock(ks::memory::MemoryPool* pool, std::size_t size, std::size_t alignment) {
    const u32 align = static_cast<u32>(alignment < 16 ? 16 : alignment);
    if (pool != nullptr) return ks::memory::allocateFromPool(pool, size, align);
    return ks::memory::cheap::AlignedAlloc(align, size);
}

void freeCollisionBlock(void* block) {
    ks::memory::free(block);
}

DynamicsShape::~DynamicsShape() {
    delete shape;
}

DynamicsShapeBox::DynamicsShapeBox(f32 halfX, f32 halfY, f32 halfZ) {
    routePhysicsAllocations(nullptr);
    shape = newPhysicsObject<btBoxShape>(btVector3(halfX, halfY, halfZ));
}

DynamicsShapeCapsule::DynamicsShapeCapsule(f32 radius, f32 height) {
    routePhysicsAllocations(nullptr);
    shape = newPhysicsObject<btCapsuleShape>(radius, height);
}

DynamicsMesh::DynamicsMesh(ks::memory::MemoryPool* p, bool records) : pool(p), withRecords(records ? 1 : 0) {
    routePhysicsAllocations(nullptr);
    // 32-bit indices, three floats per vertex.
    mesh = newPhysicsObject<btTriangleMesh>(true, false);
}

DynamicsMesh::~DynamicsMesh() {
    delete mesh;
    freeCollisionBlock(records);
}

void DynamicsMesh::addTriangle(const f32 v[9], i32 attribute) {
    if (mesh == nullptr) return;
    mesh->addTriangle(btVector3(v[0], v[1], v[2]), btVector3(v[3], v[4], v[5]), btVector3(v[6], v[7], v[8]), false);
    if (withRecords == 0) return;
    if (recordCount == recordCapacity) {
        const u32 capacity = recordCapacity == 0 ? 1 : recordCapacity * 2;
        auto* grown = static_cast<TriangleRecord*>(
            allocateCollisionBlock(pool, sizeof(TriangleRecord) * capacity, alignof(TriangleRecord)));
        // Without room the triangle keeps no record and answers like a mesh without records.
        if (grown == nullptr) return;
        if (recordCount != 0) std::memcpy(grown, records, sizeof(TriangleRecord) * recordCount);
        freeCollisionBlock(records);
        records = grown;
        recordCapacity = capacity;
    }
    records[recordCount++] = TriangleRecord{{0.0f, 0.0f, 0.0f}, attribute};
}

int DynamicsMesh::getTriangleCount() const {
    return mesh != nullptr ? mesh->getNumTriangles() : 0;
}

i32 DynamicsMesh::getTriangleAttribute(u32 index) const {
    return withRecords != 0 && index < recordCount ? records[index].attribute : -1;
}

void DynamicsMesh::getTriangleNormal(u32 index, f32 normal[3]) const {
    if (withRecords != 0 && index < recordCount) {
        std::memcpy(normal, records[index].normal, sizeof(f32) * 3);
        return;
    }
    normal[0] = normal[1] = normal[2] = 0.0f;
}

DynamicsShapeMesh::DynamicsShapeMesh(const ks::fnd::RefPtr<DynamicsMesh>& m) : mesh(m) {
    routePhysicsAllocations(nullptr);
    // The library cannot build a tree over no triangles.
    if (mesh && mesh->getTriangleMesh() != nullptr && mesh->getTriangleCount() > 0) {
        shape = newPhysicsObject<btBvhTriangleMeshShape>(mesh->getTriangleMesh(), true, true);
    } else {
        empty = 1;
        shape = newPhysicsObject<btEmptyShape>();
    }
}

DynamicsShapeMesh::~DynamicsShapeMesh() {
    // The tree refers to the mesh, so it goes first.
    delete shape;
    shape = nullptr;
}

} // namespace ks::collision
