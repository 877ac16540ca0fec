#include "ks/collision/DynamicsBody.h"

#include <cmath>

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>

#include "ks/collision/CustomMotionState.h"
#include "ks/collision/PhysicsNew.h"

namespace ks::collision {

DynamicsBody::CustomMotionState::CustomMotionState(DynamicsBody* o, const f32 offset[3]) : owner(o) {
    graphicsTransform.setIdentity();
    offsetTransform.setIdentity();
    inverseOffsetTransform.setIdentity();
    bool near = true;
    for (int i = 0; i < 3; ++i)
        if (offset[i] != 0.0f && std::fabs(offset[i]) >= 0.00001f) near = false;
    if (!near) {
        hasOffset = 1;
        offsetTransform.setOrigin(btVector3(offset[0], offset[1], offset[2]));
        inverseOffsetTransform = offsetTransform.inverse();
    }
}

void DynamicsBody::CustomMotionState::getWorldTransform(btTransform& transform) const {
    transform = hasOffset != 0 ? graphicsTransform * inverseOffsetTransform : graphicsTransform;
}

void DynamicsBody::CustomMotionState::setWorldTransform(const btTransform& transform) {
    graphicsTransform = hasOffset != 0 ? transform * offsetTransform : transform;
}

DynamicsBody::DynamicsBody(const InitParam& param) : pool(param.pool), shape(param.shape) {
    routePhysicsAllocations(nullptr);
    motionState = createCollisionObject<CustomMotionState>(pool, this, param.offset);
    btCollisionShape* collisionShape = shape ? shape->getCollisionShape() : nullptr;
    if (motionState == nullptr || collisionShape == nullptr) return;

    btScalar mass = 0.0f;
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if ((param.flags & DynamicsBodyFlag_Static) == 0) {
        mass = 1.0f;
        collisionShape->calculateLocalInertia(mass, inertia);
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, collisionShape, inertia);
    rigidBody = newPhysicsObject<btRigidBody>(info);
    if (rigidBody == nullptr) return;

    int collisionFlags = rigidBody->getCollisionFlags() | static_cast<int>(param.flags & 7u);
    if ((param.flags & DynamicsBodyFlag_NoDebugDraw) != 0)
        collisionFlags |= btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT;
    rigidBody->setCollisionFlags(collisionFlags);
    rigidBody->setFlags(rigidBody->getFlags() | static_cast<int>((param.flags >> 8) & 1u));
    flags |= param.flags;
    if ((flags & DynamicsBodyFlag_Kinematic) != 0) {
        const int state = rigidBody->getActivationState();
        if (state != DISABLE_DEACTIVATION && state != DISABLE_SIMULATION)
            rigidBody->setActivationState(DISABLE_DEACTIVATION);
    }
    rigidBody->setUserPointer(this);
}

DynamicsBody::~DynamicsBody() {
    delete rigidBody;
    destroyCollisionObject(motionState);
}

void DynamicsBody::setMass(const f32 in[3], f32 mass) {
    if (rigidBody == nullptr) return;
    btVector3 inertia(in[0], in[1], in[2]);
    if (in[0] == 0.0f && in[1] == 0.0f && in[2] == 0.0f)
        rigidBody->getCollisionShape()->calculateLocalInertia(mass, inertia);
    rigidBody->setMassProps(mass, inertia);
}

void DynamicsBody::bindMotionState() {
    // Binding again pulls the rigid body's world transform from the motion state.
    rigidBody->setMotionState(motionState);
}

void DynamicsBody::setTransform(const f32 m[16], bool apply) {
    if (!isValid()) return;
    motionState->graphicsTransform.setBasis(btMatrix3x3(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]));
    motionState->graphicsTransform.setOrigin(btVector3(m[12], m[13], m[14]));
    if (apply) bindMotionState();
}

void DynamicsBody::setPosition(const f32 p[3], bool apply) {
    if (!isValid()) return;
    motionState->graphicsTransform.setOrigin(btVector3(p[0], p[1], p[2]));
    if (apply) bindMotionState();
}

void DynamicsBody::getPosition(f32 p[3]) const {
    if (motionState == nullptr) {
        p[0] = p[1] = p[2] = 0.0f;
        return;
    }
    const btVector3& origin = motionState->graphicsTransform.getOrigin();
    p[0] = origin.x();
    p[1] = origin.y();
    p[2] = origin.z();
}

bool DynamicsBody::isInWorld() const {
    return rigidBody != nullptr && rigidBody->getBroadphaseHandle() != nullptr;
}

void DynamicsBody::setUserIndex(i32 value) {
    if (rigidBody != nullptr) rigidBody->setUserIndex(value);
}

void DynamicsBody::setUserIndex2(i32 value) {
    if (rigidBody != nullptr) rigidBody->setUserIndex2(value);
}

i32 DynamicsBody::getUserIndex() const {
    return rigidBody != nullptr ? rigidBody->getUserIndex() : -1;
}

i32 DynamicsBody::getUserIndex2() const {
    return rigidBody != nullptr ? rigidBody->getUserIndex2() : -1;
}

void DynamicsBody::MarkContact(const DynamicsBody* other, u32 triangleIndex) {
    if (other == nullptr) return;
    // Held for the call: the other body may drop its shape while contacts are read.
    const ks::fnd::RefPtr<DynamicsShape> otherShape(other->shape);
    u32 attribute = 0;
    const btCollisionShape* collisionShape = otherShape ? otherShape->getCollisionShape() : nullptr;
    if (collisionShape != nullptr && collisionShape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
        const auto* meshShape = dynamic_cast<const DynamicsShapeMesh*>(otherShape.get());
        const ks::fnd::RefPtr<DynamicsMesh> mesh(meshShape != nullptr ? meshShape->getMesh() : nullptr);
        attribute = mesh ? static_cast<u32>(mesh->getTriangleAttribute(triangleIndex)) : 0xFFFFFFFFu;
    }
    contactHit = 1;
    contactAttribute = attribute;
}

} // namespace ks::collision
