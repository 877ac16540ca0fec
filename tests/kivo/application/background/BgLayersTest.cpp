// The layers' mesh and panel passes recorded into a command list, and the sky colours of an
// environment record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/background/BgLayers.h"
#include "kivo/application/background/MapShadowPass.h"
#include "kivo/application/battle/AmbienceLevel.h"
#include "kivo/application/battle/BattleCameraState.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/platform/ClutSlot.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"
#include "ov/memory/Memory.h"
#include "support/CommandRecords.h"
#include "writers/BtxWriter.h"
#include "writers/GameDataWriter.h"
#include "writers/MapFileWriter.h"

using namespace Kivo::Application;
using Ov::Graphics::CommandContext;
using Record = kivo::test::CommandRecord;

namespace {

// A decoded map file: 4 x 3 cells at height 2 but one, one kind with a panel, one mesh texture
// and the terrain mesh.
std::vector<u8> LayerMapFile(const kivo::tools::MapFileSpec::LightEntry* lights = nullptr) {
    kivo::tools::MapFileSpec spec;
    if (lights != nullptr) {
        spec.hasLights = true;
        spec.areaLight = lights[0];
        spec.ambientLight = lights[1];
    }
    spec.width = 4;
    spec.depth = 3;
    spec.cells.resize(12);
    for (auto& c : spec.cells)
        c.height = 2;
    spec.cells[5].height = 3; // one raised cell: walls on its four sides
    spec.kinds.resize(1);
    spec.textures.push_back(kivo::tools::btxFromRgba("grass", 1, 1, {10, 200, 10, 255}));
    kivo::tools::addTerrainMesh(spec, 0, -1);
    return kivo::tools::mapFile(spec);
}

class BgLayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetBgLoadState();
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 256 * 1024));
        file = LayerMapFile();
        ASSERT_EQ(layers.SetUpMap(file.data(), file.size(), false), 0);
    }
    void TearDown() override {
        layers.ReleaseAllLayers(0);
        ResetBgLoadState();
    }
    // The draws as (format, primitive, count), each with the vertex data it draws from.
    struct Drawn {
        i32 format, primitive, count;
        const u8* vertices;
    };
    static std::vector<Drawn> Draws(const std::vector<Record>& records) {
        std::vector<Drawn> out;
        i32 format = 0;
        const u8* vertices = nullptr;
        for (const Record& r : records) {
            if (r.opcode == 0x2A) format = r.I32(0);
            if (r.opcode == 0x09) vertices = r.Pointer(0);
            if (r.opcode == 0x24) out.push_back({format, r.I32(0), r.I32(4), vertices});
        }
        return out;
    }
    void GiveTextures(int n) {
        layers.slots[0].textureSetA.clear();
        for (int i = 0; i < n; ++i)
            layers.slots[0].textureSetA.push_back(std::make_shared<Ov::Graphics::Texture>());
    }

    CommandContext context;
    BgLayers layers;
    std::vector<u8> file;
};

// The map's shadow pass: nothing without a loaded map; otherwise the light matrix, the shadow
// parameters with the depth bias last, the shadow map, the mesh as triangles in map vertices, then
// the previous target, the plain parameters and the camera's projection back.
TEST_F(BgLayersTest, MapShadowPassDrawsTheMeshFromTheLight) {
    MapShadowInputs& in = g_mapShadowInputs;
    in = MapShadowInputs{};
    const f32 direction[3] = {0.0f, 2.0f, 2.0f}, up[3] = {0.0f, 0.0f, 1.0f};
    std::memcpy(in.lightDirection, direction, sizeof direction);
    std::memcpy(in.lightUp, up, sizeof up);
    in.depthBias = 0x3A83126Fu;
    Ov::Graphics::Texture shadowMap, previous;
    in.shadowTexture = &shadowMap;
    const f32 camera[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 1};

    Kivo::Platform::CurrentMap = nullptr;
    DrawMapShadowPass(context, 0.1f, 0.2f, camera, &previous);
    EXPECT_TRUE(kivo::test::ReadCommandRecords(context.GetFirst()).empty());

    // The stored projection scaled and moved.
    f32 projection[16];
    MapShadowProjection(in, 0.1f, 0.2f, projection);
    EXPECT_FLOAT_EQ(projection[0], 0.625f);
    EXPECT_FLOAT_EQ(projection[5], 0.625f);
    EXPECT_FLOAT_EQ(projection[10], 1.0f);
    EXPECT_FLOAT_EQ(projection[12], 0.1f);
    EXPECT_FLOAT_EQ(projection[13], -0.2f);
    // The light view puts its eye, 20 along the direction, at the origin, and looks at the map's.
    f32 view[16];
    MapShadowLightView(in, view);
    const f32 s = 20.0f / std::sqrt(2.0f);
    EXPECT_NEAR(view[0] * 0 + view[4] * s + view[8] * s + view[12], 0.0f, 1e-4f);
    EXPECT_NEAR(view[2] * 0 + view[6] * s + view[10] * s + view[14], 0.0f, 1e-4f);
    EXPECT_NEAR(view[14], -20.0f, 1e-4f);

    Kivo::Platform::CurrentMap = &layers.slots[0];
    DrawMapShadowPass(context, 0.1f, 0.2f, camera, &previous);
    Kivo::Platform::CurrentMap = nullptr;
    const std::vector<Record> records = kivo::test::ReadCommandRecords(context.GetFirst());
    ASSERT_GE(records.size(), 8u);
    f32 expected[16], recorded[16];
    MapShadowMatrix(in, camera, 0.1f, 0.2f, expected);
    EXPECT_EQ(records[0].opcode, 0x14);
    std::memcpy(recorded, records[0].payload.data(), sizeof recorded);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(recorded[i], expected[i]) << i;
    EXPECT_EQ(records[1].opcode, 0x39);
    EXPECT_EQ(records[1].At<u32>(12), in.depthBias);
    EXPECT_EQ(records[2].opcode, 0x02);
    EXPECT_EQ(records[2].Pointer(0), reinterpret_cast<const u8*>(&shadowMap));
    const std::vector<Drawn> draws = Draws(records);
    ASSERT_FALSE(draws.empty());
    for (const Drawn& d : draws) {
        EXPECT_EQ(d.format, 0x100);
        EXPECT_EQ(d.primitive, 3);
    }
    const size_t n = records.size();
    EXPECT_EQ(records[n - 3].opcode, 0x02);
    EXPECT_EQ(records[n - 3].Pointer(0), reinterpret_cast<const u8*>(&previous));
    EXPECT_EQ(records[n - 2].opcode, 0x39);
    EXPECT_EQ(records[n - 2].At<f32>(12), 1.0f);
    EXPECT_EQ(records[n - 1].opcode, 0x14);
    EXPECT_EQ(records[n - 1].At<f32>(0), 0.5f);
    in = MapShadowInputs{};
}

TEST_F(BgLayersTest, PanelPassTypesDrawPanelsOutlinesOrBoth) {
    GiveTextures(2);
    const u32 panels = 12;
    const struct {
        int type;
        std::vector<std::pair<i32, i32>> draws; // (format, count)
    } cases[] = {
        {0, {{0x100, 6 * panels}, {0x24, 24 * panels}}},
        {1, {{0x100, 6 * panels}}},
        {2, {{0x24, 24 * panels}}},
    };
    for (const auto& c : cases) {
        context.Clear();
        context.GetBuffer()->Rewind();
        layers.DrawBrightnessPass(context, c.type, 255);
        const std::vector<Drawn> draws = Draws(kivo::test::ReadCommandRecords(context.GetFirst()));
        ASSERT_EQ(draws.size(), c.draws.size()) << c.type;
        for (size_t i = 0; i < draws.size(); ++i) {
            EXPECT_EQ(draws[i].format, c.draws[i].first) << c.type;
            EXPECT_EQ(draws[i].primitive, 3) << c.type;
            EXPECT_EQ(draws[i].count, c.draws[i].second) << c.type;
        }
    }
    // The panel drawn last is the raised cell (height order), its vertices at its height.
    context.Clear();
    context.GetBuffer()->Rewind();
    layers.DrawBrightnessPass(context, 1, 255);
    const std::vector<Drawn> draws = Draws(kivo::test::ReadCommandRecords(context.GetFirst()));
    ASSERT_EQ(draws.size(), 1u);
    f32 y;
    std::memcpy(&y, draws[0].vertices + 36 * 6 * (panels - 1) + 4, 4);
    EXPECT_FLOAT_EQ(y, 3 * Kivo::Platform::BgResourceProxy::HeightUnit + 0.02f);
}

TEST_F(BgLayersTest, FewerThanTwoMeshTexturesDrawNoPanels) {
    for (int n : {0, 1}) {
        GiveTextures(n);
        for (int type : {0, 1}) {
            context.Clear();
            context.GetBuffer()->Rewind();
            layers.DrawBrightnessPass(context, type, 255);
            EXPECT_TRUE(Draws(kivo::test::ReadCommandRecords(context.GetFirst())).empty()) << n << " " << type;
        }
    }
}

TEST_F(BgLayersTest, MeshPassDrawsEachItemFromItsGroupWithItsTexture) {
    GiveTextures(1);
    const auto& mesh = layers.slots[0].meshes.at(0);
    ASSERT_EQ(mesh.items.size(), 2u); // tops, walls
    context.Clear();
    context.GetBuffer()->Rewind();
    layers.DrawModels(context);
    const std::vector<Record> records = kivo::test::ReadCommandRecords(context.GetFirst());
    const std::vector<Drawn> draws = Draws(records);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].format, 0x100);
    EXPECT_EQ(draws[0].count, 12 * 6);
    EXPECT_EQ(draws[0].vertices, mesh.vertices);
    EXPECT_EQ(draws[1].count, (4 + 14) * 6) << "the raised cell's four walls and fourteen down at the edge";
    EXPECT_EQ(draws[1].vertices, mesh.vertices + 36 * 12 * 6);
    // Slot 0 holds the tops' texture; the walls name none and keep it.
    u32 slotZero = 0;
    for (const Record& r : records)
        if (r.opcode == 0x08 && r.I32(0) == 0) ++slotZero;
    EXPECT_EQ(slotZero, 1u);
    // The mesh program and the stencil command of the pass.
    bool program = false, stencil = false;
    for (const Record& r : records) {
        program |= r.opcode == 0x31 && r.I32(0) == 4;
        stencil |= r.opcode == 0x2E && r.I32(12) == 6;
    }
    EXPECT_TRUE(program);
    EXPECT_TRUE(stencil);
}

TEST(BgSkyColoursTest, LevelBlendsTheStopsOfEachColour) {
    // Colour r, stop k: r * 0x10 + k in every channel; the fourth colour's stops at words 9-11.
    u8 record[48];
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r)
            std::memset(record + 4 * (3 * k + r), r * 0x10 + k * 0x40, 4);
        std::memset(record + 4 * (9 + k), 0x30 + k * 0x40, 4);
    }
    const struct {
        f32 level;
        u8 channel[4];
    } cases[] = {
        {0.0f, {0x00, 0x10, 0x20, 0x30}}, {1.0f, {0x40, 0x50, 0x60, 0x70}}, {1.5f, {0x60, 0x70, 0x80, 0x90}},
        {2.0f, {0x80, 0x90, 0xA0, 0xB0}}, {5.0f, {0x80, 0x90, 0xA0, 0xB0}},
    };
    for (const auto& c : cases) {
        u32 table[12], sky[4];
        BgEnvironmentTableOf(record, record, 0.5f, table);
        BgSkyColoursOfTable(table, c.level, sky);
        for (int r = 0; r < 4; ++r) {
            const int got = static_cast<int>(sky[r] & 0xFF);
            EXPECT_NEAR(got, c.channel[r], 1) << c.level << " colour " << r;
        }
    }
}

// A common pack with two environment records (record 0 all 0x00, record 1 word w = 0x10 * w
// in every channel but alpha), one colour-set row and, when given, light sets.
std::vector<u8> EnvironmentPack() {
    std::vector<u8> zero(48, 0), ramp(48, 0);
    for (int w = 0; w < 12; ++w)
        for (int c = 0; c < 3; ++c)
            ramp[4 * w + c] = static_cast<u8>(0x10 * w);
    std::vector<u8> sets(36, 0);
    // Set 0: (-51, 102, 0); set 2: (51, 0, 255 read as -1).
    sets[0] = static_cast<u8>(-51);
    sets[1] = 102;
    sets[8] = 51;
    sets[10] = 255;
    return kivo::tools::bgBlockContainer(
        {{202, kivo::tools::bgTableBlock(48, {zero, ramp})}, {201, kivo::tools::bgTableBlock(36, {sets})}});
}

void UsePack(const std::vector<u8>& pack) {
    auto common = std::make_shared<BgManager::CommonBgData>();
    common->data = Ov::Memory::Allocate(pack.size(), 16, Ov::Memory::MS_BG, __FILE__, __LINE__);
    common->size = pack.size();
    std::memcpy(common->data, pack.data(), pack.size());
    g_bgLoadState.commonData = common;
}

// The environment step blends the two records by the part of the step that has passed, orders
// the table by colour, takes the sky colours at the level, blends the shading colour from the
// level's colour-set row (signed channels) and sets the blend value by the mode.
TEST_F(BgLayersTest, EnvironmentStepBlendsRecordsColourSetsAndTheBlendValue) {
    UsePack(EnvironmentPack());
    BgEnvironmentTransition& e = layers.transitions[0];
    e.sourceRecord = 0;
    e.targetRecord = 1;
    e.framesPerStep = 4;
    e.frameCounter = 1;
    e.stepEnd = 2; // t = (4 + 1 - 2) / 4
    e.level = 0.5f;
    e.sourceColourSet = 0;
    e.targetColourSet = 2;
    e.flags = BgEnvironmentTransition::Active | 1;
    const struct {
        i32 mode;
        f32 blend;
        bool setsApplied;
    } modes[] = {{0, 0.0f, true}, {1, 0.25f, true}, {2, 0.0f, false}};
    for (const auto& c : modes) {
        e.mode = c.mode;
        g_bgLoadState.draw.shadingColour[0] = 9.0f;
        g_bgLoadState.draw.blendValue = 9.0f;
        layers.StepEnvironment(0);
        // Colour r's stop k, stop-major word 3k + r (r < 3) or 9 + k, at 0.75 of 0x10 * word.
        const u32* table = layers.slots[0].environment;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 3; ++k) {
                const int word = r < 3 ? 3 * k + r : 9 + k;
                EXPECT_NEAR(static_cast<int>(table[3 * r + k] & 0xFF), 0x10 * word * 3 / 4, 1) << r << " " << k;
            }
        // Level 0.5: halfway from stop 0 to stop 1 of each colour.
        EXPECT_NEAR(static_cast<int>(g_bgLoadState.map.sky.top & 0xFF), (0 + 0x30) * 3 / 8, 1);
        EXPECT_NEAR(static_cast<int>(g_bgLoadState.map.sky.haze & 0xFF), (0x90 + 0xA0) * 3 / 8, 1);
        if (c.setsApplied) {
            const f32 t = 0.75f;
            EXPECT_NEAR(g_bgLoadState.draw.shadingColour[0], ((1 - t) * -51 + t * 51) / 255.0f, 1e-6) << c.mode;
            EXPECT_NEAR(g_bgLoadState.draw.shadingColour[1], (1 - t) * 102 / 255.0f, 1e-6) << c.mode;
            EXPECT_NEAR(g_bgLoadState.draw.shadingColour[2], t * -1 / 255.0f, 1e-6) << c.mode;
            EXPECT_EQ(g_bgLoadState.draw.shadingColour[3], 0.0f);
            EXPECT_FLOAT_EQ(g_bgLoadState.draw.blendValue, c.blend) << c.mode;
        } else {
            EXPECT_EQ(g_bgLoadState.draw.shadingColour[0], 9.0f);
            EXPECT_EQ(g_bgLoadState.draw.blendValue, 9.0f);
        }
    }
    // A step that stops: bit 2 goes with the request; the per-frame colour step then leaves the
    // environment alone.
    e.stopRequest = 1;
    layers.StepEnvironment(0);
    EXPECT_EQ(e.flags, 1);
    EXPECT_EQ(e.stopRequest, 0);
    e.frameCounter = 2; // t would be 1
    layers.StepColorTransition();
    EXPECT_NEAR(static_cast<int>(layers.slots[0].environment[1] & 0xFF), 0x30 * 3 / 4, 1);
    e.flags |= BgEnvironmentTransition::Active;
    layers.StepColorTransition();
    EXPECT_NEAR(static_cast<int>(layers.slots[0].environment[1] & 0xFF), 0x30, 1);
}

// A part whose frame changed draws its sheet into its texture at its target tiles before the
// mesh pass (program 7, the sheet in slot 0, map vertices), then the screen is the target again;
// with no part changed the pass draws no tiles.
TEST(BgPartsDrawTest, AChangedPartDrawsItsSheetIntoItsTextureBeforeTheMeshPass) {
    ResetBgLoadState();
    kivo::tools::MapFileSpec spec;
    spec.width = 2;
    spec.depth = 2;
    spec.cells.resize(4);
    spec.kinds.resize(1);
    spec.textures.push_back(kivo::tools::btxFromRgba("part", 512, 64, std::vector<u8>(512 * 64 * 4, 80)));
    kivo::tools::addTerrainMesh(spec, 0, -1);
    spec.sheets.push_back(kivo::tools::btxFromRgba("sheet", 256, 64, std::vector<u8>(256 * 64 * 4, 200)));
    spec.sheetColours.push_back(0xFFFFFFFFu);
    kivo::tools::MapPartSpec part;
    part.id = 1;
    part.lastFrame = 3;
    part.tiles = {{9, 0}};
    spec.parts.push_back(part);
    const std::vector<u8> file = kivo::tools::mapFile(spec);
    BgLayers layers;
    ASSERT_EQ(layers.SetUpMap(file.data(), file.size(), false), 0);
    Kivo::Platform::BgResourceProxy& p = layers.slots[0];
    ASSERT_EQ(p.parts.size(), 1u);
    auto target = std::make_shared<Ov::Graphics::Texture>();
    auto sheet = std::make_shared<Ov::Graphics::Texture>();
    p.parts[0]->partTexture = target;
    p.parts[0]->sheet = sheet;

    CommandContext context;
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 256 * 1024));
    auto tileDraws = [&] {
        context.Clear();
        context.GetBuffer()->Rewind();
        layers.DrawModels(context);
        return kivo::test::ReadCommandRecords(context.GetFirst());
    };
    auto targets = [](const std::vector<Record>& records) {
        std::vector<const u8*> out;
        for (const Record& r : records)
            if (r.opcode == 0x02) out.push_back(r.Pointer(0));
        return out;
    };
    EXPECT_TRUE(targets(tileDraws()).empty()) << "a part not triggered draws nothing";

    p.SetEventMapObjectTrigger(1);
    for (int i = 0; i < 3 && !p.parts[0]->dirty; ++i)
        p.StepParts();
    ASSERT_TRUE(p.parts[0]->dirty);
    const std::vector<Record> records = tileDraws();
    const std::vector<const u8*> t = targets(records);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], reinterpret_cast<const u8*>(target.get()));
    EXPECT_FALSE(p.parts[0]->dirty);
    // Between the two target changes: program 7, the sheet in slot 0, format 0x100, one tile.
    bool program = false, source = false, format = false;
    const u8* vertices = nullptr;
    i32 count = -1;
    bool inside = false;
    for (const Record& r : records) {
        if (r.opcode == 0x02) {
            if (inside) break;
            inside = true;
            continue;
        }
        if (!inside) continue;
        program |= r.opcode == 0x31 && r.I32(0) == 7;
        source |= r.opcode == 0x08 && r.I32(0) == 0 && r.Pointer(4) == reinterpret_cast<const u8*>(sheet.get());
        format |= r.opcode == 0x2A && r.I32(0) == 0x100;
        if (r.opcode == 0x09) vertices = r.Pointer(0);
        if (r.opcode == 0x24) count = r.I32(4);
    }
    EXPECT_TRUE(program);
    EXPECT_TRUE(source);
    EXPECT_TRUE(format);
    EXPECT_EQ(count, 6);
    // Target tile 9 of a 512 x 64 texture is at pixel (64, 32): clip x -0.75, y 0.
    ASSERT_NE(vertices, nullptr);
    f32 xy[2];
    std::memcpy(xy, vertices, sizeof xy);
    EXPECT_FLOAT_EQ(xy[0], -0.75f);
    EXPECT_FLOAT_EQ(xy[1], 0.0f);
    EXPECT_TRUE(targets(tileDraws()).empty()) << "drawn once per change";
    layers.ReleaseAllLayers(0);
    ResetBgLoadState();
}

struct ShadingManager : Ov::Graphics::GraphicsManager {
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1920; }
    int GetScreenHeight() const override { return 1080; }
};

// The set-up hands its map row's light set, as the writer lays it out, to the graphics manager;
// a map row the block has no row for leaves the manager's set as it was.
TEST(BgLightSetTest, SetUpHandsTheMapRowsLightSetToTheGraphicsManager) {
    ResetBgLoadState();
    kivo::tools::BgLightSetSpec first, second;
    second.words[1] = 0.25f;
    second.uv0[2] = 0.5f;
    second.flow[0] = 7.0f;
    second.uv1[3] = 0.75f;
    second.gh[1] = 0.125f;
    for (int k = 0; k < 9; ++k)
        for (int c = 0; c < 3; ++c)
            second.colours[k][c] = 0.1f * static_cast<f32>(k) + 0.01f * static_cast<f32>(c);
    second.extra[0] = 0.3f;
    second.extra[2] = 0.4f;
    second.hasLamp = true;
    const f32 lamp[3] = {2.5f, 1.0f, 7.5f};
    std::memcpy(second.lampPosition, lamp, sizeof lamp);
    second.lampRange = 4.0f;
    second.lampIntensity = 2.0f;
    const std::vector<u8> pack = kivo::tools::bgBlockContainer(
        {{204, kivo::tools::bgTableBlock(kivo::tools::BgLightSetRowStride,
                                         {kivo::tools::bgLightSetRow(first), kivo::tools::bgLightSetRow(second)})}});
    UsePack(pack);

    ShadingManager manager;
    g_bgLoadState.map.mapRow = 1;
    BgLayers layers;
    const std::vector<u8> file = LayerMapFile();
    ASSERT_EQ(layers.SetUpMap(file.data(), file.size(), false), 0);
    const Ov::Graphics::RenderState& s = manager.GetRenderState();
    const struct {
        int word;
        f32 value;
    } words[] = {
        {1, 0.25f},
        {6, 0.5f},
        {58, 0.5f},
        {8, 7.0f},
        {15, 0.75f},
        {63, 0.75f},
        {17, 0.125f},
        // colour k at 20 + 4k (fourth value 1.0) and in the copy at 64 + 4k
        {20, 0.0f},
        {23, 1.0f},
        {29, 0.21f},
        {52, 0.8f},
        {54, 0.82f},
        {96, 0.8f},
        {97, 0.81f},
        {98, 0.82f},
    };
    for (const auto& w : words)
        EXPECT_FLOAT_EQ(s.bgMaterialTable[w.word], w.value) << "word " << w.word;
    EXPECT_FLOAT_EQ(s.colorAdjust[0], 0.3f);
    EXPECT_FLOAT_EQ(s.colorAdjust[1], 0.0f);
    EXPECT_FLOAT_EQ(s.colorAdjust[2], 0.4f);
    layers.ReleaseAllLayers(0);

    // The battle's lights after the set: row 1 has a lamp and no sun of its own.
    BgBattleLights lights;
    ASSERT_TRUE(BgBattleLightsOfRow(1, lights));
    EXPECT_FALSE(lights.hasSun);
    EXPECT_TRUE(lights.hasLamp);
    EXPECT_FLOAT_EQ(lights.lampPosition[2], 7.5f);
    EXPECT_FLOAT_EQ(lights.lampRange, 4.0f);
    EXPECT_FLOAT_EQ(lights.lampIntensity, 2.0f);
    EXPECT_FLOAT_EQ(lights.lampColour[0], 1.0f);

    g_bgLoadState.map.mapRow = 2;
    EXPECT_FALSE(ApplyBgLightSet(2));
    EXPECT_FALSE(BgBattleLightsOfRow(2, lights));
    EXPECT_FLOAT_EQ(manager.GetRenderState().bgMaterialTable[96], 0.8f);
    ResetBgLoadState();
}

// A map's own light entries stand over its row's light set: the area light's colour (bytes / 255
// times its intensity) lights the objects, the ambient light's is the colour adjustment; a map
// without them keeps the row's.
TEST(BgLightSetTest, MapLightEntriesStandOverTheRowsLightSet) {
    struct {
        u8 colour[4];
        f32 intensity;
        f32 want[4];
    } const cases[] = {
        {{255, 255, 255, 255}, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}},
        {{51, 102, 204, 255}, 0.5f, {0.1f, 0.2f, 0.4f, 0.5f}},
        {{255, 0, 255, 0}, 2.0f, {2.0f, 0.0f, 2.0f, 0.0f}},
        {{200, 100, 50, 255}, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        BgLightEntry entry;
        std::memcpy(entry.colour, c.colour, 4);
        entry.intensity = c.intensity;
        f32 area[4], ambient[4];
        AreaLightParams(entry, area);
        AmbientLightParams(entry, ambient);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(area[i], c.want[i], 1e-6f) << "intensity " << c.intensity << " channel " << i;
            EXPECT_NEAR(ambient[i], c.want[i], 1e-6f) << "intensity " << c.intensity << " channel " << i;
        }
    }

    ResetBgLoadState();
    kivo::tools::BgLightSetSpec row;
    row.colours[8][0] = row.colours[8][1] = row.colours[8][2] = 0.8f;
    row.extra[0] = row.extra[1] = row.extra[2] = 0.3f;
    const std::vector<u8> pack = kivo::tools::bgBlockContainer(
        {{204, kivo::tools::bgTableBlock(kivo::tools::BgLightSetRowStride, {kivo::tools::bgLightSetRow(row)})}});
    UsePack(pack);
    ShadingManager manager;
    g_bgLoadState.map.mapRow = 0;
    kivo::tools::MapFileSpec::LightEntry lights[2];
    lights[0].colour = {204, 153, 102, 255};
    lights[0].intensity = 0.5f;
    lights[1].colour = {51, 51, 102, 255};
    lights[1].intensity = 2.0f;
    const std::vector<u8> lit = LayerMapFile(lights);
    BgMapLights read;
    ASSERT_TRUE(BgMapLightsOf(lit.data(), lit.size(), read));
    EXPECT_EQ(read.area.colour[0], 204);
    EXPECT_FLOAT_EQ(read.ambient.intensity, 2.0f);
    BgLayers layers;
    ASSERT_EQ(layers.SetUpMap(lit.data(), lit.size(), false), 0);
    const Ov::Graphics::RenderState& s = manager.GetRenderState();
    const f32 object[3] = {0.4f, 0.3f, 0.2f}, adjust[3] = {0.4f, 0.4f, 0.8f};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(s.bgMaterialTable[96 + c], object[c], 1e-6f) << "channel " << c;
        EXPECT_NEAR(s.colorAdjust[c], adjust[c], 1e-6f) << "channel " << c;
    }
    layers.ReleaseAllLayers(0);

    const std::vector<u8> plain = LayerMapFile();
    EXPECT_FALSE(BgMapLightsOf(plain.data(), plain.size(), read));
    ASSERT_EQ(layers.SetUpMap(plain.data(), plain.size(), false), 0);
    EXPECT_FLOAT_EQ(s.bgMaterialTable[96], 0.8f);
    EXPECT_FLOAT_EQ(s.colorAdjust[2], 0.3f);
    layers.ReleaseAllLayers(0);
    ResetBgLoadState();
}

// The set-up keeps each cell's colour (grey for a cell with attribute 30-32; the edge's colour
// past the map) and the third cell table as loaded, where a 28 becomes 27
// in the map; an empty slot has neither.
TEST(BgCellColourTableTest, SetUpKeepsTheCellColoursAndTheLoadedThirdTable) {
    ResetBgLoadState();
    kivo::tools::MapFileSpec spec;
    spec.width = 4;
    spec.depth = 3;
    spec.cells.resize(12);
    for (auto& c : spec.cells)
        c.height = 2;
    spec.cells[1].table3 = 28;
    spec.cells[2].table3 = 5;
    spec.kinds.resize(2);
    spec.kinds[1].attribute = 31;
    spec.cells[6].kind = 1;
    spec.textures.push_back(kivo::tools::btxFromRgba("grass", 1, 1, {10, 200, 10, 255}));
    kivo::tools::addTerrainMesh(spec, 0, -1);
    spec.cells[3].colourMesh = 0;
    spec.cells[3].colourVertex = 0;
    spec.cells[6].colourMesh = 0;
    spec.cells[6].colourVertex = 0;
    const std::vector<u8> file = kivo::tools::mapFile(spec);
    BgLayers layers;
    EXPECT_EQ(layers.CellColourTable(0), nullptr);
    ASSERT_EQ(layers.SetUpMap(file.data(), file.size(), false), 0);
    const u32* colours = layers.CellColourTable(0);
    const i16* copy = layers.CellTableCopy(0);
    ASSERT_NE(colours, nullptr);
    ASSERT_NE(copy, nullptr);
    const Kivo::Platform::BgResourceProxy& p = layers.slots[0];
    const u32 lit = p.GetCellColour(3, 0);
    EXPECT_NE(lit, 0xFF808080u) << "cell (3, 0) has a colour of its own";
    EXPECT_EQ(colours[3], lit);
    for (int z = 0; z < 32; ++z)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(colours[z * 32 + x], p.GetCellColour(x, z)) << x << "," << z;
    EXPECT_EQ(colours[1 * 32 + 2], 0xFF808080u) << "attribute 31";
    EXPECT_EQ(colours[10], lit) << "past the map: the edge cell's";
    EXPECT_EQ(copy[1], 28);
    EXPECT_EQ(p.cellTable3[0][1], 27) << "a 28 becomes 27 in the map";
    EXPECT_EQ(copy[2], 5);
    EXPECT_EQ(p.cellTable3[0][2], 5);
    EXPECT_EQ(layers.CellColourTable(1), nullptr);
    layers.ReleaseAllLayers(0);
    EXPECT_EQ(layers.CellColourTable(0), nullptr);
    ResetBgLoadState();
}

// The common pack's texture blocks: blocks 0-31 become common textures by their tags, 203 the
// overlay's, 205 the graphics manager's environment texture and 220/221 its pair; other tags make
// none, and nothing is made without a graphics manager.
TEST(BgCommonTexturesTest, TextureBlocksBecomeCommonOverlayAndEnvironmentTextures) {
    ResetBgLoadState();
    struct Manager : ShadingManager {
        std::map<u8, Ov::Graphics::Texture*> made;
        u32 plain = 0;
        std::shared_ptr<Ov::Graphics::Texture> GetTextureFromBtx(const void* data, u64,
                                                                 const Ov::Graphics::BtxDescription& d) override {
            auto t = std::make_shared<Ov::Graphics::Texture>();
            made[*static_cast<const u8*>(data)] = t.get();
            if (d.renderTarget == 0 && d.writable == 0) ++plain;
            return t;
        }
    };
    std::vector<std::pair<u32, std::vector<u8>>> blocks;
    for (const u32 tag : {0u, 5u, 31u, 32u, 203u, 205u, 220u})
        blocks.push_back({tag, {static_cast<u8>(tag), 0, 0, 0}});
    UsePack(kivo::tools::bgBlockContainer(blocks));
    EXPECT_EQ(BgManager::CreateCommonTextures(), 0u) << "no graphics manager";
    {
        Manager manager;
        EXPECT_EQ(BgManager::CreateCommonTextures(), 6u);
        EXPECT_EQ(manager.plain, 6u) << "plain textures (descriptor 0)";
        for (const int id : {0, 5, 31})
            EXPECT_EQ(BgManager::GetCommonTexture(id).get(), manager.made[static_cast<u8>(id)]) << id;
        for (const int id : {1, 32, -1})
            EXPECT_EQ(BgManager::GetCommonTexture(id), nullptr) << id;
        EXPECT_EQ(manager.made.count(32), 0u) << "tag 32 holds no texture";
        EXPECT_EQ(g_bgLoadState.commonData->overlayTexture.get(), manager.made[203]);
        const Ov::Graphics::RenderState& r = manager.GetRenderState();
        EXPECT_EQ(r.extraTextures[0], manager.made[205]);
        EXPECT_EQ(r.extraTextures[1], manager.made[220]);
        EXPECT_EQ(r.extraTextures[2], nullptr) << "no block 221";
        ResetBgLoadState();
    }
}

} // namespace

// Event object numbers act on the parts whose id is their byte of common block 200: the start
// waits out the delay and steps forward, the reverse steps backward; an object number with no
// byte, one whose id no part has, and a layer that is not loaded act on nothing and answer 3.
TEST(BgObjectPartsTest, ObjectNumbersTriggerThePartsOfTheirByteInBlock200) {
    ResetBgLoadState();
    UsePack(kivo::tools::bgBlockContainer({{200, kivo::tools::bgTableBlock(1, {{1}, {7}})}}));
    kivo::tools::MapFileSpec spec;
    spec.width = 2;
    spec.depth = 2;
    spec.cells.resize(4);
    spec.kinds.resize(1);
    spec.textures.push_back(kivo::tools::btxFromRgba("part", 64, 64, std::vector<u8>(64 * 64 * 4, 80)));
    kivo::tools::addTerrainMesh(spec, 0, -1);
    spec.sheets.push_back(kivo::tools::btxFromRgba("sheet", 64, 64, std::vector<u8>(64 * 64 * 4, 200)));
    spec.sheetColours.push_back(0xFFFFFFFFu);
    kivo::tools::MapPartSpec part;
    part.id = 1;
    part.delay = 2;
    part.lastFrame = 1;
    part.tiles = {{0, 0}};
    spec.parts.push_back(part);
    const std::vector<u8> file = kivo::tools::mapFile(spec);

    EXPECT_EQ(GetPartsState(0), 3) << "no map is loaded";
    BgLayers layers;
    ASSERT_EQ(layers.SetUpMap(file.data(), file.size(), false), 0);
    Kivo::Platform::BgResourceProxy* const kept = Kivo::Platform::CurrentMap;
    Kivo::Platform::CurrentMap = &layers.slots[0];
    Kivo::Platform::BgResourceProxy& p = layers.slots[0];
    ASSERT_EQ(p.parts.size(), 1u);

    const struct { int object, id; } ids[] = {{0, 1}, {1, 7}, {2, -1}, {-1, -1}};
    for (const auto& c : ids)
        EXPECT_EQ(EventObjectPartId(c.object), c.id) << "object " << c.object;

    EXPECT_EQ(GetPartsState(0), 3);
    SetEventMapObjectTrigger(0);
    EXPECT_EQ(GetPartsState(0), 2) << "waiting out the delay";
    p.StepParts();
    p.StepParts();
    EXPECT_EQ(GetPartsState(0), 0) << "stepping forward";
    ReverseEventMapObjectTrigger(0);
    EXPECT_EQ(p.parts[0]->frame, 1) << "the reverse starts at the last frame";
    p.StepParts();
    p.StepParts();
    EXPECT_EQ(GetPartsState(0), 1) << "stepping backward";

    for (int object : {1, 2}) {
        SetEventMapObjectTrigger(object);
        EXPECT_EQ(GetPartsState(object), 3) << "object " << object;
    }
    EXPECT_EQ(GetPartsState(0), 1) << "the other object numbers left the part alone";

    Kivo::Platform::CurrentMap = kept;
    layers.ReleaseAllLayers(0);
    ResetBgLoadState();
}

namespace {

// A common pack whose block 204 has one light row with the label `label` (none: empty).
std::vector<u8> LabelPack(const std::string& label) {
    kivo::tools::BgLightSetSpec row;
    row.label = label;
    return kivo::tools::bgBlockContainer({{204, kivo::tools::bgLightSetBlock({row})}});
}

// The 4 x 3 map with the event object block (block 100) when asked for.
std::vector<u8> EventMapFile(bool eventObjects, bool markerPicture = false) {
    kivo::tools::MapFileSpec spec;
    spec.width = 4;
    spec.depth = 3;
    spec.cells.resize(12);
    for (auto& c : spec.cells)
        c.height = 2;
    spec.kinds.resize(1);
    spec.textures.push_back(kivo::tools::btxFromRgba("grass", 1, 1, {10, 200, 10, 255}));
    kivo::tools::addTerrainMesh(spec, 0, -1);
    spec.eventObjects = eventObjects;
    if (markerPicture) spec.markerPicture = kivo::tools::btxFromRgba("marker", 1, 1, {250, 200, 60, 255});
    return kivo::tools::mapFile(spec);
}

} // namespace

// The marker draws with its own picture (its map file's block 83) in slot 0, bound after the
// colour stage is cleared and before its strip; without a picture it binds no texture, so the
// strip never samples what the mesh pass left in slot 0.
TEST(BgEventMarkerTest, TheMarkerBindsItsPictureBeforeItsStrip) {
    ShadingManager manager; // makes the picture's texture
    for (bool picture : {true, false}) {
        ResetBgLoadState();
        const std::vector<u8> file = EventMapFile(true, picture);
        BgLayers layers;
        ASSERT_EQ(layers.SetUpMap(file.data(), file.size(), true), 0);
        EXPECT_EQ(layers.markerPicture.state == MenuDynamicTexture::StateReady, picture);
        CommandContext context;
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024));
        // What the mesh pass left bound.
        auto grass = std::make_shared<Ov::Graphics::Texture>();
        context.PushTextureSlot(0, grass.get());
        layers.SetRenderAlpha(context, 255);
        const u8* slotZero = nullptr;
        bool drawn = false;
        for (const Record& r : kivo::test::ReadCommandRecords(context.GetFirst())) {
            if (r.opcode == 0x08 && r.I32(0) == 0) slotZero = r.Pointer(4);
            if (r.opcode == 0x24 && r.I32(4) == 43) {
                drawn = true;
                const u8* expected = picture ? reinterpret_cast<const u8*>(layers.markerPicture.texture.get()) : nullptr;
                EXPECT_EQ(slotZero, expected) << picture;
            }
        }
        EXPECT_TRUE(drawn) << picture;
        layers.ReleaseAllLayers(0);
        EXPECT_NE(layers.markerPicture.state, MenuDynamicTexture::StateReady);
    }
    ResetBgLoadState();
}

// An event map's label places its marker: two labels keep their own places (state 1), any other
// label, or none, takes the default (state 2); a tag prefix is skipped. A map without the event
// object block, or one set up outside an event scene, has no marker.
TEST(BgEventMarkerTest, TheLabelPlacesTheMarkerOfAnEventMap) {
    const std::string tagged = std::string("\xEF\xA3\xBC") + std::string("\x02\x02\x02\x02\x02") + "020_39";
    const struct {
        std::string label;
        bool objects, eventScene;
        u8 state;
        f32 x, z;
    } cases[] = {
        {"021_04_cave", true, true, 1, 12.0f, 7.0f}, {"020_39", true, true, 1, 10.0f, 7.0f},
        {"019_01", true, true, 2, 8.0f, 6.0f},       {"", true, true, 2, 8.0f, 6.0f},
        {"021_04", false, true, 0, 0.0f, 0.0f},      {"021_04", true, false, 0, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        ResetBgLoadState();
        UsePack(LabelPack(c.label));
        const std::vector<u8> file = EventMapFile(c.objects);
        BgLayers layers;
        ASSERT_EQ(layers.SetUpMap(file.data(), file.size(), c.eventScene), 0);
        const BgMapDrawState& d = g_bgLoadState.draw;
        EXPECT_EQ(d.eventMapState, c.state) << c.label;
        EXPECT_EQ(layers.markerObject != nullptr, c.state != 0) << c.label;
        if (c.state != 0) {
            EXPECT_FLOAT_EQ(d.markerPosition[0], c.x) << c.label;
            EXPECT_FLOAT_EQ(d.markerPosition[1], 5.7155f);
            EXPECT_FLOAT_EQ(d.markerPosition[2], c.z) << c.label;
            EXPECT_EQ(d.markerTint, 0x80808080u);
            // The strip starts at the marker and lies at its cell's height (the map's edge
            // cell) plus 0.03; both strips are made.
            const u8* strip = layers.markerObject->markerBuffers[1].get();
            ASSERT_NE(strip, nullptr);
            f32 x, y, z;
            std::memcpy(&x, strip + 8, 4);
            std::memcpy(&y, strip + 12, 4);
            std::memcpy(&z, strip + 16, 4);
            EXPECT_FLOAT_EQ(x, c.x);
            EXPECT_FLOAT_EQ(y, 2 * 0.40824896f + 0.03f);
            EXPECT_FLOAT_EQ(z, c.z);
        }
        layers.ReleaseAllLayers(0);
        EXPECT_EQ(layers.markerObject, nullptr);
        EXPECT_EQ(g_bgLoadState.draw.eventMapState, 0);
    }
    ResetBgLoadState();
    UsePack(LabelPack(tagged));
    EXPECT_STREQ(BgMapLabel(0), "020_39");
    EXPECT_EQ(BgMapLabel(1), nullptr);
    ResetBgLoadState();
}

// The marker's alpha is the tint's alpha byte x a / 128: below 1 nothing is drawn and both
// strips stay as they are; else the strip of this frame takes the alpha when it was given
// another one, is drawn as a 43-vertex strip, and the next frame draws the other strip.
TEST(BgEventMarkerTest, TheTwoStripsAlternateAndTakeTheirAlphaOnlyWhenItChanges) {
    ResetBgLoadState();
    const std::vector<u8> file = EventMapFile(true);
    BgLayers layers;
    ASSERT_EQ(layers.SetUpMap(file.data(), file.size(), true), 0);
    ASSERT_NE(layers.markerObject, nullptr);
    CommandContext context;
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024));
    u8* strips[2] = {layers.markerObject->markerBuffers[0].get(), layers.markerObject->markerBuffers[1].get()};
    // Each vertex has the channel average of the corners of the cell under it, at alpha 255.
    u32 corners[4];
    ASSERT_TRUE(layers.slots[0].GetCornerColours(3, 2, corners));
    u32 colour;
    std::memcpy(&colour, strips[0] + 4, 4);
    EXPECT_EQ(colour >> 24, 255u);
    EXPECT_EQ(colour & 0xFF,
              ((corners[0] & 0xFF) + (corners[1] & 0xFF) + (corners[2] & 0xFF) + (corners[3] & 0xFF)) / 4);

    auto draw = [&](u32 a) {
        context.Clear();
        context.GetBuffer()->Rewind();
        layers.SetRenderAlpha(context, a);
        return kivo::test::ReadCommandRecords(context.GetFirst());
    };
    auto drawnStrip = [&](const std::vector<Record>& records) -> const u8* {
        const u8* vertices = nullptr;
        i32 format = 0;
        for (const Record& r : records) {
            if (r.opcode == 0x2A) format = r.I32(0);
            if (r.opcode == 0x09) vertices = r.Pointer(0);
            if (r.opcode == 0x24) {
                EXPECT_EQ(format, 0x25);
                EXPECT_EQ(r.I32(0), 4);
                EXPECT_EQ(r.I32(4), 43);
                return vertices;
            }
        }
        return nullptr;
    };
    // A product below 128 draws nothing.
    EXPECT_EQ(drawnStrip(draw(0)), nullptr);
    EXPECT_EQ(g_bgLoadState.draw.markerBuffer, 0);
    // 128 x 255 / 128: 255, from strip 0, then strip 1, then 0 again.
    EXPECT_EQ(drawnStrip(draw(255)), strips[0]);
    EXPECT_EQ(g_bgLoadState.draw.markerAlpha, 255);
    EXPECT_EQ(drawnStrip(draw(255)), strips[1]);
    strips[0][7] = 7; // strip 0 was given 255 already: it is not written again
    EXPECT_EQ(drawnStrip(draw(255)), strips[0]);
    EXPECT_EQ(strips[0][7], 7);
    // A new alpha is written into the strip of the frame only.
    EXPECT_EQ(drawnStrip(draw(100)), strips[1]);
    EXPECT_EQ(g_bgLoadState.draw.markerAlpha, 100);
    for (u32 v = 0; v < 43; ++v) {
        EXPECT_EQ(strips[1][20 * v + 7], 100) << v;
        EXPECT_EQ(strips[0][20 * v + 7], v == 0 ? 7 : 255) << v;
    }
    // A tint alpha above 128 saturates at 255.
    g_bgLoadState.draw.markerTint = 0xFF808080u;
    EXPECT_EQ(drawnStrip(draw(255)), strips[0]);
    EXPECT_EQ(strips[0][7], 255);
    layers.ReleaseAllLayers(0);
    ResetBgLoadState();
}

namespace {

// A graphics manager that makes a blank texture for every BTX image and keeps the descriptor
// each was made with.
struct TextureMakingManager : ShadingManager {
    std::shared_ptr<Ov::Graphics::Texture> GetTextureFromBtx(const void*, u64,
                                                             const Ov::Graphics::BtxDescription& d) override {
        auto t = std::make_shared<Ov::Graphics::Texture>();
        descriptors[t.get()] = u32{d.renderTarget} | u32{d.writable} << 24;
        return t;
    }
    std::map<const Ov::Graphics::Texture*, u32> descriptors;
};

} // namespace

// A part with a mask (set B) takes its sheet colour and second textures (sets C, D, D') by its
// texture index, and a changed frame runs the four phases for every part in turn: its sheet
// processed through the mask (program 8) into the work copy, the work copy copied into the part
// texture (program 7), then the same for the second sheet and texture.
TEST(BgPartsDrawTest, AMaskedPartProcessesItsSheetsThroughTheMaskBeforeCopyingThem) {
    ResetBgLoadState();
    TextureMakingManager manager;
    kivo::tools::MapFileSpec spec;
    spec.width = 2;
    spec.depth = 2;
    spec.cells.resize(4);
    spec.kinds.resize(1);
    const kivo::tools::Bytes image = kivo::tools::btxFromRgba("t", 256, 64, std::vector<u8>(256 * 64 * 4, 90));
    spec.textures = {image, image};
    kivo::tools::addTerrainMesh(spec, 0, -1);
    spec.sheets = {image, image};
    spec.sheetColours = {0xFF0000FFu, 0xFF00FF00u};
    spec.masks = {image, image};
    spec.secondTextures = {image, image};
    spec.secondSheets = {image, image};
    kivo::tools::MapPartSpec part;
    part.id = 1;
    part.texture = 1;
    part.sheet = 1;
    part.lastFrame = 1;
    part.tiles = {{0, 0}};
    spec.parts.push_back(part);
    const std::vector<u8> file = kivo::tools::mapFile(spec);
    BgLayers layers;
    ASSERT_EQ(layers.SetUpMap(file.data(), file.size(), false), 0);
    Kivo::Platform::BgResourceProxy& p = layers.slots[0];
    ASSERT_EQ(p.textureSetB.size(), 2u);
    ASSERT_EQ(p.textureSetD2.size(), 2u);
    ASSERT_EQ(p.parts.size(), 1u);
    Kivo::Platform::BgTexAnime& a = *p.parts[0];
    EXPECT_EQ(a.maskTexture, p.textureSetB[1]);
    EXPECT_EQ(a.secondTexture, p.textureSetC[1]);
    EXPECT_EQ(a.secondSheet, p.textureSetD[1]);
    EXPECT_EQ(a.secondSheetWork, p.textureSetD2[1]);
    EXPECT_FLOAT_EQ(a.colour[1], 1.0f) << "sheet 1's colour";
    EXPECT_FLOAT_EQ(a.colour[0], 0.0f);
    EXPECT_EQ(manager.descriptors[p.textureSetB[0].get()], 0u);
    EXPECT_EQ(manager.descriptors[p.textureSetC[0].get()], 1u);
    EXPECT_EQ(manager.descriptors[p.textureSetD[0].get()], 0u);
    EXPECT_EQ(manager.descriptors[p.textureSetD2[0].get()], 0x1000001u);

    a.partTexture = std::make_shared<Ov::Graphics::Texture>();
    a.sheet = std::make_shared<Ov::Graphics::Texture>();
    a.sheetWork = std::make_shared<Ov::Graphics::Texture>();
    p.SetEventMapObjectTrigger(1);
    for (int i = 0; i < 3 && !a.dirty; ++i)
        p.StepParts();
    ASSERT_TRUE(a.dirty);
    CommandContext context;
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 256 * 1024));
    layers.DrawModels(context);
    // Each phase as (target, program, slot-0 source, slot-13 mask).
    struct Phase {
        const void *target, *source, *mask;
        i32 program;
    };
    std::vector<Phase> phases;
    for (const Record& r : kivo::test::ReadCommandRecords(context.GetFirst())) {
        if (r.opcode == 0x02) phases.push_back({r.Pointer(0), nullptr, nullptr, -1});
        if (phases.empty()) continue;
        if (r.opcode == 0x31 && phases.back().program < 0) phases.back().program = r.I32(0);
        if (r.opcode == 0x08 && r.I32(0) == 0 && phases.back().source == nullptr) phases.back().source = r.Pointer(4);
        if (r.opcode == 0x08 && r.I32(0) == 13) phases.back().mask = r.Pointer(4);
    }
    ASSERT_EQ(phases.size(), 5u) << "four phases, then the screen again";
    const Phase expected[4] = {{a.sheetWork.get(), a.sheet.get(), a.maskTexture.get(), 8},
                               {a.partTexture.get(), a.sheetWork.get(), nullptr, 7},
                               {a.secondSheetWork.get(), a.secondSheet.get(), a.maskTexture.get(), 8},
                               {a.secondTexture.get(), a.secondSheetWork.get(), nullptr, 7}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(phases[i].target, expected[i].target) << "phase " << i + 1;
        EXPECT_EQ(phases[i].source, expected[i].source) << "phase " << i + 1;
        EXPECT_EQ(phases[i].mask, expected[i].mask) << "phase " << i + 1;
        EXPECT_EQ(phases[i].program, expected[i].program) << "phase " << i + 1;
    }
    layers.ReleaseAllLayers(0);
    ResetBgLoadState();
}

// After the meshes, every sub-mesh draws each item from its group of the sub-mesh's own vertex
// block, in format 0x22 and with the sub-mesh texture of its texture index (none for -1).
TEST(BgSubMeshTest, SubMeshesDrawAfterTheMeshesWithTheirOwnTextures) {
    ResetBgLoadState();
    TextureMakingManager manager;
    kivo::tools::MapFileSpec spec;
    spec.width = 2;
    spec.depth = 2;
    spec.cells.resize(4);
    spec.kinds.resize(1);
    spec.textures.push_back(kivo::tools::btxFromRgba("grass", 1, 1, {10, 200, 10, 255}));
    const int terrain = kivo::tools::addTerrainMesh(spec, 0, -1);
    kivo::tools::MapMeshSpec::SubMesh sub;
    for (int i = 0; i < 9; ++i)
        sub.vertices.push_back({0.0f, 0.0f, static_cast<f32>(i), 1.0f, 0.0f});
    sub.items = {{1, 1, 3}, {0, -1, 6}};
    sub.textures = {kivo::tools::btxFromRgba("a", 1, 1, {1, 1, 1, 255}),
                    kivo::tools::btxFromRgba("b", 1, 1, {2, 2, 2, 255})};
    spec.meshes[static_cast<u64>(terrain)].subMeshes.push_back(sub);
    const std::vector<u8> file = kivo::tools::mapFile(spec);
    BgLayers layers;
    ASSERT_EQ(layers.SetUpMap(file.data(), file.size(), false), 0);
    const Kivo::Platform::BgResourceProxy::SubMesh& built = layers.slots[0].meshes[0].subMeshes.at(0);
    ASSERT_EQ(built.textures.size(), 2u);
    CommandContext context;
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 256 * 1024));
    layers.DrawModels(context);
    struct Drawn {
        i32 format, count;
        const u8* vertices;
        const u8* texture;
    };
    std::vector<Drawn> draws;
    i32 format = 0;
    const u8 *vertices = nullptr, *texture = nullptr;
    for (const Record& r : kivo::test::ReadCommandRecords(context.GetFirst())) {
        if (r.opcode == 0x2A) format = r.I32(0);
        if (r.opcode == 0x09) vertices = r.Pointer(0);
        if (r.opcode == 0x08 && r.I32(0) == 0) texture = r.Pointer(4);
        if (r.opcode == 0x24) draws.push_back({format, r.I32(4), vertices, texture});
    }
    ASSERT_GE(draws.size(), 2u);
    const Drawn& first = draws[draws.size() - 2];
    const Drawn& second = draws.back();
    EXPECT_EQ(first.format, 0x22);
    EXPECT_EQ(first.count, 3);
    EXPECT_EQ(first.vertices, built.vertices);
    EXPECT_EQ(first.texture, reinterpret_cast<const u8*>(built.textures[1].get()));
    EXPECT_EQ(second.format, 0x22);
    EXPECT_EQ(second.count, 6);
    EXPECT_EQ(second.vertices, built.vertices + 3 * 20);
    EXPECT_EQ(second.texture, nullptr);
    for (size_t i = 0; i + 2 < draws.size(); ++i)
        EXPECT_EQ(draws[i].format, 0x100) << "the meshes draw first";
    layers.ReleaseAllLayers(0);
    ResetBgLoadState();
}

// The pulse is a 60-frame triangle of the transition's frame counter while its flag is set.
TEST(BgTransitionTest, ThePulseRisesOverThirtyFramesAndFallsOverThirty) {
    const struct {
        i32 n;
        f32 pulse;
    } cases[] = {{0, 0.0f}, {15, 0.5f}, {30, 1.0f}, {45, 0.5f}, {60, 0.0f}, {75, 0.0f}};
    BgEnvironmentTransition e;
    for (const auto& c : cases) {
        e.frameCounter = c.n;
        e.pulse = 1;
        EXPECT_FLOAT_EQ(BgTransitionPulse(e), c.pulse) << c.n;
        e.pulse = 0;
        EXPECT_EQ(BgTransitionPulse(e), 0.0f) << c.n;
    }
}

// Every frame of a transition asks for the environment step (bit 2); the frame that ends it
// reaches the target level, ends the pulse and sets the stop request, which the next
// environment step takes with bit 2.
TEST(BgTransitionTest, StepsSetBitTwoUntilTheLastSetsTheStopRequest) {
    BgEnvironmentTransition e;
    e.flags = BgEnvironmentTransition::SetUp;
    e.currentLevel = e.targetLevel = 0;
    StartLayerTransition(e, 3, 1, 3, true);
    EXPECT_EQ(e.sourceRecord, 1);
    EXPECT_EQ(e.targetRecord, 3);
    for (int frame = 1; frame <= 3; ++frame) {
        e.flags &= static_cast<u8>(~BgEnvironmentTransition::Active);
        StepLayerTransition(e);
        EXPECT_NE(e.flags & BgEnvironmentTransition::Active, 0) << frame;
        EXPECT_EQ(e.frameCounter, frame);
        EXPECT_EQ(e.stopRequest, frame == 3 ? 1 : 0) << frame;
        EXPECT_EQ(e.pulse, frame == 3 ? 0 : 1) << frame;
        EXPECT_EQ(e.currentLevel, frame == 3 ? 1 : 0) << frame;
    }
    // Over: further steps change nothing.
    e.stopRequest = 0;
    StepLayerTransition(e);
    EXPECT_EQ(e.frameCounter, 3);
    EXPECT_EQ(e.stopRequest, 0);
}

namespace {

// A common pack with four environment records, record r all 0x40 * r but alpha.
std::vector<u8> FourRecordPack() {
    std::vector<std::vector<u8>> records;
    for (int r = 0; r < 4; ++r) {
        std::vector<u8> record(48, 0xFF);
        for (int w = 0; w < 12; ++w)
            for (int c = 0; c < 3; ++c)
                record[4 * w + c] = static_cast<u8>(0x40 * r);
        records.push_back(record);
    }
    return kivo::tools::bgBlockContainer({{202, kivo::tools::bgTableBlock(48, records)}});
}

} // namespace

// A change of the ambience level starts layer 0's transition towards the level's record (2L + 1)
// with the pulse; the environment then blends every drawn frame and rests once it is there. A
// level without its record changes nothing.
TEST_F(BgLayersTest, AnAmbienceChangeBlendsLayerZerosEnvironmentTowardsTheLevelsRecord) {
    UsePack(FourRecordPack());
    const AmbienceLevelRecord saved = g_ambienceLevel;
    BgEnvironmentTransition& e = layers.transitions[0];
    e.currentLevel = e.targetLevel = 0;
    g_ambienceLevel.target = 1;
    std::vector<int> reds;
    for (int frame = 0; frame < 62; ++frame) {
        layers.UpdateLayers();
        layers.StepColorTransition();
        reds.push_back(static_cast<int>(layers.slots[0].environment[0] & 0xFF));
        if (frame == 29) EXPECT_FLOAT_EQ(BgTransitionPulse(e), 1.0f);
    }
    EXPECT_EQ(e.sourceRecord, 1);
    EXPECT_EQ(e.targetRecord, 3);
    EXPECT_EQ(e.currentLevel, 1);
    EXPECT_EQ(e.flags & BgEnvironmentTransition::Active, 0);
    EXPECT_EQ(e.pulse, 0);
    // From record 1 (0x40) to record 3 (0xC0) over the 60 frames, then still.
    EXPECT_NEAR(reds[0], 0x40 + 0x80 / 60, 1);
    EXPECT_NEAR(reds[29], 0x40 + 0x40, 2);
    EXPECT_NEAR(reds[59], 0xC0, 1);
    EXPECT_EQ(reds[61], reds[59]);
    g_ambienceLevel.target = 2; // record 5 does not exist
    layers.UpdateLayers();
    EXPECT_EQ(e.targetRecord, 3);
    EXPECT_EQ(e.targetLevel, 2);
    EXPECT_EQ(e.flags & BgEnvironmentTransition::Running, 0);
    g_ambienceLevel = saved;
}

// The overlay covers every cell top with the common overlay texture, its vertex alpha the pulse.
TEST_F(BgLayersTest, TheOverlayDrawsTheOverlayTextureOverTheCellsAtThePulse) {
    auto common = std::make_shared<BgManager::CommonBgData>();
    common->overlayTexture = std::make_shared<Ov::Graphics::Texture>();
    g_bgLoadState.commonData = common;
    BgEnvironmentTransition& e = layers.transitions[0];
    e.pulse = 1;
    for (const auto& c : {std::pair<i32, u32>{0, 0}, {30, 255}, {45, 127}}) {
        e.frameCounter = c.first;
        context.Clear();
        context.GetBuffer()->Rewind();
        layers.DrawMapOverlay(context, 0.25f, 0.5f);
        const std::vector<Record> records = kivo::test::ReadCommandRecords(context.GetFirst());
        const u8* texture = nullptr;
        for (const Record& r : records)
            if (r.opcode == 0x08 && r.I32(0) == 0) texture = r.Pointer(4);
        EXPECT_EQ(texture, reinterpret_cast<const u8*>(common->overlayTexture.get()));
        const std::vector<Drawn> draws = Draws(records);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].format, 0x26);
        EXPECT_EQ(draws[0].count, 12 * 6);
        u32 colour;
        std::memcpy(&colour, draws[0].vertices + 8, 4);
        EXPECT_EQ(colour >> 24, c.second) << c.first;
        // The first corner of cell (0, 0), its texture moved by (t1, t2) cells of four.
        f32 uv[2], y;
        std::memcpy(uv, draws[0].vertices, 8);
        std::memcpy(&y, draws[0].vertices + 16, 4);
        EXPECT_FLOAT_EQ(uv[0], 0.25f / 4.0f);
        EXPECT_FLOAT_EQ(uv[1], 0.5f / 4.0f);
        EXPECT_FLOAT_EQ(y, 2 * Kivo::Platform::BgResourceProxy::HeightUnit + 0.05f);
    }
}

// The mesh pass's second stage reads the other screen buffer from slot 14; the layer's palette
// slot is bound for the meshes and for the panels; an item's texture index puts set C's texture
// into slot 4 beside set A's.
TEST_F(BgLayersTest, TheMeshPassBindsTheOtherScreenBufferThePaletteSlotAndSetC) {
    GiveTextures(2);
    auto second = std::make_shared<Ov::Graphics::Texture>();
    layers.slots[0].textureSetC = {second};
    Kivo::Platform::ResetClutSlots();
    Kivo::Platform::InitClutSlots();
    const i16 palette = Kivo::Platform::AcquireClutSlot(0, nullptr, 0);
    ASSERT_GE(palette, 0);
    layers.slots[0].paletteSlots[0] = palette;
    layers.slots[0].paletteSlotCount = 1;
    Kivo::Platform::GraphicsDevice device(1920, 1080);
    device.renderTargets[0] = std::make_shared<Ov::Graphics::Texture>();
    device.renderTargets[1] = std::make_shared<Ov::Graphics::Texture>();
    Kivo::Platform::g_graphicsDevice = &device;
    const u8* work = reinterpret_cast<const u8*>(Kivo::Platform::g_clutSlots[palette].work);
    for (u8 stage : {u8{1}, u8{0}}) {
        g_bgLoadState.map.params.meshStage = stage; // 0: the second stage is off (flag 0xFF)
        context.Clear();
        context.GetBuffer()->Rewind();
        layers.DrawModels(context);
        const std::vector<Record> records = kivo::test::ReadCommandRecords(context.GetFirst());
        const u8* screen = nullptr;
        const u8* slotFour = nullptr;
        bool paletteBound = false, setCBeforeDraw = false;
        for (const Record& r : records) {
            if (r.opcode == 0x08 && r.I32(0) == 14) screen = r.Pointer(4);
            if (r.opcode == 0x08 && r.I32(0) == 4) slotFour = r.Pointer(4);
            if (r.opcode == 0x11) paletteBound = r.Pointer(0) == work;
            if (r.opcode == 0x24 && !setCBeforeDraw) setCBeforeDraw = slotFour == reinterpret_cast<const u8*>(second.get());
        }
        EXPECT_EQ(screen, stage != 0 ? reinterpret_cast<const u8*>(device.renderTargets[1].get()) : nullptr) << int(stage);
        EXPECT_TRUE(paletteBound) << int(stage);
        EXPECT_TRUE(setCBeforeDraw) << int(stage);
    }
    context.Clear();
    context.GetBuffer()->Rewind();
    layers.DrawBrightnessPass(context, 0, 255);
    bool panelPalette = false;
    for (const Record& r : kivo::test::ReadCommandRecords(context.GetFirst()))
        panelPalette |= r.opcode == 0x11 && r.Pointer(0) == work;
    EXPECT_TRUE(panelPalette);
    Kivo::Platform::g_graphicsDevice = nullptr;
    layers.slots[0].paletteSlots[0] = -1;
    Kivo::Platform::ResetClutSlots();
}

// Rows of the map's id with the flag set are collected by their index; others are left out.
TEST(BgMapEntriesTest, TheFlaggedRowsOfTheMapAreCollectedByIndex) {
    kivo::tools::SubTableWriter t(16);
    const struct {
        u16 map;
        u8 flag, index;
    } rows[] = {{1, 1, 3}, {1, 0, 4}, {2, 1, 5}};
    t.ensureRows(3);
    for (u32 r = 0; r < 3; ++r) {
        t.setU16(r, 0, rows[r].map);
        t.setU8(r, 14, rows[r].flag);
        t.setU8(r, 15, rows[r].index);
    }
    const kivo::tools::Bytes bytes = t.build();
    BgMapEntries entries;
    CollectBgMapEntries(entries, 1, DataTable::At(bytes.data(), bytes.size(), 0));
    EXPECT_EQ(entries.count, 1u);
    for (u32 i = 0; i < BgMapEntries::IndexCount; ++i)
        EXPECT_EQ(entries.rows[i] != nullptr, i == 3) << i;
    EXPECT_EQ(ks::util::loadLE16(entries.rows[3]), 1);
    CollectBgMapEntries(entries, 7, DataTable::At(bytes.data(), bytes.size(), 0));
    EXPECT_EQ(entries.count, 0u);
}

// The set-up of a map takes its entries from the game data and sets the battle camera's value to
// -30; the release clears both.
TEST(BgMapEntriesTest, SetUpCollectsTheEntriesAndSetsTheCameraValueWhichReleaseClears) {
    ResetBgLoadState();
    kivo::tools::GameDataWriter data;
    kivo::tools::SubTableWriter& t = data.table(GameDataWord::mapEntryTable, 16);
    t.ensureRows(2);
    t.setU16(0, 0, 1);
    t.setU8(0, 14, 1);
    t.setU8(0, 15, 3);
    t.setU16(1, 0, 1);
    t.setU8(1, 15, 4);
    const kivo::tools::Bytes bytes = data.build();
    ASSERT_TRUE(g_battleDataManager.Load(bytes.data(), bytes.size()));
    g_bgLoadState.map.mapId = 1;
    const std::vector<u8> file = LayerMapFile();
    BgLayers layers;
    g_bgMapService = &layers;
    ASSERT_EQ(layers.SetUpMap(file.data(), file.size(), false), 0);
    EXPECT_EQ(g_battleCameraState.mapValue, -30.0f);
    EXPECT_EQ(g_bgLoadState.mapEntries.count, 1u);
    EXPECT_NE(g_bgLoadState.mapEntries.rows[3], nullptr);
    BgManager::ReleaseAll(0);
    EXPECT_EQ(g_battleCameraState.mapValue, 0.0f);
    EXPECT_EQ(g_bgLoadState.mapEntries.count, 0u);
    EXPECT_EQ(g_bgLoadState.mapEntries.rows[3], nullptr);
    g_bgMapService = nullptr;
    g_battleDataManager.Release();
    ResetBgLoadState();
}
