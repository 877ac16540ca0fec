// A few hundred game file loads, half zip entries (format 1, deflated and scrambled) and half
// LZ4 blocks (format 2), through the game file layer (request ring, read and decode threads)
// against reading the same files and calling zlib and LZ4 directly.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "BenchFileLayer.h"
#include "kivo/platform/BlockScrambler.h"
#include "kivo/platform/FileSystem.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/memory/Memory.h"
#include "ov/threading/KestoThreadManager.h"
#include "writers/FileTableWriter.h"
#include "writers/Lz4Writer.h"
#include "writers/ZipWriter.h"

namespace {

using kivo::tools::Bytes;

constexpr int kFiles = 300;
constexpr std::size_t kFileSize = 32u << 10;

Bytes SampleData(u32 seed) {
    Bytes b(kFileSize);
    const char* words[] = {"unit ", "attack ", "defend ", "move ", "turn ", "map ", "item ", "ability "};
    u32 x = 2463534242u ^ seed;
    std::size_t i = 0;
    while (i < b.size()) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        for (const char* w = words[x % 8]; *w != '\0' && i < b.size(); ++w)
            b[i++] = static_cast<u8>(*w);
        if (i < b.size() && x % 5 == 0) b[i++] = static_cast<u8>(x >> 24);
    }
    return b;
}

// The files in order, each a zip entry (even indices) or an LZ4 block (odd).
std::vector<Bytes> Blocks();

struct Content : kivo::bench::BenchFileLayer {
    static int Format(int i) { return i % 2 == 0 ? 1 : 2; }
    Content() : BenchFileLayer(1001, Blocks()) {}
    const std::vector<std::string>& names = paths;
};

std::vector<Bytes> Blocks() {
    std::vector<Bytes> out;
    for (int i = 0; i < kFiles; ++i) {
        const Bytes data = SampleData(static_cast<u32>(i));
        out.push_back(Content::Format(i) == 1 ? kivo::tools::scrambledZipLocalEntry(data, kivo::tools::ZipMethod::Deflate)
                                              : kivo::tools::lz4Entry(data));
    }
    return out;
}

Content& content() {
    static Content c;
    return c;
}

// Synchronous loads, one after the other, as the start-up and the map loader make them.
void BM_LayerLoadSync(benchmark::State& state) {
    Content& c = content();
    std::vector<u8> out(kFileSize);
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            Kivo::Platform::FileDesc* d = c.layer->Read(1001, static_cast<u16>(i), 32);
            d->LoadSync([&](unsigned long) { return static_cast<void*>(out.data()); },
                        [](void* p, unsigned long) { benchmark::DoNotOptimize(p); }, Content::Format(i));
            d->Release();
        }
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_LayerLoadSync)->Unit(benchmark::kMillisecond);

// Asynchronous loads, up to 48 in flight, stepped as the frame loop steps the layer: reading
// and decoding overlap on the two threads.
void BM_LayerLoadAsync(benchmark::State& state) {
    Content& c = content();
    std::vector<std::vector<u8>> out(48, std::vector<u8>(kFileSize));
    for (auto _ : state) {
        int next = 0, done = 0;
        Kivo::Platform::FileDesc* flight[48] = {};
        while (done < kFiles) {
            for (int s = 0; s < 48; ++s) {
                if (flight[s] != nullptr && flight[s]->IsFinished()) {
                    flight[s]->Release();
                    flight[s] = nullptr;
                    ++done;
                }
                if (flight[s] == nullptr && next < kFiles) {
                    flight[s] = c.layer->Read(1001, static_cast<u16>(next), 32);
                    void* dst = out[s].data();
                    flight[s]->Setup([dst](unsigned long) { return dst; }, [](void*, unsigned long) {},
                                     Content::Format(next));
                    ++next;
                }
            }
            c.layer->Update();
        }
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_LayerLoadAsync)->Unit(benchmark::kMillisecond);

// The same files read whole and decoded by zlib and LZ4 called directly on one thread.
void BM_DirectReadAndDecode(benchmark::State& state) {
    Content& c = content();
    std::vector<u8> out(kFileSize);
    std::vector<u8> raw;
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            std::FILE* f = std::fopen(c.names[i].c_str(), "rb");
            std::fseek(f, 0, SEEK_END);
            raw.resize(static_cast<std::size_t>(std::ftell(f)));
            std::fseek(f, 0, SEEK_SET);
            const std::size_t got = std::fread(raw.data(), 1, raw.size(), f);
            std::fclose(f);
            benchmark::DoNotOptimize(got);
            if (Content::Format(i) == 1) {
                Kivo::Platform::DescrambleBlock(raw.data(), raw.size());
                const u32 compressed = raw[18] | (raw[19] << 8) | (raw[20] << 16) | (static_cast<u32>(raw[21]) << 24);
                const std::size_t at = 30 + (raw[26] | (raw[27] << 8)) + (raw[28] | (raw[29] << 8));
                z_stream z{};
                inflateInit2(&z, -MAX_WBITS);
                z.next_in = raw.data() + at;
                z.avail_in = compressed;
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                inflate(&z, Z_FINISH);
                inflateEnd(&z);
            } else {
                LZ4_decompress_safe(reinterpret_cast<const char*>(raw.data() + 8), reinterpret_cast<char*>(out.data()),
                                    static_cast<int>(raw.size() - 8), static_cast<int>(out.size()));
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_DirectReadAndDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
