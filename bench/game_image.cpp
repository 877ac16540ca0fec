// A full game image written and read back through the block serialisers, against a flat copy
// of the same number of bytes out and back in.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kivo/application/save/GameImage.h"
#include "kivo/framework/SaveDataBase.h"
#include "BenchMemoryAreas.h"

namespace {

using namespace Kivo::Application;

u32 UsedSize() {
    SetupBenchMemoryAreas();
    Kivo::Framework::SaveDataBase image(GameImageVersions::Current);
    return WriteGameImage(image, GetGameImageState());
}

void BM_GameImageWriteRead(benchmark::State& state) {
    SetupBenchMemoryAreas();
    Kivo::Framework::SaveDataBase image(GameImageVersions::Current);
    const GameImageState s = GetGameImageState();
    for (auto _ : state) {
        const u32 used = WriteGameImage(image, s);
        benchmark::DoNotOptimize(used);
        benchmark::DoNotOptimize(ReadGameImage(image, GameImageMask::LoadMask, s));
    }
    state.SetBytesProcessed(i64(state.iterations()) * UsedSize());
}
BENCHMARK(BM_GameImageWriteRead)->Unit(benchmark::kMicrosecond);

void BM_FlatCopy(benchmark::State& state) {
    const u32 used = UsedSize();
    std::vector<u8> live(used, 1), buffer(used);
    for (auto _ : state) {
        std::memcpy(buffer.data(), live.data(), used);
        benchmark::ClobberMemory();
        std::memcpy(live.data(), buffer.data(), used);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(i64(state.iterations()) * used);
}
BENCHMARK(BM_FlatCopy)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
