// The menu background capture on the headless render device: the screen copied into the
// background target as it is when the sizes match, and only into its top-left part, after one
// clear, when the screen is smaller.
#include "kivo/application/menu/MenuBgPicture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/TextureKesto.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ov/graphics/TextureFactory.h"
#include "shaders/ShaderTool.h"
#include "support/ContentShaderGroups.h"
#include "support/RenderDevice.h"

using namespace Kivo::Application;
using kivo::test::GfxCore;

namespace {

class MenuBackgroundCaptureGfx : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    static constexpr u32 TargetW = 96, TargetH = 54;

    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
        ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), shaderArcs));
        g = std::make_unique<Ov::Graphics::ksGraphics::KestoGraphicsManager>(TargetW, TargetH, TargetW, TargetH,
                                                                             core.pool.get());
        g->Initialize();
    }
    void TearDown() override {
        ReleaseBgPictureFxPicture();
        g_bgPictureFx = {};
        g.reset();
    }

    void Frame(const Ov::Graphics::CommandContext& list) {
        core.frame([&] {
            Ov::Graphics::CommandListState state;
            state.Reset();
            Ov::Graphics::ExecuteCommandList(state, *g, list.GetFirst());
            g->FinishCommandList();
            g->CloseRecordingList();
            g->HandOverMakerLists();
            g->MakeRenderList();
        });
        ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
        if (dev.getRecordedFrames() != 0) {
            dev.present();
            dev.measureGpuTime();
        }
    }
    void NewList(Ov::Graphics::CommandContext& list) {
        list.SetAllocator(
            std::make_shared<Ov::Graphics::ksGraphics::CommandContextBufferKesto>(core.pool.get(), 64u << 10));
    }
    std::shared_ptr<Ov::Graphics::Texture> Target(const char* name, u32 w, u32 h) {
        Ov::Graphics::TextureDescription d;
        d.name = name;
        d.width = w;
        d.height = h;
        d.renderTarget = 1;
        return g->CreateRenderTexture(d);
    }
    // A screen of w x h: red on the left half, blue on the right.
    std::shared_ptr<Ov::Graphics::Texture> Screen(u32 w, u32 h) {
        std::vector<u8> pixels(w * h * 4);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                u8* p = &pixels[(y * w + x) * 4];
                const bool left = x < w / 2;
                p[0] = left ? 220 : 20;
                p[1] = 30;
                p[2] = left ? 20 : 210;
                p[3] = 255;
            }
        Ov::Graphics::TextureDescription d;
        d.name = "screen";
        d.width = w;
        d.height = h;
        std::shared_ptr<Ov::Graphics::Texture> t = g->CreateRenderTexture(d);
        Ov::Graphics::ImageRecord image;
        image.width = w;
        image.height = h;
        image.bytes = pixels;
        g->WriteTexturePixels(t, image);
        return t;
    }
    std::vector<u8> ReadBackground() {
        std::vector<u8> out(TargetW * TargetH * 4);
        EXPECT_TRUE(g->ReadTexturePixels(g_bgPictureFx.picture.get(), out.data(), out.size()));
        return out;
    }
    static void ExpectPixel(const std::vector<u8>& px, u32 x, u32 y, u8 r, u8 g, u8 b) {
        const u8* p = &px[(y * TargetW + x) * 4];
        EXPECT_NEAR(p[0], r, 2) << x << "," << y;
        EXPECT_NEAR(p[1], g, 2) << x << "," << y;
        EXPECT_NEAR(p[2], b, 2) << x << "," << y;
    }

    GfxCore core{GfxCore::smallParam()};
    std::vector<kivo::tools::Bytes> shaderArcs = kivo::test::ContentShaderArchives({"kesto", "copy"});
    std::unique_ptr<Ov::Graphics::ksGraphics::KestoGraphicsManager> g;
};

TEST_F(MenuBackgroundCaptureGfx, TheBlurTextureIsMadeOnceAtItsOwnSizeInTheScreenBuffersFormat) {
    // The screen buffer is small and in format 5; the blur texture copies only its format.
    Kivo::Platform::GraphicsDevice device(TargetW, TargetH);
    Ov::Graphics::TextureDescription d;
    d.name = "screen buffer";
    d.format = 5;
    d.width = TargetW;
    d.height = TargetH;
    d.renderTarget = 1;
    device.renderTargets[device.current] = g->CreateRenderTexture(d);
    Kivo::Platform::g_graphicsDevice = &device;

    CreateBlurManagerTexture(g_bgPictureFx);
    Kivo::Platform::g_graphicsDevice = nullptr;
    ASSERT_NE(g_bgPictureFx.picture, nullptr);
    const auto* made = dynamic_cast<const Ov::Graphics::ksGraphics::TextureKesto*>(g_bgPictureFx.picture.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->width, 1920u);
    EXPECT_EQ(made->height, 1080u);
    EXPECT_EQ(made->descFormat, 5u);
    EXPECT_NE(made->name.find("BlurManagerTexture"), std::string::npos) << made->name;
    EXPECT_GE(made->GetInstanceId(), 0);

    // Made once: a second call leaves the holder as it is.
    const Ov::Graphics::Texture* first = g_bgPictureFx.picture.get();
    CreateBlurManagerTexture(g_bgPictureFx);
    EXPECT_EQ(g_bgPictureFx.picture.get(), first);
    ReleaseBgPictureFxPicture();
    EXPECT_EQ(g_bgPictureFx.picture, nullptr);

}

TEST_F(MenuBackgroundCaptureGfx, ASameSizeScreenIsCopiedWholeAndASmallerOneIntoTheCornerAfterAClear) {
    g_bgPictureFx.picture = Target("background", TargetW, TargetH);
    ASSERT_NE(g_bgPictureFx.picture, nullptr);

    const std::shared_ptr<Ov::Graphics::Texture> screen = Screen(TargetW, TargetH);
    Ov::Graphics::CommandContext first;
    NewList(first);
    CaptureMenuBackground(first, {screen, TargetW, TargetH});
    Frame(first);
    std::vector<u8> px = ReadBackground();
    ExpectPixel(px, 10, 10, 220, 30, 20);
    ExpectPixel(px, TargetW - 10, TargetH - 10, 20, 30, 210);
    EXPECT_FLOAT_EQ(g_bgPictureFx.uvScale[0], 1.0f);

    // Half the size: the copy fills the top-left quarter, the rest is cleared to black.
    const std::shared_ptr<Ov::Graphics::Texture> small = Screen(TargetW / 2, TargetH / 2);
    Ov::Graphics::CommandContext second;
    NewList(second);
    CaptureMenuBackground(second, {small, TargetW / 2, TargetH / 2});
    Frame(second);
    px = ReadBackground();
    ExpectPixel(px, 5, 5, 220, 30, 20);
    ExpectPixel(px, TargetW / 2 - 5, 5, 20, 30, 210);
    ExpectPixel(px, TargetW - 10, TargetH - 10, 0, 0, 0);
    ExpectPixel(px, TargetW - 10, 5, 0, 0, 0);
    EXPECT_FLOAT_EQ(g_bgPictureFx.uvScale[0], 0.5f);
    EXPECT_FLOAT_EQ(g_bgPictureFx.uvScale[1], 0.5f);
}

} // namespace
