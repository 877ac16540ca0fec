#include "kivo/application/battle/BattleRandom.h"

#include <cmath>

namespace Kivo::Application {

int DrawNormalBonus(double m, u32* state) {
    const u32 r1 = BattleRandom(state);
    const u32 r2 = BattleRandom(state);
    const double u1 = static_cast<double>(r1 % 32767 + 1) / 32768.0;
    const double u2 = static_cast<double>(r2 % 32767 + 1) / 32768.0;
    // The angle factor is 2 pi as a float, widened.
    const double twoPi = static_cast<double>(6.2831854820251465f);
    const double z = std::sqrt(-2.0 * std::log(u1)) * std::sin(twoPi * u2);
    const double v = std::trunc((z / 5.0) * m + m);
    if (v > 99.0) return 100;
    if (v < -99.0) return -100;
    return static_cast<int>(v);
}

} // namespace Kivo::Application
