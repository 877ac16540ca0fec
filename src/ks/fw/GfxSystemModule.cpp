#include "ks/fw/GfxSystemModule.h"

#include "ks/gfx/FrameBuffer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/GfxInitParam.h"
#include "ks/gfx/RenderDev.h"
#include "ks/system/System.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::fw {

namespace {
ks::gfx::GfxConfig toCoreConfig(const GfxSystemConfig& c) {
    ks::gfx::GfxConfig g;
    g.word0 = c.word0;
    g.half0 = c.half0;
    g.half1 = c.half1;
    g.dword0 = c.dword0;
    g.dword1 = c.dword1;
    g.dword2 = c.dword2;
    g.word1 = c.word1;
    g.word2 = c.word2;
    g.word3 = c.word3;
    g.dword3 = c.dword3;
    g.word4 = c.word4;
    g.word5 = c.word5;
    g.word6 = c.word6;
    g.byte0 = c.byte0;
    return g;
}
} // namespace

GfxSystemModule::GfxSystemModule(const GfxSystemModuleDesc& desc)
    : pool(desc.pool), vramPool(desc.config.vramPool), config(desc.config) {
    name = "GfxSystemModule";
}

GfxSystemModule::~GfxSystemModule() {
    destroyCore();
}

void GfxSystemModule::initialize() {
    destroyCore();
    if (pool == nullptr) return;
    void* memory = pool->allocate(sizeof(ks::gfx::Gfx), 16);
    if (memory == nullptr) return;
    core = ::new (memory) ks::gfx::Gfx(pool, vramPool, toCoreConfig(config));
    startDevice();
}

void GfxSystemModule::startDevice() {
    ks::gfx::RenderDev& device = ks::gfx::RenderDev::getInstance();
    if (device.isInitialized()) return; // another module's
    ks::system::System& system = ks::system::System::getInstance();
    device.setInitialModes(system.operationMode, system.performanceMode);
    ks::gfx::GfxInitParam param;
    param.devicePool = vramPool;
    device.initialize(pool, nullptr, core->getGpuMemoryHolders(), ks::gfx::Gfx::GpuMemoryHolderCount, param);
    deviceStarted = 1;
    // The device follows the operation mode from here on.
    if (device.isReady()) system.getEvents().addListener(&device.getOperationChangeHandler());
}

void GfxSystemModule::stopDevice() {
    if (!deviceStarted) return;
    deviceStarted = 0;
    ks::gfx::RenderDev& device = ks::gfx::RenderDev::getInstance();
    if (ks::system::System* system = ks::system::System::peekInstance())
        system->getEvents().removeListener(&device.getOperationChangeHandler());
    device.finalize();
}

void GfxSystemModule::finalize() {
    destroyCore();
}

bool GfxSystemModule::isBusy() {
    if (core == nullptr || !core->hasPendingJobs()) return false;
    core->pollJobs();
    return true;
}

void GfxSystemModule::beginFrame() {
    if (core == nullptr) return;
    core->beginFrame();
    if (deviceStarted) {
        ks::gfx::RenderDev& device = ks::gfx::RenderDev::getInstance();
        device.measureGpuTime();
        device.beginFrame();
    }
}

void GfxSystemModule::update(const FrameUpdateContext& context) {
    if (core == nullptr) return;
    ks::gfx::RenderDev::getInstance().getShaderClock().advance(context.deltaSeconds, core->timeScale);
}

void GfxSystemModule::preDraw() {
    if (core != nullptr) core->preDraw();
}

void GfxSystemModule::draw() {
    if (core == nullptr || !deviceStarted) return;
    // Screen 0 draws into the frame buffer; until screens exist its activation happens here.
    if (ks::gfx::FrameBuffer* fb = ks::gfx::RenderDev::getInstance().getFrameBuffer()) fb->activate();
}

void GfxSystemModule::endFrame() {
    if (core == nullptr) return;
    core->endFrame();
    if (deviceStarted) {
        ks::gfx::RenderDev& device = ks::gfx::RenderDev::getInstance();
        device.endCommandRecording();
        device.present();
        device.waitForDisplay();
    }
}

void GfxSystemModule::destroyCore() {
    stopDevice();
    if (core == nullptr) return;
    core->shutdown();
    core->~Gfx();
    pool->free(core);
    core = nullptr;
}

} // namespace ks::fw
