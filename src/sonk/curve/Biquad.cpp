#include "sonk/curve/Biquad.h"

#include <cstring>

namespace sonk {

namespace {

// Fixed lane counts let the compiler turn each frame into a few vector operations.
template <int Lanes, int CoeffLanes> void Run(f32* dst, const f32* src, u32 frameCount, BiquadState& s) {
    f32 b0[Lanes], b1[Lanes], b2[Lanes], a1[Lanes], a2[Lanes];
    f32 x1[Lanes], x2[Lanes], y1[Lanes], y2[Lanes];
    for (int i = 0; i < Lanes; ++i) {
        const int c = i % CoeffLanes;
        b0[i] = s.b0[c];
        b1[i] = s.b1[c];
        b2[i] = s.b2[c];
        a1[i] = s.a1[c];
        a2[i] = s.a2[c];
        x1[i] = s.x1[i];
        x2[i] = s.x2[i];
        y1[i] = s.y1[i];
        y2[i] = s.y2[i];
    }
    for (u32 f = 0; f < frameCount; ++f) {
        const f32* in = src + static_cast<std::size_t>(f) * Lanes;
        f32* out = dst + static_cast<std::size_t>(f) * Lanes;
        f32 x[Lanes];
        f32 y[Lanes];
        for (int i = 0; i < Lanes; ++i)
            x[i] = in[i];
        for (int i = 0; i < Lanes; ++i)
            y[i] = b0[i] * x[i] + b1[i] * x1[i] + b2[i] * x2[i] - a1[i] * y1[i] - a2[i] * y2[i];
        for (int i = 0; i < Lanes; ++i) {
            x2[i] = x1[i];
            x1[i] = x[i];
            y2[i] = y1[i];
            y1[i] = y[i];
            out[i] = y[i];
        }
    }
    for (int i = 0; i < Lanes; ++i) {
        s.x1[i] = x1[i];
        s.x2[i] = x2[i];
        s.y1[i] = y1[i];
        s.y2[i] = y2[i];
    }
}

} // namespace

void BiquadState::ClearHistory() {
    std::memset(x1, 0, sizeof(x1));
    std::memset(x2, 0, sizeof(x2));
    std::memset(y1, 0, sizeof(y1));
    std::memset(y2, 0, sizeof(y2));
}

void ProcessBiquad(f32* dst, const f32* src, u32 frameCount, u32 laneCount, BiquadState& state) {
    switch (laneCount) {
    case 2:
        Run<2, 2>(dst, src, frameCount, state);
        break;
    case 4:
        Run<4, 4>(dst, src, frameCount, state);
        break;
    case 8:
        Run<8, 8>(dst, src, frameCount, state);
        break;
    case 16:
        Run<16, 8>(dst, src, frameCount, state);
        break;
    default:
        break;
    }
}

} // namespace sonk
