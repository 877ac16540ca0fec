#pragma once
// The text module: owns the font rendering queue, the "TextModule Job" processor, two text
// caches and the standard text parser, and moves glyph requests on once per frame.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"

namespace ks::text {
class StandardTextParser;
class TextEffectWorkSet;
namespace font {
class FontRenderingQueue;
}
} // namespace ks::text
namespace ks::thread {
class JobProcessor;
}

namespace ks::fw {

class TextModule : public Module, public ks::fnd::SingletonPtr<TextModule> {
public:
    static constexpr u32 TextEffectSlots = 256;
    static constexpr u32 DefaultJobCount = 128;

    explicit TextModule(const TextModuleDesc& desc);
    // Releases what the teardown left, the parser among it.
    ~TextModule() override;

    // Creates the rendering queue, the job processor, the blur kernels, the two text effect sets
    // (the text caches) and the standard text parser.
    void initialize() override;
    void finalize() override {}
    // Tears down on the first poll and never answers busy.
    bool isBusy() override;
    // Frees the text cache slots no text drew in the frame before.
    void beginFrame() override;
    void update(const FrameUpdateContext&) override {}
    void postUpdate(const FrameUpdateContext&) override {}
    void preDraw() override {}
    void draw() override {}
    void spareHook() override {}
    // Waits for the text jobs, flushes the rendering queue, ages the glyph partitions, brings
    // every font provider's glyph cache textures up to date, hands the glyph jobs over and
    // moves the glyph requests on.
    void syncJobs() override;
    void endFrame() override {}

    ks::memory::MemoryPool* getPool() const { return pool; }
    const u32* getRenderingConfig() const { return renderingConfig; }
    u32 getDefaultCoreMask() const { return defaultCoreMask; }
    i32 getThreadPriority() const { return threadPriority; }
    u32 getCoreMaskOverride() const { return coreMaskOverride; }
    u32 getWorkerCountOverride() const { return workerCountOverride; }
    u32 getJobCountOverride() const { return jobCountOverride; }
    u32 getStackSize() const { return stackSize; }
    bool isTornDown() const { return tornDown != 0; }

    ks::thread::JobProcessor* getJobProcessor() const { return jobProcessor; }
    ks::text::font::FontRenderingQueue* getRenderingQueue() const { return renderingQueue; }
    ks::text::TextEffectWorkSet* getTextEffectSet(u32 i) const { return i < 2 ? effectSets[i] : nullptr; }
    ks::text::StandardTextParser* getParser() const { return parser; }

    // The job count, worker count and core mask the processor is made with.
    u32 effectiveJobCount() const;
    u32 effectiveWorkerCount() const;
    u32 effectiveCoreMask() const;

private:
    void releaseJobProcessor();
    void releaseCaches();

    ks::memory::MemoryPool* pool;
    u32 renderingConfig[4];
    u32 defaultCoreMask;
    i32 threadPriority;
    u32 coreMaskOverride;
    u32 workerCountOverride;
    u32 jobCountOverride = 0; // not in the description
    u32 stackSize;
    ks::thread::JobProcessor* jobProcessor = nullptr;
    ks::text::font::FontRenderingQueue* renderingQueue = nullptr;
    ks::text::TextEffectWorkSet* effectSets[2] = {};
    ks::text::StandardTextParser* parser = nullptr; // one reference
    u8 tornDown = 0;
};

} // namespace ks::fw
