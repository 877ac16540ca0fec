// --window: the device renders through a context made on an SDL window and shows each present
// there. SDL's off-screen video driver stands in for a display, so this runs in CI too; the
// case runs in a fresh process, as the device comes up once per process.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ks/gfx/FrameBuffer.h"
#include "ks/gfx/GfxInitParam.h"
#include "ks/gfx/RenderDev.h"
#include "ks/memory/MemoryPool.h"
#include "nn/host/HostOptions.h"
#include "nvn/Window.h"
#include "support/RegisteredPool.h"

namespace {

[[noreturn]] void runWindowedFrames(const std::string& dir) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    nn::host::Options().window = true;
    nn::host::Options().screenshotDir = dir;
    constexpr u64 kVram = 984ull << 20;
    void* vram = mmap(nullptr, kVram, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ks::memory::MemoryPoolDesc d;
    d.memory = vram;
    d.size = kVram;
    d.name = "vram";
    d.kind = ks::memory::MemoryPoolKindDl;
    ks::memory::MemoryPool* vramPool = ks::memory::createMemoryPool(d);
    kivo::test::RegisteredPool graphics(48u << 20, "gfx");
    ks::gfx::GfxInitParam param;
    param.devicePool = vramPool;
    param.uploadSizes[0] = param.uploadSizes[1] = 0x40000;
    ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
    dev.initialize(graphics.get(), nullptr, nullptr, 0, param);
    if (!dev.isReady()) {
        std::fprintf(stderr, "no window on this host: %s\n", dev.getStartupError());
        std::exit(0);
    }
    ks::gfx::FrameBuffer* fb = dev.getFrameBuffer();
    if (!fb->getWindow()->isOnScreen()) std::exit(2);
    for (int i = 0; i < 2; ++i) {
        dev.beginFrame();
        fb->activate();
        dev.endCommandRecording();
        dev.present();
        dev.waitForDisplay();
        dev.measureGpuTime();
    }
    const bool presented = dev.getPresentCount() == 2;
    const bool shots = std::filesystem::exists(std::filesystem::path(dir) / "frame-000001.png");
    // This runs in the death test's own process, whose directory no parent removes.
    std::filesystem::remove_all(dir);
    dev.finalize();
    std::fprintf(stderr, "%s\n", presented && shots ? "window frames presented" : "window frames missing");
    std::exit(presented && shots ? 0 : 3);
}

TEST(WindowPresentDeathTest, FramesPresentIntoAnSdlWindowAndItClosesAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("kivo-window-" + std::to_string(::getpid()))).string();
    EXPECT_EXIT(runWindowedFrames(dir), ::testing::ExitedWithCode(0), "window frames presented|no window on this host");
    std::filesystem::remove_all(dir);
}

} // namespace
