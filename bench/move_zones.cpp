// The movement zones of a full 32 x 32 map (18 profiles: region labels, the zone links and their
// closures) against 18 breadth-first labellings over std::vector adjacency with the same height
// limits.
#include <benchmark/benchmark.h>

#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MoveZones.h"

using namespace Kivo::Application;

namespace {

struct Map {
    MapGrid grid;
    Map() {
        std::mt19937 rng(17);
        grid.Clear();
        grid.size = 32 | 32 << 8;
        // Plateaus of heights 0-3, so the limits cut the map into several regions.
        for (u32 y = 0; y < 32; ++y)
            for (u32 x = 0; x < 32; ++x)
                grid.At(x, y).height = static_cast<u8>(((x / 6) + (y / 5) + rng() % 2) % 4);
    }
};

const Map& TheMap() {
    static const Map m;
    return m;
}

void BM_MoveZoneAnalysisBuild(benchmark::State& state) {
    const Map& m = TheMap();
    auto zones = std::make_unique<MoveZoneAnalysis>();
    for (auto _ : state) {
        zones->Build(m.grid, nullptr, 0, 0);
        benchmark::DoNotOptimize(zones->regions[0].regionCount);
    }
}
BENCHMARK(BM_MoveZoneAnalysisBuild);

// Labels only, walks within the same limit both ways, one labelling per profile.
void BM_BreadthFirstLabellings(benchmark::State& state) {
    const Map& m = TheMap();
    auto zones = std::make_unique<MoveZoneAnalysis>();
    zones->Build(m.grid, nullptr, 0, 0);
    for (auto _ : state) {
        u32 regions = 0;
        for (u32 p = 0; p < MoveZoneAnalysis::ProfileCount; ++p) {
            const u8* pair = zones->limits[p / 3];
            const int limit = pair[0] < pair[1] ? pair[0] : pair[1];
            std::vector<std::vector<int>> adjacency(MapCellCount);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const int h = m.grid.At(x, y).height;
                    const int nx[4] = {x + 1, x, x - 1, x}, ny[4] = {y, y + 1, y, y - 1};
                    for (int n = 0; n < 4; ++n) {
                        if (nx[n] < 0 || ny[n] < 0 || nx[n] > 31 || ny[n] > 31) continue;
                        const int d = m.grid.At(nx[n], ny[n]).height - h;
                        if (d <= limit && -d <= limit) adjacency[y * 32 + x].push_back(ny[n] * 32 + nx[n]);
                    }
                }
            std::vector<int> label(MapCellCount, 0);
            int next = 0;
            for (int c = 0; c < static_cast<int>(MapCellCount); ++c) {
                if (label[c] != 0) continue;
                label[c] = ++next;
                std::queue<int> q;
                q.push(c);
                while (!q.empty()) {
                    const int at = q.front();
                    q.pop();
                    for (int n : adjacency[at])
                        if (label[n] == 0) {
                            label[n] = next;
                            q.push(n);
                        }
                }
            }
            regions += static_cast<u32>(next);
        }
        benchmark::DoNotOptimize(regions);
    }
}
BENCHMARK(BM_BreadthFirstLabellings);

} // namespace

BENCHMARK_MAIN();
