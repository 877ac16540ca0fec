#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/Sys.h"
#include "ks/math/Math.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/KestoGraphicsManager.h"

using Ov::Graphics::CommandContext;
using Ov::Graphics::CommandListState;
using Ov::Graphics::ExecuteCommandList;
using Ov::Graphics::GraphicsManager;
using Ov::Graphics::RenderState;
using Ov::Graphics::StencilRecord;
using Ov::Graphics::Texture;
using Ov::Graphics::ksGraphics::KestoGraphicsManager;

namespace {

Texture* FakeTexture(uintptr_t address) {
    return reinterpret_cast<Texture*>(address);
}

constexpr f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The base's state keeping alone: the test's textures are stand-in pointers no back-end could
// draw with.
class StateManager : public Ov::Graphics::GraphicsManager {
public:
    StateManager() : GraphicsManager(1280, 720) {}
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1280; }
    int GetScreenHeight() const override { return 720; }
};

class GraphicsManagerStateTest : public ::testing::Test {
protected:
    GraphicsManagerStateTest() {
        graphics.Initialize();
        buffer = graphics.CreateCommandBuffer(19, 64 * 1024);
        list.SetAllocator(buffer);
    }

    void Run() {
        CommandListState state;
        state.Reset();
        ExecuteCommandList(state, graphics, list.GetFirst());
    }

    const RenderState& S() const { return graphics.GetRenderState(); }

    StateManager graphics;
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer;
    CommandContext list;
};

TEST_F(GraphicsManagerStateTest, CreateCommandBufferAnswersABlockOfTheGivenSize) {
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->capacity, 64u * 1024u);
    ASSERT_NE(buffer->begin, nullptr);
    EXPECT_EQ(buffer->current, buffer->begin);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->begin) % 16, 0u);
}

// The frame's opening commands, as the game's graphics device records them.
TEST_F(GraphicsManagerStateTest, TheFramePrologueLeavesItsStateInTheManager) {
    int member = 0;
    const f32 zero[4] = {0, 0, 0, 0};
    list.PushFrameStart();
    list.SetResource(FakeTexture(0x4000));
    list.SetAuxResource(&member);
    list.SetDepthRange(50000, 10000);
    list.SetDepthValue(0);
    list.SetClearColor(0, 0, 0, 1);
    list.SetClearDepth(0);
    list.SetClearStencil(0);
    list.PushColor(0);
    const std::pair<i32, bool> flags[] = {{4, true}, {0x100, false}, {0x80, false}, {0x10, false}, {2, true},
                                          {1, true}, {0x20, false},  {0x40, false}, {8, false}};
    for (const auto& [bits, on] : flags)
        list.SetStateFlag(bits, on);
    list.SetState1B(7);
    list.SetState13(1, 1);
    list.SetState1C(0, 1);
    list.SetTexture(4, zero, zero);
    list.SetColor(0xFFFFFFFFu);
    list.ClearSurface(7);
    f32 vertices[4] = {};
    list.PushTextureSlot(3, FakeTexture(0x5000));
    list.SetVertexData(vertices);
    Run();

    EXPECT_EQ(S().renderTarget, FakeTexture(0x4000));
    EXPECT_EQ(S().clearColor[3], 1.0f);
    EXPECT_EQ(S().depthRange[0], 10000.0f);
    EXPECT_EQ(S().depthRange[1], 50000.0f);
    EXPECT_EQ(S().depthScaleBias[0], -20000.0f);
    EXPECT_EQ(S().depthScaleBias[1], 30000.0f);
    EXPECT_EQ(S().stateFlags, 7u);
    EXPECT_EQ(S().alphaFunction, 7);
    EXPECT_EQ(S().depthTest, 1);
    EXPECT_EQ(S().depthWrite, 1);
    EXPECT_EQ(S().textureMapMode[1], 1);
    EXPECT_EQ(S().blendMode, 4);
    EXPECT_EQ(S().blendColorA[0], 0.0f);
    for (f32 c : S().constantColor)
        EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(S().textureSlots[3], FakeTexture(0x5000));
    EXPECT_EQ(S().vertexData, vertices);

    // The end of the list's execution: slots back to the default texture and none.
    graphics.defaultTexture = FakeTexture(0x6000);
    graphics.FinishCommandList();
    EXPECT_EQ(S().textureSlots[0], FakeTexture(0x6000));
    EXPECT_EQ(S().textureSlots[3], nullptr);
    EXPECT_EQ(S().renderTarget, nullptr);
    EXPECT_EQ(S().vertexData, nullptr);
    EXPECT_EQ(S().indexData, nullptr);
    EXPECT_EQ(S().stateFlags, 7u); // the render state itself lasts across frames
}

TEST_F(GraphicsManagerStateTest, MatrixCommandsSetTheMatricesOthersRead) {
    // A quarter turn about z, then a move by (1, 2, 3); column-major, column vectors.
    const f32 viewMatrix[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    f32 projection[16];
    for (int i = 0; i < 16; ++i)
        projection[i] = static_cast<f32>(i + 1);
    list.PushMatrixA(projection);
    list.PushMatrixB(viewMatrix);
    Run();
    EXPECT_EQ(std::memcmp(graphics.projection, projection, 64), 0);
    EXPECT_EQ(std::memcmp(graphics.view, viewMatrix, 64), 0);
    EXPECT_EQ(std::memcmp(S().viewCopy, viewMatrix, 64), 0);
    f32 product[16];
    ks::math::mulMatrix44(product, S().viewInverse, viewMatrix);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], kIdentity[i], 1e-6f) << i;
}

TEST_F(GraphicsManagerStateTest, StateChangesSplitBatchesOnlyWhenTheyChangeSomething) {
    const f32 white[4] = {1, 1, 1, 1};
    const f32 black[4] = {0, 0, 0, 0};
    const f32 moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    const u8 table[1][4] = {{1, 2, 3, 4}};
    using Call = std::function<void(GraphicsManager&)>;
    struct Case {
        const char* name;
        Call same;    // stores what is already stored
        Call changed; // stores something new
        bool sameClears;
        bool changedClears;
    };
    const Case cases[] = {
        {"constant colour", [&](GraphicsManager& g) { g.SetConstantColor(black); },
         [&](GraphicsManager& g) { g.SetConstantColor(white); }, false, true},
        {"state flags", [](GraphicsManager& g) { g.SetStateFlags(0); }, [](GraphicsManager& g) { g.SetStateFlags(4); },
         false, true},
        {"alpha reference", [](GraphicsManager& g) { g.SetAlphaReference(0); },
         [](GraphicsManager& g) { g.SetAlphaReference(0.5f); }, false, true},
        {"depth range", [](GraphicsManager& g) { g.SetDepthRange(0, 1); },
         [](GraphicsManager& g) { g.SetDepthRange(0, 2); }, false, true},
        {"model matrix", [](GraphicsManager& g) { g.SetModelMatrix(kIdentity); },
         [&](GraphicsManager& g) { g.SetModelMatrix(moved); }, false, true},
        {"shader type", [](GraphicsManager& g) { g.SetShaderType(0); }, [](GraphicsManager& g) { g.SetShaderType(3); },
         false, true},
        {"stencil", [](GraphicsManager& g) { g.SetStencil(1, 0, 0, 0, 0, 0, 0); },
         [](GraphicsManager& g) { g.SetStencil(3, 1, 1, 1, 1, 1, 1); }, false, false},
        {"colour write mask", [](GraphicsManager& g) { g.SetColorWriteMask(0x0F); },
         [](GraphicsManager& g) { g.SetColorWriteMask(0); }, false, false},
        {"colour table", [&](GraphicsManager& g) { g.SetColorTable(nullptr, 0); },
         [&](GraphicsManager& g) { g.SetColorTable(table, 1); }, true, true},
        {"stencil preset", [](GraphicsManager& g) { g.SetStencilPreset(5); },
         [](GraphicsManager& g) { g.SetStencilPreset(1); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateManager g;
        g.Draw(4, 4);
        ASSERT_EQ(g.GetRenderState().stateApplied, 1);
        c.same(g);
        EXPECT_EQ(g.GetRenderState().stateApplied, c.sameClears ? 0 : 1);
        g.Draw(4, 4);
        c.changed(g);
        EXPECT_EQ(g.GetRenderState().stateApplied, c.changedClears ? 0 : 1);
    }
}

TEST_F(GraphicsManagerStateTest, ColorTableBecomesFloatsAndStaysInsideThePalette) {
    u8 table[300][4];
    for (auto& entry : table) {
        entry[0] = 255;
        entry[1] = 128;
        entry[2] = 0;
        entry[3] = 255;
    }
    graphics.SetColorTable(table, 300); // more colours than the palette holds
    EXPECT_FLOAT_EQ(S().palette[0][0], 1.0f);
    EXPECT_FLOAT_EQ(S().palette[0][1], 0.5019608f);
    EXPECT_FLOAT_EQ(S().palette[0][2], 0.0f);
    EXPECT_FLOAT_EQ(S().palette[255][3], 1.0f);
    for (u8 b : S().unitEffectColors)
        EXPECT_EQ(b, 0);
    graphics.SetColorTable(nullptr, 5);
    graphics.SetColorTable(table, -1);
    EXPECT_FLOAT_EQ(S().palette[0][0], 1.0f);
}

TEST_F(GraphicsManagerStateTest, StencilPresetsSetTheirGroups) {
    struct Case {
        i32 preset;
        StencilRecord stencil;
        u8 mask;
        f32 alpha;
        u32 flags;
        i32 clearStencil;
    };
    const StencilRecord unchanged{};
    const Case cases[] = {
        {0, {1, 0, 2, 0, 1, 0xFF}, 0, 250.0f / 255.0f, 0x45, 0},
        {1, {2, 0, 0, 0, 0, 0xFF}, 0x0F, 1.0f, 0x41, 9},
        {2, {1, 0, 2, 0, 0, 0xFF}, 0, 0.0f, 0x41, 9},
        {3, {1, 0, 2, 0, 1, 0xFF}, 0, 32.0f / 255.0f, 0x45, 9},
        {4, {2, 0, 0, 0, 0, 0xFF}, 0x0F, 1.0f, 0x41, 9},
        {5, unchanged, 0x0F, 0.5f, 0x05, 9},
        {6, unchanged, 0x0F, 0.0f, 0x01, 9},
        {7, unchanged, 0x0F, 0.5f, 0x05, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        KestoGraphicsManager g(1280, 720, 1280, 720, nullptr);
        g.SetAlphaReference(0.5f);
        g.SetStateFlags(0x05);
        g.SetClearStencil(9);
        g.SetStencilPreset(c.preset);
        const RenderState& s = g.GetRenderState();
        EXPECT_EQ(s.stencil.function, c.stencil.function);
        EXPECT_EQ(s.stencil.operation1, c.stencil.operation1);
        EXPECT_EQ(s.stencil.operation2, c.stencil.operation2);
        EXPECT_EQ(s.stencil.operation3, c.stencil.operation3);
        EXPECT_EQ(s.stencil.reference, c.stencil.reference);
        EXPECT_EQ(s.stencil.mask, c.stencil.mask);
        EXPECT_EQ(s.colorWriteMask, c.mask);
        EXPECT_FLOAT_EQ(s.alphaReference, c.alpha);
        EXPECT_EQ(s.stateFlags, c.flags);
        EXPECT_EQ(s.clearStencil, c.clearStencil);
    }
}

TEST_F(GraphicsManagerStateTest, StencilCommandStoresItsOperationsInRecordOrder) {
    u8* p = list.Append(0x2E, 28, nullptr, 0);
    ASSERT_NE(p, nullptr);
    const i32 v[7] = {3, 4, 5, 6, 0x180, 0x7F, 99}; // reference and mask keep their low byte
    std::memcpy(p, v, sizeof v);
    Run();
    EXPECT_EQ(S().stencil.function, 3);
    EXPECT_EQ(S().stencil.operation1, 5);
    EXPECT_EQ(S().stencil.operation2, 6);
    EXPECT_EQ(S().stencil.operation3, 4);
    EXPECT_EQ(S().stencil.reference, 0x80);
    EXPECT_EQ(S().stencil.mask, 0x7F);
}

TEST_F(GraphicsManagerStateTest, IndexedSettersIgnoreIndicesOutsideTheirTables) {
    struct Case {
        i32 index;
        bool stored;
    };
    for (const Case& c : {Case{0, true}, Case{255, true}, Case{-1, false}, Case{256, false}}) {
        KestoGraphicsManager g(1280, 720, 1280, 720, nullptr);
        g.SetTextureSlot(c.index, FakeTexture(0x7000));
        int count = 0;
        for (Texture* t : g.GetRenderState().textureSlots)
            count += t != nullptr;
        EXPECT_EQ(count, c.stored ? 1 : 0) << c.index;
    }
    graphics.SetUserParam(3, 11);
    graphics.SetUserParam(4, 12);
    graphics.SetUserParam(-1, 13);
    EXPECT_EQ(S().userParams[3], 11u);
    EXPECT_EQ(S().userParams[0], 0u);
    graphics.SetColorAdjustParam(5, 1.0f);
    graphics.SetColorAdjustParam(-1, 1.0f);
    for (f32 v : S().colorAdjust)
        EXPECT_EQ(v, 0.0f);
    // The background material table (ids 0-43) and the two "bg_2" parameters (0-7).
    for (int id : {-1, 44, 1 << 20})
        graphics.SetBgMaterialParam(id, 1.0f);
    for (int i : {-1, 8})
        graphics.SetBg2Param(i, 1.0f);
    graphics.SetBgMaterialParam(43, 2.0f);
    graphics.SetBg2Param(7, 3.0f);
    const RenderState defaults;
    for (int w = 0; w < Ov::Graphics::BgMaterialTableSize; ++w) {
        const f32 want = w == 1 ? 2.0f : w == 108 ? 3.0f : defaults.bgMaterialTable[w];
        EXPECT_EQ(S().bgMaterialTable[w], want) << "word " << w;
    }
}

TEST_F(GraphicsManagerStateTest, MaterialIdsWriteTheirTableWordsAndTheBgParamsFillTheRecordAndPanels) {
    const RenderState d;
    // Defaults of the table.
    EXPECT_EQ(d.bgMaterialTable[4], 0.4f);
    EXPECT_EQ(d.bgMaterialTable[8], 5.0f);
    EXPECT_EQ(d.bgMaterialTable[17], 0.3f);
    EXPECT_EQ(d.bgMaterialTable[23], 0.0f);
    EXPECT_EQ(d.bgMaterialTable[96], 1.0f);
    EXPECT_EQ(d.bgMaterialTable[101], 0.6f);
    EXPECT_EQ(d.bgMaterialTable[106], 2.5f);
    struct Case {
        int id;
        std::vector<int> words;
    } cases[] = {
        {0, {0}},       {43, {1}},  {14, {2}},     {6, {9}},   {13, {17}}, {2, {5, 57}},
        {11, {15, 63}}, {15, {64}}, {20, {70}},    {38, {94}}, {40, {97}}, {42, {67, 71, 75, 79, 83, 87, 91, 95, 99}},
        {-1, {}},       {44, {}},   {1 << 20, {}},
    };
    for (const Case& c : cases) {
        StateManager g;
        g.SetBgMaterialParam(c.id, 7.0f);
        for (int w = 0; w < Ov::Graphics::BgMaterialTableSize; ++w) {
            const bool written = std::find(c.words.begin(), c.words.end(), w) != c.words.end();
            EXPECT_EQ(g.GetRenderState().bgMaterialTable[w], written ? 7.0f : d.bgMaterialTable[w])
                << "id " << c.id << ", word " << w;
        }
    }

    graphics.SetBgMaterialParam(0, 0.5f);  // word a
    graphics.SetBgMaterialParam(43, 0.6f); // word b
    graphics.SetBgMaterialParam(14, 0.7f); // word c
    graphics.SetColorAdjustParam(1, 0.25f);
    graphics.SetColorAdjustParam(4, 0.75f); // the layout pair, not the record
    u16 grid[32 * 32];
    for (int i = 0; i < 32 * 32; ++i)
        grid[i] = static_cast<u16>(i % 29 + 1);
    grid[5 * 32 + 2] = 34; // row 5, column 2
    grid[1 * 32 + 1] = 31;
    grid[0 * 32 + 3] = 30;
    grid[2 * 32 + 0] = 33;
    u8 record[96] = {};
    const f32 env[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, alpha = 0.5f, width = 12.0f, height = 10.0f;
    const i32 word48 = 48, word56 = 56;
    std::memcpy(record, env, sizeof env);
    std::memcpy(record + 48, &word48, 4);
    std::memcpy(record + 52, &alpha, 4);
    std::memcpy(record + 56, &word56, 4);
    std::memcpy(record + 64, &width, 4);
    std::memcpy(record + 72, &height, 4);
    const u16* gridPointer = grid;
    std::memcpy(record + 80, &gridPointer, sizeof gridPointer);
    graphics.SetBgParams(record);
    const RenderState& s = S();
    auto recordFloat = [&](u32 offset) {
        f32 v;
        std::memcpy(&v, s.bgRecord + offset, 4);
        return v;
    };
    EXPECT_EQ(std::memcmp(s.bgRecord, env, sizeof env), 0);
    EXPECT_EQ(std::memcmp(s.bgRecord + 48, &word48, 4), 0);
    EXPECT_EQ(recordFloat(52), 0.5f);
    EXPECT_EQ(recordFloat(56), 0.7f);
    EXPECT_EQ(std::memcmp(s.bgRecord + 60, &word56, 4), 0);
    EXPECT_EQ(recordFloat(64), 0.4f); // UV set 0
    EXPECT_EQ(recordFloat(80), 0.6f); // word b, then the flow words
    EXPECT_EQ(recordFloat(84), 5.0f);
    EXPECT_EQ(recordFloat(116), 5.0f); // words g and h
    EXPECT_EQ(recordFloat(128), 1.0f); // the first colour of the copy, with the attribute alpha
    EXPECT_EQ(recordFloat(140), 0.5f);
    EXPECT_EQ(s.bgMaterialTable[99], 0.5f);
    EXPECT_EQ(recordFloat(260), 0.25f); // the colour adjustment
    EXPECT_EQ(recordFloat(268), 0.0f);
    f32 size[4];
    std::memcpy(size, s.bgExtension, sizeof size);
    EXPECT_EQ(size[0], 12.0f);
    EXPECT_EQ(size[2], 10.0f);
    auto panel = [&](int column, int row) {
        i32 v;
        std::memcpy(&v, s.bgExtension + Ov::Graphics::BgPanelStateOffset + 4 * (column * 32 + row), 4);
        return v;
    };
    EXPECT_EQ(panel(2, 5), 34);
    i32 at69;
    std::memcpy(&at69, s.bgExtension + Ov::Graphics::BgPanelStateOffset + 4 * 69, 4);
    EXPECT_EQ(at69, 34) << "column 2, row 5 is index 69";
    EXPECT_EQ(panel(1, 1), 0);
    EXPECT_EQ(panel(3, 0), 0);
    EXPECT_EQ(panel(0, 2), 0);
    EXPECT_EQ(panel(4, 0), grid[4]);
    EXPECT_EQ(panel(11, 9), grid[9 * 32 + 11]);
    EXPECT_EQ(panel(12, 0), 0) << "outside the map's width";
    EXPECT_EQ(panel(0, 10), 0) << "outside the map's height";
}

TEST_F(GraphicsManagerStateTest, LayoutColorOffsetIsHandedOn) {
    ks::lyt::Sys sys;
    graphics.SetColorAdjustParam(3, 0.25f);
    graphics.SetColorAdjustParam(4, 0.5f);
    list.PushFrameStart();
    Run();
    EXPECT_EQ(sys.getColorOffset()[0], 0.25f);
    EXPECT_EQ(sys.getColorOffset()[1], 0.5f);
    // Layout drawing adds the pair to each pane's colour-correction factors.
    const f32 correction[4] = {0, 0, 0, 0}, factors[2] = {0.5f, -0.25f};
    f32 values[6];
    ks::lyt::LytRenderer::colorCorrectionValues(correction, factors, sys.getColorOffset(), values);
    EXPECT_FLOAT_EQ(values[4], 1.75f);
    EXPECT_FLOAT_EQ(values[5], 1.25f);
}

} // namespace

TEST(LetterboxTest, PresentPlacesTheFrameInACentred16By9Rectangle) {
    struct Case {
        u32 w, h;
        f32 left, top, right, bottom;
    };
    const Case cases[] = {
        {1920, 1080, 0, 0, 1920, 1080},   // exactly 16:9
        {2560, 1080, 320, 0, 2240, 1080}, // wider: bars left and right
        {1920, 1200, 0, 60, 1920, 1140},  // taller: bars above and below
        {1280, 1024, 0, 152, 1280, 872},
    };
    for (const Case& c : cases) {
        Ov::Graphics::ksGraphics::KestoGraphicsManager manager(c.w, c.h, c.w, c.h, nullptr);
        manager.PresentFrame();
        const f32* r = manager.GetRenderState().presentRect;
        EXPECT_EQ(r[0], c.left) << c.w << "x" << c.h;
        EXPECT_EQ(r[1], c.top) << c.w << "x" << c.h;
        EXPECT_EQ(r[2], c.right) << c.w << "x" << c.h;
        EXPECT_EQ(r[3], c.bottom) << c.w << "x" << c.h;
        EXPECT_EQ(manager.GetRenderState().presentCount, 1u);
    }
}
