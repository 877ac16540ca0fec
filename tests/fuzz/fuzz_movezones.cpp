// The movement graph over any battle grid: heights, terrain kinds, blocking occupants and map
// objects, the profile's limits and steps, the start cell and the excluded cells. The reach
// search and the zone analysis must stay inside their arrays; for walks and leaps the reach
// must be the cheapest cost of every cell as a plain shortest-path search over the same steps
// finds it, up to 127, and the labels and zone lists must name only the regions that exist.
// The depth-first reach and path searches run over the same steps with the same limit (up to
// 255) on ground that may cost nothing.
#include <cstring>
#include <queue>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/MoveZones.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "writers/GameDataWriter.h"

using namespace Kivo::Application;

namespace {

constexpr u32 TerrainKinds = 6;

// Terrain 0 costs 1, 1 is impassable, 2 costs 3, 3 lets the special kinds step on, 4 costs 2 and
// 5 costs nothing; the movement rows give the six groups their limit pairs.
void LoadData() {
    static const bool done = [] {
        kivo::tools::GameDataWriter w;
        auto& t = w.table(28, 32);
        t.ensureRows(TerrainKinds);
        const i8 costs[TerrainKinds] = {1, -1, 3, 1, 2, 0};
        for (u32 row = 0; row < TerrainKinds; ++row) {
            for (u32 col : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u}) {
                t.setI8(row, col, costs[row]);
            }
        }
        t.setU8(3, 28, 1);
        auto& m = w.table(35, 6);
        const u8 rows[7][2] = {{0, 0}, {4, 1}, {2, 1}, {5, 3}, {0, 0}, {0, 0}, {7, 2}};
        for (u32 r = 0; r < 7; ++r) {
            m.setU8(r, 0, rows[r][0]);
            m.setU8(r, 1, rows[r][1]);
        }
        const kivo::tools::Bytes bytes = w.build();
        return g_battleDataManager.Load(bytes.data(), bytes.size());
    }();
    if (!done) {
        std::abort();
    }
}

struct Input {
    const uint8_t* data;
    size_t size;
    u8 next() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
};

// The cheapest cost of every cell from `start` over the steps the edge words allow, as the
// reach search defines them for walks and leaps; -1 where none is at most 127.
void ReferenceReach(const MapGrid& grid, const StepMaskMap& edges, const TerrainCostTable& costs, PackedCell start,
                    i8 out[MapCellCount]) {
    const i32 width = grid.size & 0xFF, depth = grid.size >> 8;
    std::vector<i32> best(MapCellCount, -1);
    using Item = std::pair<i32, u32>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    const u32 s = CellIndex(start.x, start.y);
    best[s] = 0;
    open.push({0, s});
    while (!open.empty()) {
        const auto [cost, at] = open.top();
        open.pop();
        if (cost != best[at]) {
            continue;
        }
        const i32 x = static_cast<i32>(at % 32), y = static_cast<i32>(at / 32);
        for (u32 k = 0; k < StepKindCount; ++k) {
            if ((edges.layers[0][at] >> k & 1) == 0) {
                continue;
            }
            const StepKind& step = GetStepKind(k);
            const i32 nx = x + step.dx, ny = y + step.dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= depth) {
                continue;
            }
            const u32 n = CellIndex(static_cast<u32>(nx), static_cast<u32>(ny));
            if ((edges.layers[0][n] >> ReverseStepKind(k) & 1) == 0) {
                continue;
            }
            const i32 terrain = costs.Cost(grid.cells[n].attribute);
            if (terrain < 0) {
                continue;
            }
            const i32 c = cost + terrain + step.extraCost;
            if (c > 127 || (best[n] >= 0 && best[n] <= c)) {
                continue;
            }
            best[n] = c;
            open.push({c, n});
        }
    }
    for (u32 i = 0; i < MapCellCount; ++i) {
        out[i] = static_cast<i8>(best[i]);
    }
}

// The cheapest cost of every cell from `start` as the depth-first walk counts steps (only the
// step's own cell decides), without the walk's depth: -1 where none is below `limit`.
void ReferenceWalk(const MapGrid& grid, const StepMaskMap& edges, const TerrainCostTable& costs, PackedCell start,
                   i32 limit, i32 out[MapCellCount]) {
    const i32 width = grid.size & 0xFF, depth = grid.size >> 8;
    std::vector<i32> best(MapCellCount, -1);
    using Item = std::pair<i32, u32>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    const u32 s = CellIndex(start.x, start.y);
    best[s] = 0;
    open.push({0, s});
    while (!open.empty()) {
        const auto [cost, at] = open.top();
        open.pop();
        if (cost != best[at]) {
            continue;
        }
        const i32 x = static_cast<i32>(at % 32), y = static_cast<i32>(at / 32);
        for (u32 k = 0; k < StepKindCount; ++k) {
            if ((edges.layers[0][at] >> k & 1) == 0) {
                continue;
            }
            const StepKind& step = GetStepKind(k);
            const i32 nx = x + step.dx, ny = y + step.dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= depth) {
                continue;
            }
            const u32 n = CellIndex(static_cast<u32>(nx), static_cast<u32>(ny));
            const i32 terrain = costs.Cost(grid.cells[n].attribute);
            const i32 c = cost + terrain + step.extraCost;
            if (terrain < 0 || c >= limit || (best[n] >= 0 && best[n] <= c)) {
                continue;
            }
            best[n] = c;
            open.push({c, n});
        }
    }
    for (u32 i = 0; i < MapCellCount; ++i) {
        out[i] = best[i];
    }
}

// The depth-first reach and path searches over the same steps must end (zero-cost ground and
// limits up to 255 included), never beat the cheapest cost, and find it where their 49-step
// depth cannot bind (every step costs at least 1 and the limit is at most 50). A kept path
// never enters a cell twice and stays within the bound.
void CheckWalks(const MapGrid& grid, const StepMaskMap& edges, const TerrainCostTable& costs, PackedCell start,
                u8 limit, PackedCell goal) {
    const MoveSearchSpace space{&grid, &edges, &costs, false};
    BestCostTable best;
    CellBitMap reach;
    BuildReachMap(space, start, limit, ReachRules{}, best, reach);
    static i32 want[MapCellCount];
    ReferenceWalk(grid, edges, costs, start, limit, want);
    bool zeroCost = false;
    for (u32 i = 0; i < MapCellCount; ++i) {
        zeroCost = zeroCost || costs.Cost(grid.cells[i].attribute) == 0;
    }
    const bool exact = !zeroCost && limit <= PathSearchDepth;
    const i32 width = grid.size & 0xFF, depth = grid.size >> 8;
    for (u32 i = 0; i < MapCellCount; ++i) {
        const bool inside = static_cast<i32>(i % 32) < width && static_cast<i32>(i / 32) < depth;
        const i32 got = best.cost[i][0] == 255 ? -1 : best.cost[i][0];
        if ((!inside && got >= 0 && i != CellIndex(start.x, start.y)) || (got >= 0 && got < want[i]) ||
            (got >= 0 && want[i] < 0) || (exact && got != want[i])) {
            std::abort();
        }
    }
    MoveStep path[PathSearchDepth];
    const u32 n = FindMovePath(space, path, PathSearchDepth, start, goal, limit, limit, &reach);
    bool seen[MapCellCount] = {};
    seen[CellIndex(start.x, start.y)] = true;
    for (u32 i = 0; i < n; ++i) {
        if (path[i].x < 0 || path[i].y < 0 || path[i].x >= width || path[i].y >= depth) {
            std::abort();
        }
        const u32 at = CellIndex(static_cast<u32>(path[i].x), static_cast<u32>(path[i].y));
        if (seen[at]) {
            std::abort();
        }
        seen[at] = true;
    }
    if (n > 0 && (path[n - 1].x != goal.SignedX() || path[n - 1].y != goal.SignedY())) {
        std::abort();
    }
}

bool OnlyWalksAndLeaps(const StepMaskMap& edges) {
    for (u32 i = 0; i < MapCellCount; ++i) {
        for (u32 k = 0; k < StepKindCount; ++k) {
            const StepKind& step = GetStepKind(k);
            if ((edges.layers[0][i] >> k & 1) != 0 && (step.ontoUnit != 0 || step.special != 0)) {
                return false;
            }
        }
    }
    return true;
}

void CheckZones(const MoveZoneAnalysis& zones, const MapGrid& grid) {
    const u32 width = grid.size & 0xFF, depth = grid.size >> 8;
    for (u32 p = 0; p < MoveZoneAnalysis::ProfileCount; ++p) {
        const RegionMap& r = zones.regions[p];
        if (r.regionCount > MaxRegionLabels) {
            std::abort();
        }
        for (u32 i = 0; i < MapCellCount; ++i) {
            const bool inside = i % 32 < width && i / 32 < depth;
            if (r.regions[i] > r.regionCount || (!inside && r.regions[i] != 0)) {
                std::abort();
            }
        }
        RegionMap withClosure = r;
        withClosure.neighbours = reinterpret_cast<const u8*>(&zones.closures[p]);
        withClosure.neighbourSize = sizeof(ZoneClosure);
        for (u32 z = 1; z <= r.regionCount; ++z) {
            const RegionNeighbours n = GetRegionNeighbours(withClosure, z);
            for (u32 k = 0; k < n.count; ++k) {
                if (n.list[k] == 0 || n.list[k] > r.regionCount || n.list[k] == z) {
                    std::abort();
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    LoadData();
    static OBJECT blocker;
    static MAP_OBJECT mapObject;
    Input in{data, size};
    MapGrid grid;
    grid.Clear();
    const u32 width = (in.next() & 31u) + 1, depth = (in.next() & 31u) + 1;
    grid.size = static_cast<u16>(width | depth << 8);
    static constexpr u8 MoveKinds[] = {1, 2, 3, 6, 4, 5};
    static constexpr u8 Crossings[] = {0, 7, 10};
    const u8 kindByte = in.next();
    const u16 movePair = static_cast<u16>(MoveKinds[kindByte % 6] | Crossings[(kindByte >> 4) % 3] << 8);
    const u8 up = in.next() & 7u, down = in.next() & 7u;
    const u8 stepByte = in.next();
    const u16 flags = static_cast<u16>(((stepByte & 1) ? WalkSteps : 0) | ((stepByte & 2) ? LeapSteps : 0));
    const u8 leapAlso = (stepByte >> 2) & 1;
    const u32 variant = (stepByte >> 3) & 3;
    const u32 specialLimit = in.next();
    const PackedCell start{static_cast<u16>(in.next() % width), static_cast<u16>(in.next() % depth)};
    for (u32 y = 0; y < depth; ++y) {
        for (u32 x = 0; x < width; ++x) {
            BattleGridCell& c = grid.At(x, y);
            c.height = in.next() & 15u;
            const u8 b = in.next();
            c.attribute = static_cast<u8>(b % TerrainKinds);
            if ((b & 0xC0) == 0x40) {
                c.occupant = c.shown = &blocker;
            } else if ((b & 0xC0) == 0x80) {
                c.shown = &mapObject;
            }
        }
    }

    CellBitMap candidates;
    for (u32 i = 0; i < MapCellCount; ++i) {
        if (GetTerrainMoveCost(movePair, grid.cells[i].attribute, variant) >= 0) {
            SetBit(candidates.bytes, i, true);
        }
    }
    static StepMaskMap edges;
    std::memset(&edges, 0, sizeof(edges));
    const ProfileEdgeContext context{&grid, &candidates, nullptr, up, down, movePair, flags, leapAlso};
    for (u32 i = 0; i < MapCellCount; ++i) {
        edges.layers[0][i] = ComputeProfileEdges(context, CellIndexToPos(i));
    }
    static TerrainCostTable costs;
    BuildProfileCostTable(movePair, variant, costs);
    static ReachSearch search;
    search.grid = &grid;
    search.edges = &edges;
    search.costs = &costs;
    search.head = search.tail = 0;
    i8 reach[MapCellCount];
    std::memset(reach, -1, sizeof(reach));
    search.Push(start, 0, reach);
    search.Run(specialLimit, nullptr, reach);
    for (u32 i = 0; i < MapCellCount; ++i) {
        if (reach[i] >= 0 && (i % 32 >= width || i / 32 >= depth)) {
            std::abort();
        }
    }
    if (OnlyWalksAndLeaps(edges)) {
        const u8 goalX = in.next() % width;
        const u8 goalY = in.next() % depth;
        CheckWalks(grid, edges, costs, start, static_cast<u8>(specialLimit), PackedCell{goalX, goalY});
        i8 want[MapCellCount];
        ReferenceReach(grid, edges, costs, start, want);
        if (std::memcmp(reach, want, sizeof(reach)) != 0) {
            std::abort();
        }
    }

    PackedCell excluded[8];
    const u32 excludedCount = in.next() & 7u;
    for (u32 e = 0; e < excludedCount; ++e) {
        excluded[e] = PackedCell{in.next(), in.next()};
    }
    static MoveZoneAnalysis zones;
    zones.Build(grid, excluded, excludedCount, variant);
    CheckZones(zones, grid);
    return 0;
}
