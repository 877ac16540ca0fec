#pragma once
// The movie of the movie benchmarks (640x360, 60 VP8 pictures at 30 a second, no sound) and the
// yardstick they are set against: FFmpeg called directly in one loop (demux, decode, convert to
// the two-plane layout the game's frames have).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/Types.h"
#include "writers/SampleMovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace kivo::bench {

constexpr int MovieWidth = 640;
constexpr int MovieHeight = 360;
constexpr int MovieFrames = 60;

inline const std::vector<u8>& BenchMovie() {
    static const std::vector<u8> bytes = [] {
        kivo::tools::SampleMovieSpec spec;
        spec.width = MovieWidth;
        spec.height = MovieHeight;
        spec.frames = MovieFrames;
        spec.toneHz = 0.0;
        std::string error;
        return kivo::tools::WriteSampleMovie(spec, &error);
    }();
    return bytes;
}

// The pictures decoded into `frame`, one after the other; the count of pictures.
inline int DecodeWithFfmpeg(const std::vector<u8>& movie, std::vector<u8>& frame) {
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
    av_log_set_level(AV_LOG_QUIET);
    const int stride = (MovieWidth + 31) & ~31;
    Input input{&movie};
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
                                       pic->width, pic->height, AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr, nullptr);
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
    return shown;
}

} // namespace kivo::bench
