#pragma once
// The motion state of a body; includes the physics library, so only sources that link it use
// this header.
#include <LinearMath/btMotionState.h>
#include <LinearMath/btTransform.h>

#include "ks/collision/DynamicsBody.h"

namespace ks::collision {

class DynamicsBody::CustomMotionState : public btMotionState {
public:
    explicit CustomMotionState(DynamicsBody* owner, const f32 offset[3]);
    ~CustomMotionState() override = default;

    // The rigid body's transform: the engine's placement, less the offset when there is one.
    void getWorldTransform(btTransform& transform) const override;
    // The physics step's result, carried back to the engine's placement.
    void setWorldTransform(const btTransform& transform) override;

    static void operator delete(void* block) { freeCollisionBlock(block); }

    btTransform graphicsTransform;
    btTransform offsetTransform;
    btTransform inverseOffsetTransform;
    DynamicsBody* owner;
    u8 hasOffset = 0;
};

} // namespace ks::collision
