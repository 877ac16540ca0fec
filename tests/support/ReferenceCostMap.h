#pragma once
// Shortest movement costs from the starts over the reversed steps, by a plain priority-queue
// Dijkstra: what the movement cost map must equal, and what its benchmark is measured against.
#include <algorithm>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MoveSearch.h"

namespace test_support {

inline void ReferenceCostMap(const Kivo::Application::MapGrid& grid, const Kivo::Application::StepMaskMap& masks,
                             const Kivo::Application::TerrainCostTable& costs,
                             const Kivo::Application::PackedCell* starts, u32 count,
                             i8 out[Kivo::Application::MapCellCount]) {
    using namespace Kivo::Application;
    std::vector<i32> dist(MapCellCount, -1);
    using Item = std::pair<i32, u32>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    for (u32 i = 0; i < count; ++i) {
        dist[CellIndex(starts[i].x, starts[i].y)] = 0;
        open.push({0, CellIndex(starts[i].x, starts[i].y)});
    }
    const i32 w = static_cast<i32>(grid.Width()), d = static_cast<i32>(grid.Depth());
    while (!open.empty()) {
        const auto [c, u] = open.top();
        open.pop();
        if (c != dist[u]) continue;
        for (u32 k = 0; k < StepKindCount; ++k) {
            const StepKind& s = GetStepKind(k);
            const i32 x = static_cast<i32>(u % 32) + s.dx, y = static_cast<i32>(u / 32) + s.dy;
            if (x < 0 || y < 0 || x >= w || y >= d) continue;
            const u32 n = CellIndex(x, y);
            if (((masks.layers[0][n] >> ReverseStepKind(k)) & 1) == 0) continue;
            const i32 t = costs.Cost(grid.cells[n].attribute);
            if (t < 0) continue;
            const i32 nc = std::min(127, c + t + s.extraCost);
            if (dist[n] < 0 || nc < dist[n]) {
                dist[n] = nc;
                open.push({nc, n});
            }
        }
    }
    for (u32 i = 0; i < MapCellCount; ++i)
        out[i] = static_cast<i8>(dist[i]);
}

} // namespace test_support
