#include "ks/fw/TextModule.h"

namespace ks::fw {

TextModule::TextModule(const TextModuleDesc& desc)
    : pool(desc.pool), renderingConfig{desc.renderingConfig[0], desc.renderingConfig[1], desc.renderingConfig[2],
                                       desc.renderingConfig[3]},
      defaultCoreMask(desc.defaultCoreMask), threadPriority(desc.threadPriority),
      coreMaskOverride(desc.coreMaskOverride), workerCountOverride(desc.workerCountOverride),
      stackSize(desc.stackSize) {
    name = "TextModule";
}

bool TextModule::isBusy() {
    tornDown = 1;
    return false;
}

} // namespace ks::fw
