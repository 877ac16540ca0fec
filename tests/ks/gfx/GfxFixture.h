#pragma once
// A graphics system object over its own "gfx" pool, with the test process's render device up
// (the device stays the fixture's: the graphics system does not finalise it).
#include <new>

#include "ks/gfx/DeviceFixture.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/GfxInitParam.h"
#include "support/RegisteredPool.h"

namespace kivo::test {

class GfxCore {
public:
    static ks::gfx::GfxInitParam smallParam() {
        ks::gfx::GfxInitParam p;
        p.modelCapacity = 16;
        p.textureCapacity = 64;
        p.lightCapacity = 16;
        p.frameMemorySize = 1u << 20;
        p.recordPoolCapacity = 16;
        p.primitiveMemorySize = 256u << 10;
        p.scratchRecordCount = 64;
        p.occlusionQueryCapacity = 16;
        return p;
    }

    explicit GfxCore(const ks::gfx::GfxInitParam& param = smallParam()) : pool(32u << 20, "gfx") {
        GfxDevice::get();
        gfx = ::new (pool->allocate(sizeof(ks::gfx::Gfx), 16)) ks::gfx::Gfx(pool.get(), nullptr, param);
    }
    ~GfxCore() {
        gfx->finalize();
        gfx->~Gfx();
        pool->free(gfx);
        // The last recorded frame is handed over, as the next frame's start would.
        ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
        if (dev.isReady() && dev.getRecordedFrames() != 0) {
            dev.present();
            dev.measureGpuTime();
        }
    }
    GfxCore(const GfxCore&) = delete;
    GfxCore& operator=(const GfxCore&) = delete;

    static bool deviceReady() { return GfxDevice::get().isReady(); }

    // One frame in phase order; `submit` runs where the game and the layout submit batches.
    template <class F> bool frame(F&& submit) {
        gfx->beginFrame();
        gfx->updateTime(1.0f / 60.0f);
        gfx->preDraw();
        submit();
        return gfx->endFrame();
    }
    bool frame() {
        return frame([] {});
    }

    ks::gfx::Gfx* operator->() const { return gfx; }

    RegisteredPool pool;
    ks::gfx::Gfx* gfx = nullptr;
};

} // namespace kivo::test
