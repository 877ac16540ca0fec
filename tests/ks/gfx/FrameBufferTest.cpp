// The display side of the device: window textures, crops by mode, the present interval, the
// frame cycle's present and the read-back through staging memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ks/gfx/DeviceFixture.h"
#include "ks/gfx/FrameBuffer.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Video.h"
#include "nn/host/HostOptions.h"
#include "nvn/Queue.h"
#include "nvn/Texture.h"
#include "nvn/Window.h"
#include "support/RenderDevice.h"

namespace {

using kivo::test::GfxDevice;
using ks::gfx::FrameBuffer;
using ks::gfx::RenderDev;

class FrameBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        GfxDevice::get();
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(dev().isReady()) << "no OpenGL 4.5 context: " << dev().getStartupError();
    }
    RenderDev& dev() { return RenderDev::getInstance(); }

    // A frame buffer of its own over the device's pools.
    static FrameBuffer::InitArg arg(i32 operation, i32 performance) {
        FrameBuffer::InitArg a;
        a.device = &RenderDev::getInstance();
        a.operationMode = operation;
        a.performanceMode = performance;
        return a;
    }

    static void crop(const FrameBuffer& fb, i32 out[4]) { fb.getWindow()->getCrop(&out[0], &out[1], &out[2], &out[3]); }
};

TEST_F(FrameBufferTest, DeviceFrameBufferHasTwoWindowTexturesAndADepthTarget) {
    const FrameBuffer* fb = dev().getFrameBuffer();
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->getTextureCount(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        ASSERT_NE(fb->getTexture(i), nullptr);
        EXPECT_EQ(static_cast<u32>(fb->getTexture(i)->getFormat()),
                  RenderDev::displayTextureFormat(GfxDevice::param().deviceFlags));
        EXPECT_EQ(fb->getTexture(i)->getWidth(), 1920u);
        EXPECT_EQ(fb->getTexture(i)->getHeight(), 1080u);
    }
    ASSERT_NE(fb->getDepthTexture(), nullptr);
    EXPECT_EQ(static_cast<u32>(fb->getDepthTexture()->getFormat()), 0x35u);
    EXPECT_FALSE(fb->isTexture());
    EXPECT_TRUE(fb->isValid());
    EXPECT_EQ(dev().getDisplaySize().width, fb->getWidth());
}

TEST_F(FrameBufferTest, WindowFormatFollowsTheSrgbFlag) {
    EXPECT_EQ(RenderDev::displayTextureFormat(0x100021), 0x25u);
    EXPECT_EQ(RenderDev::displayTextureFormat(0x100025), 0x38u);
    EXPECT_EQ(RenderDev::displayTextureFormat(0x4), 0x38u);
    // Both are formats the host makes window textures in.
    for (u32 format : {0x25u, 0x38u}) {
        FrameBuffer::InitArg a = arg(1, 1);
        a.format = format;
        FrameBuffer fb;
        ASSERT_TRUE(fb.initialize(a));
        EXPECT_EQ(static_cast<u32>(fb.getColorTexture()->getFormat()), format);
    }
}

TEST_F(FrameBufferTest, PresentIntervalIsTwoAtThirtyFramesASecond) {
    ks::gfx::Video& video = ks::gfx::Video::getInstance();
    struct Case {
        i32 displayRate;
        i32 interval;
    };
    for (const Case c : {Case{30, 2}, Case{60, 1}}) {
        video.initialize({60, c.displayRate});
        EXPECT_EQ(RenderDev::displayPresentInterval(), c.interval);
        FrameBuffer::InitArg a = arg(1, 1);
        a.presentInterval = RenderDev::displayPresentInterval();
        FrameBuffer fb;
        ASSERT_TRUE(fb.initialize(a));
        EXPECT_EQ(fb.getWindow()->getPresentInterval(), c.interval);
    }
    video.initialize({60, 60});
}

TEST_F(FrameBufferTest, SizeAndCropFollowTheModes) {
    struct Case {
        i32 operation, performance;
        u32 width, height; // at start: by the performance mode alone
        i32 cropW, cropH;  // by both modes
    };
    const Case cases[] = {
        {1, 1, 1920, 1080, 1920, 1080},
        {0, 1, 1920, 1080, 1280, 720}, // docked size, handheld crop until the first change
        {1, 0, 1280, 720, 1280, 720},
        {0, 0, 1280, 720, 1280, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "modes " << c.operation << "/" << c.performance);
        FrameBuffer fb;
        ASSERT_TRUE(fb.initialize(arg(c.operation, c.performance)));
        EXPECT_EQ(fb.getWidth(), c.width);
        EXPECT_EQ(fb.getHeight(), c.height);
        EXPECT_EQ(fb.viewport.w, static_cast<i32>(c.width));
        i32 r[4];
        crop(fb, r);
        EXPECT_EQ(r[2], c.cropW);
        EXPECT_EQ(r[3], c.cropH);
        // The first change brings size and crop together.
        fb.updateMode(c.operation, c.performance);
        crop(fb, r);
        EXPECT_EQ(static_cast<i32>(fb.getWidth()), r[2]);
        EXPECT_EQ(static_cast<i32>(fb.getHeight()), r[3]);
        EXPECT_EQ(fb.scissor.h, r[3]);
    }
}

TEST_F(FrameBufferTest, AModeChangeIsAppliedByTheNextPresent) {
    FrameBuffer* fb = dev().getFrameBuffer();
    ks::gfx::platform::OperationChangeEventHandler& h = dev().getOperationChangeHandler();
    const i32 operation = h.getOperationMode(), performance = h.getPerformanceMode();
    h.onOperationModeChanged(0);
    EXPECT_TRUE(h.isChanged());
    const u32 before = fb->getWidth();
    dev().present(); // nothing recorded: only the mode change
    i32 r[4];
    crop(*fb, r);
    EXPECT_EQ(fb->getWidth(), 1280u);
    EXPECT_EQ(r[2], 1280);
    EXPECT_EQ(r[3], 720);
    EXPECT_EQ(dev().getDisplay().getWidth(), 1280u);
    EXPECT_FALSE(h.isChanged());
    h.onOperationModeChanged(1);
    h.onPerformanceModeChanged(1);
    dev().present();
    EXPECT_EQ(fb->getWidth(), 1920u);
    crop(*fb, r);
    EXPECT_EQ(r[3], 1080);
    (void)before;
    h.setModes(operation, performance);
    fb->updateMode(operation, performance);
}

TEST_F(FrameBufferTest, OnlyARecordedFramePresentsAndTheWindowTexturesTakeTurns) {
    FrameBuffer* fb = dev().getFrameBuffer();
    const u64 presents = dev().getPresentCount();
    dev().present();
    EXPECT_EQ(dev().getPresentCount(), presents) << "nothing was recorded";

    i32 acquired[2];
    for (i32& a : acquired) {
        dev().beginFrame();
        a = fb->getAcquiredIndex();
        EXPECT_TRUE(fb->isAcquirePending());
        EXPECT_EQ(fb->getColorTexture(), fb->getTexture(static_cast<u32>(a)));
        fb->activate();
        EXPECT_GT(dev().endCommandRecording(), 0u);
        EXPECT_EQ(dev().getRecordedFrames(), 1u);
        dev().present();
        EXPECT_EQ(dev().getRecordedFrames(), 0u);
        dev().waitForDisplay();
        EXPECT_FALSE(fb->isAcquirePending());
        dev().measureGpuTime();
        EXPECT_EQ(fb->getWindow()->getLastPresentedIndex(), a);
    }
    EXPECT_NE(acquired[0], acquired[1]);
    EXPECT_EQ(dev().getPresentCount(), presents + 2);
    // Presenting again without a new recording submits nothing.
    dev().present();
    EXPECT_EQ(dev().getPresentCount(), presents + 2);
}

TEST_F(FrameBufferTest, ActivationClearsTheWindowTextureByTheClearRecord) {
    FrameBuffer* fb = dev().getFrameBuffer();
    const f32 saved[4] = {fb->clearColor[0], fb->clearColor[1], fb->clearColor[2], fb->clearColor[3]};
    const f32 colour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    std::memcpy(fb->clearColor, colour, sizeof colour);
    dev().beginFrame();
    fb->activate();
    dev().endCommandRecording();
    dev().present();
    dev().waitForDisplay();
    dev().measureGpuTime();
    std::memcpy(fb->clearColor, saved, sizeof saved);
    u32 texel = 0;
    ASSERT_TRUE(dev().readPixels(*fb->getColorTexture(), 5, 5, 1, 1, &texel, sizeof texel));
    EXPECT_EQ(texel, 0xFFFF00FFu);
}

TEST_F(FrameBufferTest, ReadBackOfASevenPixelImageUsesA32BytePitch) {
    EXPECT_EQ(FrameBuffer::readBackPitch(7), 32u);
    EXPECT_EQ(FrameBuffer::readBackPitch(8), 32u);
    EXPECT_EQ(FrameBuffer::readBackPitch(9), 36u);
    EXPECT_EQ(FrameBuffer::readBackPitch(1920), 7680u);

    FrameBuffer::InitArg a = arg(1, 1);
    a.handheld = a.docked = {7, 3};
    FrameBuffer fb;
    ASSERT_TRUE(fb.initialize(a));
    std::vector<u32> texels(7 * 3);
    for (u32 i = 0; i < texels.size(); ++i)
        texels[i] = 0x01000000u * (i + 1) + 0x10203u * i;
    ASSERT_TRUE(fb.getColorTexture()->writeTexelsStrided(0, 0, 0, 0, 7, 3, 1, texels.data(), 0));

    // Rows packed at 28 bytes; the word after them is not touched.
    std::vector<u32> out(7 * 3 + 1, 0xA5A5A5A5u);
    fb.readBack(out.data(), 7 * 3 * 4);
    for (u32 i = 0; i < texels.size(); ++i)
        EXPECT_EQ(out[i], texels[i]) << "texel " << i;
    EXPECT_EQ(out.back(), 0xA5A5A5A5u);

    // Too small a destination, or none, is left alone.
    std::vector<u32> small(7 * 3, 0x5A5A5A5Au);
    fb.readBack(small.data(), 7 * 3 * 4 - 1);
    EXPECT_EQ(small[0], 0x5A5A5A5Au);
    fb.readBack(nullptr, 1024);
}

TEST_F(FrameBufferTest, ReadBackWithoutStagingMemoryLeavesTheDestination) {
    FrameBuffer::InitArg a = arg(1, 1);
    a.handheld = a.docked = {7, 3};
    FrameBuffer fb;
    ASSERT_TRUE(fb.initialize(a));
    // Take the whole large-buffer pool.
    const u32 all =
        dev().allocatePoolMemory(RenderDev::PoolLargeBuffer, dev().getPool(RenderDev::PoolLargeBuffer).size, 256);
    ASSERT_NE(all, 0u);
    std::vector<u32> out(7 * 3, 0xA5A5A5A5u);
    fb.readBack(out.data(), out.size() * 4);
    dev().freePoolMemory(RenderDev::PoolLargeBuffer, all);
    for (u32 v : out)
        EXPECT_EQ(v, 0xA5A5A5A5u);
}

TEST_F(FrameBufferTest, BindingAsTargetTakesTheColourAndDepthAndTurnsMultisampleOff) {
    FrameBuffer* fb = dev().getFrameBuffer();
    dev().beginFrame();
    dev().flushDeviceState();
    fb->bindAsRenderTarget(0, nullptr);
    EXPECT_EQ(dev().getDirtyWord() & RenderDev::DirtyMultisample, RenderDev::DirtyMultisample);
    EXPECT_FALSE(dev().getMultisampleState().multisampleEnable);
    dev().endCommandRecording();
    dev().present();
    dev().waitForDisplay();
    dev().measureGpuTime();
}

// Width and height from a PNG file's header, or {0, 0} when it is not one.
std::pair<u32, u32> pngSize(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return {0, 0};
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(h, signature, 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0) return {0, 0};
    const auto be = [&](int o) { return u32{h[o]} << 24 | u32{h[o + 1]} << 16 | u32{h[o + 2]} << 8 | h[o + 3]; };
    return {be(16), be(20)};
}

TEST_F(FrameBufferTest, ScreenshotsArePngFilesOfTheCropForTheRunsFrames) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kivo-shots-" + std::to_string(::getpid())) / "out";
    nn::host::HostOptions& o = nn::host::Options();
    const nn::host::HostOptions saved = o;
    o.screenshotDir = dir.string();
    FrameBuffer::InitArg a = arg(0, 0); // handheld: a 1280x720 crop of the docked textures
    a.handheld = {12, 5};
    a.docked = {16, 8};
    FrameBuffer fb;
    ASSERT_TRUE(fb.initialize(a));
    const u64 base = fb.getWindow()->getPresentCount();
    o.frames = static_cast<i64>(base) + 2; // the last of them is shown during shut-down
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(fb.acquire());
        dev().getQueue().presentTexture(fb.getWindow(), fb.getAcquiredIndex());
    }
    o = saved;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    char first[32], second[32];
    std::snprintf(first, sizeof first, "frame-%06llu.png", static_cast<unsigned long long>(base));
    std::snprintf(second, sizeof second, "frame-%06llu.png", static_cast<unsigned long long>(base + 1));
    EXPECT_EQ(names, (std::vector<std::string>{first, second}));
    for (const std::string& n : names)
        EXPECT_EQ(pngSize(dir / n), (std::pair<u32, u32>{12, 5}));
    std::filesystem::remove_all(dir.parent_path());
}

} // namespace
