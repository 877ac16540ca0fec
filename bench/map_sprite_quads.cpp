// The map sprite geometry of 30 units whose current frame has 8 parts (eight vertices a part,
// built from the frame's part records against the camera's axes), against writing the same
// vertices by hand from parts already decoded.
#include <benchmark/benchmark.h>

#include <vector>

#include "kivo/application/battle/MapSprite.h"
#include "writers/SpriteAnimWriter.h"

namespace {

using namespace Kivo::Application;

constexpr int Units = 30;
constexpr int Parts = 8;

struct Scene {
    std::vector<u8> animation;
    ObjectDisplay displays[Units];
    std::vector<MapSpriteVertex> out = std::vector<MapSpriteVertex>(Units * Parts * MapSpriteVerticesPerPart);
    SpriteViewBasis basis;

    Scene() {
        SetupViewBasis(0.5235988f, 3.9269908f, basis);
        kivo::tools::SpriteAnimWriter w;
        kivo::tools::SpriteAnimCell cell;
        for (int p = 0; p < Parts; ++p)
            cell.parts.push_back(
                {static_cast<i16>(-16 + 4 * p), static_cast<i16>(-24 + 2 * p), 12, 16, static_cast<u16>(16 * p), 0});
        w.addCell(cell);
        kivo::tools::SpriteAnimMotion m;
        m.length = 8;
        m.commands.push_back(kivo::tools::spriteCommand(0, 0, 0));
        w.setMotion(0, 0, m);
        animation = w.build();
        for (ObjectDisplay& d : displays) {
            d.SetData(animation.data(), animation.size());
            d.SetMotion(0, 0, true);
        }
    }
};

void BM_BuildSpriteQuads(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        MapSpriteVertex* v = s.out.data();
        for (const ObjectDisplay& d : s.displays)
            v += BuildSpriteQuads(d, v, 128, 16, 0, 0, 0.5f, s.basis);
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildSpriteQuads);

// The same corners from parts decoded once: only the axis arithmetic and the stores remain.
void BM_HandWrittenQuads(benchmark::State& state) {
    Scene s;
    struct Part {
        f32 left, right, top, u0, u1;
    };
    std::vector<Part> parts;
    for (int p = 0; p < Parts; ++p)
        parts.push_back({-16.0f + 4 * p, -4.0f + 4 * p, -24.0f + 2 * p, 16.0f * p / 128, (16.0f * p + 12) / 128});
    const f32 px = SpritePixelScale;
    const SpriteViewBasis& b = s.basis;
    for (auto _ : state) {
        MapSpriteVertex* v = s.out.data();
        for (int u = 0; u < Units; ++u) {
            for (const Part& p : parts) {
                const f32 hs[2] = {p.left * px, p.right * px};
                const f32 us[2] = {p.u0, p.u1};
                const f32 up = -p.top * px;
                for (int c = 0; c < 2; ++c) {
                    v[2 * c] = {b.right.x * hs[c] + b.up.x * up,
                                b.right.y * hs[c] + b.up.y * up,
                                b.right.z * hs[c] + b.up.z * up,
                                1.0f,
                                {},
                                0xFF808080u,
                                us[c],
                                0.0f};
                    v[2 * c + 1] = {
                        b.right.x * hs[c], b.right.y * hs[c], b.right.z * hs[c], 1.0f, {}, 0xFF808080u, us[c], 1.0f};
                    v[4 + 2 * c] = v[2 * c + 1];
                    v[4 + 2 * c + 1] = v[2 * c + 1];
                }
                v += MapSpriteVerticesPerPart;
            }
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandWrittenQuads);

} // namespace

BENCHMARK_MAIN();
