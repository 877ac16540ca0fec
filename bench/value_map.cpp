// The computer side's value map built over a full 32 x 32 map (four sources, a few blocked
// cells) against the same thirty spreading passes written over plain arrays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>

#include "kivo/application/battle/ValueMap.h"

using namespace Kivo::Application;

namespace {

struct Setup {
    CellBitMap blocked;
    ValueSource sources[4];
    Setup() {
        std::mt19937 rng(5);
        for (u32 i = 0; i < 96; ++i)
            SetCellBit(blocked, PackedCell{static_cast<u16>(rng() % 32), static_cast<u16>(rng() % 32)}, true);
        for (ValueSource& s : sources)
            s = {PackedCell{static_cast<u16>(rng() % 32), static_cast<u16>(rng() % 32)},
                 static_cast<f32>(1 + rng() % 9)};
    }
};

const Setup& TheSetup() {
    static const Setup s;
    return s;
}

void BM_ValueMapBuild(benchmark::State& state) {
    const Setup& s = TheSetup();
    ValueMap map;
    for (auto _ : state) {
        map.Build(32 | 32 << 8, &s.blocked, s.sources, 4);
        benchmark::DoNotOptimize(map.layers);
    }
}
BENCHMARK(BM_ValueMapBuild);

// The same rule with the mask as a bool array and the layers as two plain arrays.
void BM_PlainArrayPasses(benchmark::State& state) {
    const Setup& s = TheSetup();
    bool passable[32][32];
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            passable[y][x] = !TestCellBit(s.blocked, PackedCell{static_cast<u16>(x), static_cast<u16>(y)});
    static float a[32][32], b[32][32];
    const float k = std::exp(-0.25f), rate = 0.5f;
    for (auto _ : state) {
        std::memset(a, 0, sizeof a);
        float(*cur)[32] = a;
        float(*next)[32] = b;
        for (int pass = 0; pass < 30; ++pass) {
            std::memset(next, 0, sizeof b);
            for (const ValueSource& src : s.sources)
                next[src.cell.y][src.cell.x] = src.value;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    if (!passable[y][x]) {
                        next[y][x] = 0.0f;
                        continue;
                    }
                    float best = 0.0f;
                    const int nx[4] = {x - 1, x, x + 1, x}, ny[4] = {y, y - 1, y, y + 1};
                    for (int n = 0; n < 4; ++n) {
                        if (nx[n] < 0 || ny[n] < 0 || nx[n] > 31 || ny[n] > 31 || !passable[ny[n]][nx[n]]) continue;
                        const float v = cur[ny[n]][nx[n]] * k;
                        if ((best == 0.0f && v != 0.0f) || std::fabs(v) > std::fabs(best)) best = v;
                    }
                    const float spread = cur[y][x] + (best - cur[y][x]) * rate;
                    if (std::fabs(next[y][x]) < std::fabs(spread) || next[y][x] == 0.0f) next[y][x] = spread;
                }
            std::swap(cur, next);
        }
        benchmark::DoNotOptimize(cur);
    }
}
BENCHMARK(BM_PlainArrayPasses);

} // namespace

BENCHMARK_MAIN();
