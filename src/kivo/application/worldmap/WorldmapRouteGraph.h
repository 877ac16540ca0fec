#pragma once
// The cheapest costs between every two base points over the visible routes, with each point's
// route edges, and the search that lists every cheapest path between two points.
#include "common/Types.h"

namespace Kivo::Application {

class BasePointObjectLayer;
class RouteObjectLayer;

// One path as the army marker keeps it.
struct WorldmapPathRecord {
    static constexpr int MaxSteps = 100;
    i32 total = -1;
    i32 steps = 0;
    i32 point[MaxSteps] = {};
    i32 route[MaxSteps] = {};
    u8 valid = 0;
    u8 spare[3] = {};
};
static_assert(sizeof(WorldmapPathRecord) == 812);

class WorldmapRouteGraph {
public:
    static constexpr u32 MaxPoints = 64;
    static constexpr u32 MaxEdges = 16;

    struct Cell {
        u16 cost = 0;
        u8 hops = 0;
        u8 spare = 0;
    };
    struct Edge {
        u8 route = 0;
        u8 neighbour = 0;
        u16 cost = 0;
    };

    // Edges from the visible routes of `routes` between the points of `points`, then Relax.
    // Points of index 64 and above, and edges past a point's 16th, are left out (one log line).
    void Build(const BasePointObjectLayer& points, const RouteObjectLayer& routes);
    void Relax();
    // Every cheapest path from `from` to `to`, in edge-list order, into at most `limit`
    // records; a path longer than 100 steps is not recorded.
    void FindPaths(WorldmapPathRecord* paths, int& count, int& cost, int from, int to, int limit);
    void Clear();

    u32 pathCount = 0;
    u32 pathLimit = 0;
    i32 searching = 0;
    u32 target = 0;
    WorldmapPathRecord* paths = nullptr;
    Cell cost[MaxPoints][MaxPoints] = {};
    Edge edges[MaxPoints][MaxEdges] = {};

private:
    void Walk(u32 point, u32 remaining, int depth, WorldmapPathRecord& building);
};

// The program's one route graph, made on first use.
WorldmapRouteGraph& GetWorldmapRouteGraph();
void ClearWorldmapRouteGraph();

} // namespace Kivo::Application
