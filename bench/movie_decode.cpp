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
#include "writers/SampleMovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int Width = 640;
constexpr int Height = 360;
constexpr int Frames = 60;

const std::vector<u8>& Movie() {
    static const std::vector<u8> bytes = [] {
        kivo::tools::SampleMovieSpec spec;
        spec.width = Width;
        spec.height = Height;
        spec.frames = Frames;
        spec.toneHz = 0.0;
        std::string error;
        return kivo::tools::WriteSampleMovie(spec, &error);
    }();
    return bytes;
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

struct Input {
    const std::vector<u8>* bytes;
    size_t at = 0;
    static int Read(void* opaque, u8* dst, int size) {
        auto* in = static_cast<Input*>(opaque);
        const size_t n = std::min(in->bytes->size() - in->at, static_cast<size_t>(size));
        if (n == 0) return AVERROR_EOF;
        std::memcpy(dst, in->bytes->data() + in->at, n);
        in->at += n;
        return static_cast<int>(n);
    }
    static i64 Seek(void* opaque, i64 offset, int whence) {
        auto* in = static_cast<Input*>(opaque);
        if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) return static_cast<i64>(in->bytes->size());
        i64 to = (whence & ~AVSEEK_FORCE) == SEEK_CUR   ? static_cast<i64>(in->at) + offset
                 : (whence & ~AVSEEK_FORCE) == SEEK_END ? static_cast<i64>(in->bytes->size()) + offset
                                                        : offset;
        if (to < 0 || to > static_cast<i64>(in->bytes->size())) return -1;
        in->at = static_cast<size_t>(to);
        return to;
    }
};

void BM_FfmpegDirect(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    std::vector<u8> frame(static_cast<size_t>(Width + 32) * Height * 2);
    const int stride = (Width + 31) & ~31;
    for (auto _ : state) {
        Input input{&Movie()};
        auto* ioBuffer = static_cast<u8*>(av_malloc(32 * 1024));
        AVIOContext* io = avio_alloc_context(ioBuffer, 32 * 1024, 0, &input, Input::Read, nullptr, Input::Seek);
        AVFormatContext* fmt = avformat_alloc_context();
        fmt->pb = io;
        avformat_open_input(&fmt, nullptr, nullptr, nullptr);
        avformat_find_stream_info(fmt, nullptr);
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[0]->codecpar->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, fmt->streams[0]->codecpar);
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* pic = av_frame_alloc();
        SwsContext* sws = nullptr;
        int shown = 0;
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, pic) == 0) {
                sws = sws_getCachedContext(sws, pic->width, pic->height, static_cast<AVPixelFormat>(pic->format),
                                           pic->width, pic->height, AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr,
                                           nullptr);
                u8* dst[4] = {frame.data(), frame.data() + stride * pic->height, nullptr, nullptr};
                int dstStride[4] = {stride, stride, 0, 0};
                sws_scale(sws, pic->data, pic->linesize, 0, pic->height, dst, dstStride);
                ++shown;
                av_frame_unref(pic);
            }
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == 0 && avcodec_send_packet(ctx, pkt) >= 0) drain();
            av_packet_unref(pkt);
        }
        avcodec_send_packet(ctx, nullptr);
        drain();
        sws_freeContext(sws);
        av_frame_free(&pic);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
        av_freep(&io->buffer);
        avio_context_free(&io);
        if (shown != Frames) state.SkipWithError("frames missing");
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_FfmpegDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
