#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/background/BgManager.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/texture/ColorFilter.h"
#include "kivo/platform/GraphicsDevice.h"
#include "kivo/platform/RenderMath.h"
#include "kivo/platform/ScreenColourPair.h"
#include "ov/graphics/PixelTexture.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/memory/Memory.h"
#include "support/CommandRecords.h"

using namespace Kivo::Application;
using Ov::Graphics::CommandContext;

namespace {

using Record = kivo::test::CommandRecord;

std::vector<Record> ReadRecords(const CommandContext& context) {
    return kivo::test::ReadCommandRecords(context.GetFirst());
}

std::vector<const Record*> WithOpcode(const std::vector<Record>& records, u16 opcode) {
    std::vector<const Record*> out;
    for (const Record& r : records)
        if (r.opcode == opcode) out.push_back(&r);
    return out;
}

f32 F(const u8* p) {
    f32 v;
    std::memcpy(&v, p, 4);
    return v;
}
u32 U(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// Colours compared channel by channel, one step of truncation apart at most.
bool Near(u32 a, u32 b) {
    for (int i = 0; i < 4; ++i) {
        const int x = static_cast<int>((a >> (8 * i)) & 0xFF);
        const int y = static_cast<int>((b >> (8 * i)) & 0xFF);
        if (x - y > 1 || y - x > 1) return false;
    }
    return true;
}
bool Near(const std::vector<u32>& a, const std::vector<u32>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!Near(a[i], b[i])) return false;
    return true;
}
u32 Rgba(f64 r, f64 g, f64 b, u32 alpha) {
    auto c = [](f64 v) { return static_cast<u32>(v < 0 ? 0 : (v > 1 ? 255 : v * 255.0)); };
    return c(r) | (c(g) << 8) | (c(b) << 16) | (alpha << 24);
}

struct Camera : Ov::Graphics::GraphicsManager {
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1920; }
    int GetScreenHeight() const override { return 1080; }
    // A camera looking along `d` (unit length): the view matrix's third row is -d.
    void LookAlong(f32 x, f32 y, f32 z) {
        for (int i = 0; i < 16; ++i)
            view[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        view[2] = -x;
        view[6] = -y;
        view[10] = -z;
    }
};

struct PassRecorder : BgMapRenderer {
    void DrawModels(CommandContext& context) override {
        log.push_back("models");
        commandsBeforeModels = context.CountCommands();
    }
    void DrawBrightnessPass(CommandContext&, int pass, u32 alpha) override {
        log.push_back("pass " + std::to_string(pass) + " " + std::to_string(alpha));
    }
    void SetRenderAlpha(CommandContext&, u32 alpha) override { log.push_back("alpha " + std::to_string(alpha)); }
    void DrawMapOverlay(CommandContext&, f32 a, f32 b) override {
        char text[64];
        std::snprintf(text, sizeof(text), "overlay %.3f %.3f", a, b);
        log.push_back(text);
    }
    const BgEnvironmentTransition* Transition(int slot) const override {
        return slot == 0 && hasTransition ? &transition : nullptr;
    }
    BgEnvironmentTransition transition;
    bool hasTransition = false;
    int SetUpMap(const u8*, u64, bool) override { return 0; }
    std::vector<std::string> log;
    u32 commandsBeforeModels = 0;
};

std::vector<BgSpriteEntry> g_sprites;
bool g_spriteListOpen = true;
f32 g_brightness = 0.0f;
i32 g_cameraIndex = 0;
f32 g_zoom = 1.0f;

class BgDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedLink = g_bgBattleLink;
        savedBattles = g_battleManager.battles;
        savedCurrent = g_battleManager.current;
        g_battleManager.battles = nullptr;
        ResetBgLoadState();
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024));
        g_sprites.clear();
        g_spriteListOpen = true;
        g_brightness = 0.0f;
        g_cameraIndex = 0;
        g_zoom = 1.0f;
        g_bgSpriteList.isOpen = [] { return g_spriteListOpen; };
        g_bgSpriteList.append = [](const BgSpriteEntry& e) { g_sprites.push_back(e); };
        g_bgBattleLink.brightness = [] { return g_brightness; };
        g_bgBattleLink.cameraIndex = [] { return g_cameraIndex; };
        g_bgBattleLink.cameraZoom = [] { return g_zoom; };
        g_bgMapRenderer = &passes;
        g_bgLoadState.draw.active = 1;
    }
    void TearDown() override {
        g_bgMapRenderer = nullptr;
        g_bgSpriteList = {};
        g_bgBattleLink = savedLink;
        g_battleManager.battles = savedBattles;
        g_battleManager.current = savedCurrent;
        ResetBgLoadState();
    }
    std::vector<Record> DrawMap() {
        context.Clear();
        context.GetBuffer()->Rewind();
        BgManager::DrawBgMap(context);
        return ReadRecords(context);
    }
    std::vector<Record> DrawBackdrop() {
        context.Clear();
        context.GetBuffer()->Rewind();
        BgManager::DrawBgBackdrop(context);
        return ReadRecords(context);
    }
    // The four colours of the recorded gradient, or none.
    std::vector<u32> GradientColors() {
        const std::vector<Record> records = DrawBackdrop();
        const auto format = WithOpcode(records, 0x2A);
        const auto data = WithOpcode(records, 0x09);
        if (format.size() != 1 || format[0]->At<i32>(0) != 0xA4 || data.size() != 1) return {};
        const u8* v = data[0]->Pointer(0);
        return {U(v), U(v + 16), U(v + 32), U(v + 48)};
    }

    CommandContext context;
    Camera camera;
    PassRecorder passes;
    BgBattleLink savedLink;
    Battle* savedBattles = nullptr;
    int savedCurrent = 0;
};

// The main picture's quad turns with the camera a quarter at a time: each corner slides along its
// edge toward the next as the heading moves into the quarter, and the quad is 8 map units wide.
TEST(BgMapViewQuad, TheCornersSlideAlongTheEdgesByTheHeadingsQuarter) {
    const f32 m = 0.0441941738f, w = 8.0f * m;
    const f32 pi = 3.14159265358979f;
    struct Case {
        f32 heading;
        f32 corners[4][2];
    } cases[] = {
        {0.0f, {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}},
        {pi / 4, {{0.0f, -0.5f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {-0.5f, 0.0f}}},
        {pi / 2, {{0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}, {-0.5f, -0.5f}}},
        {-pi / 2, {{-0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}}},
        {2 * pi, {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        f32 quad[4][2];
        BgMapViewQuad(c.heading, m, quad);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(quad[i][0], c.corners[i][0] * w, 1e-5f) << i;
            EXPECT_NEAR(quad[i][1], c.corners[i][1] * w, 1e-5f) << i;
        }
    }
}

TEST_F(BgDrawTest, InactiveMapDrawsNothing) {
    g_bgLoadState.draw.active = 0;
    g_bgLoadState.draw.modelCount = 1;
    g_brightness = 1.0f;
    EXPECT_TRUE(DrawMap().empty());
    EXPECT_TRUE(DrawBackdrop().empty());
    EXPECT_TRUE(passes.log.empty());
}

// Each map draw hands the map row's eight shader parameters to the graphics manager as the
// words they are.
TEST_F(BgDrawTest, TheMapRowsShaderParametersGoToTheGraphicsManager) {
    for (u32 i = 0; i < 8; ++i) {
        const f32 v = 0.5f * static_cast<f32>(i) - 1.0f;
        std::memcpy(&g_bgLoadState.map.params.shaderParams[i], &v, 4);
    }
    camera.SetFloatParameter(8, 9.0f);
    DrawMap();
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(camera.GetFloatParameter(i), 0.5f * static_cast<f32>(i) - 1.0f) << i;
    EXPECT_FLOAT_EQ(camera.GetFloatParameter(8), 9.0f) << "index 8 is not the map's";
}

TEST_F(BgDrawTest, FadedObjectsGetOneSpriteEachWhileTheListIsOpen) {
    BgFadedObject c{30, nullptr}, b{20, nullptr}, a{10, &b};
    g_bgLoadState.map.fadedChains[0] = &a;
    g_bgLoadState.map.fadedChains[1] = &c;
    g_bgLoadState.draw.fade = 0.5f;
    DrawMap();
    ASSERT_EQ(g_sprites.size(), 3u);
    const u16 ids[3] = {10, 20, 30};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_sprites[i].objectId, ids[i]);
        EXPECT_EQ(g_sprites[i].kind, 0x10);
        EXPECT_EQ(g_sprites[i].color, 0u);
        EXPECT_EQ(g_sprites[i].alpha, 127);
    }

    g_sprites.clear();
    g_spriteListOpen = false;
    DrawMap();
    EXPECT_TRUE(g_sprites.empty());
    g_spriteListOpen = true;
    g_bgLoadState.draw.fade = 0.0f;
    DrawMap();
    EXPECT_TRUE(g_sprites.empty());

    // A chain that loops back on itself ends at the chain limit.
    g_bgLoadState.draw.fade = 1.0f;
    c.next = &c;
    DrawMap();
    EXPECT_EQ(g_sprites.size(), 3u + BgFadedChainLimit - 1);
    EXPECT_EQ(g_sprites.front().alpha, 255);
}

TEST_F(BgDrawTest, LayerTexturesFallBackToTheTaggedCommonEntry) {
    g_bgLoadState.commonData = std::make_shared<BgManager::CommonBgData>();
    auto common3 = std::make_shared<Ov::Graphics::Texture>();
    auto common7 = std::make_shared<Ov::Graphics::Texture>();
    ASSERT_TRUE(g_bgLoadState.commonData->AddEntry(3, 0, common3));
    ASSERT_TRUE(g_bgLoadState.commonData->AddEntry(7, 0, common7));
    ASSERT_TRUE(g_bgLoadState.commonData->AddEntry(40, 0, std::make_shared<int>(5))); // not a texture tag
    auto own0 = std::make_shared<Ov::Graphics::Texture>();
    auto own5 = std::make_shared<Ov::Graphics::Texture>();
    BgMapRecord& m = g_bgLoadState.map;
    m.layerTextures[0] = own0;
    m.layerTextures[5] = own5;
    const u8 tags[8] = {3, 3, 7, 9, 40, 7, 3, 0};
    std::memcpy(m.layerCommonTags, tags, 8);
    const Ov::Graphics::Texture* expected[8] = {own0.get(), common3.get(), common7.get(), nullptr,
                                                nullptr,    own5.get(),    common3.get(), nullptr};

    const std::vector<Record> records = DrawMap();
    const auto slots = WithOpcode(records, 0x08);
    ASSERT_EQ(slots.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(slots[i]->At<i32>(0), 5 + i);
        EXPECT_EQ(slots[i]->Pointer(4), reinterpret_cast<const u8*>(expected[i])) << "slot " << 5 + i;
    }
}

TEST_F(BgDrawTest, ModelsDrawWithTheMapsModelMatrix) {
    DrawMap();
    EXPECT_TRUE(passes.log.empty()); // no models, brightness 0, mode 0

    g_bgLoadState.draw.modelCount = 2;
    g_bgLoadState.map.modelMatrix[12] = 4.0f;
    g_bgLoadState.map.modelMatrix[14] = -2.0f;
    const std::vector<Record> records = DrawMap();
    ASSERT_EQ(passes.log, (std::vector<std::string>{"models"}));
    // The matrix is the last command before the models draw.
    ASSERT_GE(passes.commandsBeforeModels, 1u);
    const Record& matrix = records[passes.commandsBeforeModels - 1];
    ASSERT_EQ(matrix.opcode, 0x16);
    EXPECT_EQ(std::memcmp(matrix.payload.data(), g_bgLoadState.map.modelMatrix, 64), 0);
}

TEST_F(BgDrawTest, BrightnessPassByMode) {
    const struct {
        f32 brightness;
        u8 mode;
        std::vector<std::string> log;
    } cases[] = {
        {0.0f, 0, {}},
        {0.0f, 1, {}},
        {0.0f, 2, {"alpha 255"}},
        {0.5f, 0, {"pass 0 127"}},
        {0.5f, 1, {"pass 1 127", "alpha 127", "pass 2 127"}},
        {0.5f, 2, {"pass 1 127", "alpha 255", "pass 2 127"}},
        {0.5f, 7, {"pass 0 127"}},
        {3.0f, 1, {"pass 1 255", "alpha 255", "pass 2 255"}},
        {-1.0f, 0, {}},
    };
    for (const auto& c : cases) {
        passes.log.clear();
        g_bgLoadState.map.passParams = BgPassParams{};
        g_brightness = c.brightness;
        g_bgLoadState.draw.eventMapState = c.mode;
        DrawMap();
        EXPECT_EQ(passes.log, c.log) << c.brightness << " mode " << int(c.mode);
        const BgPassParams& p = g_bgLoadState.map.passParams;
        if (c.brightness > 0.0f) {
            EXPECT_FLOAT_EQ(p.lineWidth, 2.357f);
            EXPECT_EQ(p.colorA, 0xBB000000u);
            EXPECT_EQ(p.colorB, 0xB9000004u);
        } else {
            EXPECT_FLOAT_EQ(p.lineWidth, 1.0f); // the parameters are left as they were
        }
    }
}

TEST_F(BgDrawTest, TheOverlayRunsOnTheTransitionsCounterWhileItPulsesExceptOverRecordTwo) {
    const struct {
        bool transition;
        i32 targetRecord;
        u8 pulse;
        bool drawn;
    } cases[] = {{true, 1, 1, true}, {true, 3, 1, true}, {true, 2, 1, false}, {true, 1, 0, false}, {false, 1, 1, false}};
    for (const auto& c : cases) {
        passes.log.clear();
        passes.hasTransition = c.transition;
        passes.transition.targetRecord = c.targetRecord;
        passes.transition.pulse = c.pulse;
        passes.transition.frameCounter = 240;
        const std::vector<Record> records = DrawMap();
        const auto states = WithOpcode(records, 0x1F);
        if (!c.drawn) {
            EXPECT_TRUE(passes.log.empty()) << c.targetRecord;
            EXPECT_TRUE(states.empty()) << c.targetRecord;
            continue;
        }
        EXPECT_EQ(passes.log, (std::vector<std::string>{"overlay 2.000 4.000"})) << c.targetRecord;
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(states[0]->At<i32>(0), 2);
        const auto matrices = WithOpcode(records, 0x16);
        ASSERT_EQ(matrices.size(), 1u);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(matrices[0]->At<f32>(4 * i), (i % 5 == 0) ? 1.0f : 0.0f);
    }
}

// The marker draws of a frame: their matrices and vertex blocks, with the texture bound.
struct MarkerDraw {
    f32 m[16];
    const u8* vertices;
};
std::vector<MarkerDraw> MarkerDraws(const std::vector<Record>& records, const Ov::Graphics::Texture* texture) {
    std::vector<MarkerDraw> out;
    const f32* matrix = nullptr;
    bool bound = false;
    for (const Record& r : records) {
        if (r.opcode == 0x16) matrix = reinterpret_cast<const f32*>(r.payload.data());
        if (r.opcode == 0x08 && r.At<i32>(0) == 0) bound = r.Pointer(4) == reinterpret_cast<const u8*>(texture);
        if (r.opcode == 0x09 && matrix != nullptr && bound) {
            MarkerDraw d;
            std::memcpy(d.m, matrix, 64);
            d.vertices = r.Pointer(0);
            out.push_back(d);
        }
    }
    return out;
}

TEST_F(BgDrawTest, MarkersStandOnTheirCellAndLieFlatWhenFlagged) {
    static const f32 down[3] = {0.0f, -1.0f, 0.0f};
    auto battle = std::make_unique<Battle>();
    battle->grid.cells[CellIndex(3, 4)].height = 5;
    g_battleManager.battles = battle.get();
    g_battleManager.current = 0;
    const f32 d[3] = {0.0f, -0.6f, -0.8f};
    camera.LookAlong(d[0], d[1], d[2]);
    auto texture = std::make_shared<Ov::Graphics::Texture>();
    g_bgLoadState.map.markerTexture = texture;
    BgManager::AddBgMarker(0, 2, 3.0f, 4.0f, 0.5f);
    BgManager::AddBgMarker(1, 1, 3.0f, 4.0f, 0.0f);

    const std::vector<Record> records = DrawMap();
    const std::vector<MarkerDraw> draws = MarkerDraws(records, texture.get());
    ASSERT_EQ(draws.size(), 2u);

    // Upright, pushed along the view direction by its size.
    const MarkerDraw& upright = draws[0];
    const f32 ground = 5.0f * 0.40824896f;
    EXPECT_FLOAT_EQ(upright.m[12], 3.5f + 0.5f * d[0]);
    EXPECT_FLOAT_EQ(upright.m[13], ground + 0.5f * d[1]);
    EXPECT_FLOAT_EQ(upright.m[14], 4.5f + 0.5f * d[2]);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(upright.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    // A strip of half-width 0.5 and the marker's height in height steps.
    const f32 expected[4][3] = {{-0.5f, 0.0f, 0.0f}, {-0.5f, 2 * 0.40824896f, 0.0f}, {0.5f, 0.0f, 0.0f},
                                {0.5f, 2 * 0.40824896f, 0.0f}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(F(upright.vertices + 16 * i + 4 + 4 * k), expected[i][k]);

    // Flagged: laid flat in the ground's plane, a quarter turn about x whatever the camera: its
    // height runs along z.
    for (const f32* look : {d, static_cast<const f32*>(down)}) {
        camera.LookAlong(look[0], look[1], look[2]);
        const std::vector<MarkerDraw> again = MarkerDraws(DrawMap(), texture.get());
        ASSERT_EQ(again.size(), 2u);
        const MarkerDraw& flat = again[1];
        EXPECT_FLOAT_EQ(flat.m[12], 3.5f);
        EXPECT_FLOAT_EQ(flat.m[13], ground);
        const f32 rows[12] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0};
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(flat.m[i], rows[i], 1e-6f) << i;
    }
}

TEST_F(BgDrawTest, EightMarkersDrawAndANinthIsIgnored) {
    auto texture = std::make_shared<Ov::Graphics::Texture>();
    g_bgLoadState.map.markerTexture = texture;
    for (int i = 0; i < 9; ++i)
        BgManager::AddBgMarker(0, 1, static_cast<f32>(i), 0.0f, 0.0f);
    const std::vector<MarkerDraw> draws = MarkerDraws(DrawMap(), texture.get());
    ASSERT_EQ(draws.size(), 8u);
    EXPECT_FLOAT_EQ(draws[7].m[12], 7.5f);
    // No battle: the ground is 0. Markers off the grid read the edge cell and keep their place.
    g_bgLoadState.markers[0].x = -40.0f;
    const std::vector<MarkerDraw> again = MarkerDraws(DrawMap(), texture.get());
    ASSERT_EQ(again.size(), 8u);
    EXPECT_FLOAT_EQ(again[0].m[12], -39.5f);
    EXPECT_FLOAT_EQ(again[0].m[13], 0.0f);
}

TEST_F(BgDrawTest, DepthOrderFollowsTheViewMatrix) {
    const struct {
        f32 first;
        f32 seventh;
        u32 (*expected)(const f32[3]);
    } cases[] = {
        {0.8f, 0.95f, GetCellIndex},
        {0.5f, 0.95f, GetCellIndexSwapped}, // the first element must be above 0.5
        {-1.0f, 1.0f, GetCellIndexSwapped},
        {0.8f, 0.9f, nullptr}, // 0.9 or less: none
        {0.8f, -0.95f, nullptr},
    };
    for (const auto& c : cases) {
        camera.view[0] = c.first;
        camera.view[6] = c.seventh;
        g_bgLoadState.depthOrder = GetCellIndex;
        const std::vector<Record> records = DrawBackdrop();
        EXPECT_EQ(g_bgLoadState.depthOrder, c.expected) << c.first << " " << c.seventh;
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].opcode, 0x22);
    }
}

TEST_F(BgDrawTest, SkyColoursComeFromTheBaseColourAtLowPitch) {
    BgSkyColors& sky = g_bgLoadState.map.sky;
    sky = {0xFF0000FFu, 0xFF00FF00u, 0xFFFFFFFFu};
    const f32 r45 = std::sqrt(0.5f);
    const f32 a40 = 40.0f * 3.14159265f / 180.0f; // 40 degrees off straight down: pitch 0.444
    const struct {
        const char* what;
        f32 d[3];
        f32 t; // how far the colours have moved from the base
    } cases[] = {
        {"straight down", {0.0f, -1.0f, 0.0f}, 0.0f},
        {"below 0.1 counts as 0", {0.0f, -std::cos(0.1f), std::sin(0.1f)}, 0.0f},
        {"40 degrees", {0.0f, -std::cos(a40), std::sin(a40)}, (40.0f / 90.0f) / 0.65f},
        {"45 degrees", {r45, -r45, 0.0f}, 0.5f / 0.65f},
        {"level", {0.0f, 0.0f, -1.0f}, 1.0f},
        {"upwards", {0.0f, 0.6f, -0.8f}, 1.0f},
    };
    for (const auto& c : cases) {
        camera.LookAlong(c.d[0], c.d[1], c.d[2]);
        const u32 top = c.t >= 1.0f ? sky.top : LerpColor(sky.base, sky.top, c.t);
        const u32 bottom = c.t >= 1.0f ? sky.bottom : LerpColor(sky.base, sky.bottom, c.t);
        EXPECT_TRUE(Near(GradientColors(), {top, bottom, top, bottom})) << c.what;
    }
    // The interpolation itself: the base's white fades into the top's red.
    camera.LookAlong(r45, -r45, 0.0f);
    const std::vector<u32> colors = GradientColors();
    ASSERT_EQ(colors.size(), 4u);
    EXPECT_TRUE(Near(colors[0], Rgba(1.0, 1.0 - 0.5 / 0.65, 1.0 - 0.5 / 0.65, 255))) << std::hex << colors[0];
}

TEST_F(BgDrawTest, ColourTransitionIsAppliedOnceToTintAndSky) {
    camera.LookAlong(0.0f, 0.0f, -1.0f); // level: the sky colours as they are
    BgSkyColors& sky = g_bgLoadState.map.sky;
    sky = {0x80404040u, 0x80202020u, 0};
    // Colour (255, 0, 64) at alpha 128: k = 128 / 255; the sky's channels are 64 / 255.
    const u32 parameter = 0x804000FFu;
    const f64 k = 128.0 / 255.0, v = 64.0 / 255.0, c0 = 1.0, c2 = 64.0 / 255.0;
    const struct {
        u8 mode;
        u32 top;
    } cases[] = {
        {0, Rgba(v + (c0 - v) * k, v - v * k, v + (c2 - v) * k, 0x80)},
        {1, Rgba(v + c0 * k, v, v + c2 * k, 0x80)},
        {2, Rgba(v - c0 * k, v, v - c2 * k, 0x80)},
        {3, 0x80404040u}, // other modes leave the sky
    };
    const u32 tinted = Rgba(v + (c0 - v) * k, v - v * k, v + (c2 - v) * k, 0xFF);
    for (const auto& c : cases) {
        std::memcpy(g_bgLoadState.draw.tint, "\x40\x40\x40", 3);
        g_bgLoadState.draw.transitionPending = 1;
        g_bgLoadState.draw.transitionMode = c.mode;
        g_bgLoadState.draw.transitionParameter = parameter;
        const std::vector<u32> colors = GradientColors();
        ASSERT_EQ(colors.size(), 4u);
        EXPECT_TRUE(Near(colors[0], c.top)) << int(c.mode) << std::hex << " " << colors[0] << " " << c.top;
        EXPECT_EQ(colors[1], ApplyBgColorTransition(sky.bottom, c.mode, parameter)) << int(c.mode);
        EXPECT_EQ(colors[1] >> 24, 0x80u); // alpha kept
        EXPECT_EQ(g_bgLoadState.draw.transitionPending, 0);
        // The tint always takes mode 0 and keeps it.
        const u32 tint = g_bgLoadState.draw.tint[0] | (g_bgLoadState.draw.tint[1] << 8) |
                         (g_bgLoadState.draw.tint[2] << 16) | 0xFF000000u;
        EXPECT_TRUE(Near(tint, tinted)) << int(c.mode) << std::hex << " " << tint;
        // Cleared: the next frame draws the sky as it is.
        EXPECT_EQ(GradientColors()[0], sky.top);
    }

    // A fade blends both colours toward their grey form.
    g_bgLoadState.draw.fade = 0.5f;
    const u32 top = LerpColor(sky.top, GreyColor(sky.top), 0.5f);
    const u32 bottom = LerpColor(sky.bottom, GreyColor(sky.bottom), 0.5f);
    EXPECT_NE(top, sky.top);
    EXPECT_EQ(GradientColors(), (std::vector<u32>{top, bottom, top, bottom}));
}

TEST(BgColorTest, PackAndBlendClampEachChannel) {
    const f32 rgba[4] = {-0.5f, 0.5f, 1.5f, 1.0f};
    EXPECT_EQ(Kivo::Platform::PackColor(rgba), 0xFFFF7F00u);
    EXPECT_EQ(LerpColor(0x00000000u, 0xFFFFFFFFu, 0.5f), 0x7F7F7F7Fu);
    EXPECT_EQ(LerpColor(0x000000FFu, 0x00000000u, 2.0f), 0u);
    EXPECT_EQ(LerpColor(0x10203040u, 0x50607080u, 0.0f), 0x10203040u);
}

std::shared_ptr<Ov::Graphics::PixelTexture> Backdrop(u32 w, u32 h) {
    auto t = std::make_shared<Ov::Graphics::PixelTexture>();
    t->width = w;
    t->height = h;
    return t;
}

// The u, v pairs of the recorded backdrop quad, or none.
std::vector<f32> BackdropWindow(const std::vector<Record>& records) {
    const auto format = WithOpcode(records, 0x2A);
    const auto data = WithOpcode(records, 0x09);
    if (format.size() != 1 || format[0]->At<i32>(0) != 0xA6 || data.size() != 1) return {};
    const u8* v = data[0]->Pointer(0);
    std::vector<f32> out;
    for (int i = 0; i < 4; ++i) {
        out.push_back(F(v + 24 * i));
        out.push_back(F(v + 24 * i + 4));
    }
    return out;
}

void ExpectWindow(const std::vector<f32>& window, f32 uc, f32 vc, f32 hw, f32 hh, const char* what) {
    ASSERT_EQ(window.size(), 8u) << what;
    const f32 expected[8] = {uc - hw, vc - hh, uc - hw, vc + hh, uc + hw, vc - hh, uc + hw, vc + hh};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(window[i], expected[i], 1e-5f) << what << " " << i;
}

TEST_F(BgDrawTest, BackdropTextureOrGradient) {
    // No texture, or one without a size: the gradient.
    EXPECT_EQ(GradientColors().size(), 4u);
    g_bgLoadState.draw.backdropTexture = Backdrop(0, 540);
    EXPECT_EQ(GradientColors().size(), 4u);

    g_bgLoadState.draw.backdropTexture = Backdrop(960, 540);
    std::memcpy(g_bgLoadState.draw.tint, "\x10\x20\x30", 3);
    std::vector<Record> records = DrawBackdrop();
    EXPECT_TRUE(WithOpcode(records, 0x08).size() == 1 &&
                WithOpcode(records, 0x08)[0]->Pointer(4) ==
                    reinterpret_cast<const u8*>(g_bgLoadState.draw.backdropTexture.get()));
    // 1920 / 960 = 2 texture widths across the screen: half a window of 1 around the middle.
    ExpectWindow(BackdropWindow(records), 0.5f, 0.5f, 1.0f, 1.0f, "centred");
    const u8* v = WithOpcode(records, 0x09)[0]->Pointer(0);
    EXPECT_EQ(U(v + 8), 0xFF302010u);                          // the tint, opaque
    EXPECT_EQ(F(v + 24 * 3 + 12), 1.0f);                       // last corner at (1, 1)
    EXPECT_EQ(F(v + 24 * 3 + 16), 1.0f);

    BgMapParams& p = g_bgLoadState.map.params;
    p.backdropScale = 2.0f;
    p.backdropOffsetX = 96.0f; // a tenth of the texture
    p.backdropOffsetY = 54.0f;
    g_zoom = 2.0f;
    ExpectWindow(BackdropWindow(DrawBackdrop()), 0.5f - 0.05f, 0.5f - 0.05f, 0.25f, 0.25f, "scaled and offset");

    // The window follows the projected map centre by the shift factor.
    p = BgMapParams{};
    p.backdropShift = 1.0f;
    g_zoom = 1.0f;
    g_bgLoadState.map.extentX = 8.0f;
    g_bgLoadState.map.extentZ = 6.0f;
    camera.view[12] = -4.0f + 0.5f; // centre (4, 0, 3) lands at x 0.5, y 0 (identity projection)
    camera.view[14] = -3.0f;
    ExpectWindow(BackdropWindow(DrawBackdrop()), 0.5f - 2.0f * 0.25f, 0.5f, 1.0f, 1.0f, "projected centre");

    // While the scroll is active the stored positions blend by the camera's progress.
    BgBackdropScroll& scroll = g_bgLoadState.map.backdropScroll;
    scroll = {{0.0f, 0.0f}, {1.0f, -1.0f}, 1, 0.25f, 1};
    ExpectWindow(BackdropWindow(DrawBackdrop()), 0.25f, 0.25f, 1.0f, 1.0f, "scroll forward");
    scroll.direction = 0;
    ExpectWindow(BackdropWindow(DrawBackdrop()), 0.5f - 0.75f, 0.5f - 0.75f, 1.0f, 1.0f, "scroll back");

    // No active camera: only the depth value.
    g_cameraIndex = -1;
    records = DrawBackdrop();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].opcode, 0x22);
}

} // namespace

namespace {

TEST_F(BgDrawTest, SkyHazeFadesFromTheTopByItsFactorThePitchAndTheBackgroundAlpha) {
    g_bgLoadState.map.sky.haze = 0x60F0E6DCu; // alpha 96
    const f32 r45 = std::sqrt(0.5f);
    const struct {
        const char* what;
        f32 d[3];
        f32 factor;
        f32 backgroundAlpha;
        u8 alphaFadeMode;
        int alpha; // -1: nothing drawn
    } cases[] = {
        {"level camera, full haze", {0.0f, 0.0f, -1.0f}, 1.0f, 1.0f, 0, 96},
        {"half the factor", {0.0f, 0.0f, -1.0f}, 0.5f, 1.0f, 0, 48},
        {"background alpha 0.5", {0.0f, 0.0f, -1.0f}, 1.0f, 0.5f, 0, 48},
        {"45 degrees", {r45, -r45, 0.0f}, 1.0f, 1.0f, 0, static_cast<int>(0.5f / 0.65f * 96.0f)},
        {"straight down", {0.0f, -1.0f, 0.0f}, 1.0f, 1.0f, 0, 0},
        {"60 degrees of tilt: full", {0.8660254f, -0.5f, 0.0f}, 1.0f, 1.0f, 0, 96},
        {"below a tenth of a quarter turn: none", {0.1f, -0.995f, 0.0f}, 1.0f, 1.0f, 0, 0},
        {"background hidden", {0.0f, 0.0f, -1.0f}, 1.0f, 1.0f, 1, -1},
    };
    for (const auto& c : cases) {
        camera.LookAlong(c.d[0], c.d[1], c.d[2]);
        g_bgLoadState.draw.hazeFactor = c.factor;
        g_bgLoadState.backgroundAlpha = c.backgroundAlpha;
        g_bgLoadState.alphaFade.mode = c.alphaFadeMode;
        context.Clear();
        context.GetBuffer()->Rewind();
        BgManager::DrawSkyGradient(context);
        const std::vector<Record> records = ReadRecords(context);
        const auto data = WithOpcode(records, 0x09);
        if (c.alpha < 0) {
            EXPECT_TRUE(data.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(data.size(), 1u) << c.what;
        const u8* v = data[0]->Pointer(0);
        const u32 top = 0x00F0E6DCu | (static_cast<u32>(c.alpha) << 24);
        EXPECT_EQ(U(v), top) << c.what;
        EXPECT_EQ(U(v + 16), 0x00F0E6DCu) << c.what;
        EXPECT_EQ(U(v + 32), top) << c.what;
        // The bottom edge crosses the middle of the screen.
        EXPECT_FLOAT_EQ(F(v + 24), 0.5f) << c.what;
        EXPECT_FLOAT_EQ(F(v + 36), 1.0f) << c.what;
    }
}

TEST_F(BgDrawTest, TheHazeFactorStepsWithinZeroAndOneAndHidesTheHazeStageAtZero) {
    Kivo::Graphics::DrawStage& stage = Kivo::Graphics::g_drawStages[BgHazeDrawStage];
    stage.enabled = 1;
    g_bgLoadState.draw.hazeFactor = 0.9f;
    g_bgLoadState.draw.hazeStep = 0.2f;
    BgManager::UpdateBgPerStep(1.0f);
    EXPECT_EQ(g_bgLoadState.draw.hazeFactor, 1.0f);
    EXPECT_EQ(g_bgLoadState.draw.hazeStep, 0.0f);
    EXPECT_EQ(stage.enabled, 1);
    g_bgLoadState.draw.hazeStep = -0.6f;
    BgManager::UpdateBgPerStep(1.0f);
    EXPECT_EQ(stage.enabled, 1);
    BgManager::UpdateBgPerStep(1.0f);
    EXPECT_EQ(g_bgLoadState.draw.hazeFactor, 0.0f);
    EXPECT_EQ(g_bgLoadState.draw.hazeStep, 0.0f);
    EXPECT_EQ(stage.enabled, 0);
    stage.enabled = 1;
}

} // namespace

#include <tuple>

#include "kivo/application/background/MapColours.h"
#include "kivo/application/event/SceneCommands.h"
#include "kivo/application/texture/MenuDynamicTexture.h"

namespace {

// The map shader's constants: mode 4 over the map's attribute table, mode 6 plain without it;
// each a stencil state (1, 1) and a 96-byte block of command 0x33.
TEST_F(BgDrawTest, TheMapShaderConstantsNameTheirModeAndTheAttributeTable) {
    for (const bool plain : {false, true}) {
        context.Clear();
        context.GetBuffer()->Rewind();
        SetMapShaderConstants(context, plain);
        const std::vector<Record> records = ReadRecords(context);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].opcode, 0x31);
        EXPECT_EQ(records[0].At<i32>(0), plain ? 6 : 4);
        EXPECT_EQ(records[1].opcode, 0x13);
        EXPECT_EQ(records[1].At<i32>(0), 1);
        EXPECT_EQ(records[1].At<i32>(4), 1);
        EXPECT_EQ(records[2].opcode, 0x33);
        EXPECT_EQ(records[2].payload.size(), 96u);
        EXPECT_EQ(records[2].Pointer(80), nullptr) << "no map loaded: no table either way";
    }
    // The scene's background blend (RaiseBgBlend) fades the map where it goes further than the
    // map's own fade.
    for (const auto& [own, blend, want] : {std::tuple{0.0f, 0.5f, 0.5f}, std::tuple{0.25f, 0.0f, 0.25f},
                                           std::tuple{0.75f, 0.5f, 0.75f}, std::tuple{0.0f, 1.0f, 1.0f}}) {
        g_bgLoadState.draw.fade = own;
        g_sceneBgBlend.level = blend;
        context.Clear();
        context.GetBuffer()->Rewind();
        SetMapShaderConstants(context, false);
        const std::vector<Record> records = ReadRecords(context);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_FLOAT_EQ(records[2].At<f32>(48), want) << own << " " << blend;
    }
    // The effects' screen colour pair rides along at 16-47: a screen filter tints the map.
    const Kivo::Platform::ScreenColourPair keptPair = Kivo::Platform::g_screenColourPair;
    Kivo::Platform::g_screenColourPair.colours[0][0] = 0.75f;
    Kivo::Platform::g_screenColourPair.colours[1][3] = 0.25f;
    context.Clear();
    context.GetBuffer()->Rewind();
    SetMapShaderConstants(context, false);
    const std::vector<Record> tinted = ReadRecords(context);
    ASSERT_EQ(tinted.size(), 3u);
    EXPECT_FLOAT_EQ(tinted[2].At<f32>(16), 0.75f);
    EXPECT_FLOAT_EQ(tinted[2].At<f32>(44), 0.25f);
    Kivo::Platform::g_screenColourPair = keptPair;
    g_sceneBgBlend = SceneBgBlend{};
    g_bgLoadState.draw.fade = 0.0f;
}

// The cell image's tiles: tile k at ((k mod n) x 64, (k div n) x 32) of an atlas n tiles wide;
// cells held to the map.
TEST(CellImageTest, TilesComeFromTheAtlasRowsAndCellsAreHeldToTheMap) {
    struct Case {
        u32 tile, width, x, y;
    };
    for (const Case c : {Case{5, 256, 64, 32}, Case{0, 256, 0, 0}, Case{3, 64, 0, 96}, Case{2, 32, 0, 64}}) {
        u32 x = 99, y = 99;
        CellImageTileRect(c.tile, c.width, &x, &y);
        EXPECT_EQ(x, c.x) << c.tile << " in " << c.width;
        EXPECT_EQ(y, c.y) << c.tile << " in " << c.width;
    }
    EXPECT_EQ(CellImageIndex(40, 0, 16, 10), 15u);
    EXPECT_EQ(CellImageIndex(3, 2, 16, 10), 35u);
    EXPECT_EQ(CellImageIndex(-4, 20, 16, 10), 144u);
}

// The holders' resets: a holder emptied, and the requests of other textures let go.
TEST(MapTextureHolderTest, AResetEmptiesTheHolderAndOnlyTheKeptTexturesRequestsStay) {
    MenuDynamicTexture holder;
    holder.resourceId = 7;
    auto keep = std::make_shared<MenuDynamicTexture::Texture>();
    auto drop = std::make_shared<MenuDynamicTexture::Texture>();
    holder.requests[1].texture = keep;
    holder.requests[2].texture = drop;
    holder.requests[3].texture = keep;
    KeepTextureRequests(holder, keep.get());
    EXPECT_EQ(holder.requests.size(), 2u);
    EXPECT_EQ(holder.requests.count(2), 0u);
    EXPECT_EQ(drop.use_count(), 1) << "its shared reference went with it";
    holder.texture = keep;
    ResetTextureHolder(holder);
    EXPECT_EQ(holder.resourceId, -1);
    EXPECT_TRUE(holder.requests.empty());
    EXPECT_EQ(holder.texture, nullptr);
}

} // namespace
