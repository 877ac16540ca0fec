#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "ks/math/Math.h"

namespace ks::math {
namespace {

constexpr f32 kPi = 3.14159265f;

TEST(FastTrig, MatchesTheLibraryAcrossTurns) {
    // Negative angles and angles past 2pi wrap through the integer bits.
    const f32 angles[] = {0.0f,  0.1f,     kPi / 6, kPi / 4, 1.0f,  kPi / 2, 2.0f,  kPi, 4.0f, 5.5f, 2 * kPi - 0.01f,
                          -0.3f, -kPi / 2, -3.0f,   7.0f,    12.5f, -20.0f,  100.0f};
    for (f32 a : angles) {
        SCOPED_TRACE(a);
        EXPECT_NEAR(fastSin(a), std::sin(static_cast<double>(a)), 1e-4);
        EXPECT_NEAR(fastCos(a), std::cos(static_cast<double>(a)), 1e-4);
    }
    const f32 halfPi = kPi / 2;
    const f32 minusHalfPi = -kPi / 2;
    EXPECT_NEAR(fastSin(halfPi), 1.0f, 1e-4);
    EXPECT_NEAR(fastCos(minusHalfPi), 0.0f, 1e-4);
}

TEST(FastTrig, HugeAndNonFiniteAnglesStayDefined) {
    for (f32 a : {1e30f, -1e30f, INFINITY, -INFINITY, NAN}) {
        const f32 s = fastSin(a);
        const f32 c = fastCos(a);
        EXPECT_TRUE(std::isfinite(s)) << a;
        EXPECT_TRUE(std::isfinite(c)) << a;
    }
}

TEST(FastTrig, TableHoldsValuesAndSteps) {
    initSinCosTable();
    const SinCosEntry* t = getSinCosTable();
    EXPECT_FLOAT_EQ(t[0].sin, 0.0f);
    EXPECT_FLOAT_EQ(t[0].cos, 1.0f);
    EXPECT_NEAR(t[64].sin, 1.0f, 1e-6);
    EXPECT_NEAR(t[128].cos, -1.0f, 1e-6);
    for (int i = 0; i + 1 < kSinCosTableSize; ++i) {
        ASSERT_NEAR(t[i].sin + t[i].sinDelta, t[i + 1].sin, 1e-7) << i;
        ASSERT_NEAR(t[i].cos + t[i].cosDelta, t[i + 1].cos, 1e-7) << i;
    }
    EXPECT_NEAR(t[256].sin, 0.0f, 1e-6); // one full turn
}

TEST(HermiteTable, BasisValues) {
    initHermiteTable();
    const HermiteEntry* h = getHermiteTable();
    struct Case {
        int index;
        HermiteEntry expected;
    };
    const Case cases[] = {{0, {1.0f, 0.0f, 0.0f, 0.0f}},
                          {4096, {0.0f, 1.0f, 0.0f, 0.0f}},
                          {2048, {0.5f, 0.5f, 0.125f, -0.125f}},
                          {1024, {0.84375f, 0.15625f, 0.140625f, -0.046875f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_FLOAT_EQ(h[c.index].h00, c.expected.h00);
        EXPECT_FLOAT_EQ(h[c.index].h01, c.expected.h01);
        EXPECT_NEAR(h[c.index].h10, c.expected.h10, 1e-7);
        EXPECT_NEAR(h[c.index].h11, c.expected.h11, 1e-7);
    }
    for (int i = 0; i < kHermiteTableSize; ++i)
        ASSERT_NEAR(h[i].h00 + h[i].h01, 1.0f, 1e-6) << i;
}

TEST(PowFast, IntegerPowersAreExactAndFractionsUseTheBitPattern) {
    struct Case {
        f32 x;
        f32 y;
        f32 expected;
    };
    const Case cases[] = {
        {2.0f, 3.0f, 8.0f},
        {2.0f, -1.0f, 0.5f},
        {3.0f, 0.0f, 1.0f},
        {1.5f, 2.0f, 2.25f},
        {10.0f, 4.0f, 10000.0f},
        {-2.0f, 3.0f, -8.0f},
        {2.0f, 10.0f, 1024.0f},
        {0.5f, 3.0f, 0.125f},
        // Fractional parts come from the float's bits: 2^0.5 reads as 1.5, 4^0.5 as 2.
        {2.0f, 0.5f, 1.5f},
        {4.0f, 0.5f, 2.0f},
        {2.0f, -2.5f, 1.0f / 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "^" << c.y);
        EXPECT_FLOAT_EQ(powFast(c.x, c.y), c.expected);
    }
    EXPECT_EQ(powFast(2.0f, 3.0f), 8.0f);
}

void identity(f32 m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

TEST(Matrix, ProductUsesColumnVectors) {
    f32 translate[16];
    identity(translate);
    translate[12] = 5.0f; // column 3 holds the translation
    translate[13] = 6.0f;
    translate[14] = 7.0f;
    f32 scale[16];
    identity(scale);
    scale[0] = 2.0f;
    scale[5] = 3.0f;
    scale[10] = 4.0f;

    f32 ts[16];
    mulMatrix44(ts, translate, scale); // scale first, then translate
    EXPECT_EQ(ts[0], 2.0f);
    EXPECT_EQ(ts[5], 3.0f);
    EXPECT_EQ(ts[10], 4.0f);
    EXPECT_EQ(ts[12], 5.0f);
    EXPECT_EQ(ts[13], 6.0f);
    EXPECT_EQ(ts[14], 7.0f);

    f32 st[16];
    mulMatrix44(st, scale, translate); // the translation is scaled too
    EXPECT_EQ(st[12], 10.0f);
    EXPECT_EQ(st[13], 18.0f);
    EXPECT_EQ(st[14], 28.0f);
    EXPECT_EQ(st[15], 1.0f);
}

TEST(Matrix, ProductMatchesTheDefinitionAndAllowsAliasing) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> dist(-3.0f, 3.0f);
    f32 a[16], b[16], out[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = dist(rng);
        b[i] = dist(rng);
    }
    mulMatrix44(out, a, b);
    for (int j = 0; j < 4; ++j)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a[k * 4 + r]) * b[j * 4 + k];
            EXPECT_NEAR(out[j * 4 + r], sum, 1e-5) << j << "," << r;
        }
    f32 aliased[16];
    std::memcpy(aliased, a, sizeof a);
    mulMatrix44(aliased, aliased, b);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(aliased[i], out[i]) << i;
}

void expectIdentityProduct(const f32 m[16], const f32 inv[16], f32 tolerance) {
    f32 p[16];
    mulMatrix44(p, m, inv);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(p[i], (i % 5 == 0) ? 1.0f : 0.0f, tolerance) << i;
}

TEST(Matrix, InverseOfRegularMatrices) {
    // A general matrix, and one with zeros on the diagonal that needs row swaps.
    const f32 general[16] = {4, 1, 0, 2, -1, 3, 2, 0, 0.5f, 0, 5, 1, 7, -2, 3, 1};
    const f32 swapped[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0, 0};
    for (const f32* m : {general, swapped}) {
        f32 inv[16];
        inverse(inv, m);
        expectIdentityProduct(m, inv, 1e-5f);
    }
    f32 inv[16];
    inverse(inv, swapped);
    EXPECT_FLOAT_EQ(inv[2 * 4 + 0], 1.0f); // the permutation's own transpose, with 1/2 and 1/3
    EXPECT_FLOAT_EQ(inv[3 * 4 + 2], 0.5f);
    EXPECT_FLOAT_EQ(inv[1 * 4 + 3], 1.0f / 3.0f);
}

TEST(Matrix, InverseOfASingularMatrixStaysFinite) {
    const f32 zero[16] = {};
    f32 inv[16];
    inverse(inv, zero);
    // Every step meets a zero pivot: the result restarts from identity and scales the last row.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inv[i], i == 15 ? 100000.0f : (i % 5 == 0 ? 1.0f : 0.0f)) << i;

    const f32 rankTwo[16] = {1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    inverse(inv, rankTwo);
    for (f32 v : inv)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(Matrix, RotateZTurnsEveryColumn) {
    f32 m[16];
    identity(m);
    m[12] = 1.0f; // a translation column (1, 0, 0, 1)
    const f32 angle = kPi / 2;
    f32 r[16];
    rotateZ(r, m, angle);
    const f32 expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(r[i], expected[i], 1e-6) << i;

    rotateZ(m, m, angle); // in place
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], r[i]) << i;
}

TEST(Matrix, RotateXAndYTurnTheOtherAxes) {
    f32 m[16];
    identity(m);
    f32 r[16];
    const f32 angle = kPi / 2;
    rotateX(r, m, angle); // y goes to z, z to -y
    const f32 aboutX[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(r[i], aboutX[i], 1e-6) << i;
    rotateY(r, m, angle); // x goes to -z, z to x
    const f32 aboutY[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(r[i], aboutY[i], 1e-6) << i;
}

TEST(Matrix, OrthoFromRectMapsTheRectangleAtItsDepth) {
    const OrthoRect rect{0.0f, 1080.0f, 0.0f, 1920.0f, 0.25f, 0xFFFFFFFFu, 0.5f, -0.5f};
    f32 m[16];
    orthoFromRect(m, rect);
    EXPECT_FLOAT_EQ(m[0], 2.0f / 1920.0f);
    EXPECT_FLOAT_EQ(m[5], -2.0f / 1080.0f);
    EXPECT_FLOAT_EQ(m[12], 0.5f - 1.0f);
    EXPECT_FLOAT_EQ(m[13], -0.5f + 1.0f);
    EXPECT_EQ(m[10], 0.0f);
    EXPECT_EQ(m[14], 0.25f);
    EXPECT_EQ(m[15], 1.0f);
}

// Row vectors: p' = p * M.
void transformPoint(const f32 m[16], const f32 p[3], f32 out[4]) {
    for (int j = 0; j < 4; ++j)
        out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
}

TEST(Matrix, MakeOrthographicMapsItsVolumeOntoClipSpace) {
    const f32 volume[8] = {50, -30, -20, 60, 5, 105, 0.25f, -0.5f}; // top, bottom, left, right, near, far, offsets
    f32 m[16];
    makeOrthographic(m, volume);
    const struct {
        f32 point[3];
        f32 clip[3];
    } cases[] = {
        {{-20, -30, -5}, {-1 + 0.25f, -1 - 0.5f, 0}},
        {{60, 50, -105}, {1 + 0.25f, 1 - 0.5f, 1}},
        {{20, 10, -55}, {0.25f, -0.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        f32 out[4];
        transformPoint(m, c.point, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.clip[i], 1e-5f) << "component " << i;
        EXPECT_FLOAT_EQ(out[3], 1.0f);
    }
}

TEST(Math, RotationFromYTakesUpOntoTheDirection) {
    const f32 dirs[][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}, {-0.48f, -0.6f, 0.64f}};
    for (const auto& d : dirs) {
        SCOPED_TRACE(testing::Message() << d[0] << ", " << d[1] << ", " << d[2]);
        f32 q[4];
        rotationFromY(q, d);
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f);
        // +Y turned by q: the second row of its rotation matrix.
        const f32 x = q[0], y = q[1], z = q[2], w = q[3];
        const f32 up[3] = {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(up[i], d[i], 1e-5f);
    }
    f32 q[4];
    const f32 down[3] = {0, -1, 0};
    rotationFromY(q, down);
    EXPECT_EQ(q[0], 1.0f) << "straight down is half a turn about X";
}

TEST(Math, QuatToEulerUsesThePoleFormPastTheThreshold) {
    struct Case {
        f32 q[4];
        f32 expected[3];
    };
    const f32 h = std::sqrt(0.5f);
    const Case cases[] = {
        {{1, 0, 0, 1}, {kPi / 2, 0, 0}}, // s = 2, clamped to 1: the pole form
        {{0, h, 0, h}, {0, kPi / 2, 0}}, // about y
        {{0, 0, h, h}, {0, 0, kPi / 2}}, // about z
        {{NAN, 0, 0, 1}, {NAN, NAN, 0}}, // not a number: the pole form, third 0
    };
    for (const Case& c : cases) {
        f32 out[3];
        quatToEuler(out, c.q);
        for (int i = 0; i < 3; ++i) {
            if (std::isnan(c.expected[i]))
                EXPECT_TRUE(std::isnan(out[i])) << i;
            else
                EXPECT_NEAR(out[i], c.expected[i], 1e-5) << i;
        }
    }
}

TEST(MathTest, TheCofactorInverseUndoesAMatrixAndGivesTheIdentityBelowTheDeterminantLimit) {
    struct Case {
        const char* what;
        f32 m[16];
        bool identity;
    } cases[] = {
        {"scale", {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 0, 0, 0, 10}, false},
        {"rotation and translation", {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, -2, 7, 1}, false},
        {"sheared", {1, 2, 0, 0, 0, 1, 3, 0, 0, 0, 1, 0, 4, 0, 0, 2}, false},
        {"det 1e-6", {0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1}, true},
        {"det -1e-6", {-0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, 5, 5, 5, 1}, true},
        {"singular", {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1}, true},
    };
    for (const Case& c : cases) {
        f32 inv[16];
        Matrix44::Inverse(inv, c.m);
        f32 product[16];
        mulMatrix44(product, c.m, inv);
        for (int i = 0; i < 16; ++i) {
            const f32 identity = i % 5 == 0 ? 1.0f : 0.0f;
            if (c.identity)
                EXPECT_EQ(inv[i], identity) << c.what << " " << i;
            else
                EXPECT_NEAR(product[i], identity, 1e-5f) << c.what << " " << i;
        }
        // In place.
        f32 same[16];
        for (int i = 0; i < 16; ++i)
            same[i] = c.m[i];
        Matrix44::Inverse(same, same);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(same[i], inv[i]) << c.what;
    }
}

// The projector's box by axis kind, grown outward, and an over-shrunk axis collapsing to its
// middle instead of turning inside out.
TEST(MathTest, ProjectorBoxesGrowAndRepairShrunkAxes) {
    struct Case {
        u32 axisKind;
        f32 growth[3];
        f32 min[3], max[3];
    } const cases[] = {
        {0, {0, 0, 0}, {-2, -3, -1}, {2, 0, 1}},
        {1, {0, 0, 0}, {-2, -1, -3}, {2, 1, 0}},
        {2, {0.5f, 0.25f, 1}, {-2.5f, -1.25f, -4}, {2.5f, 1.25f, 1}},
        // x and y shrink past their middles: each collapses to it (0 and -1.5).
        {0, {-3, -2, 0}, {0, -1.5f, -1}, {0, -1.5f, 1}},
    };
    const f32 size[3] = {4, 2, 3};
    for (const Case& c : cases) {
        const Aabb b = makeProjectorBox(size, c.axisKind, c.growth);
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(b.min[i], c.min[i]) << "kind " << c.axisKind << " axis " << i;
            EXPECT_FLOAT_EQ(b.max[i], c.max[i]) << "kind " << c.axisKind << " axis " << i;
        }
    }
}

} // namespace
} // namespace ks::math
