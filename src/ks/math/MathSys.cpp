#include "ks/math/MathSys.h"

#include "ks/math/Math.h"

namespace ks::math {

void MathSys::initialize(const ks::system::SystemInitParam&) {
    initSinCosTable();
    initHermiteTable();
}

void MathSys::update() {}

void MathSys::finalize() {}

} // namespace ks::math
