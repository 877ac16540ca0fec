// Emission shapes sampled with fixed seeds: the index chooser's orders and the geometric
// promises of each shape.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ks/efx/BuiltinTables.h"
#include "ks/efx/EmissionShape.h"
#include "ks/efx/Transform.h"
#include "ks/fw/FwTestSupport.h"

namespace ks::efx {
namespace {

using S = ShapeRecordLayout;

struct ShapeRecord {
    u8 bytes[S::RecordSize] = {};
    explicit ShapeRecord(i32 type) { set(S::Type, type); }
    template <class T> ShapeRecord& set(u32 off, T v) {
        std::memcpy(bytes + off, &v, 4);
        return *this;
    }
};

std::vector<ShapeResult> sample(const ShapeRecord& r, f32 inner, u32 count, u32 seed = 77) {
    std::vector<ShapeResult> out(count);
    ShapeInputs in;
    in.record = r.bytes;
    in.seed = &seed;
    in.inner = inner;
    for (u32 n = 0; n < count; ++n) {
        in.spawnCounter = n;
        sampleShape(in, out[n]);
    }
    return out;
}

f32 length(const f32 p[3]) {
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

TEST(EffectShape, IndexChooserOrders) {
    struct Case {
        bool closed;
        u32 count;
        i32 order;
        std::vector<u32> want;
    } cases[] = {
        {false, 5, 0, {0, 1, 2, 3, 4, 0, 1}},
        {false, 5, 1, {4, 3, 2, 1, 0, 4}},
        {false, 5, 2, {0, 1, 2, 3, 4, 3, 2, 1, 0, 1}},
        {false, 5, 3, {4, 3, 2, 1, 0, 1, 2, 3, 4, 3}},
        {true, 4, 2, {0, 1, 2, 3, 4, 3, 2, 1, 0}},
        {false, 1, 2, {0, 0, 0}},
        {false, 1, 3, {0, 0}},
        {false, 0, 0, {0, 0}},
        {false, 0, 1, {0}},
    };
    for (const Case& c : cases) {
        u32 seed = 1;
        for (u32 n = 0; n < c.want.size(); ++n)
            EXPECT_EQ(chooseIndex(c.closed, n, c.count, c.order, seed), c.want[n])
                << "count " << c.count << " order " << c.order << " n " << n;
    }
    u32 seed = 5;
    for (u32 n = 0; n < 100; ++n)
        EXPECT_LT(chooseIndex(false, n, 7, 4, seed), 7u);
}

TEST(EffectShape, GeometryOfEachShape) {
    // circle over a full turn with p = 1: every point on the rim, in the plane of axis 1.
    for (const ShapeResult& s : sample(ShapeRecord(ShapeCircle).set(S::Axis, 1).set(S::Radius, 3.0f).set(S::AngleEnd, 360.0f), 1.0f, 50)) {
        EXPECT_NEAR(length(s.point), 3.0f, 1e-3f);
        EXPECT_EQ(s.point[1], 0.0f);
    }
    // circle_div: 4 divisions over 0-360 in order: 0, 90, 180, 270, 0 degrees.
    const auto div = sample(ShapeRecord(ShapeCircleDiv).set(S::Axis, 2).set(S::Radius, 1.0f).set(S::AngleEnd, 360.0f).set(S::Divisions, 4), 1.0f, 5);
    const f32 wantX[5] = {1, 0, -1, 0, 1}, wantY[5] = {0, 1, 0, -1, 0};
    for (int n = 0; n < 5; ++n) {
        EXPECT_NEAR(div[n].point[0], wantX[n], 1e-3f) << n;
        EXPECT_NEAR(div[n].point[1], wantY[n], 1e-3f) << n;
    }
    // line_div back and forth along y: 0, 1, 2, 3, 4, 3, 2, 1, 0, 1 quarters of the length.
    const auto line = sample(ShapeRecord(ShapeLineDiv).set(S::Axis, 1).set(S::Radius, 8.0f).set(S::Divisions, 4).set(S::Order, 2), 0.0f, 10);
    const f32 wantLine[10] = {0, 2, 4, 6, 8, 6, 4, 2, 0, 2};
    for (int n = 0; n < 10; ++n)
        EXPECT_NEAR(line[n].point[1], wantLine[n], 1e-5f) << n;
    // Divisions of 0 count as 1: no NaN.
    for (const ShapeResult& s : sample(ShapeRecord(ShapeLineDiv).set(S::Radius, 2.0f).set(S::Order, 2), 0.0f, 4))
        EXPECT_FALSE(std::isnan(s.point[0]));
    for (const ShapeResult& s : sample(ShapeRecord(ShapeCircleDiv).set(S::Radius, 2.0f).set(S::AngleEnd, 360.0f), 1.0f, 3))
        EXPECT_NEAR(length(s.point), 2.0f, 1e-3f);
    // sphere over latitudes 0-90 with p = 0: the upper half, inside the radius.
    for (const ShapeResult& s : sample(ShapeRecord(ShapeSphere).set(S::Radius, 2.0f).set(S::AngleEnd, 360.0f).set(S::LatitudeEnd, 90.0f), 0.0f, 200)) {
        EXPECT_GE(s.point[1], 0.0f);
        EXPECT_LE(length(s.point), 2.0f + 1e-4f);
    }
    // box with p = 1: every point on a face.
    for (const ShapeResult& s : sample(ShapeRecord(ShapeBox).set(S::Size, 2.0f).set(S::Size + 4, 4.0f).set(S::Size + 8, 6.0f), 1.0f, 100)) {
        const bool onFace = std::fabs(std::fabs(s.point[0]) - 1.0f) < 1e-5f || std::fabs(std::fabs(s.point[1]) - 2.0f) < 1e-5f ||
                            std::fabs(std::fabs(s.point[2]) - 3.0f) < 1e-5f;
        EXPECT_TRUE(onFace) << s.point[0] << " " << s.point[1] << " " << s.point[2];
    }
    // cylinder along z: heights from 0 to the height.
    for (const ShapeResult& s : sample(ShapeRecord(ShapeCylinder).set(S::Axis, 2).set(S::Radius, 1.0f).set(S::Size + 4, 5.0f).set(S::AngleEnd, 360.0f), 1.0f, 50)) {
        EXPECT_GE(s.point[2], 0.0f);
        EXPECT_LE(s.point[2], 5.0f);
    }
    // mesh without a model, and the point: the origin.
    for (i32 type : {i32{ShapePoint}, i32{ShapeMesh}, 99})
        for (const ShapeResult& s : sample(ShapeRecord(type), 0.5f, 3)) {
            EXPECT_EQ(length(s.point), 0.0f);
            EXPECT_EQ(s.useMatrix, 0);
            EXPECT_EQ(s.hasNormal, 0);
        }
}

TEST(EffectShape, SeededDrawsRepeatAndSphereDivUsesTheTable) {
    const ShapeRecord box = ShapeRecord(ShapeBox).set(S::Size, 1.0f).set(S::Size + 4, 1.0f).set(S::Size + 8, 1.0f);
    const auto a = sample(box, 0.3f, 20, 99), b = sample(box, 0.3f, 20, 99), c = sample(box, 0.3f, 20, 100);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(ShapeResult) * a.size()), 0);
    EXPECT_NE(std::memcmp(a.data(), c.data(), sizeof(ShapeResult) * a.size()), 0);

    ks::fw::test::TestPool pool;
    loadBuiltinTables(BuiltinTableContainer, BuiltinTableContainerSize, pool.get());
    const ShapeRecord div = ShapeRecord(ShapeSphereDiv).set(S::Radius, 2.0f).set(S::Divisions, 2);
    const SphereSet* set = sphereSetForShape(div.bytes);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 4u) << "at least the row of 4";
    EXPECT_EQ(sphereSetForShape(ShapeRecord(ShapeSphereDiv).set(S::Divisions, 500).bytes)->count, 64u);
    u32 seed = 3;
    ShapeInputs in;
    in.record = div.bytes;
    in.seed = &seed;
    in.inner = 1.0f;
    in.sphereSet = set;
    ShapeResult r;
    in.spawnCounter = 1;
    sampleShape(in, r);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(r.point[i], set->points[3 + i] * 2.0f, 1e-5f);
    releaseBuiltinTables();

    // moving_sphere: in world space, within the radius of the path the emitter moved along.
    Transform t;
    t.worldMatrix[12] = 10.0f;
    t.movement[0] = 2.0f;
    ShapeInputs m;
    const ShapeRecord ms = ShapeRecord(ShapeMovingSphere).set(S::Radius, 0.5f);
    m.record = ms.bytes;
    m.seed = &seed;
    m.transform = &t;
    for (int n = 0; n < 30; ++n) {
        sampleShape(m, r);
        EXPECT_EQ(r.worldSpace, 1);
        EXPECT_GE(r.point[0], 8.0f - 0.5f - 1e-4f);
        EXPECT_LE(r.point[0], 10.0f + 0.5f + 1e-4f);
    }
}

} // namespace
} // namespace ks::efx
