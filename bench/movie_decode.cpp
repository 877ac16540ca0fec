// A generated movie (640x360, 60 VP8 pictures) decoded to two-plane frames copied out: through
// the host multimedia library (extractor, decoder on its own thread, its buffers) against FFmpeg
// called directly in one loop (demux, decode, convert to the same two-plane layout).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "nn/movie/Movie.h"
#include "nn/os/Event.h"
#include "support/MovieFeed.h"
#include "MovieBench.h"

namespace {

constexpr int Width = kivo::bench::MovieWidth;
constexpr int Height = kivo::bench::MovieHeight;
constexpr int Frames = kivo::bench::MovieFrames;

const std::vector<u8>& Movie() {
    return kivo::bench::BenchMovie();
}

class MemoryReader final : public movie::ClientStreamReader {
public:
    bool Open(const char*, void** out) override {
        *out = this;
        return true;
    }
    u64 Read(void*, i64 offset, void* buffer, u64 length) override {
        const std::vector<u8>& m = Movie();
        if (offset < 0 || static_cast<u64>(offset) >= m.size()) return 0;
        const u64 n = std::min<u64>(length, m.size() - static_cast<u64>(offset));
        std::memcpy(buffer, m.data() + offset, n);
        return n;
    }
    bool Close(void*) override { return true; }
    void GetSize(void*, i64* out) override { *out = static_cast<i64>(Movie().size()); }
};

void SetMallocAllocator() {
    movie::SetAllocator(
        [](std::size_t size, std::size_t alignment, void*) -> void* {
            const std::size_t a = alignment < 16 ? 16 : alignment;
            return std::aligned_alloc(a, (size + a - 1) / a * a);
        },
        [](void* p, void*) { std::free(p); }, [](void* p, std::size_t size, void*) { return std::realloc(p, size); },
        nullptr);
}

void BM_HostLibrary(benchmark::State& state) {
    SetMallocAllocator();
    std::vector<u8> frame(static_cast<size_t>(Width + 32) * Height * 2);
    for (auto _ : state) {
        MemoryReader reader;
        movie::Extractor extractor(movie::ContainerType_WebM);
        extractor.SetDataSource(&reader, "bench.webm");
        movie::MediaData format;
        extractor.GetTrackConfiguration(0, &format);
        extractor.SelectTrack(0);
        nn::os::EventType output;
        nn::os::InitializeEvent(&output, false, nn::os::EventClearMode_AutoClear);
        int shown = 0;
        {
            movie::Decoder decoder(movie::DecoderType_Vp8, movie::DecoderOutputFormat_Nv12, movie::DecoderMode_Copy,
                                   16);
            decoder.RegisterClientEvents(nullptr, &output, nullptr, nullptr);
            decoder.Configure(format);
            decoder.Start();
            bool fedEnd = false;
            for (;;) {
                support::FeedDecoderInput(extractor, decoder, fedEnd);
                i32 out = -1, left = 0;
                i64 time = 0;
                u32 flags = 0;
                if (decoder.AcquireOutputBufferIndex(&out, &time, &flags, &left) != movie::Status_Success) {
                    nn::os::TimedWaitEvent(&output, nn::TimeSpan::FromMilliSeconds(1));
                    continue;
                }
                movie::Buffer into;
                into.SetDataAndCapacity(frame.data(), frame.size());
                decoder.GetOutputBuffer(out, &into);
                decoder.ReleaseOutputBufferIndex(out);
                if (flags & movie::BufferFlag_EndOfStream) break;
                ++shown;
            }
        }
        nn::os::FinalizeEvent(&output);
        if (shown != Frames) state.SkipWithError("frames missing");
        benchmark::DoNotOptimize(frame.data());
    }
    movie::SetAllocator(nullptr, nullptr, nullptr, nullptr);
}
BENCHMARK(BM_HostLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegDirect(benchmark::State& state) {
    std::vector<u8> frame(static_cast<size_t>(Width + 32) * Height * 2);
    for (auto _ : state) {
        if (kivo::bench::DecodeWithFfmpeg(Movie(), frame) != Frames) state.SkipWithError("frames missing");
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_FfmpegDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
