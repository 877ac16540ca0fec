// A frame's palette pass: 255 commands over the 233 palette slots (a reload, a copy and an
// effect per touched slot, queued in the order drawing code would: effects first, slot by slot
// at random), sorted and applied, against applying the same commands in queue order. The queue
// order gives wrong colours (effects before the rebuild); it is the cost without the sort.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kivo/platform/ClutSlot.h"

namespace {

using namespace Kivo::Platform;

struct Frame {
    std::vector<u32> colors = std::vector<u32>(256, 0xFF406080u);
    ClutResource resource;
    std::vector<PaletteCommand> queue;

    Frame() {
        ResetClutSlots();
        resource.byteSize = 256 * 4;
        resource.block = reinterpret_cast<const u8*>(colors.data());
        for (int i = 0; i < ClutSlotCount; ++i)
            (void)AcquireClutSlot(static_cast<u8>(i % 4), &resource, i < LargeClutSlotCount ? 0 : 1);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> slot(0, ClutSlotCount - 1), kind(3, 8), amount(1, 255);
        while (queue.size() < PaletteCommandQueue::Capacity) {
            const u16 s = static_cast<u16>(slot(random));
            const u8 k = static_cast<u8>(kind(random));
            const u8 variant = k <= 4 ? 0 : 1;
            queue.push_back({0xFF204060u, static_cast<u8>(amount(random)), static_cast<u8>(k * 4 + variant), s});
            queue.push_back({0, 255, static_cast<u8>(PaletteCopy * 4), s});
            queue.push_back({0, 0, static_cast<u8>(PaletteReload * 4), s});
        }
        queue.resize(PaletteCommandQueue::Capacity);
    }
    void Queue() const {
        BeginPaletteFrame();
        for (const PaletteCommand& c : queue)
            (void)QueuePaletteCommand(c);
    }
};

void BM_PalettePassSorted(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        frame.Queue();
        ApplyPaletteCommands();
        benchmark::DoNotOptimize(g_clutSlots[0].work[0]);
    }
    state.SetItemsProcessed(state.iterations() * PaletteCommandQueue::Capacity);
}
BENCHMARK(BM_PalettePassSorted);

void BM_PalettePassInQueueOrder(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        frame.Queue();
        for (u32 i = 0; i < g_paletteCommands.count; ++i)
            ApplyPaletteCommand(g_paletteCommands.commands[i]);
        benchmark::DoNotOptimize(g_clutSlots[0].work[0]);
    }
    state.SetItemsProcessed(state.iterations() * PaletteCommandQueue::Capacity);
}
BENCHMARK(BM_PalettePassInQueueOrder);

} // namespace

BENCHMARK_MAIN();
