// The graphics-system module's parameter record and its shutdown polls.
#include <png.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ks/fw/FwTestSupport.h"
#include "ks/fw/GfxSystemModule.h"
#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/gfx/DelayDisposable.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/FrameBuffer.h"
#include "ks/gfx/GfxInitParam.h"
#include "ks/gfx/RenderDev.h"
#include "ks/memory/MemoryPool.h"
#include "nn/host/HostOptions.h"
#include "support/ContentShaderGroups.h"
#include "shaders/ShaderTool.h"

namespace ks::fw {
namespace {

class LoggedDisposer : public ks::gfx::DelayDisposableVsync {
public:
    LoggedDisposer(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    ~LoggedDisposer() override { log.push_back(name + " released"); }
    void dispose() override { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
};

TEST(GfxSystemModuleTest, ModuleConfigurationWordsDecodeToTheParameterRecord) {
    const ks::gfx::GfxInitParam expected;
    // The same values as the graphics system's own defaults, word for word.
    const ks::gfx::GfxInitParam p = GfxSystemModule::toInitParam(GfxSystemConfig{});
    EXPECT_EQ(p.modelCapacity, 256);
    EXPECT_EQ(p.textureCapacity, 4096);
    EXPECT_EQ(p.lightCapacity, 512);
    EXPECT_EQ(p.frameMemorySize, 0x1100000u);
    EXPECT_EQ(p.recordPoolCapacity, 1024u);
    EXPECT_EQ(p.primitiveMemorySize, 0x800000u);
    EXPECT_EQ(p.scratchRecordCount, 2048u);
    EXPECT_EQ(p.gpuFrameMemorySize, 64u);
    EXPECT_EQ(p.commandMemorySize, 0x800000u);
    EXPECT_EQ(p.shaderCapacity, 4096u);
    EXPECT_EQ(p.sizeWord, 0x8000000u);
    EXPECT_EQ(p.deviceFlags, 0x100021u);
    EXPECT_EQ(p.uploadSizes[0], 0x1000000u);
    EXPECT_EQ(p.uploadSizes[1], 0x1000000u);
    EXPECT_EQ(p.occlusionQueryCapacity, 1024u);
    EXPECT_EQ(p.devicePool, nullptr);
    EXPECT_EQ(p.unusedWords[0] | p.unusedWords[1] | p.unusedByte, 0u);
    // Field for field the graphics system's own defaults.
    EXPECT_EQ(p.frameMemorySize, expected.frameMemorySize);
    EXPECT_EQ(p.commandMemorySize, expected.commandMemorySize);
}

TEST(GfxSystemModuleTest, TheModuleIsBusyWhileDisposalsArePendingAndTicksThemPerPoll) {
    test::TestPool pool(8u << 20, "gfx");
    GfxSystemModuleDesc desc;
    desc.pool = pool.get();
    GfxSystemModule module(desc);
    module.initialize();
    ASSERT_NE(module.getCore(), nullptr);
    std::vector<std::string> log;
    module.getCore()->addDelayDisposable(new LoggedDisposer(log, "a"));
    int polls = 0;
    while (module.isBusy())
        ASSERT_LT(++polls, 30000);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a released"}));
    EXPECT_GE(polls, 2);
    module.finalize();
}

// A headless game frame loop of the module alone: every frame clears screen 0 through its clear
// batch (and, with `rect`, draws a red rectangle in the middle through the geometry group), and
// the screenshots show it. Runs in a fresh process: the device comes up once per process.
[[noreturn]] void runClearedFrames(const std::string& dir, bool rect) {
    nn::host::Options().screenshotDir = dir;
    constexpr u64 kVram = 984ull << 20;
    void* vram = mmap(nullptr, kVram, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ks::memory::MemoryPoolDesc d;
    d.memory = vram;
    d.size = kVram;
    d.name = "vram";
    d.kind = ks::memory::MemoryPoolKindDl;
    test::TestPool pool(160u << 20, "gfx");
    GfxSystemModuleDesc desc;
    desc.pool = pool.get();
    desc.config.vramPool = ks::memory::createMemoryPool(d);
    GfxSystemModule module(desc);
    module.initialize();
    ks::gfx::RenderDev& device = ks::gfx::RenderDev::getInstance();
    if (!device.isReady()) {
        std::fprintf(stderr, "no OpenGL 4.5 context: %s\n", device.getStartupError());
        std::exit(0);
    }
    ks::gfx::FrameBuffer* fb = device.getFrameBuffer();
    const f32 colour[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    std::copy(colour, colour + 4, fb->clearColor);
    ks::gfx::RectRenderer square;
    if (rect) {
        kivo::test::RegisterShapeMaterials(*module.getCore()->getShaderDb());
        square.setVertexColor(0xFF0000FFu);
        square.noDepth = 1;
        square.wireframe = 0;
        square.cornerOrder = 2;
        const f32 w = static_cast<f32>(fb->getWidth()), h = static_cast<f32>(fb->getHeight());
        square.setRect(w / 4, h / 4, w * 3 / 4, h * 3 / 4);
    }
    for (int f = 0; f < 3; ++f) {
        module.beginFrame();
        module.update(FrameUpdateContext{1.0f / 60.0f, 1.0f, 1});
        module.preDraw();
        module.draw();
        if (rect) square.createDrawingBatch(nullptr, ks::gfx::LayerPosition{12, 128}, ks::gfx::makeScreenId(0));
        module.endFrame();
    }
    const u32 passes = module.getCore()->getStatistics().words[ks::gfx::FrameStatistics::PassesDrawn];
    module.finalize();

    // The second presented frame, as written.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string file = dir + "/frame-000001.png";
    std::vector<u8> pixels;
    bool read = png_image_begin_read_from_file(&image, file.c_str()) != 0;
    if (read) {
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    }
    if (!read) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        std::filesystem::remove_all(dir);
        std::exit(2);
    }
    // This runs in the death test's own process, whose directory no parent removes.
    std::filesystem::remove_all(dir);
    const u8* mid = pixels.data() + (u64{image.height / 2} * image.width + image.width / 2) * 4;
    const bool cleared = pixels[0] == 0 && pixels[2] == 255;
    const bool middle = rect ? mid[0] == 255 && mid[1] == 0 && mid[2] == 0 && mid[3] == 255
                             : mid[0] == 0 && (mid[1] == 127 || mid[1] == 128) && mid[2] == 255 && mid[3] == 255;
    const bool ok = cleared && middle && passes == (rect ? 2u : 1u);
    std::fprintf(stderr, "%s: %u passes, pixel %u %u %u %u\n",
                 ok ? (rect ? "rectangle drawn" : "screen 0 cleared") : "wrong pixels", passes, mid[0], mid[1], mid[2],
                 mid[3]);
    std::exit(ok ? 0 : 3);
}

TEST(GfxSystemModuleDeathTest, EveryHeadlessFrameClearsScreenZeroAndTheScreenshotShowsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("kivo-clear-" + std::to_string(::getpid()))).string();
    EXPECT_EXIT(runClearedFrames(dir, false), ::testing::ExitedWithCode(0), "screen 0 cleared|no OpenGL 4.5 context");
    std::filesystem::remove_all(dir);
}

TEST(GfxSystemModuleDeathTest, AGeometryDrawnInTheFrameShowsInTheScreenshot) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("kivo-rect-" + std::to_string(::getpid()))).string();
    EXPECT_EXIT(runClearedFrames(dir, true), ::testing::ExitedWithCode(0), "rectangle drawn|no OpenGL 4.5 context");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace ks::fw
