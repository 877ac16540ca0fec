#include <gtest/gtest.h>

#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "ks/collision/CustomMotionState.h"
#include "ks/collision/DebugDraw.h"
#include "ks/collision/DebugDrawRecorder.h"
#include "ks/collision/DynamicsBody.h"
#include "ks/collision/DynamicsShape.h"
#include "ks/collision/DynamicsWorld.h"
#include "ks/memory/MemoryArea.h"

using namespace ks::collision;
using ks::fnd::RefPtr;

namespace {

ks::memory::MemoryPool* Pool() {
    return ks::memory::GetAreaPool(25);
}

DynamicsWorldParam WorldParam() {
    return DynamicsWorldParam{Pool(), -100, -100, -100, 100, 100, 100, 2304};
}

RefPtr<DynamicsShape> Box(f32 hx, f32 hy, f32 hz) {
    return createCollisionObject<DynamicsShapeBox>(Pool(), hx, hy, hz);
}

RefPtr<DynamicsBody> MakeBody(const RefPtr<DynamicsShape>& shape, u32 flags, const f32 pos[3] = nullptr,
                              u32 group = 1) {
    DynamicsBody::InitParam param{Pool(), shape, {0, 0, 0}, flags};
    RefPtr<DynamicsBody> body = createCollisionObject<DynamicsBody>(Pool(), param);
    if (pos != nullptr) body->setPosition(pos, true);
    body->setCollisionGroup(group);
    body->setCollisionMask(0x10000);
    return body;
}

void Aabb(const RefPtr<DynamicsShape>& shape, btVector3& lo, btVector3& hi) {
    btTransform t;
    t.setIdentity();
    shape->getCollisionShape()->getAabb(t, lo, hi);
}

// A closed unit cube around the origin, wound so that every face's normal points outwards.
RefPtr<DynamicsMesh> CubeMesh(bool withRecords) {
    RefPtr<DynamicsMesh> mesh = createCollisionObject<DynamicsMesh>(Pool(), Pool(), withRecords);
    const f32 c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    for (int f = 0; f < 12; ++f) {
        f32 v[9];
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                v[k * 3 + a] = c[faces[f][k]][a];
        mesh->addTriangle(v, 100 + f);
    }
    return mesh;
}

void Aim(RayQuery& q, f32 x, f32 y, f32 z, f32 dx, f32 dy, f32 dz, u32 mask) {
    q.from[0] = x;
    q.from[1] = y;
    q.from[2] = z;
    q.direction[0] = dx;
    q.direction[1] = dy;
    q.direction[2] = dz;
    q.mask = mask;
}

} // namespace

TEST(DynamicsShape, BoxAndCapsuleSpanTheirExtents) {
    btVector3 lo, hi;
    Aabb(Box(1, 2, 3), lo, hi);
    // The library pads convex shapes by its collision margin.
    EXPECT_NEAR(hi.x() - lo.x(), 2.0f, 0.1f);
    EXPECT_NEAR(hi.y() - lo.y(), 4.0f, 0.1f);
    EXPECT_NEAR(hi.z() - lo.z(), 6.0f, 0.1f);

    RefPtr<DynamicsShape> capsule = createCollisionObject<DynamicsShapeCapsule>(Pool(), 0.5f, 2.0f);
    auto* bt = static_cast<btCapsuleShape*>(capsule->getCollisionShape());
    EXPECT_EQ(bt->getUpAxis(), 1);
    EXPECT_FLOAT_EQ(bt->getHalfHeight(), 1.0f);
    EXPECT_FLOAT_EQ(bt->getRadius(), 0.5f);
    Aabb(capsule, lo, hi);
    EXPECT_NEAR(hi.y(), 1.5f, 1e-4f);
    EXPECT_NEAR(lo.y(), -1.5f, 1e-4f);
}

TEST(DynamicsMesh, RecordsAnswerAttributesOnlyWhenKept) {
    RefPtr<DynamicsMesh> plain = CubeMesh(false);
    RefPtr<DynamicsMesh> kept = CubeMesh(true);
    EXPECT_EQ(plain->getTriangleCount(), 12);
    EXPECT_EQ(kept->getTriangleCount(), 12);
    // Each triangle brings its own three vertices.
    EXPECT_EQ(kept->getTriangleMesh()->getNumTriangles(), 12);
    for (u32 i = 0; i < 12; ++i) {
        EXPECT_EQ(plain->getTriangleAttribute(i), -1);
        EXPECT_EQ(kept->getTriangleAttribute(i), static_cast<i32>(100 + i));
        f32 n[3] = {9, 9, 9};
        kept->getTriangleNormal(i, n);
        EXPECT_EQ(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 0.0f);
    }
    EXPECT_EQ(kept->getTriangleAttribute(12), -1); // past the records
}

TEST(DynamicsShapeMesh, AnEmptyMeshGivesAShapeThatNothingHits) {
    RefPtr<DynamicsMesh> mesh = createCollisionObject<DynamicsMesh>(Pool(), Pool(), false);
    RefPtr<DynamicsShapeMesh> shape = createCollisionObject<DynamicsShapeMesh>(Pool(), mesh);
    EXPECT_TRUE(shape->isEmpty());
    DynamicsWorld world(WorldParam());
    RefPtr<DynamicsBody> body = MakeBody(RefPtr<DynamicsShape>(shape.get()), 0x105);
    world.addBody(body);
    EXPECT_TRUE(body->isInWorld());
    world.stepSimulation(1.0f / 60.0f);
    RayQuery q{};
    Aim(q, 0, 0, -5, 0, 0, 10, 1);
    EXPECT_FALSE(world.rayTest(q));
}

TEST(DynamicsShapeMesh, KeepsItsMeshAliveAndReleasesIt) {
    RefPtr<DynamicsMesh> mesh = CubeMesh(false);
    {
        RefPtr<DynamicsShapeMesh> shape = createCollisionObject<DynamicsShapeMesh>(Pool(), mesh);
        EXPECT_FALSE(shape->isEmpty());
        EXPECT_EQ(shape->getCollisionShape()->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
        EXPECT_EQ(mesh->getReferenceCount(), 2);
    }
    EXPECT_EQ(mesh->getReferenceCount(), 1);
}

TEST(DynamicsBody, FlagsWordBecomesTheLibrarysFlags) {
    struct Case {
        u32 flags;
        int collisionFlags;
        int activation;
        int rigidFlags;
        f32 inverseMass;
    };
    const Case cases[] = {
        {0x000, 0, ACTIVE_TAG, 0, 1.0f},
        {0x105, btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE, ACTIVE_TAG,
         BT_DISABLE_WORLD_GRAVITY, 0.0f},
        {0x106, btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE,
         DISABLE_DEACTIVATION, BT_DISABLE_WORLD_GRAVITY, 1.0f},
        {0x1000000, btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT, ACTIVE_TAG, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        RefPtr<DynamicsBody> body = MakeBody(Box(1, 1, 1), c.flags);
        ASSERT_TRUE(body->isValid());
        btRigidBody* rb = body->getRigidBody();
        EXPECT_EQ(rb->getCollisionFlags(), c.collisionFlags);
        EXPECT_EQ(rb->getActivationState(), c.activation);
        EXPECT_EQ(rb->getFlags() & BT_DISABLE_WORLD_GRAVITY, c.rigidFlags);
        EXPECT_FLOAT_EQ(rb->getInvMass(), c.inverseMass);
        EXPECT_EQ(rb->getUserPointer(), body.get());
        EXPECT_EQ(body->getFlags(), c.flags);
        EXPECT_FALSE(body->isInWorld());
    }
}

TEST(DynamicsBody, SetMassComputesInertiaOnlyForAZeroVector) {
    RefPtr<DynamicsBody> body = MakeBody(Box(1, 1, 1), 0);
    const f32 zero[3] = {0, 0, 0};
    body->setMass(zero, 0.0f);
    EXPECT_EQ(body->getRigidBody()->getInvMass(), 0.0f);
    EXPECT_EQ(body->getRigidBody()->getInvInertiaDiagLocal().length2(), 0.0f);
    EXPECT_TRUE(body->getRigidBody()->isStaticObject());

    const f32 given[3] = {2, 4, 8};
    body->setMass(given, 1.0f);
    const btVector3 inv = body->getRigidBody()->getInvInertiaDiagLocal();
    EXPECT_FLOAT_EQ(inv.x(), 0.5f);
    EXPECT_FLOAT_EQ(inv.y(), 0.25f);
    EXPECT_FLOAT_EQ(inv.z(), 0.125f);
}

TEST(DynamicsBody, PlacementWithoutApplyMovesOnlyTheMotionState) {
    RefPtr<DynamicsBody> body = MakeBody(Box(1, 1, 1), 0x105);
    const f32 p[3] = {1, 2, 3};
    body->setPosition(p, false);
    f32 got[3];
    body->getPosition(got);
    EXPECT_EQ(got[0], 1.0f);
    EXPECT_EQ(got[2], 3.0f);
    EXPECT_EQ(body->getRigidBody()->getWorldTransform().getOrigin().length2(), 0.0f);

    // A quarter turn about Z, translation in the fourth column.
    const f32 m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    body->setTransform(m, true);
    const btTransform& t = body->getRigidBody()->getWorldTransform();
    EXPECT_EQ(t.getOrigin(), btVector3(4, 5, 6));
    const btVector3 x = t.getBasis() * btVector3(1, 0, 0);
    EXPECT_NEAR(x.y(), 1.0f, 1e-6f);
    EXPECT_NEAR(x.x(), 0.0f, 1e-6f);
}

TEST(DynamicsBody, CentreOfMassOffsetRoundTripsThroughTheMotionState) {
    struct Case {
        f32 offset;
        bool hasOffset;
    };
    for (const Case c : {Case{0.000009f, false}, Case{0.00001f, true}, Case{0.5f, true}}) {
        SCOPED_TRACE(c.offset);
        DynamicsBody::InitParam param{Pool(), Box(1, 1, 1), {c.offset, 0, 0}, 0};
        RefPtr<DynamicsBody> body = createCollisionObject<DynamicsBody>(Pool(), param);
        DynamicsBody::CustomMotionState* ms = body->getMotionState();
        EXPECT_EQ(ms->hasOffset != 0, c.hasOffset);
        btTransform in(btQuaternion(btVector3(0, 0, 1), 1.5707964f), btVector3(1, 2, 3));
        ms->setWorldTransform(in);
        btTransform out;
        ms->getWorldTransform(out);
        EXPECT_NEAR((out.getOrigin() - in.getOrigin()).length(), 0.0f, 1e-5f);
        // The engine's placement sits at p + R o.
        const btVector3 expected = c.hasOffset ? btVector3(1, 2 + c.offset, 3) : btVector3(1, 2, 3);
        EXPECT_NEAR((ms->graphicsTransform.getOrigin() - expected).length(), 0.0f, 1e-5f);
    }
}

TEST(DynamicsWorld, BodyListFollowsTheWorld) {
    DynamicsWorld world(WorldParam());
    RefPtr<DynamicsBody> a = MakeBody(Box(1, 1, 1), 0x105);
    RefPtr<DynamicsBody> b = MakeBody(Box(1, 1, 1), 0x106);
    world.addBody(a);
    world.addBody(a); // already in: nothing changes
    world.addBody(b);
    EXPECT_EQ(world.getBodyListSize(), 2u);
    EXPECT_EQ(world.getBodyCount(), 2);
    EXPECT_EQ(a->getReferenceCount(), 2);
    EXPECT_TRUE(a->isInWorld());

    world.removeBody(a);
    world.removeBody(a); // no longer in: nothing changes
    EXPECT_FALSE(a->isInWorld());
    EXPECT_EQ(a->getReferenceCount(), 1);
    ASSERT_EQ(world.getBodyListSize(), 1u);
    EXPECT_EQ(world.getBodyListEntry(0), b.get());

    world.removeAllBodies();
    EXPECT_EQ(world.getBodyListSize(), 0u);
    EXPECT_EQ(world.getBodyCount(), 0);
    EXPECT_EQ(b->getReferenceCount(), 1);
    EXPECT_EQ(world.stepSimulation(1.0f / 60.0f), 1);
}

TEST(DynamicsWorld, DestroyingTheWorldTakesItsBodiesOutFirst) {
    RefPtr<DynamicsBody> body = MakeBody(Box(1, 1, 1), 0x105);
    {
        DynamicsWorld world(WorldParam());
        world.addBody(body);
        EXPECT_EQ(body->getReferenceCount(), 2);
    }
    EXPECT_FALSE(body->isInWorld());
    EXPECT_EQ(body->getReferenceCount(), 1);
}

TEST(DynamicsWorld, RayHitsEveryBodyAlongTheSegmentThatTheMaskSelects) {
    DynamicsWorld world(WorldParam());
    const f32 near[3] = {0, 0, 2}, far[3] = {0, 0, -2}, aside[3] = {5, 0, 0};
    RefPtr<DynamicsBody> a = MakeBody(Box(0.5f, 0.5f, 0.5f), 0x105, near, 0x1);
    RefPtr<DynamicsBody> b = MakeBody(Box(0.5f, 0.5f, 0.5f), 0x105, far, 0x2);
    RefPtr<DynamicsBody> c = MakeBody(Box(0.5f, 0.5f, 0.5f), 0x105, aside, 0x3);
    world.addBody(a);
    world.addBody(b);
    world.addBody(c);

    struct Case {
        u32 mask;
        u32 hits;
    };
    for (const Case k : {Case{0x3, 2}, Case{0x1, 1}, Case{0x2, 1}, Case{0x4, 0}}) {
        SCOPED_TRACE(k.mask);
        RayQuery q{};
        Aim(q, 0, 0, 10, 0, 0, -20, k.mask);
        EXPECT_EQ(world.rayTest(q), k.hits != 0);
        ASSERT_EQ(q.hits.size(), k.hits);
        for (u32 i = 0; i < q.hits.size(); ++i) {
            DynamicsBody* hit = getDynamicsBody(q.hits[i].object);
            ASSERT_TRUE(hit == a.get() || hit == b.get());
            const f32 faceZ = hit == a.get() ? 2.5f : -1.5f;
            EXPECT_NEAR(q.hits[i].point[2], faceZ, 1e-4f);
            EXPECT_NEAR(q.hits[i].fraction, (10.0f - faceZ) / 20.0f, 1e-5f);
            EXPECT_NEAR(q.hits[i].normal[2], 1.0f, 1e-4f);
        }
    }

    // Nothing hit: the list keeps what it had.
    RayQuery q{};
    Aim(q, 0, 0, 10, 0, 0, -20, 0x1);
    ASSERT_TRUE(world.rayTest(q));
    q.mask = 0;
    EXPECT_FALSE(world.rayTest(q));
    EXPECT_EQ(q.hits.size(), 1u);
}

TEST(DynamicsWorld, BackFaceRejectionKeepsTheEntryHitOfAClosedMesh) {
    DynamicsWorld world(WorldParam());
    RefPtr<DynamicsShape> shape = createCollisionObject<DynamicsShapeMesh>(Pool(), CubeMesh(false));
    // Turned about Y, so the test must judge faces in world space.
    const f32 quarterY[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    RefPtr<DynamicsBody> body = MakeBody(shape, 0x105);
    body->setTransform(quarterY, true);
    world.addBody(body);

    struct Case {
        u8 rejection;
        u32 hits;
    };
    for (const Case c : {Case{0, 2}, Case{1, 1}}) {
        SCOPED_TRACE(c.rejection);
        RayQuery q{};
        Aim(q, 0.2f, 0.3f, 5, 0, 0, -10, 1);
        q.backFaceRejection = c.rejection;
        ASSERT_TRUE(world.rayTest(q));
        ASSERT_EQ(q.hits.size(), c.hits);
        if (c.hits == 1) {
            EXPECT_NEAR(q.hits[0].point[2], 1.0f, 1e-4f);
        }
    }
}

TEST(DynamicsDrawer, SkipsBodiesMarkedNotToDraw) {
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        u32 flags;
        bool drawn;
    };
    for (const Case c : {Case{0x105, true}, Case{0x1000105, false}}) {
        SCOPED_TRACE(c.flags);
        DynamicsWorld world(WorldParam());
        RefPtr<DynamicsBody> body = MakeBody(Box(1, 1, 1), c.flags);
        world.addBody(body);
        kivo::test::DebugDrawRecorder recorder;
        const u32 lines = drawDebugWorld(world, 1, 0x0E, 0x80, identity, 32767.5f, 32767.5f, 0.0f, 1.0f, 1.0f);
        EXPECT_EQ(lines != 0, c.drawn);
        EXPECT_EQ(recorder.lines.size(), c.drawn ? 1u : 0u);
    }
}

TEST(DynamicsWorld, ADynamicBodyFallsUnderTheDefaultGravityAndAStaticOneStays) {
    DynamicsWorld world(WorldParam());
    const f32 high[3] = {0, 50, 0}, aside[3] = {20, 0, 0};
    RefPtr<DynamicsBody> dynamic = MakeBody(Box(1, 1, 1), 0x0, high);
    RefPtr<DynamicsBody> fixed = MakeBody(Box(1, 1, 1), 0x1, aside);
    world.addBody(dynamic);
    world.addBody(fixed);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(world.stepSimulation(1.0f / 60.0f), 1);
    f32 p[3], q[3];
    dynamic->getPosition(p);
    fixed->getPosition(q);
    // Gravity (0, -10, 0) for one second: about 1/2 g t^2 = 5, within a step's worth of the
    // library's integration (4.92 to 5.08).
    EXPECT_NEAR(50.0f - p[1], 5.0f, 0.1f);
    EXPECT_NEAR(p[0], 0.0f, 1e-5f);
    EXPECT_NEAR(p[2], 0.0f, 1e-5f);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(q[k], aside[k]);
}

TEST(DynamicsWorld, StepCallbackRunsOncePerStep) {
    DynamicsWorld world(WorldParam());
    int calls = 0;
    world.setStepCallback([](void* ctx) { ++*static_cast<int*>(ctx); }, &calls);
    world.stepSimulation(1.0f / 60.0f);
    world.stepSimulation(1.0f / 60.0f);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(world.getStepCount(), 2u);
}

TEST(DynamicsWorld, ABoxSunkIntoAnotherMarksBothAfterAStep) {
    DynamicsWorld world(WorldParam());
    const f32 ground[3] = {0, 0, 0}, sunk[3] = {0, 1.5f, 0};
    RefPtr<DynamicsBody> floor = MakeBody(Box(4, 1, 4), 0x1, ground);
    RefPtr<DynamicsBody> box = MakeBody(Box(1, 1, 1), 0x0, sunk);
    for (DynamicsBody* b : {floor.get(), box.get()})
        b->setCollisionMask(0xFFFFFFFFu);
    world.addBody(floor);
    world.addBody(box);
    EXPECT_EQ(box->contactHit, 0);
    world.stepSimulation(1.0f / 60.0f);
    EXPECT_EQ(box->contactHit, 1);
    EXPECT_EQ(floor->contactHit, 1);
    EXPECT_EQ(box->contactAttribute, 0u);
}

// Contact points placed by hand in the world's dispatcher: only a penetration marks, and a mesh
// answers the attribute of the triangle the point names on it.
TEST(DynamicsWorld, ContactsMarkOnlyPenetrationsAndAMeshGivesItsTriangle) {
    DynamicsWorld world(WorldParam());
    RefPtr<DynamicsShape> meshShape = createCollisionObject<DynamicsShapeMesh>(Pool(), CubeMesh(true));
    RefPtr<DynamicsBody> mesh = MakeBody(meshShape, 0x1);
    RefPtr<DynamicsBody> box = MakeBody(Box(1, 1, 1), 0x0);
    btDispatcher* dispatcher = world.getCollisionWorld()->getDispatcher();
    btPersistentManifold* manifold = dispatcher->getNewManifold(box->getRigidBody(), mesh->getRigidBody());
    const struct {
        f32 distance;
        int triangleOnMesh;
        bool marks;
        u32 boxAttribute;
    } cases[] = {{0.0f, 3, false, 0}, {0.25f, 3, false, 0}, {std::nanf(""), 3, false, 0},
                 {-0.01f, 3, true, 103}, {-0.5f, 7, true, 107}};
    for (const auto& c : cases) {
        box->contactHit = mesh->contactHit = 0;
        box->contactAttribute = mesh->contactAttribute = 0xABCD;
        manifold->clearManifold();
        btManifoldPoint point(btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 1, 0), c.distance);
        point.m_index1 = c.triangleOnMesh;
        point.m_index0 = 9;
        manifold->addManifoldPoint(point);
        UpdateBodyContacts(world.getCollisionWorld(), 1.0f / 60.0f);
        EXPECT_EQ(box->contactHit, c.marks ? 1 : 0) << c.distance;
        EXPECT_EQ(mesh->contactHit, c.marks ? 1 : 0) << c.distance;
        if (c.marks) {
            EXPECT_EQ(box->contactAttribute, c.boxAttribute);
            // The box is no mesh, whatever index the point gives on it.
            EXPECT_EQ(mesh->contactAttribute, 0u);
        } else {
            EXPECT_EQ(box->contactAttribute, 0xABCDu);
        }
    }
    dispatcher->releaseManifold(manifold);
}
