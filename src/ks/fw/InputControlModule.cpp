#include "ks/fw/InputControlModule.h"

namespace ks::fw {

InputControlModule::InputControlModule(const InputControlModuleDesc& desc)
    : playerCount(desc.playerCount), options(desc.options), pool(desc.pool) {
    name = "inputControlModule";
}

} // namespace ks::fw
