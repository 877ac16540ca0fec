// The back-end's immediate-mode drawing against the recording list: conversion of the recorded
// vertex formats, rectangles, merging, splitting, the render-state word, render targets, clears,
// viewports and the end of a command list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/RenderStatePresets.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureDb.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/KiRenderers.h"
#include "ov/graphics/Texture.h"
#include "support/RenderDevice.h"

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
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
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

TEST_F(KestoDrawTest, SixteenBitTexelsOf2DVerticesAreDividedByTheSampledTexturesSize) {
    auto* engine = new (core.pool.get(), 16u) ks::gfx::Texture();
    engine->addReference();
    ASSERT_TRUE(engine->setUp(64, 128, nvn::Format::RGBA8, 0));
    EngineBacked picture(engine);
    const UvPosition v[2] = {{{16, 32}, {1, 2, 3}}, {{64, 128}, {4, 5, 6}}};
    g.SetVertexData(v);
    g.SetTextureSlot(0, &picture);
    g.SetStateFlags(0x08);
    struct Case {
        i32 format, primitive;
        f32 u, v;
    } cases[] = {
        {0x61, 1, 16.0f / 64, 32.0f / 128}, // 2D texels
        {0x61, 6, 16.0f / 64, 32.0f / 128}, // rectangles too
        {0xE1, 1, 16.0f, 32.0f},            // 0x80: not this layout
        {0x21, 1, 16.0f / 32768, 32.0f / 32768},
    };
    for (const Case& c : cases) {
        g.SetVertexFormat(c.format);
        const std::size_t before = List().size();
        g.Draw(c.primitive, 2);
        const KiPrimitiveRenderer* r = Primitive(List().size() - 1);
        ASSERT_NE(r, nullptr) << c.format;
        ASSERT_GT(List().size(), before) << c.format;
        EXPECT_FLOAT_EQ(r->vertices[0].texCoord[0], c.u) << c.format;
        EXPECT_FLOAT_EQ(r->vertices[0].texCoord[1], c.v) << c.format;
    }
    // Without texturing the coordinates stay as they are.
    g.SetStateFlags(0);
    g.SetVertexFormat(0x61);
    g.Draw(1, 2);
    EXPECT_EQ(Primitive(List().size() - 1)->vertices[0].texCoord[0], 16.0f);
    g.SetTextureSlot(0, nullptr);
    engine->releaseReference();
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

TEST_F(KestoDrawTest, OverlayTrianglesAndQuadListsBecomeTriangleBatches) {
    // Format 0x22: float texture coordinates, then the position.
    struct FloatUvPosition {
        f32 uv[2];
        f32 position[3];
    };
    FloatUvPosition v[9] = {};
    for (int i = 0; i < 9; ++i)
        v[i] = FloatUvPosition{{0.1f * static_cast<f32>(i), 0.5f}, {static_cast<f32>(i), 1, 2}};
    g.SetVertexData(v);
    g.SetVertexFormat(0x22);
    g.Draw(18, 6);
    ASSERT_EQ(List().size(), 1u);
    const KiPrimitiveRenderer* triangles = Primitive(0);
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(triangles->primitiveKind, 3);
    EXPECT_EQ(triangles->vertexCount, 6u);
    EXPECT_EQ(triangles->indexCount, 0u);
    EXPECT_FLOAT_EQ(triangles->vertices[5].position[0], 5.0f);
    EXPECT_FLOAT_EQ(triangles->vertices[5].texCoord[0], 0.5f);

    g.SetStateFlags(g.GetRenderState().stateFlags ^ 0x100);
    g.Draw(34, 9);
    ASSERT_EQ(List().size(), 2u);
    const KiPrimitiveRenderer* quads = Primitive(1);
    ASSERT_NE(quads, nullptr);
    EXPECT_EQ(quads->primitiveKind, 3);
    ASSERT_EQ(quads->vertexCount, 8u) << "the odd vertex is not a quad";
    ASSERT_EQ(quads->indexCount, 12u);
    EXPECT_EQ(std::vector<u16>(quads->indices, quads->indices + 12),
              (std::vector<u16>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_FLOAT_EQ(quads->vertices[7].position[0], 7.0f);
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
    const i32 white = g.GetBuiltinTexture(0)->GetInstanceId();
    ASSERT_GE(white, 0);
    ASSERT_NE(white, g.GetDefaultTexture()->GetInstanceId());
    struct Case {
        i32 type;
        Texture* texture;
        u32 flags;
        const char* shader;
        i32 unit0, unit1; // -2: built-in texture 0 ("white")
        u32 filterWord;   // texture filter mode 1
    };
    const Case cases[] = {
        {0, nullptr, 0, "retro_simple", -1, -2, 0x105},
        {0, &colour, 0, "retro_simple", -1, -2, 0x105}, // no texturing without state-flag bit 0x08
        {0, &colour, 0x08, "retro_simple", -1, id, 0x105},
        {12, &paletted, 0x08, "retro", id, -1, 0x000},
        {0, &colour, 0x08 | 0x200, "retro", -1, id, 0x105},
        {0, nullptr, 0x08, "retro_simple", -1, -2, 0x105}, // an empty slot
        {1, &colour, 0x08, "unit", -1, id, 0x105},
        {2, &colour, 0x08, "unit_outline", -1, id, 0x105},
        {3, &colour, 0x08, "unit_aura", -1, -1, 0x105}, // unit 1 from slot 3 (empty)
        {4, &colour, 0x08, "bg", -1, id, 0x105},
        {5, &colour, 0x08, "bg_2", -1, id, 0x105},
        {6, &colour, 0x08, "bg_obj", -1, id, 0x105},
        {7, &colour, 0x08, "copy", id, id, 0x000},
        {8, &colour, 0x08, "ripple", id, -1, 0x000}, // unit 1 from slot 13 (empty)
        {9, &colour, 0x08, "unit_outline_2d", -1, id, 0x105},
        {10, &colour, 0x08, "tarot_card_eff", -1, id, 0x105},
        {11, &colour, 0x08, "effect", -1, id, 0x105},
    };
    for (const Case& c : cases) {
        g.SetShaderType(c.type);
        g.SetTextureSlot(0, c.texture);
        g.SetStateFlags(c.flags);
        const std::size_t before = List().size();
        g.Draw(3, 3);
        ASSERT_EQ(List().size(), before + 1) << c.type;
        const KiPrimitiveRenderer* r = Primitive(before);
        ASSERT_NE(r->shader, nullptr);
        EXPECT_STREQ(r->shader->name, c.shader) << c.type;
        EXPECT_EQ(r->shader, g.FindShader(c.shader));
        EXPECT_EQ(r->shaderMode, c.type);
        EXPECT_EQ(r->textures[0], c.unit0 == -2 ? white : c.unit0) << c.shader << " unit 0";
        EXPECT_EQ(r->textures[1], c.unit1 == -2 ? white : c.unit1) << c.shader << " unit 1";
        EXPECT_EQ(r->material.palletColor != nullptr, c.texture == &paletted);
        EXPECT_EQ(r->samplerFilter, c.filterWord) << c.shader << ": index textures and copies sample nearest";
    }
    // The texture filter mode picks the filter word of other textures.
    g.SetShaderType(0);
    g.SetTextureSlot(0, &colour);
    for (i32 mode : {0, 1, 7}) {
        g.SetTextureFilter(mode); // a change: a new batch
        g.Draw(3, 3);
        EXPECT_EQ(Primitive(List().size() - 1)->samplerFilter, mode == 0 ? 0x000u : 0x105u) << mode;
    }
    EXPECT_EQ(g.FindShader("dunmar_kivos"), g.GetShader(ShaderDunmar));
    EXPECT_EQ(g.FindShader("none"), nullptr);
    core->getTextureDb()->unrefInstance(static_cast<u32>(id));
    engine->releaseReference();
}

// Textures with database ids only (no engine texture of their own).
struct IdTexture : Texture {
    explicit IdTexture(i32 i) : id(i) {}
    i32 GetInstanceId() const override { return id; }
    i32 id;
};

TEST_F(KestoDrawTest, BackgroundEffectAndCopyTypesCarryTheirTexturesAndBlocks) {
    auto extra = std::make_shared<IdTexture>(101);
    auto pairA = std::make_shared<IdTexture>(102), pairB = std::make_shared<IdTexture>(103);
    IdTexture slot5(105), slot14(114), slot16(116);
    const i32 black = g.GetDefaultTexture()->GetInstanceId();
    g.SetExtraTexture(extra);
    g.SetExtraTexturePair(pairA, pairB); // the single extra texture stays
    extra.reset();
    g.SetTextureSlot(5, &slot5);
    g.SetTextureSlot(14, &slot14);
    g.SetTextureSlot(16, &slot16);
    g.SetBgMaterialParam(39, 0.75f); // the ninth colour's red
    g.SetBg2Param(0, 7.0f);
    g.SetBg2Param(7, 8.0f);
    u16 grid[32 * 32] = {};
    grid[1 * 32 + 2] = 9; // row 1, column 2
    u8 record[96] = {};
    const f32 env[4] = {0.1f, 0.2f, 0.3f, 0.4f}, width = 4, height = 4;
    std::memcpy(record, env, sizeof env);
    std::memcpy(record + 64, &width, 4);
    std::memcpy(record + 72, &height, 4);
    const u16* gridPointer = grid;
    std::memcpy(record + 80, &gridPointer, sizeof gridPointer);
    g.SetBgParams(record);
    u8 effect[160];
    for (u32 i = 0; i < sizeof effect; ++i)
        effect[i] = static_cast<u8>(i);
    g.SetEffectParameter(effect);
    const ColorPosition v[3] = {};
    g.SetVertexData(v);
    g.SetVertexFormat(0x24);
    auto draw = [&](i32 type) -> const KiPrimitiveRenderer* {
        g.SetShaderType(type);
        g.SetStateFlags(0);
        const std::size_t before = List().size();
        g.Draw(3, 3);
        return List().size() == before + 1 ? Primitive(before) : nullptr;
    };

    // "bg": the extra texture on unit 2; slot 4 empty gives all nine blend units black.
    const KiPrimitiveRenderer* r = draw(4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->textures[2], 101) << "the manager keeps the extra texture alive";
    for (i32 unit = 3; unit <= 11; ++unit)
        EXPECT_EQ(r->textures[unit], black) << unit;
    ASSERT_NE(r->material.bg, nullptr);
    EXPECT_EQ(std::memcmp(r->material.bg, g.GetRenderState().bgRecord, BgRecordSize), 0);
    EXPECT_EQ(r->material.bg->envColor[2], 0.3f);
    EXPECT_EQ(r->material.bgNoise, nullptr);
    EXPECT_EQ(r->drawState.bgSize[0], 4.0f);
    g.SetTextureSlot(4, &slot5);
    r = draw(4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->textures[3], 105);
    EXPECT_EQ(r->textures[4], 105);
    EXPECT_EQ(r->textures[5], black) << "an empty slot after slot 4";

    // "bg_2": the pair on 12 and 13, slot 14 on 14, the extension block with the bg_2 words.
    r = draw(5);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->textures[12], 102);
    EXPECT_EQ(r->textures[13], 103);
    EXPECT_EQ(r->textures[14], 114);
    ASSERT_NE(r->material.bgNoise, nullptr);
    EXPECT_EQ(r->material.bgNoise->bgSize[2], 4.0f);
    EXPECT_EQ(r->material.bgNoise->noiseY[0], 7.0f);
    EXPECT_EQ(r->material.bgNoise->noiseXZ[3], 8.0f);
    EXPECT_EQ(r->material.bgNoise->panelState[2 * 32 + 1], 9) << "column 2, row 1";
    EXPECT_NE(static_cast<const void*>(r->material.bgNoise), static_cast<const void*>(g.GetRenderState().bgExtension))
        << "a copy in frame memory";

    // "bg_obj": the ninth material colour in the record's first colour.
    r = draw(6);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->material.bg, nullptr);
    EXPECT_EQ(r->material.bg->attrMaterialColor[0][0], 0.75f);
    EXPECT_EQ(g.GetRenderState().bgRecord[128 + 3], 0x3F) << "the stored record keeps its own first colour";

    // "tarot_card_eff": slots 15-17 on units 2-4, empty ones the engine's built-in texture 5
    // (transparent black), the effect block copied.
    r = draw(10);
    ASSERT_NE(r, nullptr);
    const i32 clear = core->getBuiltinTextureManager()->getTextureId(5);
    ASSERT_NE(clear, -1);
    EXPECT_NE(clear, black);
    EXPECT_EQ(r->textures[2], clear);
    EXPECT_EQ(r->textures[3], 116);
    EXPECT_EQ(r->textures[4], clear);
    ASSERT_NE(r->material.effectParameter, nullptr);
    EXPECT_EQ(std::memcmp(r->material.effectParameter, effect, sizeof effect), 0);

    // "copy": opaque, no depth.
    g.SetDepthFlags(1, 1);
    r = draw(7);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->noDepth, 1);
    EXPECT_EQ(r->depthTest, 0);
    EXPECT_EQ(r->blendOperation, 1);
}

// The screen fade's stage: its colour over the picture scaled by the kept share, source alpha
// left as the quad's so the picture stays opaque.
TEST_F(KestoDrawTest, TheFadeStageDrawsItsColourOverTheKeptPicture) {
    const ColorPosition v[3] = {};
    g.SetVertexData(v);
    g.SetVertexFormat(0x24);
    const f32 colour[4] = {0.5f, 0.25f, 0.0f, 0.75f}, kept[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    const f32 white[4] = {1, 1, 1, 1};
    g.SetConstantColor(white);
    g.SetSecondaryColor(white);
    for (u32 flags : {0x80u, 0u}) {
        g.SetBlendOperation(6, colour, kept);
        g.SetStateFlags(flags);
        const std::size_t before = List().size();
        g.Draw(3, 3);
        ASSERT_EQ(List().size(), before + 1);
        const KiPrimitiveRenderer* r = Primitive(before);
        if (flags == 0x80u) {
            EXPECT_EQ(r->blendOperation, 13); // source x 1 + destination x constant
            EXPECT_EQ(std::memcmp(r->blendConstant, kept, 16), 0);
            for (int i = 0; i < 3; ++i)
                EXPECT_FLOAT_EQ(r->drawState.color[i], colour[i]) << i;
            EXPECT_FLOAT_EQ(r->drawState.color[3], 1.0f);
        } else {
            EXPECT_EQ(r->blendOperation, 0);
        }
        g.SetStateFlags(0xFFFF);
    }
}

TEST_F(KestoDrawTest, BlendConstantsAndDistortionTargetsFollowTheBlendMode) {
    const ColorPosition v[3] = {};
    g.SetVertexData(v);
    g.SetVertexFormat(0x24);
    const f32 a[4] = {0.1f, 0.2f, 0.3f, 0.4f}, b[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    struct Case {
        i32 mode;
        u32 flags;
        const f32* constant; // null: ones
        f32 blendColorAlpha;
    };
    const Case cases[] = {
        {5, 0x80, a, 1.0f},    {6, 0x80, b, 0.4f},       {7, 0x80, b, 1.0f},
        {7, 0, nullptr, 1.0f}, {2, 0x80, nullptr, 2.0f}, {4, 0x80, nullptr, 1.0f},
    };
    for (const Case& c : cases) {
        g.SetBlendOperation(c.mode, a, b);
        g.SetStateFlags(c.flags);
        const std::size_t before = List().size();
        g.Draw(3, 3);
        ASSERT_EQ(List().size(), before + 1) << c.mode;
        const KiPrimitiveRenderer* r = Primitive(before);
        const f32 ones[4] = {1, 1, 1, 1};
        EXPECT_EQ(std::memcmp(r->blendConstant, c.constant != nullptr ? c.constant : ones, 16), 0) << c.mode;
        EXPECT_FLOAT_EQ(r->drawState.blendColor[3], c.blendColorAlpha) << c.mode;
        g.SetStateFlags(0xFFFF); // the next case starts a new batch
    }

    // Distortion: the batch goes to the current target and the distortion target follows.
    g.CreateBlurTargetSet(0, 64, 36);
    g.BeginDistortion();
    struct Distort {
        i32 mode;
        bool wrapped;
    };
    for (const Distort& d : {Distort{2, true}, Distort{3, false}, Distort{4, false}}) {
        g.SetBlendOperation(d.mode, a, b);
        g.SetStateFlags(static_cast<u32>(d.mode));
        const std::size_t before = List().size();
        g.Draw(3, 3);
        ASSERT_EQ(List().size(), before + (d.wrapped ? 3 : 1)) << d.mode;
        if (!d.wrapped) continue;
        auto* into = static_cast<ChangeRenderTargetBatchMaker*>(List()[before]);
        auto* back = static_cast<ChangeRenderTargetBatchMaker*>(List()[before + 2]);
        EXPECT_EQ(into->kind, BatchMakerPlain);
        EXPECT_NE(Primitive(before + 1), nullptr);
        ASSERT_EQ(back->group.count, 1u);
        EXPECT_NE(back->group.colors[0], into->group.colors[0]);
        g.Draw(3, 3);
        EXPECT_EQ(List().size(), before + 6) << "the next draw cannot join a batch the target change follows";
    }
    g.EndDistortion();
}

TEST_F(KestoDrawTest, ATextCommandQueuesItsTextWhiteAtItsAlphaAndUnclipped) {
    alignas(16) u8 textStorage[16] = {}; // only its address is carried
    auto* text = reinterpret_cast<ks::text::Text*>(textStorage);
    TextCommandRecord record = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1}, 0x80, text};
    g.DrawText(nullptr);
    record.text = nullptr;
    g.DrawText(&record);
    EXPECT_TRUE(List().empty()) << "no record or no text: nothing";
    record.text = text;
    g.DrawText(&record);
    ASSERT_EQ(List().size(), 1u);
    auto* maker = dynamic_cast<TextRendererBatchMaker*>(List()[0]);
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker->text, text);
    const ks::text::TextDrawState& p = maker->param;
    EXPECT_EQ(p.world[12], 10.0f);
    const u8 main[4] = {255, 255, 255, 0x80};
    EXPECT_EQ(std::memcmp(p.modifierColor, main, 4), 0) << "white at the record's alpha";
    const u8 none[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(p.addColor, none, 4), 0);
    EXPECT_EQ(p.clip[0], -1.7014117e38f);
    EXPECT_EQ(p.clip[3], 1.7014117e38f);
    EXPECT_EQ(p.vertexColor[0], 0.0f);
    EXPECT_EQ(p.vertexColor[3], 1.0f);
    EXPECT_EQ(p.furtherColors[0][0], 1.0f);
    EXPECT_EQ(p.furtherColors[1][0], 0.0f);
    EXPECT_EQ(p.maskTexture, -1);
    EXPECT_EQ(p.screen, 0);
    EXPECT_EQ(p.subLayer, 128);
    EXPECT_EQ(p.layerMask, 0u) << "no glyph layer is hidden";
    // A primitive drawn after it starts its own batch.
    const ColorPosition v[3] = {};
    g.SetVertexData(v);
    g.SetVertexFormat(0x24);
    g.Draw(3, 3);
    EXPECT_EQ(List().size(), 2u);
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


// A deferred screen takes the map's passes: the mesh pass (shader type 4 or 5, state bit 0x100,
// map vertices) and the cell panels after it go into its geometry buffer with a shadow receiver,
// what is drawn into the sun's map goes into its shadow layer, and the first draw it does not take
// has the lit picture and then the flares put into the frame before it. Without one, or with
// another shader type, the map draws into the frame.
TEST_F(KestoDrawTest, ADeferredScreenTakesTheMapsMeshShadowAndPanelDraws) {
    ks::gfx::StandardVertex v[3] = {};
    g.SetVertexData(v);
    auto draw = [&](i32 type, u32 flags, i32 format) {
        g.SetShaderType(type);
        g.SetStateFlags(flags);
        g.SetVertexFormat(format);
        g.Draw(3, 3);
        return Primitive(List().size() - 1);
    };
    const KiPrimitiveRenderer* before = draw(4, 0x100, 0x100);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->routed, 0) << "no deferred screen yet";
    // A forward draw of other state between: the mesh pass below does not merge into it.
    draw(3, 0x08, 0x24);

    ks::gfx::Texture sunEngine;
    ASSERT_TRUE(sunEngine.setUp(64, 64, nvn::Format::RGBA8, 0));
    EngineBacked sunMap(&sunEngine);
    ks::gfx::FilterDrawable composite("copy", core.pool.get());
    ks::gfx::FilterDrawable flares("copy", core.pool.get());
    DeferredMapScreen screen;
    screen.screen = 0;
    screen.shadowMap = &sunMap;
    screen.shadowMapId = 7;
    screen.shadowTermId = 9;
    screen.composite = &composite;
    screen.flares = &flares;
    g.SetDeferredMapScreen(&screen);

    enum Route { Frame, GBuffer };
    struct Case {
        const char* what;
        i32 type;
        u32 flags;
        i32 format;
        Route route;
        bool compositesBefore;
    } cases[] = {
        {"the mesh pass", 4, 0x100, 0x100, GBuffer, false},
        {"a sub-mesh in recorded vertices", 5, 0x108, 0x22, GBuffer, false},
        {"a cell panel after the mesh", 3, 0x08, 0x100, GBuffer, false},
        {"the first draw it does not take", 3, 0x08, 0x24, Frame, true},
        {"a panel with no mesh pass before it", 3, 0x08, 0x100, Frame, false},
        {"map vertices of another shader type", 2, 0x100, 0x100, Frame, false},
    };
    const ShaderKesto* geometryShader = nullptr;
    for (const Case& c : cases) {
        const std::size_t at = List().size();
        const KiPrimitiveRenderer* r = draw(c.type, c.flags, c.format);
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_EQ(r->routed, c.route == GBuffer ? 1 : 0) << c.what;
        ASSERT_EQ(List().size(), at + (c.compositesBefore ? 3u : 1u)) << c.what;
        if (c.compositesBefore) {
            const auto* lit = dynamic_cast<const FilterBatchMaker*>(List()[at]);
            const auto* glow = dynamic_cast<const FilterBatchMaker*>(List()[at + 1]);
            ASSERT_NE(lit, nullptr);
            ASSERT_NE(glow, nullptr);
            EXPECT_EQ(lit->filter, &composite);
            EXPECT_EQ(glow->filter, &flares);
            EXPECT_NE(lit->output0, nullptr) << "into the frame's target";
        }
        if (c.route != GBuffer) continue;
        EXPECT_EQ(r->routeScreen.value, 0) << c.what;
        EXPECT_EQ(r->routePosition.layer, 4) << c.what;
        EXPECT_EQ(r->routePosition.subLayer, 0) << c.what;
        EXPECT_EQ(r->textures[13], 9) << c.what << ": the shadow term";
        EXPECT_EQ(r->receiverShadowMap, 7) << c.what;
        EXPECT_NE(r->receiverShader, nullptr) << c.what;
        EXPECT_EQ(r->blendOperation, ks::gfx::kBlendModeOpaque) << c.what;
        if (geometryShader == nullptr) geometryShader = r->shader;
        EXPECT_EQ(r->shader, geometryShader) << c.what;
    }

    // Into the sun's map: the target changes on no maker, and the draw goes to the shadow layer.
    const std::size_t at = List().size();
    g.ChangeRenderTarget(&sunMap);
    EXPECT_EQ(List().size(), at);
    const KiPrimitiveRenderer* cast = draw(4, 0x100, 0x100);
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->routed, 1);
    EXPECT_EQ(cast->routePosition.layer, 2);
    EXPECT_EQ(cast->routePosition.subLayer, 1);
    EXPECT_NE(cast->shader, nullptr);
    EXPECT_NE(cast->shader, geometryShader);
    EXPECT_EQ(cast->receiverShader, nullptr);
    g.ChangeRenderTarget(g.GetFrameBufferTarget());

    g.SetDeferredMapScreen(nullptr);
    const KiPrimitiveRenderer* after = draw(4, 0x100, 0x100);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->routed, 0) << "the screen is gone";
}

} // namespace
} // namespace Ov::Graphics::ksGraphics
