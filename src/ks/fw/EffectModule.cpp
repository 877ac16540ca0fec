#include "ks/fw/EffectModule.h"

namespace ks::fw {

EffectModule::EffectModule(const EffectModuleDesc& desc)
    : instanceCapacity(desc.instanceCapacity), emitterCapacity(desc.emitterCapacity),
      particleCapacity(desc.particleCapacity), traceCapacity(desc.traceCapacity), useJobs(desc.useJobs),
      pool(desc.pool) {
    name = "EffectModule";
}

bool EffectModule::isBusy() {
    if (shutdownStage != 0) return false;
    ++shutdownStage;
    return true;
}

} // namespace ks::fw
