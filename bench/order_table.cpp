// One frame of an order table: a few thousand entries added, sorted by key, depth and order,
// and recorded into the frame's command list, against the same keys sorted with
// std::stable_sort and recorded from a plain vector.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "kivo/graphics/OrderTable.h"
#include "BenchMemoryAreas.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

namespace {

using namespace Kivo::Graphics;

constexpr u64 kBufferSize = 8u << 20;

struct Params {
    u32 colour;
};

void DrawEntry(Ov::Graphics::CommandContext& context, void* data) {
    context.SetColor(static_cast<Params*>(data)->colour);
}

// Positions spread over depth and layers, a quarter of them on equal keys.
std::vector<OrderTablePosition> Positions(int n) {
    std::vector<OrderTablePosition> out(n);
    u32 x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out[i].z = (i % 4 == 0) ? -50.0f : -2.0f - static_cast<f32>((x >> 8) % 900);
    }
    return out;
}

void BM_OrderTable(benchmark::State& state) {
    SetupBenchMemoryAreas();
    const int n = static_cast<int>(state.range(0));
    const auto positions = Positions(n);
    OrderTable table(static_cast<u32>(n));
    Ov::Graphics::CommandContext frame;
    frame.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, kBufferSize));
    for (auto _ : state) {
        frame.GetBuffer()->Rewind();
        frame.Clear();
        table.Reset(frame.buffer);
        for (int i = 0; i < n; ++i) {
            const Params p{static_cast<u32>(i)};
            table.AddEntry(DrawEntry, &p, sizeof p, &positions[i], 0, static_cast<u32>(i % 3), 0.0f);
        }
        table.Draw(frame);
        benchmark::DoNotOptimize(frame.GetFirst());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

struct Plain {
    u32 key;
    f32 depth;
    Params params;
};

void BM_StableSort(benchmark::State& state) {
    SetupBenchMemoryAreas();
    const int n = static_cast<int>(state.range(0));
    const auto positions = Positions(n);
    std::vector<Plain> entries;
    entries.reserve(n);
    Ov::Graphics::CommandContext frame;
    frame.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, kBufferSize));
    for (auto _ : state) {
        frame.GetBuffer()->Rewind();
        frame.Clear();
        entries.clear();
        for (int i = 0; i < n; ++i)
            entries.push_back({MakeOrderTableKey(DefaultOrderTableDepth(positions[i]), 0, static_cast<u32>(i % 3)),
                               0.0f,
                               {static_cast<u32>(i)}});
        std::stable_sort(entries.begin(), entries.end(), [](const Plain& a, const Plain& b) {
            return a.key != b.key ? a.key > b.key : a.depth < b.depth;
        });
        for (Plain& e : entries)
            DrawEntry(frame, &e.params);
        benchmark::DoNotOptimize(frame.GetFirst());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_OrderTable)->Arg(1000)->Arg(4000);
BENCHMARK(BM_StableSort)->Arg(1000)->Arg(4000);

} // namespace

BENCHMARK_MAIN();
