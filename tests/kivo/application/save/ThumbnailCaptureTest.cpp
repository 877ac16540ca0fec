// The save thumbnail's capture: its states against a recording command list, and one capture
// on the headless render device — a known screen copied into "thumbnailRtt", with a banner
// drawn over part of it, read back, encoded within the save's 102,400 bytes and decoded
// upright again.
#include "kivo/application/menu/MenuSaveLoadThumbnail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstring>
#include <vector>

#include "kivo/application/draw/FrameDraw.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailDecoder.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailSlots.h"
#include "kivo/framework/MenuRequestFlags.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/TextureFactory.h"
#include "ov/jpeg/KestoCodec.h"
#include "ov/threading/KestoThreadManager.h"
#include "shaders/ShaderTool.h"
#include "support/ContentShaderGroups.h"
#include "ov/memory/Memory.h"
#include "writers/BtxWriter.h"
#include "writers/PictureContainerWriter.h"
#include "support/RenderDevice.h"

using namespace Kivo::Application::MenuSaveLoad;
using Capture = MenuSaveLoadThumbnail;
using kivo::test::GfxCore;

namespace {

std::vector<u16> Opcodes(const Ov::Graphics::CommandContext& list) {
    std::vector<u16> out;
    for (const u8* r = list.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r))
        out.push_back(Ov::Graphics::ReadCommandOpcode(r));
    return out;
}

bool Contains(const std::vector<u16>& ops, u16 op) {
    return std::find(ops.begin(), ops.end(), op) != ops.end();
}

// Without a graphics manager the capture still walks its states (no target, no picture): the
// save then goes ahead without a thumbnail instead of waiting for one.
TEST(ThumbnailCapture, StatesRunWithoutADevice) {
    Ov::Jpeg::Kesto::KestoCodec codec;
    Capture c;
    Kivo::Application::FrameDrawHook& hook = Kivo::Application::g_frameDrawHook;
    EXPECT_EQ(c.state, Capture::Idle);
    u8& requestFlag = Kivo::Framework::g_globalRequestFlags[CaptureRequestFlag];
    requestFlag = 0;

    // Kind 0: no picture, straight to ready; a second Start does nothing until it closes.
    c.Start(0, 0);
    EXPECT_EQ(c.state, Capture::Ready);
    EXPECT_EQ(requestFlag, 0);
    c.Start(2, 0);
    EXPECT_EQ(c.state, Capture::Ready);
    EXPECT_EQ(hook.inUse, 0);
    EXPECT_EQ(c.Update(), Capture::Ready);
    c.closeRequested = 1;
    EXPECT_EQ(c.Update(), Capture::Finish);
    EXPECT_EQ(c.Update(), Capture::Finished);
    EXPECT_EQ(c.Update(), Capture::Idle);

    int called = 0;
    c.drawCallback = [&called](Ov::Graphics::CommandContext&) { ++called; };
    c.Start(2, 3);
    EXPECT_EQ(c.state, Capture::CopyScreen);
    EXPECT_EQ(c.kind, 2);
    EXPECT_EQ(c.chapterValue, 3);
    EXPECT_EQ(c.closeRequested, 0);
    EXPECT_EQ(requestFlag, 1);
    requestFlag = 0;
    ASSERT_EQ(hook.inUse, 1);
    EXPECT_EQ(hook.object, &c);

    Ov::Graphics::CommandContext list;
    list.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(0, 4096));
    // Waiting states leave the hook's state alone; the callback runs once.
    const struct {
        i32 before, after;
        bool byHook;
    } steps[] = {
        {Capture::CopyScreen, Capture::LoadResources, true},    {Capture::LoadResources, Capture::WaitResources, false},
        {Capture::WaitResources, Capture::DrawOverlays, false}, {Capture::DrawOverlays, Capture::OneMoreFrame, true},
        {Capture::OneMoreFrame, Capture::ReadBack, true},       {Capture::ReadBack, Capture::WaitReadBack, false},
        {Capture::WaitReadBack, Capture::StartEncode, false},   {Capture::StartEncode, Capture::WaitEncode, false}};
    for (const auto& s : steps) {
        ASSERT_EQ(c.state, s.before);
        if (s.byHook) {
            c.Update(); // not the update's step: nothing moves
            EXPECT_EQ(c.state, s.before);
            hook.function(hook.object, list, nullptr);
        } else {
            c.DrawHook(list, nullptr);
            EXPECT_EQ(c.state, s.before);
            c.Update();
        }
        EXPECT_EQ(c.state, s.after);
    }
    EXPECT_EQ(called, 1);
    EXPECT_EQ(c.readbackDone, 1);
    for (int i = 0; i < 200 && c.state == Capture::WaitEncode; ++i) {
        c.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(c.state, Capture::Ready);
    EXPECT_EQ(c.encodeDone, 1);
    EXPECT_EQ(c.Jpeg(), nullptr);
    EXPECT_EQ(c.JpegSize(), 0);
    SetSaveLoadWindowCloseFlag(&c);
    while (c.state != Capture::Idle)
        c.Update();
    EXPECT_EQ(hook.inUse, 1); // the hook stays registered while the capture lives
}

// The background drawing, unlike the one-shot callback, runs at every hook call until it is
// cleared, and takes the free hook without a capture.
TEST(ThumbnailCapture, TheBackgroundDrawingStaysUntilCleared) {
    Kivo::Application::FrameDrawHook& hook = Kivo::Application::g_frameDrawHook;
    const Kivo::Application::FrameDrawHook saved = hook;
    hook = {};
    {
        Capture c;
        int background = 0, once = 0;
        c.SetBackgroundDraw([&background](Ov::Graphics::CommandContext&) { ++background; });
        ASSERT_EQ(hook.inUse, 1);
        EXPECT_EQ(hook.object, &c);
        c.drawCallback = [&once](Ov::Graphics::CommandContext&) { ++once; };
        Ov::Graphics::CommandContext list;
        list.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(0, 4096));
        for (int frame = 0; frame < 3; ++frame)
            hook.function(hook.object, list, nullptr);
        EXPECT_EQ(background, 3);
        EXPECT_EQ(once, 1);
        EXPECT_EQ(c.state, Capture::Idle) << "no capture was started";
        c.ClearBackgroundDraw();
        hook.function(hook.object, list, nullptr);
        EXPECT_EQ(background, 3);
        EXPECT_FALSE(c.HasBackgroundDraw());
    }
    EXPECT_EQ(hook.inUse, 0) << "the capture gives the hook back when it goes";
    hook = saved;
}

class ThumbnailCaptureGfx : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    static constexpr u32 SceneW = 768, SceneH = 432;

    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
        ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), shaderArcs));
        g = std::make_unique<Ov::Graphics::ksGraphics::KestoGraphicsManager>(SceneW, SceneH, SceneW, SceneH,
                                                                             core.pool.get());
        g->Initialize();
    }
    void TearDown() override { g.reset(); }

    // Runs `list` as one presented frame.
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

    GfxCore core{GfxCore::smallParam()};
    std::vector<kivo::tools::Bytes> shaderArcs = kivo::test::ContentShaderArchives({"kesto", "copy", "sprite"});
    std::unique_ptr<Ov::Graphics::ksGraphics::KestoGraphicsManager> g;
};

TEST_F(ThumbnailCaptureGfx, AScreenIsCapturedEncodedAndDecodedUpright) {
    // The screen the frame drew: four quadrants, red and green above, blue and white below,
    // drawn as rectangles into a render target as the game's frame is.
    const u8 quadrants[4][4] = {{230, 20, 20, 255}, {20, 200, 40, 255}, {30, 40, 220, 255}, {250, 250, 250, 255}};
    Ov::Graphics::TextureDescription sceneDesc;
    sceneDesc.name = "scene";
    sceneDesc.width = SceneW;
    sceneDesc.height = SceneH;
    sceneDesc.renderTarget = 1;
    std::shared_ptr<Ov::Graphics::Texture> screen = g->CreateRenderTexture(sceneDesc);
    ASSERT_NE(screen, nullptr);
    struct ColorVertex {
        u8 color[4];
        f32 position[3];
    };
    ColorVertex rects[8];
    for (int q = 0; q < 4; ++q) {
        const f32 x0 = f32(q % 2) * SceneW / 2, y0 = f32(q / 2) * SceneH / 2;
        rects[2 * q] = {{quadrants[q][0], quadrants[q][1], quadrants[q][2], 255}, {x0, y0, 0}};
        rects[2 * q + 1] = {{quadrants[q][0], quadrants[q][1], quadrants[q][2], 255},
                            {x0 + SceneW / 2, y0 + SceneH / 2, 0}};
    }
    const f32 ortho[16] = {2.0f / SceneW, 0, 0, 0, 0, -2.0f / SceneH, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Ov::Graphics::CommandContext scene;
    NewList(scene);
    scene.SetResource(screen.get());
    scene.PushVec4(0, 0, 480, 270);
    scene.SetState13(0, 0);
    scene.PushMatrixA(ortho);
    scene.PushMatrixB(identity);
    scene.SetMatrix(identity);
    scene.SetState2A(0x64);
    scene.SetVertexData(rects);
    scene.Draw(6, 8);
    Frame(scene);
    Ov::Jpeg::Kesto::KestoCodec codec;
    Capture c;
    ASSERT_NE(c.renderTarget, nullptr);
    c.Start(2, 0);
    Ov::Graphics::CommandContext first;
    NewList(first);
    c.DrawHook(first, screen.get());
    EXPECT_TRUE(Contains(Opcodes(first), 0x24));
    Frame(first);
    c.Update();
    ASSERT_EQ(c.state, Capture::WaitResources);
    // The banner container as its file would bring it: one picture, clear above and magenta
    // below, drawn over the copy.
    std::vector<u8> banner(64 * 36 * 4, 0);
    for (u32 i = 64 * 18 * 4; i < banner.size(); i += 4) {
        banner[i] = 255;
        banner[i + 2] = 255;
        banner[i + 3] = 255;
    }
    const kivo::tools::Bytes container =
        kivo::tools::pictureContainer({kivo::tools::btxFromRgba("banner", 64, 36, banner)});
    Capture::Resource& r = c.resources[0];
    r.data = static_cast<u8*>(Ov::Memory::Allocate(container.size(), 16, Ov::Memory::MS_SAVELOAD, "test", 1));
    ASSERT_NE(r.data, nullptr);
    std::memcpy(r.data, container.data(), container.size());
    r.size = i32(container.size());
    c.Update();
    ASSERT_EQ(c.state, Capture::DrawOverlays);
    ASSERT_NE(c.images[0], nullptr);
    Ov::Graphics::CommandContext second;
    NewList(second);
    c.DrawHook(second, screen.get());
    Frame(second);
    Ov::Graphics::CommandContext third;
    NewList(third);
    c.DrawHook(third, screen.get());
    Frame(third);
    ASSERT_EQ(c.state, Capture::ReadBack);
    for (int i = 0; i < 400 && c.state != Capture::Ready; ++i) {
        c.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(c.state, Capture::Ready);
    ASSERT_NE(c.Jpeg(), nullptr);
    EXPECT_GT(c.JpegSize(), 0);
    EXPECT_LE(c.JpegSize(), i32(ThumbnailJpegBytes));

    std::vector<u8> decoded(ThumbnailPixelBytes);
    Ov::Jpeg::JpegDecodeParams p;
    p.data = c.Jpeg();
    p.dataSize = u32(c.JpegSize());
    p.pixels = decoded.data();
    p.pixelsCapacity = ThumbnailPixelBytes;
    Ov::Jpeg::JpegImageInfo info;
    ASSERT_GE(codec.Decode(p, &info), 0);
    EXPECT_EQ(info.width, ThumbnailWidth);
    EXPECT_EQ(info.height, ThumbnailHeight);
    // The middle of each quadrant, upright: red at the top left; the banner covers the lower half.
    const u8 magenta[4] = {255, 0, 255, 255};
    for (int q = 0; q < 4; ++q) {
        const u8* expected = q < 2 ? quadrants[q] : magenta;
        const u32 x = (q % 2) * ThumbnailWidth / 2 + ThumbnailWidth / 4;
        const u32 y = (q / 2) * ThumbnailHeight / 2 + ThumbnailHeight / 4;
        const u8* px = &decoded[(y * ThumbnailWidth + x) * 4];
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(px[ch], expected[ch], 12) << "quadrant " << q << " channel " << ch << " got " << int(px[0])
                                                  << "," << int(px[1]) << "," << int(px[2]);
    }

    // The row of the slot just saved draws the capture's own target; a row of a listed save
    // draws the layout texture its decoded thumbnail was written into, upright.
    EXPECT_GE(c.renderTarget->GetInstanceId(), 0);
    {
        Ov::Threading::Kesto::KestoThreadManager threads;
        MenuSaveLoadThumbnailDecoder d;
        auto slots = std::make_unique<ThumbnailSlot[]>(ThumbnailSlotCount);
        ASSERT_TRUE(d.Request(5, c.Jpeg(), u32(c.JpegSize())));
        slots[5].state = ThumbnailSlot::Requested;
        for (int i = 0; i < 2000 && slots[5].state == ThumbnailSlot::Requested; ++i) {
            UploadSlotThumbnail(d, slots.get(), 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(slots[5].state, ThumbnailSlot::Holds);
        ASSERT_NE(slots[5].picture, nullptr);
        // The slot's holder, which the row takes, draws that layout texture.
        EXPECT_EQ(slots[5].holder.BackEndTexture(), slots[5].picture.get());
        EXPECT_EQ(slots[6].holder.BackEndTexture(), nullptr);
        std::vector<u8> shown(ThumbnailPixelBytes);
        ASSERT_TRUE(g->ReadTexturePixels(slots[5].picture.get(), shown.data(), shown.size()));
        const u32 topLeft = ((ThumbnailHeight / 4) * ThumbnailWidth + ThumbnailWidth / 4) * 4;
        const u32 bottom = ((3 * ThumbnailHeight / 4) * ThumbnailWidth + ThumbnailWidth / 4) * 4;
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(shown[topLeft + ch], decoded[topLeft + ch]) << ch;
            EXPECT_EQ(shown[bottom + ch], decoded[bottom + ch]) << ch;
        }
        ReleaseThumbnailSlots(slots.get());
        EXPECT_EQ(slots[5].picture, nullptr);
        d.Reset();
    }

    // Closing frees the picture and the capture is idle again.
    c.closeRequested = 1;
    while (c.state != Capture::Idle)
        c.Update();
    EXPECT_EQ(c.pixels, nullptr);
    EXPECT_EQ(c.jpeg, nullptr);
    EXPECT_EQ(c.JpegSize(), 0);
}

} // namespace
