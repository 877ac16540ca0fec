#include "ks/fw/FontModule.h"

namespace ks::fw {

FontModule::FontModule(const FontModuleDesc& desc) : pool(desc.pool) {
    name = "FontModule";
}

} // namespace ks::fw
