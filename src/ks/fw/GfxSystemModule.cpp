#include "ks/fw/GfxSystemModule.h"

namespace ks::fw {

GfxSystemModule::GfxSystemModule(const GfxSystemModuleDesc& desc)
    : pool(desc.pool), vramPool(desc.config.vramPool), config(desc.config) {
    name = "GfxSystemModule";
}

} // namespace ks::fw
