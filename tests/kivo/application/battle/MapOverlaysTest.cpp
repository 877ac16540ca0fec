#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MapOverlays.h"

using namespace Kivo::Application;
using battle_test::DrawList;

namespace {

class MapOverlaysTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        PanelRender::counters = PanelAnimCounters{};
    }
    void TearDown() override {
        PanelRender::counters = PanelAnimCounters{};
        battle_test::BattleTest::TearDown();
    }
};

TEST_F(MapOverlaysTest, CellPanelsAreOneDrawOfSixVerticesACell) {
    DrawList out;
    const PackedCell none[1] = {{1, 1}};
    DrawCellPanels(out.list, none, 0, 0xFF00FF00u, true, 0, 0.0f, nullptr);
    DrawCellPanels(out.list, nullptr, 3, 0xFF00FF00u, true, 0, 0.0f, nullptr);
    EXPECT_TRUE(out.Commands().empty());

    const PackedCell cells[3] = {{1, 1}, {2, 1}, {5, 7}};
    DrawCellPanels(out.list, cells, 3, 0x80112233u, true, 3, 0.5f, nullptr);
    std::vector<i32> draws;
    const PanelVertex* vertices = nullptr;
    for (const battle_test::Command& c : out.Commands()) {
        if (c.opcode == 0x24) {
            i32 v[2];
            std::memcpy(v, c.payload, sizeof v);
            draws.insert(draws.end(), v, v + 2);
        }
        if (c.opcode == 0x09) {
            u64 p;
            std::memcpy(&p, c.payload, sizeof p);
            vertices = reinterpret_cast<const PanelVertex*>(static_cast<uintptr_t>(p));
        }
    }
    EXPECT_EQ(draws, (std::vector<i32>{PanelTrianglePrimitive, 18}));
    ASSERT_NE(vertices, nullptr);
    // The third cell's square, at its height plus the offset.
    const PanelVertex* last = vertices + 12;
    for (int i = 0; i < 6; ++i) {
        EXPECT_GE(last[i].x, 5.0f);
        EXPECT_LE(last[i].x, 6.0f);
        EXPECT_GE(last[i].z, 7.0f);
        EXPECT_LE(last[i].z, 8.0f);
        EXPECT_FLOAT_EQ(last[i].y, 0.5f);
    }
    // Kind 3 keeps the colour as it is.
    EXPECT_EQ(out.Colors(), (std::vector<u32>{0x80112233u}));
}

TEST_F(MapOverlaysTest, StillPanelsHalveTheirAlphaButKindThree) {
    PanelRender::counters.animate = 0;
    const PackedCell cell[1] = {{0, 0}};
    for (u32 kind : {0u, 3u}) {
        DrawList out;
        DrawCellPanels(out.list, cell, 1, 0xC0FFFFFFu, false, kind, 0.0f, nullptr);
        EXPECT_EQ(out.Colors(), (std::vector<u32>{kind == 3 ? 0xC0FFFFFFu : 0x60FFFFFFu})) << kind;
    }
}

TEST_F(MapOverlaysTest, PanelFramesFollowTheCellAndTheCounters) {
    PanelAnimCounters c;
    c.scroll = 0.1f;
    // Kind 0: neighbouring cells a quarter apart.
    EXPECT_FLOAT_EQ(GetPanelFrame(0, 2, 3, c).v0, 0.1f + 0.25f);
    EXPECT_FLOAT_EQ(GetPanelFrame(0, 3, 3, c).v0, 0.1f + 0.5f);
    EXPECT_NE(GetPanelFrame(0, 2, 3, c).v0, GetPanelFrame(0, 2, 4, c).v0);
    EXPECT_FLOAT_EQ(GetPanelFrame(0, 2, 3, c).v1 - GetPanelFrame(0, 2, 3, c).v0, 0.5f);
    c.animate = 0;
    EXPECT_FLOAT_EQ(GetPanelFrame(0, 2, 3, c).v0, 0.0f);

    struct Case {
        u32 kind;
        u8 step;
        f32 v0;
        bool mirrored;
    };
    const Case cases[] = {{1, 0, 0.0f, false},        {1, 5, 5.0f / 6.0f, false}, {1, 6, 5.0f / 6.0f, true},
                          {1, 10, 1.0f / 6.0f, true}, {2, 4, 0.8f, false},        {2, 5, 0.6f, true},
                          {2, 7, 0.2f, true}};
    for (const Case& k : cases) {
        PanelAnimCounters s;
        s.stepA = s.stepB = k.step;
        const PanelFrame f = GetPanelFrame(k.kind, 0, 0, s);
        EXPECT_NEAR(f.v0, k.v0, 1e-5) << k.kind << " " << int(k.step);
        EXPECT_EQ(f.u0 > f.u1, k.mirrored) << k.kind << " " << int(k.step);
    }
}

TEST_F(MapOverlaysTest, TheFiveRowCounterRunsThereAndBack) {
    std::vector<u8> steps;
    for (int frame = 0; frame < 4 * 9; ++frame) {
        PanelRender::StepCounters();
        if (PanelRender::counters.frameB == 0) steps.push_back(PanelRender::counters.stepB);
    }
    EXPECT_EQ(steps, (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
}

TEST_F(MapOverlaysTest, VectorHelpers) {
    Vec4 out{9, 9, 9, 9};
    // A ray parallel to the ground never meets it.
    EXPECT_FALSE(IntersectRayPlane(out, Vec4{0, 5, 0, 1}, Vec4{1, 0, 0, 0}, Vec4{0, 0, 0, 1}, Vec4{0, 1, 0, 0}));
    EXPECT_FLOAT_EQ(out.x, 9.0f);
    ASSERT_TRUE(IntersectRayPlane(out, Vec4{1, 5, 2, 1}, Vec4{0, -2, 1, 0}, Vec4{0, 1, 0, 1}, Vec4{0, 1, 0, 0}));
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 4.0f);
    EXPECT_FLOAT_EQ(out.w, 1.0f);

    const Vec4 d = SubtractPoints(Vec4{5, 6, 7, 1}, Vec4{1, 2, 3, 0});
    EXPECT_FLOAT_EQ(d.x, 4.0f);
    EXPECT_FLOAT_EQ(d.z, 4.0f);
    EXPECT_FLOAT_EQ(d.w, 1.0f);
    // Column-major: a translation leaves a direction alone, a quarter turn about y moves x to -z.
    const f32 m[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 7, 8, 9, 1};
    const Vec4 r = TransformDirection(m, Vec4{1, 0, 0, 1});
    EXPECT_FLOAT_EQ(r.x, 0.0f);
    EXPECT_FLOAT_EQ(r.z, -1.0f);
    EXPECT_FLOAT_EQ(r.w, 0.0f);
}

} // namespace

namespace {

// The translations of the list's SetMatrix records, as (x, z) pairs.
std::vector<std::pair<f32, f32>> Translations(const DrawList& out) {
    std::vector<std::pair<f32, f32>> t;
    for (const battle_test::Command& c : out.Commands()) {
        if (c.opcode != 0x16) continue;
        f32 m[16];
        std::memcpy(m, c.payload, sizeof m);
        t.emplace_back(m[12], m[14]);
    }
    return t;
}

} // namespace

// A single panel stands at its cell's centre and shows the quad of its cell's phase: cells a
// step apart along a row take the strip's phases in turn, the fifth the first again.
TEST_F(MapOverlaysTest, SinglePanelsTakeTheQuadOfTheirCellsPhase) {
    PanelRender::counters.scroll = 0.1f;
    DrawList out;
    PanelQuads quads;
    ASSERT_TRUE(BuildPanelQuads(quads, out.list, 0xFF00FF00u, false, 0, nullptr));
    for (u32 q = 0; q < 4; ++q) {
        ASSERT_NE(quads.quads[q], nullptr);
        EXPECT_NEAR(quads.quads[q][0].v, 0.1f + 0.25f * static_cast<f32>(q), 1e-5f) << q;
        EXPECT_NEAR(quads.quads[q][2].v - quads.quads[q][0].v, 0.5f, 1e-5f) << q;
        EXPECT_FLOAT_EQ(quads.quads[q][0].x, -0.5f);
        EXPECT_FLOAT_EQ(quads.quads[q][2].z, 0.5f);
    }
    for (i32 cx = 0; cx < 5; ++cx)
        DrawPanelAt(out.list, quads, cx, 2, 0, false, 0.0f);
    std::vector<const void*> drawn;
    for (const battle_test::Command& c : out.Commands()) {
        if (c.opcode != 0x09) continue;
        u64 p;
        std::memcpy(&p, c.payload, sizeof p);
        drawn.push_back(reinterpret_cast<const void*>(static_cast<uintptr_t>(p)));
    }
    EXPECT_EQ(drawn, (std::vector<const void*>{quads.quads[2], quads.quads[3], quads.quads[0], quads.quads[1],
                                               quads.quads[2]}));
    const auto at = Translations(out);
    ASSERT_EQ(at.size(), 5u);
    EXPECT_EQ(at[3], (std::pair<f32, f32>{3.5f, 2.5f}));
    // The extra entry draws the outline in place of the quad.
    DrawList outline;
    DrawPanelAt(outline.list, quads, 1, 1, 99, true, 0.0f);
    for (const battle_test::Command& c : outline.Commands())
        EXPECT_NE(c.opcode, 0x24) << "no quad drawn";
}
