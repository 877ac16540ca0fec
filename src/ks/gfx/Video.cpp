#include "ks/gfx/Video.h"

namespace ks::gfx {

void Video::initialize(const ks::system::SystemInitParam& param) {
    halfRate = param.displayFrameRate == 30 ? 1 : 0;
    initialized = 1;
}

void Video::update() {}

void Video::finalize() {
    initialized = 0;
}

} // namespace ks::gfx
