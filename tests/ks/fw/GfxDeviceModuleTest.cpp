// The graphics-system module brings the render device up at start-up, runs its frame cycle in
// the frame hooks and lets it follow the console's operation mode.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include "ks/fw/FwTestSupport.h"
#include "ks/fw/GfxSystemModule.h"
#include "ks/gfx/FrameBuffer.h"
#include "ks/gfx/RenderDev.h"
#include "ks/memory/MemoryPool.h"
#include "ks/system/System.h"
#include "nn/oe/ApplicationServices.h"
#include "support/RenderDevice.h"

namespace ks::fw {
namespace {

// A "vram" pool the size of the real area, reserved and not committed.
class ReservedVram {
public:
    static constexpr u64 kSize = 984ull << 20;
    ReservedVram() {
        memory = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ks::memory::MemoryPoolDesc d;
        d.memory = memory;
        d.size = kSize;
        d.name = "vram";
        d.kind = ks::memory::MemoryPoolKindDl;
        pool = ks::memory::createMemoryPool(d);
    }
    ~ReservedVram() {
        if (pool != nullptr) pool->~MemoryPool();
        munmap(memory, kSize);
    }
    void* memory = nullptr;
    ks::memory::MemoryPool* pool = nullptr;
};

void runFrame(GfxSystemModule& m) {
    m.beginFrame();
    m.preDraw();
    m.draw();
    m.endFrame();
}

TEST(GfxDeviceModuleTest, StartUpBringsTheDeviceUpAndFramesPresentAndFollowTheOperationMode) {
    ReservedVram vram;
    test::TestPool gfx(160u << 20, "gfx");
    GfxSystemModuleDesc desc;
    desc.pool = gfx.get();
    desc.config.vramPool = vram.pool;
    ks::gfx::RenderDev& device = ks::gfx::RenderDev::getInstance();
    ks::system::System& system = ks::system::System::getInstance();
    nn::oe::SetOperationModeChangedNotificationEnabled(true);
    nn::oe::host::PostOperationMode(1);
    nn::oe::host::PostPerformanceMode(1);
    system.update();
    system.update();
    system.operationMode = 1;
    system.performanceMode = 1;
    {
        GfxSystemModule module(desc);
        module.initialize();
        if (!device.isReady()) {
            module.finalize();
            KIVO_SKIP_WITHOUT_RENDER_DEVICE(false) << "no OpenGL 4.5 context: " << device.getStartupError();
        }
        ks::gfx::FrameBuffer* fb = device.getFrameBuffer();
        ASSERT_NE(fb, nullptr);
        EXPECT_EQ(fb->getWidth(), 1920u);
        const u64 presents = device.getPresentCount();
        runFrame(module);
        runFrame(module);
        // A frame is presented at the start of the next one.
        EXPECT_EQ(device.getPresentCount(), presents + 1);
        EXPECT_FALSE(fb->isAcquirePending());

        // Handheld: the next present re-crops.
        nn::oe::host::PostOperationMode(0);
        system.update();
        EXPECT_EQ(fb->getWidth(), 1920u) << "applied by the present, not at once";
        runFrame(module);
        EXPECT_EQ(fb->getWidth(), 1280u);
        EXPECT_EQ(device.getDisplay().getWidth(), 1280u);
        nn::oe::host::PostOperationMode(1);
        system.update();
        runFrame(module);
        EXPECT_EQ(fb->getHeight(), 1080u);

        module.finalize();
        EXPECT_FALSE(device.isInitialized());
        // A mode change after the device is gone reaches no handler.
        nn::oe::host::PostOperationMode(0);
        system.update();
    }
    nn::oe::host::PostOperationMode(1);
    system.update();
    nn::oe::SetOperationModeChangedNotificationEnabled(false);
}

} // namespace
} // namespace ks::fw
