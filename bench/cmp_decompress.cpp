// "cmp" block decompression through the engine against the codec libraries called directly,
// on the same few MiB of data. Each iteration allocates its output, as a resource load does.
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "ks/archive/CompressibleData.h"
#include "ks/memory/MemoryPool.h"
#include "writers/CmpWriter.h"

namespace {

using kivo::tools::Bytes;

constexpr std::size_t kDataSize = 4u << 20;

// Text-like data with some noise: compresses about 3:1.
const Bytes& sampleData() {
    static const Bytes data = [] {
        Bytes b(kDataSize);
        const char* words[] = {"unit ", "attack ", "defend ", "move ", "turn ", "map ", "item ", "ability "};
        u32 x = 2463534242u;
        std::size_t i = 0;
        while (i < b.size()) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const char* w = words[x % 8];
            for (; *w != '\0' && i < b.size(); ++w)
                b[i++] = static_cast<u8>(*w);
            if (i < b.size() && x % 5 == 0) b[i++] = static_cast<u8>(x >> 24);
        }
        return b;
    }();
    return data;
}

const Bytes& zlibBlock() {
    static const Bytes b = kivo::tools::cmpZlib(sampleData());
    return b;
}
const Bytes& lzmaBlock() {
    static const Bytes b = kivo::tools::cmpLzma(sampleData(), 1u << 22, 6);
    return b;
}

ks::memory::MemoryPool* benchPool() {
    static ks::memory::MemoryPool* pool = [] {
        constexpr u64 size = 64u << 20;
        ks::memory::MemoryPoolDesc d;
        d.memory = std::aligned_alloc(4096, size);
        d.size = size;
        d.name = "bench";
        d.flags = ks::memory::PoolAttrRegistered;
        return ks::memory::createMemoryPool(d);
    }();
    return pool;
}

void engine(benchmark::State& state, const Bytes& block) {
    ks::memory::MemoryPool* pool = benchPool();
    const ks::archive::CompressedSource source{block.data() + 16, block.size() - 16, block.data()};
    for (auto _ : state) {
        u64 produced = 0;
        void* out = ks::archive::CompressibleData::decompress(source, &produced, pool, 128);
        if (out == nullptr || produced != kDataSize) state.SkipWithError("engine decompression failed");
        benchmark::DoNotOptimize(out);
        pool->free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}

void BM_EngineZlib(benchmark::State& state) {
    engine(state, zlibBlock());
}
void BM_EngineLzma(benchmark::State& state) {
    engine(state, lzmaBlock());
}

void BM_DirectZlib(benchmark::State& state) {
    const Bytes& block = zlibBlock();
    for (auto _ : state) {
        auto* out = static_cast<u8*>(std::aligned_alloc(128, kDataSize));
        z_stream z{};
        inflateInit2(&z, 15);
        z.next_in = const_cast<Bytef*>(block.data() + 16);
        z.avail_in = static_cast<uInt>(block.size() - 16);
        z.next_out = out;
        z.avail_out = kDataSize;
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}

void BM_DirectLzma(benchmark::State& state) {
    const Bytes& block = lzmaBlock();
    for (auto _ : state) {
        auto* out = static_cast<u8*>(std::aligned_alloc(128, kDataSize));
        lzma_filter f[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_stream s = LZMA_STREAM_INIT;
        if (lzma_properties_decode(&f[0], nullptr, block.data() + 16, 5) != LZMA_OK ||
            lzma_raw_decoder(&s, f) != LZMA_OK)
            state.SkipWithError("lzma set-up failed");
        std::free(f[0].options);
        s.next_in = block.data() + 21;
        s.avail_in = block.size() - 21;
        s.next_out = out;
        s.avail_out = kDataSize;
        const lzma_ret r = lzma_code(&s, LZMA_RUN);
        if (r != LZMA_STREAM_END && !(r == LZMA_OK && s.avail_out == 0)) state.SkipWithError("lzma failed");
        lzma_end(&s);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}

} // namespace

BENCHMARK(BM_EngineZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineLzma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectLzma)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
