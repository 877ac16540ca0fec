#include "ks/fw/TextModule.h"

#include <mutex>
#include <new>

#include "ks/font/FontCache.h"
#include "ks/font/FontProvider.h"
#include "ks/font/FontRenderingQueue.h"
#include "ks/font/FontTexture.h"
#include "ks/font/FreeTypeFontAsset.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/text/BlurKernel.h"
#include "ks/text/GlyphRenderJob.h"
#include "ks/text/GlyphRequest.h"
#include "ks/text/StandardTextParser.h"
#include "ks/text/TextDrawer.h"
#include "ks/text/TextEffectWorkSet.h"
#include "ks/thread/JobProcessor.h"
#include "ks/util/StringParser.h"

namespace ks::fw {

TextModule::TextModule(const TextModuleDesc& desc)
    : pool(desc.pool), renderingConfig{desc.renderingConfig[0], desc.renderingConfig[1], desc.renderingConfig[2],
                                       desc.renderingConfig[3]},
      defaultCoreMask(desc.defaultCoreMask), threadPriority(desc.threadPriority),
      coreMaskOverride(desc.coreMaskOverride), workerCountOverride(desc.workerCountOverride),
      stackSize(desc.stackSize) {
    name = "TextModule";
}

TextModule::~TextModule() {
    releaseCaches();
    delete renderingQueue;
    renderingQueue = nullptr;
    releaseJobProcessor();
    if (parser != nullptr) parser->releaseReference();
    parser = nullptr;
}

u32 TextModule::effectiveJobCount() const {
    return jobCountOverride != 0 ? jobCountOverride : DefaultJobCount;
}

u32 TextModule::effectiveWorkerCount() const {
    if (workerCountOverride != 0) return workerCountOverride;
    return renderingConfig[1] != 0 ? renderingConfig[1] : 1;
}

u32 TextModule::effectiveCoreMask() const {
    return coreMaskOverride != 0 ? coreMaskOverride : defaultCoreMask;
}

void TextModule::initialize() {
    if (pool == nullptr) return;
    tornDown = 0;

    ks::text::font::FontRenderingQueueDesc queueDesc;
    queueDesc.jobSlots = renderingConfig[0];
    queueDesc.processorCount = renderingConfig[1];
    queueDesc.scratchSize = renderingConfig[2];
    queueDesc.priority = static_cast<i32>(renderingConfig[3]);
    queueDesc.coreMask = effectiveCoreMask();
    delete renderingQueue;
    renderingQueue = new (pool, 16u) ks::text::font::FontRenderingQueue(pool, queueDesc);

    releaseJobProcessor();
    if (void* memory = pool->allocate(sizeof(ks::thread::JobProcessor), 16)) {
        jobProcessor = ::new (memory) ks::thread::JobProcessor();
        jobProcessor->initialize(pool, "TextModule Job", effectiveJobCount(), effectiveWorkerCount(), threadPriority,
                                 effectiveCoreMask(), stackSize);
    }

    ks::text::setupBlurKernels();

    releaseCaches();
    for (u32 i = 0; i < 2; ++i) {
        effectSets[i] = new (pool, 16u) ks::text::TextEffectWorkSet();
        if (effectSets[i] != nullptr) effectSets[i]->initialize(pool, TextEffectSlots, i);
    }
    ks::text::TextDrawer::setCaches(effectSets[0], effectSets[1]);

    ks::util::StringParser* decoder = new (pool, 16u) ks::util::UTF8Parser();
    ks::text::StandardTextParser* made = nullptr;
    if (decoder != nullptr) {
        made = new (pool, 16u) ks::text::StandardTextParser(pool, u32{' '}, decoder);
        if (made == nullptr) delete decoder;
    }
    if (made != nullptr) made->addReference();
    if (parser != nullptr) parser->releaseReference();
    parser = made;
}

bool TextModule::isBusy() {
    if (tornDown) return false;
    releaseCaches();
    delete renderingQueue;
    renderingQueue = nullptr;
    releaseJobProcessor();
    tornDown = 1;
    return false;
}

void TextModule::beginFrame() {
    // A text shown every frame keeps its picture; one that stopped showing gives its cells back.
    for (ks::text::TextEffectWorkSet* set : effectSets)
        if (set != nullptr) {
            std::lock_guard held(set->getLock());
            set->beginFrame();
        }
}

void TextModule::syncJobs() {
    if (jobProcessor != nullptr) {
        jobProcessor->waitIdle();
        jobProcessor->dispatch();
    }
    if (renderingQueue != nullptr) renderingQueue->synchronize();
    ks::text::font::FontCache::ageAll();
    ks::text::font::FreeTypeFontAsset::ageAll();
    if (jobProcessor != nullptr)
        for (ks::text::font::FontProvider& provider : ks::text::font::FontProvider::getList()) {
            ks::text::font::FontTextureDatabase* textures = provider.getTextures();
            if (textures == nullptr) continue;
            for (u32 i = 0; i < textures->getCapacity(); ++i)
                if (ks::text::font::FontTexture* texture = textures->get(i)) texture->update(*jobProcessor);
        }
    if (jobProcessor != nullptr) ks::text::GlyphRenderJobList::submitAllRegistered(*jobProcessor);
    ks::text::GlyphRequestList::advanceAll();
}

void TextModule::releaseJobProcessor() {
    if (jobProcessor == nullptr) return;
    jobProcessor->finalize();
    jobProcessor->~JobProcessor();
    ks::memory::free(jobProcessor);
    jobProcessor = nullptr;
}

void TextModule::releaseCaches() {
    if (ks::text::TextDrawer::getCache(0) == effectSets[0] && ks::text::TextDrawer::getCache(1) == effectSets[1])
        ks::text::TextDrawer::setCaches(nullptr, nullptr);
    for (ks::text::TextEffectWorkSet*& set : effectSets) {
        delete set;
        set = nullptr;
    }
}

} // namespace ks::fw
