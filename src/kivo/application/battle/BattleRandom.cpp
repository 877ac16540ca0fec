#include "kivo/application/battle/BattleRandom.h"

#include <cmath>

namespace Kivo::Application {

namespace {
i32 Roll(u32* state) {
    return state != nullptr ? static_cast<i32>(BattleRandom(state)) : 0;
}
} // namespace

u32 DrawPercent(u32* state) {
    return static_cast<u32>(Roll(state) % 100);
}

i32 DrawSpread(u32* state, i32 base, i32 v) {
    if (state == nullptr) return base; // no variance
    const i32 r = Roll(state);
    if (v < 0) v = 0;
    return base + static_cast<i32>(static_cast<i64>(r) % (2 * static_cast<i64>(v) + 1)) - v;
}

i32 DrawRange(u32* state, i32 low, i32 high) {
    const i32 r = Roll(state);
    const i64 width = static_cast<i64>(high) - low;
    if (width <= 0) return low;
    return static_cast<i32>(low + r % width);
}

u32 DrawTiered(u32* state, const u8 thresholds[3]) {
    const i32 p = static_cast<i32>(DrawPercent(state));
    if (p < thresholds[0]) return 1;
    if (p - thresholds[0] < thresholds[1]) return 2;
    if (p - thresholds[0] - thresholds[1] < thresholds[2]) return 3;
    return 1;
}

u32 DrawWeighted(u32* state, const u8 weights[9]) {
    i32 p = static_cast<i32>(DrawPercent(state));
    for (u32 i = 0; i < 9; ++i) {
        p -= weights[i];
        if (p < 0) return i + 1;
    }
    return 1;
}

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
