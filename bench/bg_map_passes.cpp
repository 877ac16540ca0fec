// One frame of the map background's passes over a full 32 x 32 map (the backdrop, the mesh pass
// and the panel pass of type 0 with its outlines) recorded into a command list, against the
// same number of quads recorded through plain AddQuad calls. The map passes write their
// geometry into the frame's buffer once per frame; the ratio of the two is in the README.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "kivo/application/background/BgLayers.h"
#include "kivo/application/background/BgManager.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"
#include "support/CommandRecords.h"
#include "writers/MapFileWriter.h"

namespace {

using namespace Kivo::Application;
using Ov::Graphics::CommandContext;

constexpr u64 kBufferSize = 8u << 20;

std::shared_ptr<Ov::Graphics::CommandContextBuffer> MakeBuffer() {
    struct HeapBuffer : Ov::Graphics::CommandContextBuffer {
        HeapBuffer() {
            block = static_cast<u8*>(::operator new(kBufferSize));
            begin = current = block;
            capacity = kBufferSize;
        }
        ~HeapBuffer() override {
            ::operator delete(block);
            block = nullptr;
        }
    };
    return std::make_shared<HeapBuffer>();
}

// A 32 x 32 map with rolling heights, one kind with a panel and the terrain mesh.
std::vector<u8> FullMap() {
    kivo::tools::MapFileSpec spec;
    spec.width = 32;
    spec.depth = 32;
    spec.cells.resize(32 * 32);
    for (int z = 0; z < 32; ++z)
        for (int x = 0; x < 32; ++x)
            spec.cells[x + 32 * z].height = static_cast<i16>(2 + (x / 4 + z / 5) % 3);
    spec.kinds.resize(1);
    kivo::tools::addTerrainMesh(spec, -1, -1);
    return kivo::tools::mapFile(spec);
}

struct MapFrame {
    MapFrame() {
        file = FullMap();
        layers.SetUpMap(file.data(), file.size(), false);
        for (int i = 0; i < 2; ++i)
            layers.slots[0].textureSetA.push_back(std::make_shared<Ov::Graphics::Texture>());
        g_bgMapRenderer = &layers;
        list.SetAllocator(buffer);
    }
    ~MapFrame() {
        layers.ReleaseAllLayers(0);
        g_bgMapRenderer = nullptr;
    }
    void Record() {
        buffer->Rewind();
        list.Clear();
        BgManager::DrawBgBackdrop(list);
        BgManager::DrawBgMap(list);
    }
    // The quads the frame draws: triangle lists of six vertices a quad, and the backdrop strip.
    u64 Quads() {
        Record();
        u64 vertices = 0;
        u64 strips = 0;
        for (const kivo::test::CommandRecord& r : kivo::test::ReadCommandRecords(list.GetFirst())) {
            if (r.opcode != 0x24) continue;
            if (r.I32(0) == 3) vertices += static_cast<u64>(r.I32(4));
            if (r.I32(0) == 4) ++strips;
        }
        return vertices / 6 + strips;
    }
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer = MakeBuffer();
    CommandContext list;
    BgLayers layers;
    std::vector<u8> file;
};

void BM_MapPasses(benchmark::State& state) {
    MapFrame frame;
    const u64 quads = frame.Quads();
    for (auto _ : state) {
        frame.Record();
        benchmark::DoNotOptimize(frame.list.first);
    }
    state.counters["quads"] = static_cast<double>(quads);
    state.SetItemsProcessed(state.iterations() * static_cast<i64>(quads));
}
BENCHMARK(BM_MapPasses);

void BM_PlainQuads(benchmark::State& state) {
    MapFrame frame;
    const u64 quads = frame.Quads();
    for (auto _ : state) {
        frame.buffer->Rewind();
        frame.list.Clear();
        for (u64 i = 0; i < quads; ++i)
            frame.list.AddQuad(0, static_cast<f32>(i % 32), 0.0f, static_cast<f32>(i / 32), 1.0f, 1.0f, 0, 0, 1, 1);
        benchmark::DoNotOptimize(frame.list.first);
    }
    state.counters["quads"] = static_cast<double>(quads);
    state.SetItemsProcessed(state.iterations() * static_cast<i64>(quads));
}
BENCHMARK(BM_PlainQuads);

} // namespace

BENCHMARK_MAIN();
