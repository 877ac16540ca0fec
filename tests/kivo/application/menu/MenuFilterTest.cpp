// The screen filter's levels and fades through the real window system, and the background
// picture effect and capture through the commands they record.
#include "kivo/application/menu/MenuFilter.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/menu/MenuBgPicture.h"
#include "kivo/framework/MenuLayer.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"
#include "ov/memory/Memory.h"
#include "support/RegisteredPool.h"
#include "ks/memory/MemoryArea.h"

using namespace Kivo::Application;
namespace Id = Kivo::Framework::WindowMsgId;

namespace {

class MenuFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        Kivo::Framework::InitMenuSystem();
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_MENU, 64 * 1024));
    }
    void TearDown() override {
        while (g_menuFilter != nullptr)
            MenuFilter::Pop(0);
        Kivo::Framework::ShutdownMenuSystem();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
    }
    static void Frame() { Kivo::Framework::UpdateMenuLayer(0, false, false); }
    // The alpha of the black rectangle the filter records this frame; -1 when none is drawn.
    int DrawnAlpha() {
        context.Clear();
        Kivo::Framework::DrawMenuWindows(context);
        int alpha = -1;
        for (const u8* r = context.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r)) {
            if (Ov::Graphics::ReadCommandOpcode(r) != 0x09) continue;
            u32 color = 0;
            const u8* vertices = nullptr;
            std::memcpy(&vertices, Ov::Graphics::CommandPayload(r), sizeof vertices);
            std::memcpy(&color, vertices, 4); // {colour, x, y, z}
            EXPECT_EQ(color & 0xFFFFFFu, 0u);
            alpha = static_cast<int>(color >> 24);
        }
        return alpha;
    }

    kivo::test::RegisteredPool pool{2u << 20, "menu filter test"};
    ks::memory::MemoryPool* savedPool = nullptr;
    Ov::Graphics::CommandContext context;
};

TEST_F(MenuFilterTest, LevelsStackAndPopBackToTheLevelBelow) {
    ASSERT_TRUE(MenuFilter::Push(0, 61, 0));
    MenuFilter* f = MenuFilter::Get();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->levelCount, 1);
    EXPECT_EQ(f->levels[0].alpha, 127); // 0 means 127
    EXPECT_EQ(f->priority, 61);
    Frame();
    // Transition 0: the full level alpha at once.
    EXPECT_EQ(DrawnAlpha(), 127);

    ASSERT_TRUE(MenuFilter::Push(0, 71, 200));
    EXPECT_EQ(MenuFilter::Get(), f);
    EXPECT_EQ(f->levelCount, 2);
    EXPECT_EQ(f->priority, 71);
    Frame();
    EXPECT_EQ(DrawnAlpha(), 200);

    MenuFilter::Pop(0);
    ASSERT_EQ(MenuFilter::Get(), f);
    EXPECT_EQ(f->levelCount, 1);
    EXPECT_EQ(f->priority, 61);
    Frame();
    EXPECT_EQ(DrawnAlpha(), 127);

    MenuFilter::Pop(0);
    EXPECT_EQ(MenuFilter::Get(), nullptr);
    Frame();
    EXPECT_EQ(DrawnAlpha(), -1);
}

TEST_F(MenuFilterTest, FadesInOverTheTransitionAndOutBeforeThePop) {
    ASSERT_TRUE(MenuFilter::Push(256, 61, 255)); // 16 frames
    MenuFilter* f = MenuFilter::Get();
    EXPECT_EQ(f->fadeLength, 16);
    std::vector<int> seen;
    for (int i = 0; i < 17; ++i) {
        Frame();
        seen.push_back(DrawnAlpha());
    }
    EXPECT_EQ(seen[0], 255 / 16);
    EXPECT_EQ(seen[7], 255 / 2);
    EXPECT_EQ(seen[15], 255);
    EXPECT_EQ(seen[16], 255);

    MenuFilter::Pop(128); // 8 frames
    EXPECT_EQ(f->levels[0].fadingOut, 1);
    seen.clear();
    for (int i = 0; i < 8 && MenuFilter::Get() != nullptr; ++i) {
        Frame();
        seen.push_back(DrawnAlpha());
    }
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0], static_cast<int>((1.0f - 1.0f / 8) * 255));
    EXPECT_EQ(seen[3], 127);
    EXPECT_EQ(seen[7], 0);
    ASSERT_NE(MenuFilter::Get(), nullptr);
    Frame(); // the fade has run out: the level is popped
    EXPECT_EQ(MenuFilter::Get(), nullptr);
}

TEST_F(MenuFilterTest, TheEleventhLevelIsRefusedWithoutWriting) {
    for (int i = 0; i < MenuFilter::MaxLevels; ++i)
        ASSERT_TRUE(MenuFilter::Push(0, 60 + i, 10 + i));
    MenuFilter* f = MenuFilter::Get();
    const MenuFilter::Level before = f->levels[9];
    EXPECT_FALSE(MenuFilter::Push(0, 99, 99));
    EXPECT_EQ(f->levelCount, 10);
    EXPECT_EQ(f->levels[9].alpha, before.alpha);
    EXPECT_EQ(f->priority, 69);
    EXPECT_EQ(f->alpha, 19);
    // A fading top level makes room: it is dropped at once.
    MenuFilter::Pop(128);
    EXPECT_TRUE(MenuFilter::Push(0, 80, 50));
    EXPECT_EQ(f->levelCount, 10);
    EXPECT_EQ(f->levels[9].alpha, 50);
}

TEST_F(MenuFilterTest, APushDuringAFadeOutShowsTheNewLevel) {
    ASSERT_TRUE(MenuFilter::Push(0, 61, 100));
    ASSERT_TRUE(MenuFilter::Push(0, 71, 150));
    Frame();
    MenuFilter::Pop(160);
    Frame();
    ASSERT_TRUE(MenuFilter::Push(0, 75, 200));
    MenuFilter* f = MenuFilter::Get();
    EXPECT_EQ(f->levelCount, 2);
    EXPECT_EQ(f->levels[1].fadingOut, 0);
    for (int i = 0; i < 12; ++i)
        Frame();
    // Still there, drawn at the new level, and never popped by the cut-short fade.
    EXPECT_EQ(MenuFilter::Get(), f);
    EXPECT_EQ(f->levelCount, 2);
    EXPECT_EQ(DrawnAlpha(), 200);
}

TEST_F(MenuFilterTest, DrawStateScalesTheRectangle) {
    ASSERT_TRUE(MenuFilter::Push(0, 61, 255));
    Frame();
    MenuFilter* f = MenuFilter::Get();
    f->colorLevel = 128; // brightness leaves black black; alpha 255 x 255/255
    Frame();
    EXPECT_EQ(DrawnAlpha(), 255);
    f->alpha = 51;
    Frame();
    EXPECT_EQ(DrawnAlpha(), 51);
}

// The background picture effect.

class BgPictureFxTest : public MenuFilterTest {
protected:
    void SetUp() override {
        MenuFilterTest::SetUp();
        g_bgPictureFx = {};
    }
    void TearDown() override {
        g_bgPictureFx = {};
        MenuFilterTest::TearDown();
    }
    std::vector<u16> Opcodes() const {
        std::vector<u16> out;
        for (const u8* r = context.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r))
            out.push_back(Ov::Graphics::ReadCommandOpcode(r));
        return out;
    }
    const u8* FindCommand(u16 opcode) const {
        for (const u8* r = context.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r))
            if (Ov::Graphics::ReadCommandOpcode(r) == opcode) return Ov::Graphics::CommandPayload(r);
        return nullptr;
    }
};

TEST_F(BgPictureFxTest, ValuesStepToTheirTargetsAndStayThere) {
    SetBgPictureFxColor(0, 100, 50);
    SetBgPictureFxTargetColor(80, 100, 250);
    SetBgPictureFxColorFrames(4, 4, 0);
    SetBgPictureFxBrightness(64, 0, 255, 255, 55);
    StartBgPictureFx();
    EXPECT_EQ(g_bgPictureFx.active, 1);
    EXPECT_FLOAT_EQ(g_bgPictureFx.colorStep[0], 20.0f);
    UpdateBgPictureFx();
    EXPECT_FLOAT_EQ(g_bgPictureFx.colorStart[0], 20.0f);
    EXPECT_FLOAT_EQ(g_bgPictureFx.colorStart[1], 100.0f); // target equals start: unchanged
    EXPECT_FLOAT_EQ(g_bgPictureFx.colorStart[2], 250.0f); // frame count 0: at once
    for (int i = 0; i < 70; ++i)
        UpdateBgPictureFx();
    EXPECT_EQ(g_bgPictureFx.colorStart[0], 80.0f);
    EXPECT_EQ(g_bgPictureFx.level1Start, 255.0f);
    EXPECT_EQ(g_bgPictureFx.level2Start, 55.0f);

    ResetBgPictureFx();
    const i32 frame = g_bgPictureFx.frame;
    UpdateBgPictureFx();
    EXPECT_EQ(g_bgPictureFx.frame, frame); // off: nothing moves
    EXPECT_EQ(g_bgPictureFx.colorStart[0], 0.0f);
}

TEST_F(BgPictureFxTest, ShakeJumpsWithFullSmoothingAndStaysStillWithoutAmplitude) {
    SetBgPictureFxShake(2, 2.0f, 0.0f, 1.0f);
    StartBgPictureFx();
    for (int i = 0; i < 20; ++i) {
        UpdateBgPictureFx();
        EXPECT_EQ(g_bgPictureFx.shakeOffsetX, g_bgPictureFx.shakeTargetX);
        EXPECT_GE(g_bgPictureFx.shakeOffsetX, -1.0f);
        EXPECT_LT(g_bgPictureFx.shakeOffsetX, 1.0f);
        EXPECT_EQ(g_bgPictureFx.shakeOffsetY, 0.0f);
        EXPECT_EQ(g_bgPictureFx.shakePhase, (i + 1) % 2);
    }
}

TEST_F(BgPictureFxTest, SameSizeCaptureIsAPlainCopyAndASizeChangeClearsOnce) {
    auto background = std::make_shared<Ov::Graphics::Texture>();
    auto screen = std::make_shared<Ov::Graphics::Texture>();
    g_bgPictureFx.picture = background;
    g_bgPictureFx.captureWidth = 1920;
    g_bgPictureFx.captureHeight = 1080;

    CaptureMenuBackground(context, {screen, 1920, 1080});
    EXPECT_EQ(Opcodes(), (std::vector<u16>{0x0E, 0x02}));
    EXPECT_FLOAT_EQ(g_bgPictureFx.uvScale[0], 1.0f);

    context.Clear();
    CaptureMenuBackground(context, {screen, 1280, 720});
    EXPECT_EQ(Opcodes(), (std::vector<u16>{0x02, 0x04, 0x07, 0x10, 0x02}));
    EXPECT_FLOAT_EQ(g_bgPictureFx.uvScale[0], 1280.0f / 1920.0f);
    EXPECT_FLOAT_EQ(g_bgPictureFx.uvScale[1], 720.0f / 1080.0f);
    const u8* copy = FindCommand(0x10);
    ASSERT_NE(copy, nullptr);

    context.Clear();
    CaptureMenuBackground(context, {screen, 1280, 720});
    EXPECT_EQ(Opcodes(), (std::vector<u16>{0x10, 0x02}));
    EXPECT_EQ(background.use_count(), 2); // no reference outlives the recording
}

TEST_F(BgPictureFxTest, PictureQuadSamplesTheWholeCopyAndClampsBrightness) {
    g_bgPictureFx.picture = std::make_shared<Ov::Graphics::Texture>();
    SetBgPictureFxColor(10, 20, 30);
    SetBgPictureFxTargetColor(10, 20, 30);
    SetBgPictureFxBrightness(0, 300, 300, -5, -5);
    StartBgPictureFx();
    UpdateBgPictureFx();
    DrawBgPicture(context);
    EXPECT_EQ(Opcodes(), (std::vector<u16>{0x2A, 0x19, 0x18, 0x2D, 0x2D, 0x2D, 0x08, 0x09, 0x24}));
    const u8* vertexCommand = FindCommand(0x09);
    const u8* vertices = nullptr;
    std::memcpy(&vertices, vertexCommand, sizeof vertices);
    f32 v[4][5];
    std::memcpy(v, vertices, sizeof v);
    const f32 expect[4][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(v[i][k], expect[i][k], 1e-6) << i << "," << k;
    f32 color[4];
    std::memcpy(color, FindCommand(0x19), sizeof color);
    EXPECT_FLOAT_EQ(color[0] * 255.0f, 10.0f);
    EXPECT_FLOAT_EQ(color[3], 1.0f);
    const u8* stage = FindCommand(0x18);
    i32 mode = 0;
    f32 factors[8];
    std::memcpy(&mode, stage, 4);
    std::memcpy(factors, stage + 4, sizeof factors);
    EXPECT_EQ(mode, 6);
    EXPECT_FLOAT_EQ(factors[0], 1.0f); // 300 drawn as 255
    EXPECT_FLOAT_EQ(factors[4], 0.0f); // -5 drawn as 0
    EXPECT_FLOAT_EQ(factors[7], 1.0f);
}

} // namespace
