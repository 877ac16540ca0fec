// One frame recorded through the draw-command recorders and run by the executor, the back-end
// and its batch makers into a 320 x 180 target: a clear, a textured quad from a BTX image, a
// vertex-coloured strip and a list of rectangles. The picture is written as a PNG and, brought
// down to 160 x 90, matches the expected image kept in the repository (made once with
// `imgdiff --scale`, looked at, and regenerated only deliberately); pixels whose colours follow
// from the scene are checked at full size. (The frame is left in the temporary directory when
// the test fails.)
#include <array>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imgdiff/ImageDiff.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/Sys.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/TextureFactory.h"
#include "shaders/ShaderTool.h"
#include "support/ContentShaderGroups.h"
#include "writers/BtxWriter.h"
#include "writers/LayoutWriter.h"
#include "support/ScratchDir.h"
#include "support/RenderDevice.h"

namespace Ov::Graphics::ksGraphics {
namespace {

using kivo::test::GfxCore;

constexpr u32 W = 320, H = 180;

// Format 0x22: texture coordinate and position as floats.
struct UvVertex {
    f32 uv[2];
    f32 position[3];
};
// Format 0x24 (and 0x64): colour then position.
struct ColorVertex {
    u8 color[4];
    f32 position[3];
};

// A W x H render target of the manager.
std::shared_ptr<Texture> MakeTarget(KestoGraphicsManager& g, const char* name) {
    TextureDescription d;
    d.name = name;
    d.width = W;
    d.height = H;
    d.renderTarget = 1;
    return g.CreateRenderTexture(d);
}

// A list that clears `target` (and sets the viewport when given), maps pixels to clip space
// with y down (row vectors), keeps view and model at the identity and draws in white.
void BeginPixelList(CommandContext& list, GfxCore& core, Texture* target, const f32 clear[3], const f32* viewport) {
    const f32 ortho[16] = {2.0f / W, 0, 0, 0, 0, -2.0f / H, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const f32 white[4] = {1, 1, 1, 1};
    list.SetAllocator(std::make_shared<CommandContextBufferKesto>(core.pool.get(), 64u << 10));
    list.SetResource(target);
    list.SetClearColor(clear[0], clear[1], clear[2], 1.0f);
    list.ClearSurface(1);
    if (viewport != nullptr) list.PushVec4(viewport[0], viewport[1], viewport[2], viewport[3]);
    list.SetState13(0, 0);
    list.PushMatrixA(ortho);
    list.PushMatrixB(identity);
    list.SetMatrix(identity);
    list.Append(0x19, 16, white);
}

// One frame that executes the list, makes the render list and hands the frame over.
void RunCommandFrame(GfxCore& core, KestoGraphicsManager& g, const CommandContext& list) {
    core.frame([&] {
        CommandListState state;
        state.Reset();
        ExecuteCommandList(state, g, list.GetFirst());
        g.FinishCommandList();
        g.CloseRecordingList();
        g.HandOverMakerLists();
        g.MakeRenderList();
    });
    ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
    if (dev.getRecordedFrames() != 0) {
        dev.present();
        dev.measureGpuTime();
    }
}

TEST(KestoFrameImage, AFrameOfRecordedCommandsMatchesItsExpectedImage) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    GfxCore core{GfxCore::smallParam()};
    // The database reads the archives where they are: they live as long as the test.
    const std::vector<kivo::tools::Bytes> archives = kivo::test::ContentShaderArchives({"kesto", "copy"});
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), archives));
    KestoGraphicsManager g(W, H, W, H, core.pool.get());
    g.Initialize();

    std::shared_ptr<Texture> target = MakeTarget(g, "scene");
    ASSERT_TRUE(target->IsValid());

    // An 8 x 8 image of four quadrants: red, green / blue, white.
    std::vector<u8> rgba(8 * 8 * 4);
    const u8 quadrants[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            std::memcpy(&rgba[(y * 8 + x) * 4], quadrants[(y / 4) * 2 + x / 4], 4);
    const kivo::tools::Bytes btx = kivo::tools::btxFromRgba("quadrants", 8, 8, rgba);
    std::shared_ptr<Texture> picture = g.GetTextureFromBtx(btx.data(), btx.size(), BtxDescription{});
    ASSERT_NE(picture, nullptr);

    // A paletted sprite: a 2 x 2 index image (left column index 1, right column index 2; the
    // index is the red byte) and a palette of which entries 1 and 2 are magenta and sky blue.
    TextureDescription indexDesc;
    indexDesc.name = "indices";
    indexDesc.width = 2;
    indexDesc.height = 2;
    std::shared_ptr<Texture> indices = g.CreateRenderTexture(indexDesc);
    ASSERT_TRUE(indices->IsValid());
    ImageRecord indexImage;
    indexImage.width = indexImage.height = 2;
    indexImage.bytes = {1, 0, 0, 255, 2, 0, 0, 255, 1, 0, 0, 255, 2, 0, 0, 255};
    g.WriteTexturePixels(indices, indexImage);
    indices->kind = 1;
    u8 palette[4][4] = {{0, 0, 0, 255}, {255, 0, 255, 255}, {0, 128, 255, 255}, {0, 0, 0, 255}};

    const UvVertex sprite[4] = {
        {{0, 0}, {20, 110, 0}}, {{1, 0}, {100, 110, 0}}, {{0, 1}, {20, 170, 0}}, {{1, 1}, {100, 170, 0}}};
    const UvVertex quad[4] = {
        {{0, 0}, {20, 20, 0}}, {{1, 0}, {100, 20, 0}}, {{0, 1}, {20, 100, 0}}, {{1, 1}, {100, 100, 0}}};
    const ColorVertex strip[4] = {{{255, 255, 0, 255}, {120, 20, 0}},
                                  {{0, 255, 255, 255}, {200, 20, 0}},
                                  {{255, 255, 0, 255}, {120, 100, 0}},
                                  {{0, 255, 255, 255}, {200, 100, 0}}};
    const ColorVertex rects[4] = {{{0, 200, 0, 255}, {220, 20, 0}},
                                  {{0, 200, 0, 255}, {300, 60, 0}},
                                  {{255, 128, 0, 255}, {220, 80, 0}},
                                  {{255, 128, 0, 255}, {300, 160, 0}}};
    CommandContext list;
    const f32 clear[3] = {0.1f, 0.2f, 0.3f};
    const f32 viewport[4] = {0, 0, 480, 270};
    BeginPixelList(list, core, target.get(), clear, viewport);
    // The textured quad, sampled nearest so its quadrants keep their edges.
    list.SetState1F(0);
    list.PushTextureSlot(0, picture.get());
    list.SetStateFlag(0x08, true);
    list.SetState2A(0x22);
    list.SetVertexData(quad);
    list.Draw(4, 4);
    // The strip, coloured by its vertices.
    list.SetStateFlag(0x08, false);
    list.SetState2A(0x24);
    list.SetVertexData(strip);
    list.Draw(4, 4);
    // Two rectangles in final coordinates.
    list.SetState2A(0x64);
    list.SetVertexData(rects);
    list.Draw(6, 4);
    // The paletted sprite.
    list.SetUniformData(palette, 4);
    list.PushTextureSlot(0, indices.get());
    list.SetStateFlag(0x08, true);
    list.SetState2A(0x22);
    list.SetVertexData(sprite);
    list.Draw(4, 4);

    RunCommandFrame(core, g, list);
    kivo::tools::RgbaImage frame{W, H, std::vector<u8>(W * H * 4)};
    ASSERT_TRUE(g.ReadTexturePixels(target.get(), frame.pixels.data(), frame.pixels.size()));

    const std::filesystem::path dir = test_support::ScratchPath("kivo-frame-image");
    std::filesystem::create_directories(dir);
    std::string error;
    ASSERT_TRUE(kivo::tools::writePng((dir / "frame.png").string(), frame, &error)) << error;

    struct Probe {
        u32 x, y;
        u8 rgba[4];
        const char* what;
    } probes[] = {
        {2, 2, {26, 51, 77, 255}, "the clear colour in a corner"},
        {40, 40, {255, 0, 0, 255}, "the quad's red quadrant"},
        {80, 80, {255, 255, 255, 255}, "the quad's white quadrant"},
        {159, 60, {129, 255, 126, 255}, "the middle of the strip"},
        {260, 40, {0, 200, 0, 255}, "the first rectangle"},
        {260, 120, {255, 128, 0, 255}, "the second rectangle"},
        {40, 140, {255, 0, 255, 255}, "the paletted sprite's left half"},
        {80, 140, {0, 128, 255, 255}, "the paletted sprite's right half"},
    };
    for (const Probe& p : probes)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(frame.pixels[(p.y * W + p.x) * 4 + c], p.rgba[c], 2) << p.what << ", channel " << c;

    kivo::tools::RgbaImage expected;
    ASSERT_TRUE(kivo::tools::readPng(KIVO_SOURCE_DIR "/tests/expected/kesto-frame.png", &expected, &error)) << error;
    const kivo::tools::DiffResult r =
        kivo::tools::compareImages(expected, kivo::tools::boxDownscale(frame, 160, 90), 8);
    ASSERT_EQ(r.pixels, 160u * 90u);
    EXPECT_LE(r.beyond, r.pixels / 200) << "largest difference " << r.largest << "; the frame is in " << dir;
    if (!HasFailure()) std::filesystem::remove_all(dir);
}

// One quad for each shader type 1-11, recorded with the command list and drawn through the
// executor with the content's named shaders: each quad shows in its own vertex colour (over a
// white texture), none is left out. Type 10 takes its first layer from slot 15; type 11 (screen
// distortion) shows the screen copy it samples, here the white texture, not its colour.
TEST(KestoFrameImage, EveryShaderTypeDrawsItsQuad) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    GfxCore core{GfxCore::smallParam()};
    const std::vector<kivo::tools::Bytes> archives =
        kivo::test::ContentShaderArchives({"kesto", "copy", "bg", "ripple", "unit", "unit_outline", "unit_aura", "bg_2",
                                           "bg_obj", "unit_outline_2d", "tarot_card_eff", "effect"});
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), archives));
    KestoGraphicsManager g(W, H, W, H, core.pool.get());
    g.Initialize();

    std::shared_ptr<Texture> target = MakeTarget(g, "types");
    ASSERT_TRUE(target->IsValid());
    const kivo::tools::Bytes btx = kivo::tools::btxFromRgba("white", 2, 2, kivo::tools::Bytes(16, 255));
    std::shared_ptr<Texture> white = g.GetTextureFromBtx(btx.data(), btx.size(), BtxDescription{});
    ASSERT_NE(white, nullptr);

    CommandContext list;
    const f32 black[3] = {0, 0, 0};
    BeginPixelList(list, core, target.get(), black, nullptr);
    list.PushTextureSlot(0, white.get());
    list.SetStateFlag(0x08, true);
    list.SetState2A(0x24);
    // Quads of 24 x 40 pixels, 28 apart, each in a colour of its type.
    ColorVertex quads[11][4];
    auto colourOf = [](u32 type) {
        return std::array<u8, 4>{static_cast<u8>(40 + 20 * type), static_cast<u8>(250 - 20 * type),
                                 static_cast<u8>(type % 2 == 0 ? 200 : 60), 255};
    };
    for (u32 type = 1; type <= 11; ++type) {
        const f32 x = 8.0f + 28.0f * static_cast<f32>(type - 1);
        const auto c = colourOf(type);
        ColorVertex* q = quads[type - 1];
        const f32 corners[4][2] = {{x, 60}, {x + 24, 60}, {x, 100}, {x + 24, 100}};
        for (u32 k = 0; k < 4; ++k) {
            std::memcpy(q[k].color, c.data(), 4);
            q[k].position[0] = corners[k][0];
            q[k].position[1] = corners[k][1];
            q[k].position[2] = 0;
        }
        if (type == 10) list.PushTextureSlot(15, white.get());
        list.PushInt(static_cast<i32>(type));
        list.SetVertexData(q);
        list.Draw(4, 4);
    }
    RunCommandFrame(core, g, list);
    std::vector<u8> frame(W * H * 4);
    ASSERT_TRUE(g.ReadTexturePixels(target.get(), frame.data(), frame.size()));
    for (u32 type = 1; type <= 11; ++type) {
        const u32 x = 8 + 28 * (type - 1) + 12, y = 80;
        const auto c = type == 11 ? std::array<u8, 4>{255, 255, 255, 255} : colourOf(type);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(frame[(y * W + x) * 4 + k], c[k], 2) << "shader type " << type << ", channel " << k;
    }
}

// The sample title layout through the layout command (0x3A) once the selected set is bound:
// every frame starts on its main render texture, screen 0 draws into it, and the layout's
// sprites land there (its texts need the text shaders and fonts, which this test does
// not load). The picture is read back from the main render texture itself.
TEST(KestoFrameImage, TheTitleLayoutDrawsThroughTheLayoutCommandIntoTheMainRenderTexture) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    constexpr u32 FW = 1920, FH = 1080;
    ks::gfx::GfxInitParam param = GfxCore::smallParam();
    param.textureCapacity = 128;
    // The pool outlives the graphics system, whose end disposes the textures released late.
    kivo::test::RegisteredPool layoutPool{32u << 20, "lyt-title"};
    GfxCore core{param};
    const std::vector<kivo::tools::Bytes> archives =
        kivo::test::ContentShaderArchives({"kesto", "copy", "layout", "lyt_mask_composit"});
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), archives));
    ASSERT_TRUE(kivo::test::RegisterShapeMaterials(*core->getShaderDb()));

    ks::lyt::Sys sys;
    ASSERT_TRUE(sys.setup(4, 4096, layoutPool.get()));
    ASSERT_TRUE(sys.factory.initialize(layoutPool.get(), 64, 16));
    ks::lyt::ResourceManager resources{layoutPool.get()};
    ks::lyt::InstanceManager instances{4, layoutPool.get(), 0, nullptr};
    ks::lyt::ResponseManager responses{layoutPool.get()};
    ks::lyt::GlobalManager global;

    KestoGraphicsManager g(FW, FH, FW, FH, core.pool.get());
    g.Initialize();
    g.LoadShaderArchive();
    Texture* main = g.GetFrameStartTarget();
    ASSERT_NE(main, g.GetFrameBufferTarget()) << "the sets are bound";
    ASSERT_EQ(main, g.GetMainTargetSet(0)->target.get());

    std::ifstream in(KIVO_CONTENT_SOURCE_DIR "/layout/title.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kivo::tools::LayoutDesc desc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parseLayoutText(text, desc, error)) << error;
    const kivo::tools::Bytes title = kivo::tools::buildLayoutArchive("title.lyt", desc);
    ks::lyt::InstanceDesc d;
    d.data = title.data();
    d.size = title.size();
    ks::lyt::Instance* instance = nullptr;
    const ks::lyt::InstanceHandle handle = ks::lyt::Instance::createRegistered(d, -1, &instance);
    ASSERT_NE(instance, nullptr);
    // The logo's opening animation runs its 60 frames first.
    for (int i = 0; i < 61; ++i)
        instance->run();

    CommandContext list;
    list.SetAllocator(std::make_shared<CommandContextBufferKesto>(core.pool.get(), 64u << 10));
    list.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    list.ClearSurface(1);
    list.PushDunmarDraw(static_cast<u32>(handle.slot), false);
    RunCommandFrame(core, g, list);
    EXPECT_EQ(g.GetFrameStartTarget(), main) << "the next frame starts there again";
    kivo::tools::RgbaImage frame{FW, FH, std::vector<u8>(FW * FH * 4)};
    ASSERT_TRUE(g.ReadTexturePixels(main, frame.pixels.data(), frame.pixels.size()));
    instances.releaseInstance(handle);

    const std::filesystem::path dir = test_support::ScratchPath("kivo-title-image");
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(kivo::tools::writePng((dir / "frame.png").string(), frame, &error)) << error;

    // Colours that follow from the layout's own colours and its textures' texels.
    struct Probe {
        u32 x, y;
        u8 rgba[4];
        const char* what;
    } probes[] = {
        {20, 10, {89, 140, 217, 255}, "the sky's top row (white texel times the pane colour)"},
        {960, 840, {64, 89, 153, 255}, "the start button's face"},
        {1700, 120, {255, 153, 51, 255}, "the sun above the horizon"},
    };
    for (const Probe& p : probes)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(frame.pixels[(p.y * FW + p.x) * 4 + c], p.rgba[c], 2) << p.what << ", channel " << c;

    kivo::tools::RgbaImage expected;
    ASSERT_TRUE(kivo::tools::readPng(KIVO_SOURCE_DIR "/tests/expected/kesto-title.png", &expected, &error)) << error;
    const kivo::tools::DiffResult r =
        kivo::tools::compareImages(expected, kivo::tools::boxDownscale(frame, 160, 90), 8);
    ASSERT_EQ(r.pixels, 160u * 90u);
    EXPECT_LE(r.beyond, r.pixels / 200) << "largest difference " << r.largest << "; the frame is in " << dir;
    if (!HasFailure()) std::filesystem::remove_all(dir);
}

} // namespace
} // namespace Ov::Graphics::ksGraphics
