#pragma once
// The font module. The glyph cache textures of the text layer are brought up to date by the
// text module's job hook; this module's hooks serve the engine fonts (ks::font::Font): each
// frame begins with their requests emptied, and its draw hook turns the frame's requests into
// batches and writes the glyphs they brought into the pages.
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
    void beginFrame() override;
    void update(const FrameUpdateContext&) override {}
    void postUpdate(const FrameUpdateContext&) override {}
    void preDraw() override {}
    void draw() override;
    void spareHook() override {}
    void syncJobs() override {}
    void endFrame() override {}

    ks::memory::MemoryPool* getPool() const { return pool; }

private:
    ks::memory::MemoryPool* pool;
};

} // namespace ks::fw
