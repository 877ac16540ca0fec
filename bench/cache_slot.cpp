// A page asking for its pictures frame after frame through one cache slot (4 entries), over
// working sets of 3, 4 and 6 pictures, against a read through the game file layer for every
// request. Each picture is a 256 KiB zip entry (format 1).
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchFileLayer.h"
#include "kivo/platform/FileCache.h"
#include "kivo/platform/FileSystem.h"
#include "writers/ZipWriter.h"

namespace {

using kivo::tools::Bytes;

constexpr int kPictures = 6;
constexpr u32 kPictureBytes = 256u << 10;
constexpr int kRequests = 240; // one request a frame, four seconds of a page

std::vector<Bytes> PictureBlocks() {
    std::vector<Bytes> out;
    for (int i = 0; i < kPictures; ++i) {
        Bytes data(kPictureBytes);
        for (u32 k = 0; k < kPictureBytes; ++k) data[k] = static_cast<u8>((k / 64 + static_cast<u32>(i) * 7) ^ (k % 13));
        out.push_back(kivo::tools::scrambledZipLocalEntry(data, kivo::tools::ZipMethod::Deflate));
    }
    return out;
}

struct Pictures : kivo::bench::BenchFileLayer {
    Pictures() : BenchFileLayer(700, PictureBlocks()) {}
};

Pictures& pictures() {
    static Pictures p;
    return p;
}

// The page's frames: the clock steps, the picture of the frame is asked for until the slot has
// it (the layer's completions run between asks, as the frame loop runs them).
void BM_CacheSlotRequests(benchmark::State& state) {
    Pictures& p = pictures();
    const int working = static_cast<int>(state.range(0));
    Kivo::Platform::CacheSlot slot;
    if (!slot.Init(Ov::Memory::MS_BG, 4, kPictureBytes, 1)) {
        state.SkipWithError("no memory for the slot");
        return;
    }
    u64 misses = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            ++slot.clock;
            const u16 index = static_cast<u16>(i % working);
            void* buffer = slot.Request(700, index);
            if (buffer == nullptr) ++misses;
            while (buffer == nullptr) {
                p.layer->Update();
                // A picture evicted too soon waits for its entry to age.
                if (slot.entries[0].desc == nullptr && slot.entries[1].desc == nullptr &&
                    slot.entries[2].desc == nullptr && slot.entries[3].desc == nullptr)
                    ++slot.clock;
                buffer = slot.Request(700, index);
            }
            benchmark::DoNotOptimize(buffer);
        }
    }
    slot.Release();
    state.counters["misses per pass"] = benchmark::Counter(static_cast<double>(misses) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kRequests);
}
BENCHMARK(BM_CacheSlotRequests)->Arg(3)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);

// The same stream with a read and decode through the layer for every request.
void BM_LayerReadEveryRequest(benchmark::State& state) {
    Pictures& p = pictures();
    const int working = static_cast<int>(state.range(0));
    std::vector<u8> out(kPictureBytes);
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            Kivo::Platform::FileDesc* d = p.layer->Read(700, static_cast<u16>(i % working), 32);
            d->LoadSync([&](unsigned long) { return static_cast<void*>(out.data()); },
                        [](void* b, unsigned long) { benchmark::DoNotOptimize(b); }, 1);
            d->Release();
        }
    }
    state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kRequests);
}
BENCHMARK(BM_LayerReadEveryRequest)->Arg(3)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
