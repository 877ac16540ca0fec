// The shop's picture blocks: DecompressBlock on 1 MiB of method-2 data against the reference
// decoder that goes a byte and a flag bit at a time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kivo/application/data/CompressedBlock.h"
#include "support/ReferenceBlockDecoder.h"
#include "writers/ShopFileWriter.h"

namespace {

using kivo::tools::Bytes;

constexpr std::size_t kDataSize = 1u << 20;

// Picture-like rows: a repeating gradient with noise, so that literals and references mix.
const Bytes& sampleBlock() {
    static const Bytes block = [] {
        Bytes b(kDataSize);
        u32 x = 2463534242u;
        for (std::size_t i = 0; i < b.size(); ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b[i] = static_cast<u8>((i % 1024) / 4 + ((x & 7) == 0 ? x >> 24 : 0));
        }
        return kivo::tools::lzCompressedBlock(b, 12);
    }();
    return block;
}

void BM_DecompressBlock(benchmark::State& state) {
    const Bytes& block = sampleBlock();
    std::vector<u8> out(kDataSize);
    for (auto _ : state) {
        const bool ok = Kivo::Application::DecompressBlock(out.data(), kDataSize, block.data(), nullptr,
                                                           static_cast<u32>(block.size()));
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}
BENCHMARK(BM_DecompressBlock);

void BM_DecompressBlockReference(benchmark::State& state) {
    const Bytes& block = sampleBlock();
    std::vector<u8> out(kDataSize);
    for (auto _ : state) {
        const bool ok = test_support::ReferenceDecompressBlock(out.data(), kDataSize, block.data(),
                                                                    static_cast<u32>(block.size()));
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}
BENCHMARK(BM_DecompressBlockReference);

} // namespace

BENCHMARK_MAIN();
