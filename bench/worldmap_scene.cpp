// The world-map scene of the sample world pack drawn once a frame, with the camera near and far,
// against recording the same command stream (records and vertex blocks) straight into the list;
// and the route graph's search of every cheapest path on a full 64-point graph against a plain
// Dijkstra per query over the same edges.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/WorldmapCameraObject.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/application/worldmap/WorldmapRouteGraph.h"
#include "kivo/application/worldmap/WorldmapRouteObject.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"
#include "writers/WorldPackWriter.h"

using namespace Kivo::Application;
using Ov::Graphics::CommandContext;

namespace {

// The memory areas and a headless device (so the pack's pictures become textures as in the
// game), up before anything of the scene is allocated.
struct Areas {
    Areas() {
        ks::memory::MemorySys::getInstance();
        if (!ks::memory::GetAreaPool(Ov::Memory::MS_GRAPHICS)) SetupMemoryAreas();
        static Kivo::Platform::GraphicsDevice device(1280, 720);
        Kivo::Platform::g_graphicsDevice = &device;
    }
};

struct Scene {
    Areas areas;
    std::unique_ptr<WorldmapObjectManager> manager = std::make_unique<WorldmapObjectManager>();
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer =
        Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 1u << 20);
    CommandContext context;

    explicit Scene(bool far) {
        kivo::content::ContentBuilder builder(KIVO_CONTENT_SOURCE_DIR);
        const kivo::tools::Bytes pack = kivo::tools::worldPack(kivo::content::WorldPackSpecOf(builder));
        WorldmapObjectManager& m = *manager;
        g_worldmapObjectManager = &m;
        InitWorldmapObjects(m);
        m.LoadProcPreparePack();
        m.worldPack = static_cast<u8*>(WorldmapMemory::Allocate(pack.size(), 0));
        std::memcpy(m.worldPack, pack.data(), pack.size());
        m.worldPackSize = pack.size();
        if (!m.ProcessLoadedPack("800/0")) std::abort();
        m.CreateObjects();
        // As the sample shows it: every route visible.
        if (auto* routes = static_cast<RouteObjectLayer*>(m.layers[WorldmapObjectManager::WorldRouteLayer]))
            for (u32 i = 0; i < routes->capacity; ++i)
                if (auto* r = static_cast<WorldmapRouteObject*>(routes->GetObject(i))) r->visible = 1;
        if (far && m.camera != nullptr) {
            m.camera->ZoomOutToOverview();
            for (int f = 0; f < 31; ++f)
                m.camera->Update();
        }
        m.FrameUpdate();
        context.SetAllocator(buffer);
    }
    ~Scene() {
        manager.reset();
        g_worldmapObjectManager = nullptr;
    }
    void Draw() {
        buffer->Rewind();
        context.Clear();
        manager->DrawScene(context);
    }
};

void DrawScene(benchmark::State& state, bool far) {
    Scene scene(far);
    for (auto _ : state) {
        scene.Draw();
        benchmark::DoNotOptimize(scene.context.GetFirst());
    }
    state.counters["commands"] = scene.context.CountCommands();
    state.counters["zoom"] = scene.manager->camera != nullptr ? scene.manager->camera->zoomRatio : -1.0;
}

// One drawn frame kept as its records (opcode, payload) with the vertex bytes allocated before
// each, then written again as they are.
void RecordStraight(benchmark::State& state, bool far) {
    Scene scene(far);
    scene.Draw();
    struct Record {
        u32 opcode;
        std::vector<u8> raw;
        std::vector<u8> payload;
    };
    std::vector<Record> records;
    const u8* end = nullptr;
    for (const u8* r = scene.context.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r)) {
        const u32 header = Ov::Graphics::ReadCommandHeader(r);
        Record rec{header & 0xFFFF, {}, {}};
        if (end != nullptr && r > end) rec.raw.assign(end, r);
        const u8* payload = Ov::Graphics::CommandPayload(r);
        rec.payload.assign(payload, payload + (header >> 16));
        end = payload + (header >> 16);
        records.push_back(std::move(rec));
    }
    for (auto _ : state) {
        scene.buffer->Rewind();
        scene.context.Clear();
        for (const Record& rec : records) {
            if (!rec.raw.empty())
                std::memcpy(scene.context.AllocateRaw(rec.raw.size()), rec.raw.data(), rec.raw.size());
            scene.context.Append(rec.opcode, static_cast<u32>(rec.payload.size()), rec.payload.data());
        }
        benchmark::DoNotOptimize(scene.context.GetFirst());
    }
    state.counters["commands"] = static_cast<double>(records.size());
}

void BM_WorldmapDrawSceneNear(benchmark::State& state) {
    DrawScene(state, false);
}
void BM_WorldmapDrawSceneFar(benchmark::State& state) {
    DrawScene(state, true);
}
void BM_WorldmapRecordStraightNear(benchmark::State& state) {
    RecordStraight(state, false);
}
void BM_WorldmapRecordStraightFar(benchmark::State& state) {
    RecordStraight(state, true);
}
BENCHMARK(BM_WorldmapDrawSceneNear);
BENCHMARK(BM_WorldmapRecordStraightNear);
BENCHMARK(BM_WorldmapDrawSceneFar);
BENCHMARK(BM_WorldmapRecordStraightFar);

// A full graph: 64 points on an 8 x 8 grid, each joined to its right and lower neighbours and
// to the diagonal one on every third point, at costs 1 or 10.
struct Graph {
    std::unique_ptr<WorldmapRouteGraph> graph = std::make_unique<WorldmapRouteGraph>();
    std::vector<std::pair<int, int>> queries;
    Graph() {
        std::mt19937 rng(7);
        WorldmapRouteGraph& g = *graph;
        g.Clear();
        u32 route = 1, count[64] = {};
        auto join = [&](u32 a, u32 b) {
            const u16 c = rng() % 3 == 0 ? 10 : 1;
            g.cost[a][b] = g.cost[b][a] = {c, 1, 0};
            g.edges[a][count[a]++] = {static_cast<u8>(route), static_cast<u8>(b), c};
            g.edges[b][count[b]++] = {static_cast<u8>(route), static_cast<u8>(a), c};
            ++route;
        };
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 8; ++x) {
                const u32 p = y * 8 + x;
                if (x < 7) join(p, p + 1);
                if (y < 7) join(p, p + 8);
                if (x < 7 && y < 7 && p % 3 == 0) join(p, p + 9);
            }
        g.Relax();
        for (int i = 0; i < 64; ++i) {
            const int a = static_cast<int>(rng() % 64);
            int b = static_cast<int>(rng() % 64);
            if (b == a) b = (a + 1) % 64;
            queries.emplace_back(a, b);
        }
    }
};

const Graph& TheGraph() {
    static const Graph graph;
    return graph;
}

void BM_WorldmapFindPaths(benchmark::State& state) {
    const Graph& g = TheGraph();
    std::vector<WorldmapPathRecord> paths(8);
    for (auto _ : state)
        for (auto [from, to] : g.queries) {
            int count = 0, cost = 0;
            g.graph->FindPaths(paths.data(), count, cost, from, to, 8);
            benchmark::DoNotOptimize(count);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<i64>(g.queries.size()));
}
BENCHMARK(BM_WorldmapFindPaths);

// One cheapest path and its cost from a binary-heap Dijkstra over the same edge lists.
void BM_WorldmapDijkstraPerQuery(benchmark::State& state) {
    const Graph& g = TheGraph();
    for (auto _ : state)
        for (auto [from, to] : g.queries) {
            u32 dist[64], previous[64];
            std::fill(std::begin(dist), std::end(dist), 0xFFFFFFFFu);
            using Item = std::pair<u32, u32>;
            std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
            dist[from] = 0;
            open.emplace(0, static_cast<u32>(from));
            while (!open.empty()) {
                const auto [d, p] = open.top();
                open.pop();
                if (d != dist[p]) continue;
                if (p == static_cast<u32>(to)) break;
                for (const WorldmapRouteGraph::Edge& e : g.graph->edges[p]) {
                    if (e.route == 0) break;
                    const u32 nd = d + e.cost;
                    if (nd < dist[e.neighbour]) {
                        dist[e.neighbour] = nd;
                        previous[e.neighbour] = p;
                        open.emplace(nd, e.neighbour);
                    }
                }
            }
            int steps = 0;
            for (u32 p = static_cast<u32>(to); p != static_cast<u32>(from); p = previous[p])
                ++steps;
            benchmark::DoNotOptimize(steps);
            benchmark::DoNotOptimize(dist[to]);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<i64>(g.queries.size()));
}
BENCHMARK(BM_WorldmapDijkstraPerQuery);

} // namespace

BENCHMARK_MAIN();
