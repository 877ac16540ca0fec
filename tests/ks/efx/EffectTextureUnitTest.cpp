// Texture units: scrolling and rotation with their wraps, flips, flipbook cells and the UV
// rectangles of a unit set.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ks/efx/BuiltinTables.h"
#include "ks/efx/Curve.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/Sys.h"
#include "ks/efx/TextureUnit.h"
#include "ks/fw/FwTestSupport.h"

namespace ks::efx {
namespace {

using R = TextureSlotRecord;

TextureSlotRecord slot(u32 flags) {
    TextureSlotRecord r;
    std::memset(&r, 0, sizeof r);
    r.flags = flags;
    r.scaleU = r.scaleV = 1.0f;
    r.pattern.divisionsU = r.pattern.divisionsV = 1;
    return r;
}

TEST(EffectTextureUnit, ScrollAndRotationWrap) {
    EXPECT_EQ(wrapScroll(513.0f), -511.0f);
    EXPECT_EQ(wrapScroll(-513.0f), 511.0f);
    EXPECT_EQ(wrapScroll(512.0f), 512.0f);
    EXPECT_EQ(wrapScroll(1536.0f), 512.0f);
    const f32 huge = wrapScroll(1e30f);
    EXPECT_GE(huge, -512.0f);
    EXPECT_LE(huge, 512.0f);
    EXPECT_EQ(wrapDegrees(-30.0f), 330.0f);
    EXPECT_EQ(wrapDegrees(720.0f), 360.0f);

    const u8 noFlips[2] = {0, 0};
    u32 seed = 1;
    TextureSlotRecord r = slot(R::FlagScroll | R::FlagRotate);
    r.scrollU = 120.0f;
    struct Case {
        f32 start;
        i32 directionMode;
        f32 direction, want;
    } cases[] = {{-30.0f, 0, 1.0f, 330.0f}, {30.0f, 0, -1.0f, 330.0f}, {0.0f, 0, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        r.rotationStart.base = c.start;
        TextureUnit u;
        u.init(&r, noFlips, seed);
        u.direction = c.direction;
        u.update(TextureTime{}, seed);
        EXPECT_FLOAT_EQ(u.rotation, c.want) << c.start << " " << c.direction;
        EXPECT_FLOAT_EQ(u.offset[0], 2.0f) << "120 a second is 2 a frame";
    }
    // A speed no float step can change wraps at once rather than looping for ever.
    r.scrollU = 1e30f;
    r.rotationSpeed = 1e32f;
    TextureUnit u;
    u.init(&r, noFlips, seed);
    u.update(TextureTime{}, seed);
    EXPECT_LE(std::fabs(u.offset[0]), 512.0f);
    EXPECT_GE(u.rotation, 0.0f);
    EXPECT_LE(u.rotation, 360.0f);
}

TEST(EffectTextureUnit, FlipbookCells) {
    u32 seed = 3;
    const u8 noFlips[2] = {0, 0};
    TextureSlotRecord r = slot(0);
    r.pattern.divisionsU = 4;
    r.pattern.divisionsV = 2;
    TextureUnit u;
    u.init(&r, noFlips, seed);
    f32 rect[4];
    u.cellRect(5, rect);
    EXPECT_FLOAT_EQ(rect[0], 0.25f);
    EXPECT_FLOAT_EQ(rect[1], 0.5f);
    EXPECT_FLOAT_EQ(rect[2], 0.5f);
    EXPECT_FLOAT_EQ(rect[3], 1.0f);
    // Once through 8 cells at 30 a second: cell 7 from frame 14 on.
    r.pattern.mode = 3;
    r.pattern.frameRate = 30;
    u.init(&r, noFlips, seed);
    struct Case {
        f32 elapsed;
        i32 want;
    } cases[] = {{0, 0}, {2, 1}, {13, 6}, {14, 7}, {100, 7}};
    for (const Case& c : cases) {
        TextureTime t;
        t.elapsedFrames = c.elapsed;
        u.update(t, seed);
        EXPECT_EQ(u.cell, c.want) << c.elapsed;
    }
    // Divisions past the fraction table behave as its last row.
    r.pattern.divisionsU = 100;
    r.pattern.divisionsV = 1;
    u.init(&r, noFlips, seed);
    EXPECT_EQ(u.totalCells, 63u);
    u.cellRect(62, rect);
    EXPECT_FLOAT_EQ(rect[2], 1.0f);
}

TEST(EffectTextureUnit, SetFlipsScaleRotationAndCurves) {
    ks::fw::test::TestPool pool;
    Sys sys;
    sys.initialize(SysInitParam{8, 8, 8}, pool.get());
    TextureSlotRecord base = slot(R::FlagScale);
    base.flipU = 1;
    base.scaleU = 2.0f;
    base.scaleV = 3.0f;
    base.pivotU = 0.5f;
    base.pivotV = 0.0f;
    TextureSource source;
    source.slots[0] = &base;
    source.flipU = 1; // the set's flip cancels the unit's
    const u8 slots[] = {0, 7};
    u32 seed = 9;
    TextureUnitSet set;
    set.build(&source, slots, 2, seed);
    ASSERT_EQ(set.unitCount(), 1u) << "slot 7 has no record";
    TextureUnit* u = set.unitOf(0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->flip[0], 0);
    set.update(TextureTime{}, seed);
    set.computeRects();
    // Scale 2 about the middle in U, 3 from the top in V.
    EXPECT_FLOAT_EQ(set.rects[0].corner[0][0], -0.5f);
    EXPECT_FLOAT_EQ(set.rects[0].corner[1][0], 1.5f);
    EXPECT_FLOAT_EQ(set.rects[0].corner[2][1], 3.0f);
    EXPECT_FLOAT_EQ(set.rects[1].corner[3][0], 1.0f) << "other sets keep the whole texture";

    // Curves reach the unit of their slot only.
    std::vector<CurveKey> keys = {{0, 0.0f, 4.0f, 0}, {0, 1.0f, 4.0f, 0}};
    Curve scaleCurve, elsewhere;
    for (Curve* c : {&scaleCurve, &elsewhere}) {
        c->keysBegin = keys.data();
        c->keysEnd = keys.data() + keys.size();
        c->id = 518;
    }
    elsewhere.slot = 3;
    const Curve* list[] = {&scaleCurve, &elsewhere};
    set.applyCurves(list, 2, 5.0f, 10.0f);
    EXPECT_EQ(u->scale[0], 4.0f);
    EXPECT_EQ(u->scale[1], 3.0f) << "one scale for both only with flag bit 5";

    // A quarter turn about the centre.
    TextureSlotRecord turn = slot(R::FlagRotate);
    turn.rotationStart.base = 90.0f;
    turn.pivotU = turn.pivotV = 0.5f;
    source.slots[1] = &turn;
    source.flipU = 0;
    const u8 one[] = {1};
    set.refresh(&source, one, 1, seed);
    set.update(TextureTime{}, seed);
    set.computeRects();
    EXPECT_NEAR(set.rects[1].corner[0][0], 1.0f, 1e-5f);
    EXPECT_NEAR(set.rects[1].corner[0][1], 0.0f, 1e-5f);
    set.clear();
    EXPECT_EQ(textureUnitUsedCount(), 0u);
    sys.finalize();
}

// Vertex parameters per UV set: scales always, rotation, pivot and cells only under the shaped
// texture modes; a unit the same as set 0 copies it, one kept off the vertices writes nothing.
TEST(EffectTextureUnit, VertexParametersAndTheReread) {
    ks::fw::test::TestPool pool;
    Sys sys;
    sys.initialize(SysInitParam{8, 8, 8}, pool.get());
    TextureSlotRecord base = slot(R::FlagScale);
    base.applyToVertices = 1;
    base.scaleU = 2.0f;
    base.scaleV = 3.0f;
    base.pattern = TexturePattern{4, 2, 3, 0, 30, 0, {}};
    TextureSlotRecord same = slot(0);
    same.sameAsSet0 = 1;
    TextureSlotRecord off = slot(R::FlagScale);
    off.scaleU = off.scaleV = 5.0f; // applyToVertices stays 0
    TextureSlotRecord turn = slot(R::FlagRotate | R::FlagScroll);
    turn.applyToVertices = 1;
    turn.rotationStart.base = 90.0f;
    turn.pivotU = 0.25f;
    turn.pivotV = 0.75f;
    turn.scrollU = 60.0f;
    TextureSource source;
    source.slots[0] = &base;
    source.slots[1] = &same;
    source.slots[2] = &off;
    source.slots[8] = &turn; // UV set 6
    const u8 slots[] = {0, 1, 2, 8};
    u32 seed = 3;
    TextureUnitSet set;
    set.build(&source, slots, 4, seed);
    ASSERT_EQ(set.unitCount(), 4u);
    TextureTime time;
    time.elapsedFrames = 10.0f; // cell 5 of 4 by 2: (0.25, 0.5)-(0.5, 1)
    set.update(time, seed);
    ASSERT_EQ(set.unitOf(0)->cell, 5);

    struct Case {
        u8 mode;
        f32 set0[8], set1[8], set2[8], set6[8];
    } cases[] = {
        {0,
         {0, 0, 2, 3, 0, 0.5f, 0.5f, 0},
         {0, 0, 2, 3, 0, 0.5f, 0.5f, 0},
         {0, 0, 1, 1, 0, 0.5f, 0.5f, 0},
         {0, 0, 1, 1, 0, 0.5f, 0.5f, 0}},
        {0x04,
         {0.25f, 0.5f, 0.5f, 1.5f, 0, 0, 0, 0},
         {0.25f, 0.5f, 0.5f, 1.5f, 0, 0, 0, 0},
         {0, 0, 1, 1, 0, 0.5f, 0.5f, 0},
         {0, 0, 1, 1, 1.5707964f, 0.25f, 0.75f, 0}},
    };
    for (const Case& c : cases) {
        TextureLayerParams out[UvSetCount];
        set.writeVertexParameters(out, nullptr, c.mode);
        const std::pair<u32, const f32*> want[] = {{0, c.set0}, {1, c.set1}, {2, c.set2}, {6, c.set6}};
        for (const auto& [i, w] : want) {
            for (u32 k = 0; k < 4; ++k) {
                EXPECT_FLOAT_EQ(out[i].offsetScale[k], w[k]) << "mode " << int(c.mode) << " set " << i << " " << k;
                EXPECT_FLOAT_EQ(out[i].rotation[k], w[4 + k]) << "mode " << int(c.mode) << " set " << i << " " << k;
            }
        }
    }
    // The size link multiplies the written scales by the node's chosen axes.
    base.sizeLink = 1;
    base.axisU = 2;
    base.axisV = 0;
    const f32 size[3] = {10, 20, 30};
    TextureLayerParams linked[UvSetCount];
    set.writeVertexParameters(linked, size, 0);
    EXPECT_FLOAT_EQ(linked[0].offsetScale[2], 60.0f);
    EXPECT_FLOAT_EQ(linked[0].offsetScale[3], 30.0f);

    // A reload re-reads speeds, scales and the start values; the unit, its flips and its
    // accumulators stay.
    TextureUnit* u = set.unitOf(8);
    const f32 accumulated = u->scrollAccumulator[0];
    ASSERT_EQ(accumulated, 1.0f);
    turn.scrollU = 120.0f;
    turn.rotationStart.base = 45.0f;
    turn.flags |= R::FlagScale;
    turn.scaleU = 4.0f;
    turn.scaleV = 6.0f;
    set.refresh(&source, slots, 4, seed);
    ASSERT_EQ(set.unitOf(8), u) << "same records: no rebuild";
    EXPECT_FLOAT_EQ(u->scrollSpeed[0], 2.0f);
    EXPECT_EQ(u->scrollAccumulator[0], accumulated);
    EXPECT_EQ(u->rotationStart.value, 45.0f);
    EXPECT_EQ(u->scale[1], 6.0f);
    set.update(time, seed);
    EXPECT_FLOAT_EQ(u->offset[0], 3.0f);
    EXPECT_FLOAT_EQ(u->rotation, 45.0f);
    set.clear();
    EXPECT_EQ(textureUnitUsedCount(), 0u);
    sys.finalize();
}

} // namespace
} // namespace ks::efx
