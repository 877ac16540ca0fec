#include "ks/fw/LayoutModule.h"

#include <cstring>

#include "ks/memory/MemoryPool.h"

namespace ks::fw {

LayoutModule::LayoutModule(const LayoutModuleDesc& desc)
    : instanceCapacity(desc.instanceCapacity), systemSize(desc.systemSize), useJobs(desc.useJobs), pool(desc.pool),
      fontPool(desc.fontPool != nullptr ? desc.fontPool : desc.pool) {
    name = "LayoutModule";
}

LayoutModule::~LayoutModule() {
    setTextPaneInitializer(nullptr);
    if (numberFormats != nullptr) pool->free(numberFormats);
    numberFormats = nullptr;
    numberFormatCount = numberFormatCapacity = 0;
}

bool LayoutModule::isBusy() {
    if (shutdownCount != 0) return false;
    setTextPaneInitializer(nullptr);
    ++shutdownCount;
    ++shutdownStage;
    return true;
}

void LayoutModule::beginFrame() {
    ++frameCount;
}

void LayoutModule::setTextPaneInitializer(ks::lyt::TextPaneInitializer* initializer) {
    ks::lyt::TextPaneInitializer* old = textPaneInitializer;
    textPaneInitializer = initializer;
    if (old != initializer) delete old;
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
