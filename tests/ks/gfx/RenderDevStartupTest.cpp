// Start-up failures end in a message and a device that is not ready, never in a crash. Each
// case runs in a fresh process: the device is brought up once per process.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "ks/gfx/GfxInitParam.h"
#include "ks/gfx/RenderDev.h"
#include "ks/memory/MemoryPool.h"
#include "support/RegisteredPool.h"

namespace {

void startAndReport(ks::memory::MemoryPool* vram) {
    kivo::test::RegisteredPool graphics(16u << 20, "gfx");
    ks::gfx::GfxInitParam param;
    param.devicePool = vram;
    param.uploadSizes[0] = param.uploadSizes[1] = 0x40000;
    ks::gfx::RenderDev& d = ks::gfx::RenderDev::getInstance();
    d.initialize(graphics.get(), nullptr, nullptr, 0, param);
    const f32 zero[4] = {};
    d.beginFrame();
    d.setBlendState(0, zero);
    d.drawGeometry(ks::gfx::GeometryCore{}, 0);
    d.endCommandRecording();
    d.present();
    d.measureGpuTime();
    const bool ready = d.isReady();
    d.finalize();
    std::exit(ready || d.getStartupError() == nullptr ? 1 : 0);
}

TEST(RenderDevStartupDeathTest, NoGlContextNamesTheEglCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
            setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", 1);
            startAndReport(nullptr);
        },
        ::testing::ExitedWithCode(0), "render device could not start: egl[A-Za-z]+");
}

TEST(RenderDevStartupDeathTest, AVramPoolTooSmallForTheHeapIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kivo::test::RegisteredPool vram(64u << 20, "vram");
            startAndReport(vram.get());
        },
        ::testing::ExitedWithCode(0), "too little room for the GPU heap");
}

} // namespace
