// The back-end's immediate-mode drawing against the recording list: conversion of the recorded
// vertex formats, rectangles, merging, splitting, the render-state word, render targets, clears,
// viewports and the end of a command list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureDb.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/KiRenderers.h"
#include "ov/graphics/Texture.h"

namespace Ov::Graphics::ksGraphics {
namespace {

using kivo::test::GfxCore;

// A framework texture over an engine texture (no database id).
class EngineBacked : public Texture {
public:
    explicit EngineBacked(ks::gfx::Texture* t) : texture(t) {}
    void* GetEngineTexture() const override { return texture; }
    ks::gfx::Texture* texture;
};

class KestoDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GfxCore::deviceReady()) GTEST_SKIP() << "no render device";
        g.Initialize();
        // What the frame step does before the game records: the recording list starts empty.
        core->beginFrame();
    }
    void TearDown() override {
        if (GfxCore::deviceReady()) {
            g.CloseRecordingList();
            g.HandOverMakerLists();
            core->preDraw();
            core->endFrame();
        }
    }
    const std::vector<KiDrawingBatchMaker*>& List() const { return g.GetRecordingList(); }
    KiPrimitiveRenderer* Primitive(std::size_t i) const {
        return i < List().size() && List()[i]->kind == BatchMakerPrimitive
                   ? static_cast<KiPrimitiveRenderer*>(List()[i])
                   : nullptr;
    }

    static ks::gfx::GfxInitParam Param() {
        ks::gfx::GfxInitParam p = GfxCore::smallParam();
        p.frameMemorySize = 8u << 20; // two full batches
        return p;
    }

    GfxCore core{Param()};
    KestoGraphicsManager g{1280, 720, 1280, 720, core.pool.get()};
};

// Recorded vertices of format 0x21/0x61: u16 texture coordinate then three-float position.
struct UvPosition {
    u16 uv[2];
    f32 position[3];
};
static_assert(sizeof(UvPosition) == 16);

// Colour then three-float position (format 0x24).
struct ColorPosition {
    u8 color[4];
    f32 position[3];
};

TEST_F(KestoDrawTest, RecordedFormatsConvertWithDefaultsAndU16CoordinatesScaledUnless0x40) {
    const UvPosition v[2] = {{{16, 32}, {1, 2, 3}}, {{32768, 0}, {4, 5, 6}}};
    g.SetVertexData(v);
    g.SetVertexFormat(0x61);
    g.Draw(1, 2);
    g.SetVertexFormat(0x21);
    g.Draw(1, 2);
    ASSERT_EQ(List().size(), 2u);
    const KiPrimitiveRenderer* kept = Primitive(0);
    const KiPrimitiveRenderer* scaled = Primitive(1);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(kept->vertices[0].texCoord[0], 16.0f);
    EXPECT_EQ(kept->vertices[0].texCoord[1], 32.0f);
    EXPECT_EQ(scaled->vertices[0].texCoord[0], 16.0f / 32768.0f);
    EXPECT_EQ(scaled->vertices[1].texCoord[0], 1.0f);
    EXPECT_EQ(scaled->vertices[1].position[2], 6.0f);
    // Missing parts: white, normal (0, 1, 0).
    EXPECT_EQ(std::memcmp(scaled->vertices[0].color, "\xFF\xFF\xFF\xFF", 4), 0);
    EXPECT_EQ(scaled->vertices[0].normal[1], 1.0f);
    EXPECT_EQ(scaled->primitiveKind, 1);
    EXPECT_EQ(scaled->indexCount, 0u);
}

TEST_F(KestoDrawTest, RectangleListsBecomeFourCornersAndSixIndicesEach) {
    const UvPosition v[3] = {{{0, 0}, {10, 20, 0}}, {{5, 7}, {30, 40, 0}}, {{0, 0}, {0, 0, 0}}};
    g.SetVertexData(v);
    g.SetVertexFormat(0x61); // final coordinates: corners built as they are
    g.Draw(6, 3);
    ASSERT_EQ(List().size(), 1u);
    const KiPrimitiveRenderer* r = Primitive(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->primitiveKind, 3);
    ASSERT_EQ(r->vertexCount, 4u) << "the odd vertex is not a rectangle";
    ASSERT_EQ(r->indexCount, 6u);
    EXPECT_EQ(std::vector<u16>(r->indices, r->indices + 6), (std::vector<u16>{0, 2, 1, 1, 2, 3}));
    const f32 expected[4][4] = {{10, 20, 0, 0}, {30, 20, 5, 0}, {10, 40, 0, 7}, {30, 40, 5, 7}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r->vertices[i].position[0], expected[i][0]) << i;
        EXPECT_EQ(r->vertices[i].position[1], expected[i][1]) << i;
        EXPECT_EQ(r->vertices[i].texCoord[0], expected[i][2]) << i;
        EXPECT_EQ(r->vertices[i].texCoord[1], expected[i][3]) << i;
    }
    EXPECT_NE(r->drawState.renderState & 0x80u, 0u) << "a rectangle list";
}

TEST_F(KestoDrawTest, PointsAndUnknownKindsConvertNothing) {
    const ColorPosition v[4] = {};
    g.SetVertexData(v);
    g.SetVertexFormat(0x24);
    // Without a batch to join, an empty one is queued.
    g.Draw(0, 1);
    ASSERT_EQ(List().size(), 1u);
    ASSERT_NE(Primitive(0), nullptr);
    EXPECT_EQ(Primitive(0)->vertexCount, 0u);
    EXPECT_EQ(Primitive(0)->primitiveKind, 3);
    // Joining one changes nothing.
    g.Draw(5, 4);
    g.Draw(0, 1);
    EXPECT_EQ(List().size(), 1u);
    EXPECT_EQ(Primitive(0)->vertexCount, 0u);
}

TEST_F(KestoDrawTest, DrawsWithNothingChangedBetweenThemShareOneBatch) {
    const ColorPosition v[4] = {};
    g.SetVertexData(v);
    g.SetVertexFormat(0x24);
    g.Draw(4, 4);
    g.Draw(4, 4);
    ASSERT_EQ(List().size(), 1u);
    EXPECT_EQ(Primitive(0)->vertexCount, 10u) << "two strips joined by two repeated vertices";
    g.SetStateFlags(g.GetRenderState().stateFlags);
    g.SetStencil(3, 0, 0, 0, 1, 0xFF, 0);
    g.Draw(4, 4);
    EXPECT_EQ(List().size(), 1u) << "an unchanged flag word and the stencil keep the batch";
    g.SetStateFlags(g.GetRenderState().stateFlags ^ 0x100);
    g.Draw(4, 4);
    EXPECT_EQ(List().size(), 2u);
    g.Draw(3, 3);
    EXPECT_EQ(List().size(), 3u) << "another kind";
    EXPECT_EQ(Primitive(2)->stencilEnabled, 0) << "state flag 0x40 is clear";
    // With state flag 0x40 the batch tests the stencil as last set: function, the operations on
    // stencil failure (1), depth failure (3) and pass (2), reference and mask.
    g.SetStencil(4, 3, 1, 2, 7, 0x0F, 0);
    g.SetStateFlags(g.GetRenderState().stateFlags | 0x40);
    g.Draw(3, 3);
    ASSERT_EQ(List().size(), 4u);
    EXPECT_EQ(Primitive(3)->stencilEnabled, 1);
    const u8 stencil[6] = {4, 1, 3, 2, 7, 0x0F};
    EXPECT_EQ(std::memcmp(Primitive(3)->stencil, stencil, sizeof stencil), 0);
}

TEST_F(KestoDrawTest, LargeDrawsAreSplitAtRectangleBoundariesOrRefused) {
    std::vector<UvPosition> v(40000);
    g.SetVertexData(v.data());
    g.SetVertexFormat(0x61);
    g.Draw(6, 40000); // 20,000 rectangles
    ASSERT_EQ(List().size(), 2u);
    u64 rectangles = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_NE(Primitive(i), nullptr);
        EXPECT_LE(Primitive(i)->vertexCount, 65536u);
        rectangles += Primitive(i)->vertexCount / 4;
        u16 highest = 0;
        for (u64 k = 0; k < Primitive(i)->indexCount; ++k)
            highest = std::max(highest, Primitive(i)->indices[k]);
        EXPECT_EQ(u64{highest} + 1, Primitive(i)->vertexCount) << "no index wraps";
    }
    EXPECT_EQ(rectangles, 20000u);
    // A strip cannot be cut.
    std::vector<UvPosition> strip(70000);
    g.SetVertexData(strip.data());
    g.Draw(4, 70000);
    EXPECT_EQ(List().size(), 2u);
}

TEST(KestoDrawWord, RenderStateBitsFollowTheStateAndFormat) {
    struct Case {
        u32 stateFlags;
        i32 format;
        u8 depthTest, depthWrite;
        i32 primitive;
        bool paletted;
        u32 word;
    };
    const Case cases[] = {
        {0, 0x40, 0, 0, 4, false, 0x01},
        {0, 0xC0, 0, 0, 4, false, 0x20},
        {0, 0, 1, 1, 3, true, 0x0E},
        {0x04, 0, 0, 0, 6, false, 0x90},
        {0x200 | 0x400 | 0x1000 | 0x2000 | 0x4000, 0, 0, 0, 1, false, 0x100 | 0x200 | 0x800 | 0x1000 | 0x2000},
    };
    for (const Case& c : cases) {
        RenderState s;
        s.stateFlags = c.stateFlags;
        s.vertexFormat = c.format;
        s.depthTest = c.depthTest;
        s.depthWrite = c.depthWrite;
        EXPECT_EQ(ComputeRenderStateWord(s, c.primitive, c.paletted, false), c.word) << std::hex << c.word;
    }
}

TEST_F(KestoDrawTest, ShaderTypesPickTheirProgramsAndUnits) {
    // Four RGBA8 texels: the red bytes are the palette indices 0-3.
    const u8 index[16] = {0, 0, 0, 255, 1, 0, 0, 255, 2, 0, 0, 255, 3, 0, 0, 255};
    auto* engine = new (core.pool.get(), 16u) ks::gfx::Texture();
    engine->addReference();
    ASSERT_TRUE(engine->setUp(2, 2, nvn::Format::RGBA8, 0));
    engine->getNvnTexture()->writeTexelsStrided(0, 0, 0, 0, 2, 2, 1, index, 0);
    const i32 size[2] = {2, 2};
    const i32 id = static_cast<i32>(core->getTextureDb()->addInstance(engine, "t", size));
    struct Instance : Texture {
        explicit Instance(i32 i) : id(i) {}
        i32 GetInstanceId() const override { return id; }
        i32 id;
    } colour(id), paletted(id);
    paletted.kind = 1;
    const ColorPosition v[3] = {};
    g.SetVertexData(v);
    g.SetVertexFormat(0x24);
    struct Case {
        i32 type;
        Texture* texture;
        u32 flags;
        const char* fragment; // null: not drawn
        i32 unit;
    };
    const Case cases[] = {
        {0, nullptr, 0, "kesto_solid_fs", -1},
        {0, &colour, 0, "kesto_solid_fs", -1}, // no texturing without state-flag bit 0x08
        {0, &colour, 0x08, "kesto_textured_fs", 1},
        {12, &paletted, 0x08, "kesto_paletted_fs", 0},
        {0, nullptr, 0x08, "kesto_solid_fs", -1}, // an empty slot
        {4, &colour, 0x08, nullptr, -1},
        {7, &colour, 0x08, nullptr, -1},
    };
    for (const Case& c : cases) {
        g.SetShaderType(c.type);
        g.SetTextureSlot(0, c.texture);
        g.SetStateFlags(c.flags);
        const std::size_t before = List().size();
        g.Draw(3, 3);
        if (c.fragment == nullptr) {
            EXPECT_EQ(List().size(), before) << c.type;
            continue;
        }
        ASSERT_EQ(List().size(), before + 1) << c.type;
        const KiPrimitiveRenderer* r = Primitive(before);
        ASSERT_NE(r->shader, nullptr);
        EXPECT_STREQ(r->shader->fragmentProgram, c.fragment) << c.type;
        EXPECT_EQ(r->shaderMode, c.type);
        for (i32 unit = 0; unit < 2; ++unit)
            EXPECT_EQ(r->textures[unit], unit == c.unit ? id : -1) << c.fragment << " unit " << unit;
        EXPECT_EQ(r->material.palletColor != nullptr, c.unit == 0);
    }
    core->getTextureDb()->releaseInstance(static_cast<u32>(id));
    engine->releaseReference();
}

TEST_F(KestoDrawTest, RenderTargetsClearsAndTheEndOfTheList) {
    ks::gfx::Texture engine;
    ASSERT_TRUE(engine.setUp(1280, 720, nvn::Format::RGBA8, 0));
    EngineBacked target(&engine);
    ASSERT_NE(g.GetFrameBufferTarget(), nullptr);
    EXPECT_EQ(g.GetRenderState().renderTarget, g.GetFrameBufferTarget()) << "the frame starts on the frame buffer";
    g.ChangeRenderTarget(g.GetFrameBufferTarget());
    EXPECT_TRUE(List().empty()) << "already current";
    g.ChangeRenderTarget(&target);
    ASSERT_EQ(List().size(), 1u);
    auto* change = static_cast<ChangeRenderTargetBatchMaker*>(List()[0]);
    EXPECT_EQ(change->group.count, 1u);
    EXPECT_EQ(change->group.colors[0], &engine);

    const f32 colour[4] = {0.25f, 0.5f, 0.75f, 1};
    g.SetClearColor(colour);
    g.ClearSurface(0xFF);
    ASSERT_EQ(List().size(), 2u);
    auto* clear = static_cast<ClearSurfaceBatchMaker*>(List()[1]);
    EXPECT_EQ(clear->clearFlags, 7u);
    EXPECT_EQ(clear->surface, &engine);
    EXPECT_EQ(clear->color[2], 0.75f);

    struct Case {
        f32 x, y, w, h;
        bool queued;
        i32 rect[4];
    };
    const Case viewports[] = {
        {120, 0, 240, 270, true, {320, 0, 640, 720}},
        {0, 0, 480, 270, true, {0, 0, 1280, 720}},
        {240, 135, 480, 270, true, {640, 360, 640, 360}},
        {480, 0, 10, 10, false, {}},
    };
    for (const Case& c : viewports) {
        const std::size_t before = List().size();
        g.SetScreenViewport(c.x, c.y, c.w, c.h);
        ASSERT_EQ(List().size(), before + (c.queued ? 1 : 0)) << c.x;
        if (!c.queued) continue;
        auto* v = static_cast<ScreenViewportBatchMaker*>(List().back());
        EXPECT_EQ(v->kind, BatchMakerViewport);
        EXPECT_EQ(std::vector<i32>(v->rect, v->rect + 4), std::vector<i32>(c.rect, c.rect + 4)) << c.x;
    }

    // A layout draw sets the whole screen, draws, and restores the viewport.
    const std::size_t before = List().size();
    g.DrawDunmar(3, true);
    ASSERT_EQ(List().size(), before + 3);
    EXPECT_NE(dynamic_cast<DunmarRendererBatchMaker*>(List()[before + 1]), nullptr);
    EXPECT_EQ(static_cast<DunmarRendererBatchMaker*>(List()[before + 1])->instanceId, 3);

    g.ChangeRenderTarget(nullptr);
    const std::size_t none = List().size();
    g.ClearSurface(1);
    g.SetScreenViewport(0, 0, 480, 270);
    EXPECT_EQ(List().size(), none) << "no current target: nothing";

    g.SetTextureSlot(5, &target);
    g.FinishCommandList();
    EXPECT_EQ(g.GetRenderState().textureSlots[0], g.defaultTexture);
    for (int i = 1; i < TextureSlotCount; ++i)
        ASSERT_EQ(g.GetRenderState().textureSlots[i], nullptr) << i;
    EXPECT_EQ(g.GetRenderState().shaderType, 0);
    EXPECT_EQ(g.GetRenderState().renderTarget, g.GetFrameBufferTarget()) << "the next frame starts there";
}

} // namespace
} // namespace Ov::Graphics::ksGraphics
