#include "ks/fw/GfxSystemModule.h"

#include <cstring>

#include "ks/gfx/FrameBuffer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/GfxInitParam.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/StateBatches.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/memory/MemoryPool.h"
#include "ks/system/System.h"

namespace ks::fw {

ks::gfx::GfxInitParam GfxSystemModule::toInitParam(const GfxSystemConfig& c) {
    ks::gfx::GfxInitParam p;
    p.modelCapacity = static_cast<u16>(c.word0 & 0xFFFF);
    p.textureCapacity = static_cast<u16>(c.word0 >> 16);
    p.lightCapacity = c.half0;
    p.frameMemorySize = static_cast<u32>(c.dword0);
    p.recordPoolCapacity = static_cast<u32>(c.dword0 >> 32);
    p.primitiveMemorySize = static_cast<u32>(c.dword1);
    p.scratchRecordCount = static_cast<u32>(c.dword1 >> 32);
    p.gpuFrameMemorySize = static_cast<u32>(c.dword2);
    p.commandMemorySize = static_cast<u32>(c.dword2 >> 32);
    p.shaderCapacity = c.word1;
    p.devicePool = c.vramPool;
    p.sizeWord = c.word2;
    p.deviceFlags = c.word3;
    p.uploadSizes[0] = static_cast<u32>(c.dword3);
    p.uploadSizes[1] = static_cast<u32>(c.dword3 >> 32);
    p.occlusionQueryCapacity = c.word4;
    p.unusedWords[0] = c.word5;
    p.unusedWords[1] = c.word6;
    p.unusedByte = c.byte0;
    return p;
}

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
    ks::gfx::RenderDev& device = ks::gfx::RenderDev::getInstance();
    const bool deviceWasUp = device.isInitialized();
    if (!deviceWasUp) {
        ks::system::System& system = ks::system::System::getInstance();
        device.setInitialModes(system.operationMode, system.performanceMode);
    }
    void* memory = pool->allocate(sizeof(ks::gfx::Gfx), 16);
    if (memory == nullptr) return;
    core = ::new (memory) ks::gfx::Gfx(pool, nullptr, toInitParam(config));
    // Layouts started before the graphics system take its texture database now.
    if (ks::lyt::ResourceManager* layouts = ks::lyt::ResourceManager::getInstance())
        if (layouts->getTextureDb() == nullptr) layouts->setTextureDb(core->getTextureDb());
    if (!deviceWasUp) listenToModes();
}

void GfxSystemModule::listenToModes() {
    ks::gfx::RenderDev& device = ks::gfx::RenderDev::getInstance();
    // The device follows the operation mode from here on.
    if (!device.isReady()) return;
    ks::system::System::getInstance().getEvents().addListener(&device.getOperationChangeHandler());
    listening = 1;
}

void GfxSystemModule::finalize() {
    destroyCore();
}

bool GfxSystemModule::isBusy() {
    if (core == nullptr) return false;
    if (core->hasPendingDisposals()) {
        core->flushDelayDisposables(false);
        return true;
    }
    if (!core->hasPendingJobs()) return false;
    core->pollJobs();
    return true;
}

void GfxSystemModule::beginFrame() {
    if (core != nullptr) core->beginFrame();
}

void GfxSystemModule::update(const FrameUpdateContext& context) {
    if (core != nullptr) core->updateTime(context.deltaSeconds);
}

void GfxSystemModule::preDraw() {
    if (core != nullptr) core->preDraw();
}

void GfxSystemModule::draw() {
    if (core == nullptr) return;
    // Until the porting framework's graphics manager files its own clears, the frame buffer is
    // cleared by its clear record at the front of screen 0.
    ks::gfx::FrameBuffer* fb = core->getRenderDev().getFrameBuffer();
    if (fb == nullptr) return;
    if (ks::gfx::SurfaceClearBatch* clear = ks::gfx::SurfaceClearBatch::create(fb))
        ks::gfx::submitDrawingBatch(clear, ks::gfx::LayerPosition{0, 0}, ks::gfx::makeScreenId(0));
}

void GfxSystemModule::endFrame() {
    if (core != nullptr) core->endFrame();
}

void GfxSystemModule::destroyCore() {
    if (listening) {
        listening = 0;
        if (ks::system::System* system = ks::system::System::peekInstance())
            system->getEvents().removeListener(&ks::gfx::RenderDev::getInstance().getOperationChangeHandler());
    }
    if (core == nullptr) return;
    // Layouts still loaded must not hand their texture sources back to a database that is gone.
    if (ks::lyt::ResourceManager* layouts = ks::lyt::ResourceManager::getInstance())
        if (layouts->getTextureDb() == core->getTextureDb()) layouts->setTextureDb(nullptr);
    core->finalize();
    core->~Gfx();
    pool->free(core);
    core = nullptr;
}

} // namespace ks::fw
