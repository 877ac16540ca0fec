#include "ks/fw/LayoutModule.h"

#include <cstring>

#include "ks/gfx/Gfx.h"
#include "ks/lyt/FontManager.h"
#include "ks/lyt/LytWorkSet.h"
#include "ks/lyt/GlobalResponseEventHandler.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/NumericPane.h"
#include "ks/lyt/TextPreset.h"
#include "ks/lyt/RenderObjectPool.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::fw {

namespace {

// Numeric panes read the module's number-format table through this.
bool lookUpNumberFormat(u32 index, u8 out[4]) {
    LayoutModule* module = LayoutModule::getInstance();
    const NumberFormat* f = module != nullptr ? module->getNumberFormat(index) : nullptr;
    if (f == nullptr) return false;
    std::memcpy(out, f, 4);
    return true;
}
using GfxEvents = ks::util::EventTransactor<ks::gfx::GfxEventHandler>;

template <class T> void destroy(T*& p) {
    delete p;
    p = nullptr;
}
} // namespace

LayoutModule::LayoutModule(const LayoutModuleDesc& desc)
    : instanceCapacity(desc.instanceCapacity), systemSize(desc.systemSize), useJobs(desc.useJobs), pool(desc.pool),
      fontPool(desc.fontPool != nullptr ? desc.fontPool : desc.pool) {
    name = "LayoutModule";
    jobProcessor.initialize(pool, "lyt process", JobCapacity, WorkerCount, WorkerPriority, WorkerCoreMask,
                            WorkerStackSize);
}

LayoutModule::~LayoutModule() {
    releaseManagers();
    setTextPaneInitializer(nullptr);
    setTextFont(nullptr);
    jobProcessor.finalize();
    if (numberFormats != nullptr) pool->free(numberFormats);
    numberFormats = nullptr;
    numberFormatCount = numberFormatCapacity = 0;
}

void LayoutModule::initialize() {
    GfxEvents* group = GfxEvents::findGroup(0);
    if (group != nullptr && !group->hasListener(this)) group->addListener(this);
    ks::lyt::GlobalResponseEventTransactor::getInstance().dispatch(
        [](ks::lyt::GlobalResponseEventHandler& h) { h.onLayoutStart(); });
    const i32 sysParams[2] = {static_cast<i32>(instanceCapacity), static_cast<i32>(systemSize)};
    sys.initialize(sysParams, pool);
    // Without room for the unit pool, units come from the layout pool one by one.
    (void)sys.factory.initialize(pool, TextureUnitPoolSize, 0);
    ks::lyt::setNumberFormatLookup(&lookUpNumberFormat);
    // Without room for it, text presets take their tag entries from the pane's pool.
    destroy(tagPool);
    tagPool = new (pool, 16u) ks::lyt::TextPresetTagPool();
    if (tagPool != nullptr && !tagPool->initialize(pool, ks::lyt::TextPresetTagPool::DefaultCapacity)) destroy(tagPool);
    ks::lyt::setTextPresetTagPool(tagPool);

    destroy(resourceManager);
    resourceManager = new (pool, 16u) ks::lyt::ResourceManager(pool);
    // Layouts register their archives as texture sources with the graphics system's database.
    if (resourceManager != nullptr)
        if (ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance()) resourceManager->setTextureDb(gfx->getTextureDb());
    destroy(instanceManager);
    instanceManager =
        new (pool, 16u) ks::lyt::InstanceManager(static_cast<i32>(instanceCapacity), pool, useJobs, &jobProcessor);
    destroy(textFontProvider);
    textFontProvider = new (pool, 16u) ks::lyt::TextFontProvider(fontPool);
    destroy(fontManager);
    fontManager = new (pool, 16u) ks::lyt::FontManager(fontPool);
    destroy(workSet);
    workSet = new (pool, 16u) ks::lyt::LytWorkSet();
    if (workSet != nullptr) {
        workSet->initialize(pool);
        ks::lyt::LytWorkSet::setCurrent(workSet);
    }
    destroy(renderObjects);
    renderObjects = new (pool, 16u) ks::lyt::RenderObjectPool(pool, RenderObjectCount);
    destroy(responseManager);
    responseManager = new (pool, 16u) ks::lyt::ResponseManager(pool);
    destroy(globalManager);
    globalManager = new (pool, 16u) ks::lyt::GlobalManager();
}

void LayoutModule::releaseManagers() {
    jobProcessor.waitIdle();
    jobProcessor.dispatch();
    GfxEvents::removeListenerFromGroup(0, this);
    destroy(fontManager);
    destroy(workSet);
    destroy(textFontProvider);
    if (instanceManager != nullptr) instanceManager->clearAll();
    destroy(instanceManager);
    destroy(renderObjects);
    sys.releaseShaders();
    sys.factory.finalizeUnitPools();
    ks::lyt::setNumberFormatLookup(nullptr);
    ks::lyt::setTextPresetTagPool(nullptr);
    destroy(tagPool);
    destroy(resourceManager);
    destroy(responseManager);
    destroy(globalManager);
}

bool LayoutModule::isBusy() {
    if (shutdownCount != 0) return false;
    releaseManagers();
    setTextPaneInitializer(nullptr);
    ++shutdownCount;
    ++shutdownStage;
    return true;
}

void LayoutModule::beginFrame() {
    sys.profiler.nextFrame();
    ++frameCount;
    if (instanceManager != nullptr) instanceManager->evictOverflow();
    if (responseManager != nullptr) responseManager->advanceFrame();
}

void LayoutModule::syncJobs() {
    jobProcessor.waitIdle();
    jobProcessor.dispatch();
}

void LayoutModule::setTextPaneInitializer(ks::lyt::TextPaneInitializer* initializer) {
    ks::lyt::TextPaneInitializer* old = textPaneInitializer;
    textPaneInitializer = initializer;
    sys.setTextPaneInitializer(initializer);
    if (old != initializer) delete old;
}

void LayoutModule::setTextFont(ks::lyt::TextFont* font) {
    if (font != nullptr) font->addReference();
    ks::lyt::TextFont* old = textFont;
    textFont = font;
    if (old != nullptr) old->releaseReference();
}

bool LayoutModule::addNumberFormat(const NumberFormat& format) {
    if (numberFormatCount == numberFormatCapacity) {
        if (pool == nullptr) return false;
        const u32 capacity = numberFormatCapacity != 0 ? numberFormatCapacity * 2 : 8;
        auto* grown = static_cast<NumberFormat*>(pool->allocate(u64(capacity) * sizeof(NumberFormat), 4));
        if (grown == nullptr) return false;
        if (numberFormatCount != 0) std::memcpy(grown, numberFormats, numberFormatCount * sizeof(NumberFormat));
        if (numberFormats != nullptr) pool->free(numberFormats);
        numberFormats = grown;
        numberFormatCapacity = capacity;
    }
    numberFormats[numberFormatCount++] = format;
    return true;
}

} // namespace ks::fw
