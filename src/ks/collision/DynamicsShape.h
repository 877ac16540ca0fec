#pragma once
// Reference-counted collision shapes over the physics library's shapes, so that bodies can
// share them, and the triangle store that mesh shapes are built over.
#include <new>

#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

class btCollisionShape;
class btTriangleMesh;

namespace ks::memory {
class MemoryPool;
}

namespace ks::collision {

// Collision objects live in their pool (the C heap without one) and go back by address, so
// the last reference can delete them wherever they came from.
void* allocateCollisionBlock(ks::memory::MemoryPool* pool, std::size_t size, std::size_t alignment);
void freeCollisionBlock(void* block);

template <class T, class... Args> T* createCollisionObject(ks::memory::MemoryPool* pool, Args&&... args) {
    void* block = allocateCollisionBlock(pool, sizeof(T), alignof(T));
    return block != nullptr ? ::new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

template <class T> void destroyCollisionObject(T* object) {
    if (object == nullptr) return;
    object->~T();
    freeCollisionBlock(object);
}

// The physics library allocates from the pool of the last world or collision object made with
// one; blocks are released by address, so blocks from an earlier pool still find their owner.
void routePhysicsAllocations(ks::memory::MemoryPool* pool);

class DynamicsShape : public ks::fnd::IntrusiveRefCounter {
public:
    ~DynamicsShape() override;

    // Null when the physics library had no memory for it.
    btCollisionShape* getCollisionShape() const { return shape; }

    static void operator delete(void* block) { freeCollisionBlock(block); }

protected:
    DynamicsShape() = default;
    btCollisionShape* shape = nullptr;
};

class DynamicsShapeBox : public DynamicsShape {
public:
    DynamicsShapeBox(f32 halfX, f32 halfY, f32 halfZ);
};

// Axis Y; `height` is the distance between the centres of the two end spheres.
class DynamicsShapeCapsule : public DynamicsShape {
public:
    DynamicsShapeCapsule(f32 radius, f32 height);
};

class DynamicsMesh : public ks::fnd::IntrusiveRefCounter {
public:
    struct TriangleRecord {
        f32 normal[3];
        i32 attribute;
    };

    explicit DynamicsMesh(ks::memory::MemoryPool* pool, bool withRecords = false);
    ~DynamicsMesh() override;

    // Three vertices of x, y, z. Each triangle appends its own three vertices.
    void addTriangle(const f32 vertices[9], i32 attribute);
    int getTriangleCount() const;
    // -1 without records or for an index past the records.
    i32 getTriangleAttribute(u32 index) const;
    // (0, 0, 0) without records or for an index past the records.
    void getTriangleNormal(u32 index, f32 normal[3]) const;

    btTriangleMesh* getTriangleMesh() const { return mesh; }

    static void operator delete(void* block) { freeCollisionBlock(block); }

private:
    ks::memory::MemoryPool* pool;
    btTriangleMesh* mesh = nullptr;
    TriangleRecord* records = nullptr;
    u32 recordCount = 0;
    u32 recordCapacity = 0;
    u8 withRecords;
};

// A bounding-volume tree over the mesh's triangles as they are now; later triangles are not in
// it. A mesh without triangles gets an empty shape, which nothing hits.
class DynamicsShapeMesh : public DynamicsShape {
public:
    explicit DynamicsShapeMesh(const ks::fnd::RefPtr<DynamicsMesh>& mesh);
    ~DynamicsShapeMesh() override;

    DynamicsMesh* getMesh() const { return mesh.get(); }
    bool isEmpty() const { return empty != 0; }

private:
    ks::fnd::RefPtr<DynamicsMesh> mesh;
    u8 empty = 0;
};

} // namespace ks::collision
