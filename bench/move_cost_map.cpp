// The cost map of the movement search on a full 32 x 32 map against a plain Dijkstra over
// std::priority_queue with the same steps and terrain costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <queue>
#include <random>
#include <vector>

#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MoveSearch.h"
#include "support/ReferenceCostMap.h"

using namespace Kivo::Application;

namespace {

struct Map {
    MapGrid grid;
    StepMaskMap masks{};
    TerrainCostTable costs{};
    PackedCell starts[4];
    Map() {
        std::mt19937 rng(11);
        grid.Clear();
        grid.size = 32 | 32 << 8;
        for (u32 k = 0; k < 8; ++k)
            costs.costs[k] = static_cast<i8>(k == 7 ? -1 : 1 + rng() % 4);
        for (u32 i = 0; i < MapCellCount; ++i) {
            grid.cells[i].attribute = static_cast<u8>(rng() % 8);
            masks.layers[0][i] = 0xF | (rng() % 4 == 0 ? 0xF00u : 0u);
        }
        for (PackedCell& s : starts)
            s = PackedCell{static_cast<u16>(rng() % 32), static_cast<u16>(rng() % 32)};
    }
};

const Map& TheMap() {
    static const Map map;
    return map;
}

void BM_BuildMoveCostMap(benchmark::State& state) {
    const Map& m = TheMap();
    const MoveCostSpace space{&m.grid, &m.masks, &m.costs, nullptr, nullptr, 4};
    i8 out[MapCellCount];
    for (auto _ : state) {
        BuildMoveCostMap(space, m.starts, 4, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BuildMoveCostMap);

void BM_PriorityQueueDijkstra(benchmark::State& state) {
    const Map& m = TheMap();
    i8 out[MapCellCount];
    for (auto _ : state) {
        test_support::ReferenceCostMap(m.grid, m.masks, m.costs, m.starts, 4, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PriorityQueueDijkstra);

} // namespace

BENCHMARK_MAIN();
