// The scene actors' path search across a full 32 x 32 map, corner to corner, against a plain
// breadth-first search over std::deque with the same step rule (down at most 3, up at most 2).
// The map stands 4 to 8 steps high, so no walk leaves it for the level-0 ground around it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/event/EventActorTable.h"

using namespace Kivo::Application;

namespace {

struct Map {
    std::unique_ptr<Battle> battle = std::make_unique<Battle>();
    Map() {
        std::mt19937 rng(7);
        battle->mapSize = 32 | 32 << 8;
        battle->grid.size = battle->mapSize;
        for (u32 i = 0; i < MapCellCount; ++i)
            battle->grid.cells[i].height = static_cast<u8>(4 + rng() % 5);
        g_battleManager.battles = battle.get();
        g_battleManager.current = 0;
    }
    int Height(int x, int y) const { return battle->grid.cells[CellIndex(x, y)].height; }
};

Map& TheMap() {
    static Map map;
    return map;
}

// Steps of the plain search, or -1 when the goal is not reached.
int PlainSearch(const Map& m, int gx, int gy) {
    std::vector<int> dist(32 * 32, -1);
    std::deque<int> queue{0};
    dist[0] = 0;
    static constexpr int Dirs[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    while (!queue.empty()) {
        const int c = queue.front();
        queue.pop_front();
        const int x = c % 32, y = c / 32, level = m.Height(x, y);
        for (const auto& d : Dirs) {
            const int nx = x + d[0], ny = y + d[1];
            if (nx < 0 || ny < 0 || nx >= 32 || ny >= 32 || dist[ny * 32 + nx] >= 0) continue;
            const int to = m.Height(nx, ny);
            if (to < level - 3 || to > level + 2) continue;
            dist[ny * 32 + nx] = dist[c] + 1;
            if (nx == gx && ny == gy) return dist[ny * 32 + nx];
            queue.push_back(ny * 32 + nx);
        }
    }
    return -1;
}

void BM_ActorSearchPath(benchmark::State& state) {
    TheMap();
    EventActorTable& table = g_eventActorTable;
    for (auto _ : state) {
        const bool found = table.SearchPath(0, 0, 31, 31, 1, false);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ActorSearchPath);

void BM_DequeBreadthFirst(benchmark::State& state) {
    const Map& m = TheMap();
    for (auto _ : state) {
        const int steps = PlainSearch(m, 31, 31);
        benchmark::DoNotOptimize(steps);
    }
}
BENCHMARK(BM_DequeBreadthFirst);

} // namespace

int main(int argc, char** argv) {
    // Both searches find the goal with the same number of steps.
    const Map& m = TheMap();
    EventActorTable& table = g_eventActorTable;
    if (!table.SearchPath(0, 0, 31, 31, 1, false)) {
        std::fprintf(stderr, "bench_actor_path: the path search found no path\n");
        return 1;
    }
    int steps = 0;
    for (u16 c = table.path.goal; c != table.path.start; c = table.path.parent[c])
        ++steps;
    if (steps != PlainSearch(m, 31, 31)) {
        std::fprintf(stderr, "bench_actor_path: the searches differ (%d and %d steps)\n", steps,
                     PlainSearch(m, 31, 31));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
