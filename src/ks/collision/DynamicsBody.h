#pragma once
// One body of the physics world: a rigid body, the motion state through which the engine and
// the physics library trade the body's transform, and a reference to its shape.
#include "common/Types.h"
#include "ks/collision/DynamicsShape.h"

class btRigidBody;

namespace ks::collision {

// Flags word of a body.
enum DynamicsBodyFlag : u32 {
    DynamicsBodyFlag_Static = 1u << 0,
    DynamicsBodyFlag_Kinematic = 1u << 1,
    DynamicsBodyFlag_NoContactResponse = 1u << 2,
    // The rigid body ignores the world's gravity.
    DynamicsBodyFlag_NoGravity = 1u << 8,
    // The debug drawer skips the body.
    DynamicsBodyFlag_NoDebugDraw = 1u << 24,
};

class DynamicsBody : public ks::fnd::IntrusiveRefCounter {
public:
    struct InitParam {
        ks::memory::MemoryPool* pool;
        ks::fnd::RefPtr<DynamicsShape> shape;
        // Between the engine transform and the rigid body's; components below 0.00001 count
        // as none.
        f32 offset[3];
        u32 flags;
    };

    class CustomMotionState;

    explicit DynamicsBody(const InitParam& param);
    ~DynamicsBody() override;

    // False when the pool or the physics library had no room for the body's parts; such a
    // body ignores placement and is never added to a world.
    bool isValid() const { return rigidBody != nullptr && motionState != nullptr; }

    // A zero inertia lets the shape compute it for this mass.
    void setMass(const f32 inertia[3], f32 mass);
    void setCollisionGroup(u32 group) { collisionGroup = static_cast<i32>(group); }
    void setCollisionMask(u32 mask) { collisionMask = static_cast<i32>(mask); }
    i32 getCollisionGroup() const { return collisionGroup; }
    i32 getCollisionMask() const { return collisionMask; }

    // Column vectors, translation in the fourth column. With `apply` the rigid body takes the
    // transform at once; without it only the motion state changes.
    void setTransform(const f32 matrix[16], bool apply);
    void setPosition(const f32 position[3], bool apply);
    void getPosition(f32 position[3]) const;
    bool isInWorld() const;

    void setUserIndex(i32 value);
    void setUserIndex2(i32 value);
    i32 getUserIndex() const;
    i32 getUserIndex2() const;

    u32 getFlags() const { return flags; }
    btRigidBody* getRigidBody() const { return rigidBody; }
    CustomMotionState* getMotionState() const { return motionState; }
    DynamicsShape* getShape() const { return shape.get(); }

    // One penetrating contact with `other`: the hit and the attribute of the other body's
    // triangle `triangleIndex` when its shape is a triangle mesh, else 0. Nothing clears it:
    // its reader does.
    void MarkContact(const DynamicsBody* other, u32 triangleIndex);
    u8 contactHit = 0;
    u32 contactAttribute = 0;

    static void operator delete(void* block) { freeCollisionBlock(block); }

private:
    void bindMotionState();

    ks::memory::MemoryPool* pool;
    btRigidBody* rigidBody = nullptr;
    ks::fnd::RefPtr<DynamicsShape> shape;
    CustomMotionState* motionState = nullptr;
    u32 flags = 0;
    i32 collisionGroup = 1;
    i32 collisionMask = -1;
};

} // namespace ks::collision
