// A 60-cell move range recorded as cell panels into a command list, against writing the same
// vertices by hand into the same frame memory: the overhead of the panel builder's frames and
// state records, in ranges per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MapOverlays.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

using namespace Kivo::Application;

namespace {

constexpr int RangeCells = 60;

struct Fixture {
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer;
    Ov::Graphics::CommandContext list;
    PackedCell cells[RangeCells];

    Fixture() {
        ks::memory::MemorySys::getInstance();
        if (!ks::memory::GetAreaPool(Ov::Memory::MS_GRAPHICS)) SetupMemoryAreas();
        buffer = Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 1 << 20);
        list.SetAllocator(buffer);
        for (int i = 0; i < RangeCells; ++i)
            cells[i] = PackedCell{static_cast<u16>(i % 8), static_cast<u16>(i / 8)};
    }
    void Reset() {
        list.Clear();
        buffer->Rewind();
    }
};

void BM_DrawCellPanels(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.Reset();
        DrawCellPanels(f.list, f.cells, RangeCells, 0xFF40C0FFu, true, 0, 0.02f, nullptr);
        benchmark::DoNotOptimize(f.list.GetFirst());
    }
    if (f.list.CountCommands() == 0) state.SkipWithError("no frame memory: nothing was recorded");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawCellPanels);

void BM_HandWrittenVertices(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.Reset();
        auto* v = reinterpret_cast<PanelVertex*>(f.list.AllocateRaw(RangeCells * 6 * sizeof(PanelVertex)));
        for (int i = 0; i < RangeCells; ++i) {
            const f32 x = f.cells[i].x, z = f.cells[i].y;
            PanelVertex* p = v + i * 6;
            p[0] = {0, 0, x, 0.02f, z};
            p[1] = {1, 0, x + 1, 0.02f, z};
            p[2] = {0, 0.5f, x, 0.02f, z + 1};
            p[3] = p[2];
            p[4] = p[1];
            p[5] = {1, 0.5f, x + 1, 0.02f, z + 1};
        }
        f.list.SetVertexData(v);
        f.list.Draw(PanelTrianglePrimitive, RangeCells * 6);
        benchmark::DoNotOptimize(f.list.GetFirst());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandWrittenVertices);

} // namespace

BENCHMARK_MAIN();
