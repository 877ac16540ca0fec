// Keyframed tracks, the random generator and the effect math.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "ks/math/Math.h"
#include "qs/QsEffFamily.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffMath.h"
#include "qs/QsEffTrack.h"

namespace {

// Key arrays that outlive the tracks pointing at them.
struct Keys {
    std::deque<std::vector<u8>> arrays;
    const u8* Float(std::initializer_list<std::pair<i32, f32>> keys) {
        std::vector<u8>& a = arrays.emplace_back();
        for (auto [f, v] : keys) {
            a.resize(a.size() + 8);
            std::memcpy(a.data() + a.size() - 8, &f, 4);
            std::memcpy(a.data() + a.size() - 4, &v, 4);
        }
        return a.data();
    }
    const u8* Int(std::initializer_list<std::pair<i32, i32>> keys) {
        std::vector<u8>& a = arrays.emplace_back();
        for (auto [f, v] : keys) {
            a.resize(a.size() + 8);
            std::memcpy(a.data() + a.size() - 8, &f, 4);
            std::memcpy(a.data() + a.size() - 4, &v, 4);
        }
        return a.data();
    }
};

QsEffTrack Track(const u8* base, u8 baseCount, const u8* range = nullptr, u8 rangeCount = 0, u8 mode = 0) {
    QsEffTrack t{};
    t.base = base, t.baseCount = baseCount, t.range = range, t.rangeCount = rangeCount, t.randomMode = mode;
    return t;
}

// Counts generator steps by comparing the state with a copy stepped alongside.
int DrawsTaken(const QsEffRandomState& before) {
    const QsEffRandomState after = QsEffRandomGetState();
    QsEffRandomSetState(before);
    for (int n = 0; n < 64; ++n) {
        const QsEffRandomState s = QsEffRandomGetState();
        if (s.x == after.x && s.y == after.y && s.z == after.z && s.w == after.w) {
            QsEffRandomSetState(after);
            return n;
        }
        (void)QsEffRandomFloat();
    }
    return -1;
}

class QsEffTrackTest : public ::testing::Test {
protected:
    void SetUp() override { QsEffRandomSetState({0x104e67da, 0xb387f085, 0x1df6176c, 0xd25eaabd}); }
    Keys keys;
};

TEST_F(QsEffTrackTest, GeneratorStepsAndReseed) {
    EXPECT_FLOAT_EQ(QsEffRandomFloat(), 0.33450806f);
    QsEffReseed(0);
    const f32 a = QsEffRandomFloat();
    EXPECT_FLOAT_EQ(a, 0.09596586f) << "the first draw after four discarded steps";
    QsEffReseed(123456789);
    EXPECT_EQ(QsEffRandomFloat(), a);
    // The families' secondary generator from 0: s = s x 214013 + 2531011, its bits 16-30.
    g_qsLibrary.secondaryState = 0;
    EXPECT_EQ(QsEffSecondaryRandom(), 38u);
    EXPECT_EQ(QsEffSecondaryRandom(), 7719u);
    EXPECT_EQ(QsEffSecondaryRandom(), 21238u);
    for (int i = 0; i < 1000; ++i) {
        const f32 r = QsEffRandomFloat();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
    }
}

TEST_F(QsEffTrackTest, LinearIntegerLoopedAndSplineCurves) {
    const QsEffTrack lin = Track(keys.Float({{0, 0.0f}, {10, 1.0f}}), 2);
    EXPECT_FLOAT_EQ(QsEffEvalCurve(lin, 5, 0), 0.5f);
    EXPECT_FLOAT_EQ(QsEffEvalCurve(lin, -3, 0), 0.0f);
    EXPECT_FLOAT_EQ(QsEffEvalCurve(lin, 99, 0), 1.0f);
    EXPECT_EQ(QsEffEvalIntCurve(Track(keys.Int({{0, 0}, {10, 5}}), 2), 5, 0), 2) << "25 / 10 truncated";
    EXPECT_FLOAT_EQ(QsEffEvalTrack(Track(keys.Float({{7, 3.5f}}), 1), 100), 3.5f);

    QsEffTrack looped = Track(keys.Float({{0, 0.0f}, {20, 20.0f}}), 2);
    looped.baseLoop = 10;
    EXPECT_FLOAT_EQ(QsEffEvalCurve(looped, 10, 0), 10.0f);
    EXPECT_FLOAT_EQ(QsEffEvalCurve(looped, 11, 0), 1.0f);
    EXPECT_FLOAT_EQ(QsEffEvalCurve(looped, 20, 0), 0.0f);

    QsEffTrack spline = Track(keys.Float({{0, 4.0f}, {10, 8.0f}, {20, 2.0f}, {30, 6.0f}}), 4);
    spline.baseInterp = 1;
    EXPECT_FLOAT_EQ(QsEffEvalCurve(spline, 15, 0), 0.5f * 8.0f + 0.5f * 2.0f);
    QsEffTrack ispline = Track(keys.Int({{0, 0}, {10, 10}, {20, 0}, {30, 10}}), 4);
    ispline.baseInterp = 1;
    EXPECT_EQ(QsEffEvalIntCurve(ispline, 10, 0), 8) << "7.5 away from zero";
    EXPECT_EQ(QsEffEvalIntCurve(ispline, 20, 0), 3) << "2.5 away from zero";
    EXPECT_EQ(QsEffRoundToInt(-2.5f), -3);
    spline.baseInterp = 7;
    EXPECT_FLOAT_EQ(QsEffEvalCurve(spline, 15, 0), 0.0f);
}

TEST_F(QsEffTrackTest, EachRandomModeDrawsWhatItShould) {
    struct Case {
        u8 mode;
        f32 base, range;
        int draws;
        f32 (*expect)(f32 b, f32 g, f32 r);
    } cases[] = {
        {0, 2, 3, 0, [](f32 b, f32, f32) { return b; }},
        {1, 2, 3, 1, [](f32 b, f32 g, f32 r) { return b + g * r; }},
        {2, 2, 3, 1, [](f32 b, f32 g, f32 r) { return b - g * r; }},
        {3, 2, 3, 1, [](f32 b, f32 g, f32 r) { return b + 2 * g * r - g; }},
        {4, 2, 3, 1, [](f32 b, f32 g, f32 r) { return b + b * g * r; }},
        {5, 2, 3, 1, [](f32 b, f32 g, f32 r) { return b + (g - b) * r; }},
        {5, 2, 2, 0, [](f32 b, f32, f32) { return b; }},
        {5, 2, 0, 1, [](f32 b, f32, f32 r) { return b - b * r; }},
        {1, 2, 0, 0, [](f32 b, f32, f32) { return b; }},
    };
    for (const Case& c : cases) {
        const QsEffTrack t = Track(keys.Float({{0, c.base}}), 1, keys.Float({{0, c.range}}), 1, c.mode);
        const QsEffRandomState before = QsEffRandomGetState();
        const f32 r = QsEffRandomFloat();
        QsEffRandomSetState(before);
        const f32 v = QsEffEvalTrack(t, 0);
        EXPECT_EQ(DrawsTaken(before), c.draws) << "mode " << int(c.mode) << " range " << c.range;
        EXPECT_FLOAT_EQ(v, c.expect(c.base, c.range, r)) << "mode " << int(c.mode);
    }
    // Integer mode 3: (base - range) + trunc(r * 2 range).
    const QsEffTrack it = Track(keys.Int({{0, 10}}), 1, keys.Int({{0, 4}}), 1, 3);
    const QsEffRandomState before = QsEffRandomGetState();
    const f32 r = QsEffRandomFloat();
    QsEffRandomSetState(before);
    EXPECT_EQ(QsEffEvalIntTrack(it, 0), 6 + static_cast<i32>(r * 8.0f));
}

TEST_F(QsEffTrackTest, VectorTracksShareTheirDrawsAsTheSharingBytesSay) {
    QsEffVecTrack v{};
    for (int i = 0; i < 3; ++i)
        v.axis[i] = Track(keys.Float({{0, 2.0f + i}}), 1);
    v.constant = 1;
    EXPECT_FLOAT_EQ(QsEffEvalVecTrack(v, 0).y, 1.0f);
    v.constant = 0;
    EXPECT_FLOAT_EQ(QsEffEvalVecTrack(v, 0).x, 0.0f);
    v.constant = 2;

    // Share base, sharing 0, mode 5 on x without range keys: x = base (1 - r); one draw.
    v.shareBase = 1;
    v.axis[0].randomMode = 5;
    QsEffRandomState before = QsEffRandomGetState();
    f32 r = QsEffRandomFloat();
    QsEffRandomSetState(before);
    QsVec4 out = QsEffEvalVecTrack(v, 0);
    EXPECT_EQ(DrawsTaken(before), 1);
    EXPECT_FLOAT_EQ(out.x, 2.0f * (1 - r));
    EXPECT_FLOAT_EQ(out.y, 2.0f) << "y shares x's base, varied by its own mode 0";
    v.shareBase = 0;
    before = QsEffRandomGetState();
    out = QsEffEvalVecTrack(v, 0);
    EXPECT_EQ(DrawsTaken(before), 0);
    EXPECT_FLOAT_EQ(out.x, 2.0f);

    // Share random, sharing 0, mode 5, range 10, bases 2 3 4: one idle draw, then one each.
    v.shareRandom = 1;
    v.axis[0].range = keys.Float({{0, 10.0f}});
    v.axis[0].rangeCount = 1;
    before = QsEffRandomGetState();
    (void)QsEffRandomFloat();
    const f32 rx = QsEffRandomFloat(), ry = QsEffRandomFloat(), rz = QsEffRandomFloat();
    QsEffRandomSetState(before);
    out = QsEffEvalVecTrack(v, 0);
    EXPECT_EQ(DrawsTaken(before), 4);
    EXPECT_FLOAT_EQ(out.x, 2 + 8 * rx);
    EXPECT_FLOAT_EQ(out.y, 3 + 7 * ry);
    EXPECT_FLOAT_EQ(out.z, 4 + 6 * rz);
    EXPECT_FLOAT_EQ(out.w, 1.0f);

    // Sharing 1 with mode 1: x and y take one amount; z's own range times a draw, then its mode.
    v.axis[0].randomMode = 1;
    v.randomSharing = 1;
    v.axis[2].range = keys.Float({{0, 4.0f}});
    v.axis[2].rangeCount = 1;
    v.axis[2].randomMode = 1;
    before = QsEffRandomGetState();
    const f32 a = QsEffRandomFloat(), z1 = QsEffRandomFloat(), z2 = QsEffRandomFloat();
    QsEffRandomSetState(before);
    out = QsEffEvalVecTrack(v, 0);
    EXPECT_EQ(DrawsTaken(before), 3);
    EXPECT_FLOAT_EQ(out.x, 2 + 10 * a);
    EXPECT_FLOAT_EQ(out.y, 3 + 10 * a);
    EXPECT_FLOAT_EQ(out.z, 4 + 4 * z1 * z2);
}

TEST_F(QsEffTrackTest, ColourTracksPackClampShareAndConvertHsv) {
    QsEffColorTrack c{};
    const i32 values[4] = {300, -10, 128, 255};
    for (int i = 0; i < 4; ++i)
        c.channel[i] = Track(keys.Int({{0, values[i]}}), 1);
    EXPECT_EQ(QsEffEvalColorTrack(c, 0), 255u | (246u << 8) | (128u << 16) | (255u << 24));
    c.constant = 1;
    c.stored = 0x12345678;
    EXPECT_EQ(QsEffEvalColorTrack(c, 0), 0x12345678u);
    c.constant = 0;

    c.hsv = 1;
    struct Hsv {
        i32 h, s, v;
        u32 rgb;
    } hsv[] = {{90, 128, 200, 149u | (200u << 8) | (99u << 16)},
               {-30, 255, 255, 255u | (127u << 8)},
               {360, 255, 255, 255u},
               {45, 0, 100, 100u | (100u << 8) | (100u << 16)}};
    for (const Hsv& h : hsv) {
        c.channel[0] = Track(keys.Int({{0, h.h}}), 1);
        c.channel[1] = Track(keys.Int({{0, h.s}}), 1);
        c.channel[2] = Track(keys.Int({{0, h.v}}), 1);
        EXPECT_EQ(QsEffEvalColorTrack(c, 0), h.rgb | 0xFF000000u) << h.h;
    }

    // Both share flags: red's base and one draw for all three, alpha's draw after them.
    c.hsv = 0;
    c.shareBase = c.shareRandom = 1;
    c.channel[0] = Track(keys.Int({{0, 100}}), 1, keys.Int({{0, 50}}), 1, 1);
    c.channel[3] = Track(keys.Int({{0, 10}}), 1, keys.Int({{0, 20}}), 1, 1);
    const QsEffRandomState before = QsEffRandomGetState();
    const f32 r = QsEffRandomFloat(), ra = QsEffRandomFloat();
    QsEffRandomSetState(before);
    const u32 out = QsEffEvalColorTrack(c, 0);
    EXPECT_EQ(DrawsTaken(before), 2);
    const u32 ch = static_cast<u32>(100 + static_cast<i32>(50 * r));
    EXPECT_EQ(out, ch | (ch << 8) | (ch << 16) | (static_cast<u32>(10 + static_cast<i32>(20 * ra)) << 24));
}

// Row-vector transform of a point.
QsVec4 Apply(const Mat4& m, QsVec4 p) {
    QsVec4 o;
    f32* out = &o.x;
    for (int c = 0; c < 4; ++c)
        out[c] = p.x * m.at(0, c) + p.y * m.at(1, c) + p.z * m.at(2, c) + p.w * m.at(3, c);
    return o;
}

// A damaged effect can carry a negative, huge or NaN time offset; the frame it reads at must
// still be a frame (the plain cast of such a float is undefined).
TEST(QsEffTrackFrameTest, TimesBecomeFramesSaturatingAtBothEnds) {
    const struct {
        f32 time;
        i32 frame;
    } cases[] = {{0.0f, 0}, {3.9f, 3}, {120.0f, 120}, {-0.5f, 0}, {-1e9f, 0}, {std::nanf(""), 0},
                 {-INFINITY, 0}, {INFINITY, -1}, {1e12f, -1}, {2147483648.0f, INT32_MIN}};
    for (const auto& c : cases) {
        EXPECT_EQ(QsEffTrackFrameOfTime(c.time), c.frame) << c.time;
    }
}

TEST(QsEffMathTest, EulerOrdersAreTheProductsOfTheirAxisRotations) {
    const f32 rot[3] = {0.3f, -1.1f, 2.0f};
    auto axis = [&](int a) {
        const f32 z[3] = {0, 0, 0};
        f32 one[3] = {z[0], z[1], z[2]};
        one[a] = rot[a];
        Mat4 m = Mat4::Identity();
        QsEffEulerMatrix(one, m, 0);
        return m;
    };
    const int seq[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const QsVec4 p = {0.5f, -2.0f, 1.25f, 1.0f};
    for (u8 order = 0; order < 6; ++order) {
        Mat4 m = Mat4::Identity();
        QsEffEulerMatrix(rot, m, order);
        // Rotating about the first axis, then the second, then the third.
        QsVec4 q = p;
        for (int a : seq[order])
            q = Apply(axis(a), q);
        const QsVec4 r = Apply(m, p);
        EXPECT_NEAR(r.x, q.x, 1e-5f) << int(order);
        EXPECT_NEAR(r.y, q.y, 1e-5f) << int(order);
        EXPECT_NEAR(r.z, q.z, 1e-5f) << int(order);
    }
    Mat4 x = Mat4::Identity();
    const f32 quarter[3] = {1.5707964f, 0, 0};
    QsEffEulerMatrix(quarter, x, 0);
    const QsVec4 r = Apply(x, {0, 1, 0, 1});
    EXPECT_NEAR(r.z, 1.0f, 1e-6f);
    EXPECT_NEAR(r.y, 0.0f, 1e-6f);

    Mat4 untouched;
    for (int i = 0; i < 16; ++i)
        untouched.m[i] = static_cast<f32>(i) + 0.5f;
    const Mat4 copy = untouched;
    QsEffEulerMatrix(rot, untouched, 6);
    EXPECT_EQ(std::memcmp(untouched.m, copy.m, sizeof copy.m), 0);
}

TEST(QsEffMathTest, FacingBasesIncludingTheParallelCase) {
    QsVec4 up = {0, 1, 0, 0};
    const Mat4 z = QsEffBasisZ({0, 0, 5, 1}, up);
    const f32 rows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(z.at(r, c), rows[r][c]) << r << c;
    EXPECT_FLOAT_EQ(up.y, 1.0f);
    EXPECT_FLOAT_EQ(up.w, 1.0f);

    up = {0, 1, 0, 0};
    const Mat4 x = QsEffBasisX({0, 3, 0, 1}, up);
    const f32 parallel[3][4] = {{0, 1, 0, 1}, {0, 0, 1, 0}, {1, 0, 0, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(x.at(r, c), parallel[r][c]) << r << c;
    EXPECT_FLOAT_EQ(up.x, 1.0f);
    EXPECT_FLOAT_EQ(up.w, 0.0f);

    up = {0, 1, 0, 0};
    const Mat4 id = QsEffBasisY({0, 0, 0, 1}, up);
    EXPECT_EQ(std::memcmp(id.m, Mat4::Identity().m, 64), 0);
    EXPECT_FLOAT_EQ(up.y, 1.0f);
}

TEST(QsEffMathTest, ArcPointLiesAboveTheLineAtTheAlongFraction) {
    Keys k;
    QsEffArcRecord arc{};
    arc.along = Track(k.Float({{0, 0.25f}}), 1);
    arc.radius = Track(k.Float({{0, 0.0f}}), 1);
    QsVec4 out;
    QsEffArcPoint(arc, 0, {0, 0, 0, 1}, {8, 0, 0, 1}, out);
    EXPECT_FLOAT_EQ(out.x, 2.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    arc.radius = Track(k.Float({{0, 3.0f}}), 1);
    QsEffArcPointFixed(0.0f, arc, 0, {0, 0, 0, 1}, {8, 0, 0, 1}, out);
    EXPECT_NEAR(out.y, 3.0f, 1e-5f) << "above the line, along the up direction";
    EXPECT_NEAR(out.z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(out.x, 2.0f);
}

} // namespace
