#pragma once
// The font module: keeps the glyph caches' per-frame bookkeeping (pre-draw and job hooks).
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"

namespace ks::fw {

class FontModule : public Module, public ks::fnd::SingletonPtr<FontModule> {
public:
    explicit FontModule(const FontModuleDesc& desc);
    ~FontModule() override = default;

    void initialize() override {}
    void finalize() override {}
    void beginFrame() override {}
    void update(const FrameUpdateContext&) override {}
    void postUpdate(const FrameUpdateContext&) override {}
    // Every glyph cache starts its frame's usage afresh.
    void preDraw() override;
    void draw() override {}
    void spareHook() override {}
    // Every glyph cache copies its finished glyphs in, then flushes its sub-caches.
    void syncJobs() override;
    void endFrame() override {}

    ks::memory::MemoryPool* getPool() const { return pool; }

private:
    ks::memory::MemoryPool* pool;
};

} // namespace ks::fw
