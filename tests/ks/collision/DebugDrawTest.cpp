// The collision debug drawer over a recording target: what the world and a ray draw, the line
// colours, contact spheres, the snapped depth under perspective and affine matrices, and the
// vertex storage taken from the debug pool.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "ks/collision/DebugDraw.h"
#include "ks/collision/DebugDrawRecorder.h"
#include "ks/collision/DynamicsBody.h"
#include "ks/collision/DynamicsShape.h"
#include "ks/collision/DynamicsWorld.h"
#include "ks/math/Math.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"

using namespace ks::collision;
using kivo::test::DebugDrawRecorder;
using ks::fnd::RefPtr;

namespace {

const f32 kDrawIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Depth values under which the snapping moves a vertex by less than 1e-6.
constexpr f32 kFineA = 65535.0f, kFineB = 0.0f, kFineC = 0.0f, kFineD = 524288.0f;

DynamicsWorldParam DrawParam() {
    return DynamicsWorldParam{nullptr, -100, -100, -100, 100, 100, 100, 2304};
}

RefPtr<DynamicsBody> DrawBox(u32 flags, f32 x, f32 y, f32 z) {
    RefPtr<DynamicsShape> shape = createCollisionObject<DynamicsShapeBox>(nullptr, 1.0f, 1.0f, 1.0f);
    DynamicsBody::InitParam param{nullptr, shape, {0, 0, 0}, flags};
    RefPtr<DynamicsBody> body = createCollisionObject<DynamicsBody>(nullptr, param);
    const f32 p[3] = {x, y, z};
    body->setPosition(p, true);
    body->setCollisionGroup(1);
    body->setCollisionMask(0xFFFFFFFFu);
    return body;
}

void TransformPoint(const f32 m[16], const f32 in[4], f32 out[4]) {
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
}

// Column vectors, column-major: a perspective projection times a view moved back by 3.
void PerspectiveViewProjection(f32 out[16]) {
    const f32 n = 1.0f, f = 200.0f, t = 1.0f / std::tan(0.5f);
    const f32 proj[16] = {t / 1.6f, 0, 0, 0, 0, t, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
    const f32 view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -1.0f, -3.0f, 1};
    for (int col = 0; col < 4; ++col)
        TransformPoint(proj, view + 4 * col, out + 4 * col);
}

// The five lines of a ray: itself, then moved along +x, -x, +z and -z.
std::vector<std::array<f32, 3>> RayEnds(const f32 from[3], const f32 to[3]) {
    const f32 offsets[5][3] = {{0, 0, 0}, {0.01f, 0, 0}, {-0.01f, 0, 0}, {0, 0, 0.01f}, {0, 0, -0.01f}};
    std::vector<std::array<f32, 3>> ends;
    for (const auto& o : offsets) {
        ends.push_back({from[0] + o[0], from[1] + o[1], from[2] + o[2]});
        ends.push_back({to[0] + o[0], to[1] + o[1], to[2] + o[2]});
    }
    return ends;
}

} // namespace

TEST(CollisionDebugDraw, TheWorldDrawsItsVisibleBodiesAndNothingWhenEmpty) {
    struct Case {
        const char* what;
        std::vector<u32> bodyFlags;
        size_t lineBatches;
        size_t vertices;
    };
    // A box's wireframe is its twelve edges.
    const Case cases[] = {
        {"no bodies", {}, 0, 0},
        {"one box", {0x1}, 1, 24},
        {"a box hidden by bit 24", {0x1 | 1u << 24}, 0, 0},
        {"a hidden and a shown box", {0x1 | 1u << 24, 0x1}, 1, 24},
    };
    for (const Case& c : cases) {
        DynamicsWorld world(DrawParam());
        std::vector<RefPtr<DynamicsBody>> bodies;
        for (size_t i = 0; i < c.bodyFlags.size(); ++i) {
            bodies.push_back(DrawBox(c.bodyFlags[i], 5.0f * static_cast<f32>(i), 0, 0));
            world.addBody(bodies.back());
        }
        DebugDrawRecorder recorder;
        const u32 lines = drawDebugWorld(world, 1, 0x0E, 0x80, kDrawIdentity, kFineA, kFineB, kFineC, kFineD, 1.0f);
        ASSERT_EQ(recorder.lines.size(), c.lineBatches) << c.what;
        EXPECT_EQ(lines, c.vertices / 2) << c.what;
        EXPECT_TRUE(recorder.spheres.empty()) << c.what;
        if (c.lineBatches == 0) continue;
        const DebugDrawRecorder::Lines& batch = recorder.lines[0];
        EXPECT_EQ(batch.vertices.size(), c.vertices) << c.what;
        EXPECT_EQ(batch.layer, 0x0E);
        EXPECT_EQ(batch.subLayer, 0x80);
        EXPECT_EQ(batch.depthTest, 0);
        EXPECT_EQ(batch.depthFunc, 7);
        EXPECT_EQ(batch.strip, 0) << "a line list";
        EXPECT_EQ(batch.vertexColor, 0xFFFFFFFFu) << "the vertices keep their own colours";
        for (const auto& v : batch.vertices) {
            // The shown box is the last one added; its edges lie 1 from its centre in x.
            const f32 cx = 5.0f * static_cast<f32>(c.bodyFlags.size() - 1);
            EXPECT_NEAR(std::fabs(v.position[0] - cx), 1.0f, 1e-4) << c.what;
            EXPECT_EQ(v.normal[0], 0.0f);
            EXPECT_EQ(v.normal[1], 1.0f);
            EXPECT_EQ(v.normal[2], 0.0f);
            EXPECT_EQ(v.texCoord[0], 0.0f);
            EXPECT_EQ(v.texCoord[1], 0.0f);
        }
    }
}

TEST(CollisionDebugDraw, ARayIsItsLineAndFourMovedCopiesInItsColour) {
    struct Case {
        f32 colour[3];
        u32 word;
    };
    // Red in the low byte; a channel above 1 is 255, below 0 is 0, else rounded.
    const Case cases[] = {
        {{0.5f, -1.0f, 2.0f}, 0xFFFF0080u},
        {{1.0f, 1.5f, -0.2f}, 0xFF00FFFFu},
        {{0.0f, 0.2f, 0.999f}, 0xFFFF3300u},
    };
    const f32 from[3] = {1, 2, 3}, to[3] = {-4, 0.5f, 6};
    const auto ends = RayEnds(from, to);
    for (const Case& c : cases) {
        EXPECT_EQ(debugColourWord(c.colour[0], c.colour[1], c.colour[2]), c.word);
        DebugDrawRecorder recorder;
        EXPECT_EQ(drawDebugRay(from, to, c.colour, 1, 0x0E, 0x80, kDrawIdentity, kFineA, kFineB, kFineC, kFineD, 1.0f),
                  5u);
        ASSERT_EQ(recorder.lines.size(), 1u);
        const auto& vertices = recorder.lines[0].vertices;
        ASSERT_EQ(vertices.size(), 10u);
        for (size_t i = 0; i < 10; ++i) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(vertices[i].position[k], ends[i][k], 1e-4) << "vertex " << i;
            EXPECT_EQ(DebugDrawRecorder::colorOf(vertices[i]), c.word) << "vertex " << i;
        }
    }
}

// A normal is one line from its point along its direction, the normal length long, in its colour
// at the point and black at its end.
TEST(CollisionDebugDraw, ANormalIsALineOfTheNormalLengthEndingInBlack) {
    const f32 p[3] = {1, 2, 3}, d[3] = {0, 0.5f, -1}, colour[3] = {1, 0.5f, 0};
    DebugDrawRecorder recorder;
    EXPECT_EQ(drawDebugNormal(p, d, colour, 1, 0x0E, 0x80, kDrawIdentity, kFineA, kFineB, kFineC, kFineD, 2.0f), 1u);
    ASSERT_EQ(recorder.lines.size(), 1u);
    const auto& vertices = recorder.lines[0].vertices;
    ASSERT_EQ(vertices.size(), 2u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(vertices[0].position[k], p[k], 1e-4f) << k;
        EXPECT_NEAR(vertices[1].position[k], p[k] + 2.0f * d[k], 1e-4f) << k;
    }
    EXPECT_EQ(DebugDrawRecorder::colorOf(vertices[0]), debugColourWord(1, 0.5f, 0));
    EXPECT_EQ(DebugDrawRecorder::colorOf(vertices[1]), debugColourWord(0, 0, 0));
}

TEST(CollisionDebugDraw, AContactPointIsASmallSphereOutsideTheLineBatch) {
    DynamicsWorld world(DrawParam());
    RefPtr<DynamicsBody> ground = DrawBox(0x1, 0, 0, 0);
    RefPtr<DynamicsBody> falling = DrawBox(0x0, 0.2f, 1.8f, 0);
    world.addBody(ground);
    world.addBody(falling);
    world.stepSimulation(1.0f / 60.0f);

    DebugDrawRecorder recorder;
    const u32 lines = drawDebugWorld(world, btIDebugDraw::DBG_DrawContactPoints, 0x0E, 0x80, kDrawIdentity, kFineA,
                                     kFineB, kFineC, kFineD, 1.0f);
    EXPECT_EQ(lines, 0u);
    EXPECT_TRUE(recorder.lines.empty()) << "contact points add nothing to the line batch";
    ASSERT_FALSE(recorder.spheres.empty());
    for (const auto& s : recorder.spheres) {
        EXPECT_FLOAT_EQ(s.radius, 0.05f);
        EXPECT_EQ(s.wireframe, 1);
        EXPECT_EQ(s.layer, 0x0E);
        EXPECT_EQ(s.subLayer, 0x80);
        EXPECT_EQ(s.color >> 24, 0xFFu);
        EXPECT_EQ(s.centre[0], 0.0f) << "placed by its transform";
        // A translation to a point where the boxes meet.
        EXPECT_EQ(s.transform[0], 1.0f);
        EXPECT_EQ(s.transform[5], 1.0f);
        EXPECT_EQ(s.transform[10], 1.0f);
        EXPECT_NEAR(s.transform[13], 0.9f, 0.2f);
        EXPECT_LE(std::fabs(s.transform[12]), 1.3f);
    }
}

TEST(CollisionDebugDraw, SnappedVerticesKeepTheirScreenPlaceAndTakeTheSnappedDepth) {
    f32 perspective[16];
    PerspectiveViewProjection(perspective);
    const f32 affine[16] = {0.1f, 0, 0, 0, 0, 0.08f, 0.02f, 0, 0, 0, -0.05f, 0, 0.2f, -0.3f, 0.4f, 1};
    struct Case {
        const char* what;
        const f32* m;
        bool affine;
    };
    const Case cases[] = {{"perspective", perspective, false}, {"affine", affine, true}};
    const f32 a = 32767.5f, b = 32767.5f, c = 0.0f, d = 100.0f, k = 2 * (d - c);
    const f32 from[3] = {-2, 0.5f, -5}, to[3] = {3, -1, -12}, colour[3] = {1, 1, 0};
    const auto ends = RayEnds(from, to);
    for (const Case& cs : cases) {
        DebugDrawRecorder recorder;
        drawDebugRay(from, to, colour, 1, 0x0E, 0x80, cs.m, a, b, c, d, 1.0f);
        ASSERT_EQ(recorder.lines.size(), 1u);
        const auto& vertices = recorder.lines[0].vertices;
        ASSERT_EQ(vertices.size(), ends.size());
        f32 inv[16];
        ks::math::inverse(inv, cs.m);
        bool moved = false;
        for (size_t i = 0; i < ends.size(); ++i) {
            const f32 original[4] = {ends[i][0], ends[i][1], ends[i][2], 1};
            const f32 snapped[4] = {vertices[i].position[0], vertices[i].position[1], vertices[i].position[2], 1};
            f32 c0[4], c1[4];
            TransformPoint(cs.m, original, c0);
            TransformPoint(cs.m, snapped, c1);
            const f32 z = std::floor((a * c0[2] / c0[3] + b) / 65535.0f * k) / k;
            EXPECT_NEAR(c1[0] / c1[3], c0[0] / c0[3], 1e-4) << cs.what << " vertex " << i;
            EXPECT_NEAR(c1[1] / c1[3], c0[1] / c0[3], 1e-4) << cs.what << " vertex " << i;
            EXPECT_NEAR(c1[2] / c1[3], z, 1e-4) << cs.what << " vertex " << i;
            for (int j = 0; j < 3; ++j)
                moved = moved || std::fabs(snapped[j] - original[j]) > 1e-3f;
            if (!cs.affine) continue;
            // The plain back-transformation: M^-1 (clip.x, clip.y, z, 1).
            const f32 back[4] = {c0[0], c0[1], z, 1};
            f32 expected[4];
            TransformPoint(inv, back, expected);
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(snapped[j], expected[j], 1e-4) << cs.what << " vertex " << i;
        }
        EXPECT_TRUE(moved) << cs.what << ": the snapping moved the vertices";
    }
}

TEST(CollisionDebugDraw, TheVerticesLiveInTheDebugPoolForTheCallOnly) {
    ks::memory::MemorySys& sys = ks::memory::MemorySys::getInstance();
    if (sys.getDebugPool() == nullptr) {
        ks::memory::MemoryAreaDescTable table;
        table.entries[0] = {28, "debug", 0x100000, 0, 0x22};
        table.count = 1;
        sys.setupAreas(table);
    }
    ks::memory::MemoryPool* pool = sys.getDebugPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(sys.getDebugAreaId(), 28);
    auto used = [&] { return pool->getSize() - pool->getTotalFreeSize(); };

    DynamicsWorld world(DrawParam());
    // Enough lines to grow the 64 reserved vertices.
    std::vector<RefPtr<DynamicsBody>> bodies;
    for (int i = 0; i < 4; ++i) {
        bodies.push_back(DrawBox(0x1, 3.0f * static_cast<f32>(i), 0, 0));
        world.addBody(bodies.back());
    }
    const u64 before = used();
    u64 during = 0;
    DebugDrawRecorder recorder;
    recorder.duringLines = [&] { during = used(); };
    EXPECT_EQ(drawDebugWorld(world, 1, 0x0E, 0x80, kDrawIdentity, kFineA, kFineB, kFineC, kFineD, 1.0f), 48u);
    EXPECT_GE(during, before + 96 * sizeof(ks::gfx::StandardVertex));
    EXPECT_EQ(used(), before);
}
