#include "kivo/application/worldmap/WorldmapRouteGraph.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "kivo/application/worldmap/WorldmapRouteObject.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

u16 EndWeight(const BasePointObject* p) {
    return p != nullptr && (p->state == 3 || p->IsHomePoint()) ? 1 : 10;
}

} // namespace

WorldmapRouteGraph& GetWorldmapRouteGraph() {
    static WorldmapRouteGraph graph;
    return graph;
}

void ClearWorldmapRouteGraph() {
    WorldmapRouteGraph& g = GetWorldmapRouteGraph();
    g.paths = nullptr;
    g.pathCount = 0;
}

void WorldmapRouteGraph::Clear() {
    pathCount = 0;
    paths = nullptr;
    std::memset(cost, 0, sizeof cost);
    std::memset(edges, 0, sizeof edges);
}

void WorldmapRouteGraph::Build(const BasePointObjectLayer& points, const RouteObjectLayer& routes) {
    Clear();
    bool skippedPoint = false, skippedEdge = false;
    for (u32 i = 1; i < points.capacity; ++i) {
        u32 edgeCount = 0;
        for (u32 k = 0; k < routes.capacity; ++k) {
            const auto* r = static_cast<const WorldmapRouteObject*>(routes.GetObject(k));
            if (r == nullptr || r->visible == 0) continue;
            const u16 f = r->record.From(), t = r->record.To();
            if (!((f != 0 && f == i) || (t != 0 && t == i))) continue;
            if (f >= MaxPoints || t >= MaxPoints || i >= MaxPoints || k > 255) {
                skippedPoint = true;
                continue;
            }
            if (edgeCount == MaxEdges) {
                skippedEdge = true;
                continue;
            }
            const u16 c = std::max(EndWeight(points.PointAt(f)), EndWeight(points.PointAt(t)));
            cost[f][t] = {c, 1, 0};
            cost[t][f] = {c, 1, 0};
            edges[i][edgeCount++] = {static_cast<u8>(k), static_cast<u8>(f == i ? t : f), c};
        }
    }
    if (skippedPoint)
        nn::diag::LogVerbose(
            0, "kivo: world map: routes at base points of index 64 or more are left out of the route graph");
    if (skippedEdge)
        nn::diag::LogVerbose(
            0, "kivo: world map: a base point has more than 16 routes; the rest are left out of the route graph");
    Relax();
}

void WorldmapRouteGraph::Relax() {
    bool changed = true;
    while (changed) {
        changed = false;
        for (u32 a = 0; a < MaxPoints; ++a)
            for (u32 i = 0; i < MaxPoints; ++i) {
                const u32 c1 = cost[a][i].cost;
                if (c1 == 0) continue;
                for (u32 j = 0; j < MaxPoints; ++j) {
                    const u32 c2 = cost[i][j].cost;
                    if (j == a || c2 == 0) continue;
                    const u32 c = c1 + c2;
                    if (c > 0xFFFF) continue;
                    Cell& cell = cost[a][j];
                    if (cell.cost == 0 || cell.cost > c) {
                        cell.cost = static_cast<u16>(c);
                        cell.hops = static_cast<u8>(cost[a][i].hops + cost[i][j].hops);
                        changed = true;
                    }
                }
            }
    }
}

void WorldmapRouteGraph::Walk(u32 point, u32 remaining, int depth, WorldmapPathRecord& building) {
    if (depth >= WorldmapPathRecord::MaxSteps) return;
    for (const Edge& e : edges[point]) {
        if (e.route == 0) break;
        if (pathCount >= pathLimit) return;
        if (remaining < e.cost) continue;
        const u32 rest = remaining - e.cost;
        const u32 toTarget = e.neighbour == target ? 0 : cost[e.neighbour][target].cost;
        if (rest != toTarget || (rest != 0 && toTarget == 0)) continue;
        building.point[depth] = e.neighbour;
        building.route[depth] = e.route;
        if (rest == 0) {
            WorldmapPathRecord& out = paths[pathCount++];
            out.total = building.total;
            out.steps = depth + 1;
            std::memcpy(out.point, building.point, sizeof out.point);
            std::memcpy(out.route, building.route, sizeof out.route);
        } else {
            Walk(e.neighbour, rest, depth + 1, building);
        }
    }
}

void WorldmapRouteGraph::FindPaths(WorldmapPathRecord* out, int& count, int& totalCost, int from, int to, int limit) {
    count = 0;
    totalCost = 0;
    if (from < 0 || to < 0 || from >= static_cast<int>(MaxPoints) || to >= static_cast<int>(MaxPoints) ||
        out == nullptr || limit <= 0)
        return;
    const Cell c = cost[from][to];
    if (c.cost == 0) return;
    pathLimit = static_cast<u32>(limit);
    target = static_cast<u32>(to);
    for (int i = 0; i < limit; ++i) {
        out[i].total = -1;
        out[i].steps = 0;
    }
    searching = -1;
    paths = out;
    pathCount = 0;
    WorldmapPathRecord building;
    building.total = c.cost;
    building.steps = c.hops;
    Walk(static_cast<u32>(from), c.cost, 0, building);
    count = static_cast<int>(pathCount);
    totalCost = c.cost;
    searching = 0;
    paths = nullptr;
}

} // namespace Kivo::Application
