#pragma once
// One render device per test process, brought up headless over a reserved "vram" block, and a
// small off-screen colour target that binds itself the way textures do.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include "ks/gfx/GfxInitParam.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/TextureCore.h"
#include "ks/memory/MemoryPool.h"
#include "nvn/Texture.h"
#include "support/RegisteredPool.h"

namespace kivo::test {

class GfxDevice {
public:
    static constexpr u64 kVramSize = 984ull << 20;

    static ks::gfx::RenderDev& get() {
        static GfxDevice instance;
        return ks::gfx::RenderDev::getInstance();
    }
    static ks::gfx::GpuMemoryHolder* holders() { return s_holders; }
    static const ks::gfx::GfxInitParam& param() { return s_param; }

private:
    // The device lets go of its pools before they go.
    ~GfxDevice() {
        ks::gfx::RenderDev::getInstance().finalize();
        if (vramPool != nullptr) vramPool->~MemoryPool();
        munmap(vram, kVramSize);
    }
    GfxDevice() : graphics(48ull << 20, "gfx") {
        // Reserved, not committed: pages are touched only where the device writes.
        vram = mmap(nullptr, kVramSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ks::memory::MemoryPoolDesc d;
        d.memory = vram;
        d.size = kVramSize;
        d.name = "vram";
        d.kind = ks::memory::MemoryPoolKindDl;
        vramPool = ks::memory::createMemoryPool(d);
        s_param.devicePool = vramPool;
        s_param.commandMemorySize = 0x100000;
        s_param.uploadSizes[0] = s_param.uploadSizes[1] = 0x40000;
        ks::gfx::RenderDev::getInstance().initialize(graphics.get(), nullptr, s_holders, 3, s_param);
    }

    RegisteredPool graphics;
    void* vram = nullptr;
    ks::memory::MemoryPool* vramPool = nullptr;
    static inline ks::gfx::GpuMemoryHolder s_holders[3];
    static inline ks::gfx::GfxInitParam s_param;
};

// An RGBA8 colour target of its own size.
class TestTarget : public ks::gfx::TextureCore {
public:
    TestTarget(u32 w, u32 h, nvn::Format format = nvn::Format::RGBA8) {
        nvn::TextureBuilder b;
        b.setDefaults();
        b.setDevice(&ks::gfx::RenderDev::getInstance().getNvnDevice());
        b.setFormat(format);
        b.setSize2D(w, h);
        if (texture.initialize(b)) nvnTexture = &texture;
        renderTargetFormat = 0x0F;
    }
    u32 getWidth() const override { return texture.getWidth(); }
    u32 getHeight() const override { return texture.getHeight(); }
    void activate() override {}
    void applyViewport() override {}
    void applyScissor() override {}
    bool isTexture() const override { return true; }
    void bindAsRenderTarget(u32 index, ks::gfx::Surface* depth) override {
        ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
        dev.setPendingColorTarget(index, nvnTexture);
        if (index == 0)
            dev.setPendingDepthTarget(depth != nullptr ? static_cast<TestTarget*>(depth)->getNvnTexture() : nullptr);
        dev.markRenderTargetsDirty();
        dev.setMultisampleOff();
    }
    nvn::Texture texture;
};

// A texture whose validity the test decides.
class TestTexture : public ks::gfx::TextureCoreBase {
public:
    explicit TestTexture(bool v) : valid(v) {}
    bool isValid() const override { return valid; }
    u32 getWidth() const override { return 1; }
    u32 getHeight() const override { return 1; }
    void activate() override {}
    void applyViewport() override {}
    void applyScissor() override {}
    bool isTexture() const override { return false; }
    void bindAsRenderTarget(u32, ks::gfx::Surface*) override {}
    bool valid;
};

} // namespace kivo::test
