#include "writers/SampleMovieWriter.h"

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace kivo::tools {

namespace {

constexpr int SoundRate = 48000;

struct Codec {
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;
    ~Codec() { avcodec_free_context(&context); }
};

struct Output {
    AVFormatContext* format = nullptr;
    bool headerWritten = false;
    ~Output() {
        if (format == nullptr) return;
        if (format->pb != nullptr) {
            u8* bytes = nullptr;
            (void)avio_close_dyn_buf(format->pb, &bytes);
            av_free(bytes);
            format->pb = nullptr;
        }
        avformat_free_context(format);
    }
};

bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

// Sends `frame` (null drains) and writes every packet the encoder hands back.
bool Encode(Output& out, Codec& codec, AVFrame* frame, std::string* error) {
    if (avcodec_send_frame(codec.context, frame) < 0) return Fail(error, "the encoder refused a frame");
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    for (;;) {
        const int got = avcodec_receive_packet(codec.context, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
        if (got < 0) {
            ok = Fail(error, "the encoder failed");
            break;
        }
        av_packet_rescale_ts(packet, codec.context->time_base, codec.stream->time_base);
        packet->stream_index = codec.stream->index;
        if (av_interleaved_write_frame(out.format, packet) < 0) {
            ok = Fail(error, "the container refused a packet");
            break;
        }
    }
    av_packet_free(&packet);
    return ok;
}

bool OpenCodec(Output& out, Codec& codec, const AVCodec* encoder, std::string* error) {
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER) codec.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The same description gives the same bytes (no version tags or random track ids).
    codec.context->flags |= AV_CODEC_FLAG_BITEXACT;
    if (avcodec_open2(codec.context, encoder, nullptr) < 0)
        return Fail(error, std::string("the ") + encoder->name + " encoder could not be opened");
    codec.stream = avformat_new_stream(out.format, nullptr);
    if (codec.stream == nullptr) return Fail(error, "no stream could be added");
    codec.stream->time_base = codec.context->time_base;
    return avcodec_parameters_from_context(codec.stream->codecpar, codec.context) >= 0 ||
           Fail(error, "the stream parameters could not be set");
}

bool WritePictures(Output& out, Codec& video, const SampleMovieSpec& spec, std::string* error) {
    AVFrame* rgb = av_frame_alloc();
    AVFrame* yuv = av_frame_alloc();
    rgb->format = AV_PIX_FMT_RGB24;
    yuv->format = AV_PIX_FMT_YUV420P;
    rgb->width = yuv->width = spec.width;
    rgb->height = yuv->height = spec.height;
    SwsContext* scale = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height,
                                       AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    bool ok = scale != nullptr && av_frame_get_buffer(rgb, 0) >= 0 && av_frame_get_buffer(yuv, 0) >= 0;
    if (!ok) Fail(error, "no picture buffers");
    for (int n = 0; ok && n < spec.frames; ++n) {
        ok = av_frame_make_writable(yuv) >= 0;
        for (int y = 0; ok && y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
                SampleMoviePixel(spec, n, x, y, rgb->data[0] + y * rgb->linesize[0] + x * 3);
        if (!ok) break;
        sws_scale(scale, rgb->data, rgb->linesize, 0, spec.height, yuv->data, yuv->linesize);
        yuv->pts = n;
        ok = Encode(out, video, yuv, error);
    }
    if (ok) ok = Encode(out, video, nullptr, error);
    sws_freeContext(scale);
    av_frame_free(&rgb);
    av_frame_free(&yuv);
    return ok;
}

bool WriteTone(Output& out, Codec& sound, const SampleMovieSpec& spec, std::string* error) {
    AVCodecContext* c = sound.context;
    AVFrame* frame = av_frame_alloc();
    frame->format = c->sample_fmt;
    frame->nb_samples = c->frame_size > 0 ? c->frame_size : 960;
    frame->sample_rate = c->sample_rate;
    bool ok = av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
    if (!ok) Fail(error, "no sound buffers");
    const i64 total = static_cast<i64>(spec.frames) * SoundRate / spec.framesPerSecond;
    const int channels = c->ch_layout.nb_channels;
    for (i64 at = 0; ok && at < total; at += frame->nb_samples) {
        ok = av_frame_make_writable(frame) >= 0;
        for (int i = 0; ok && i < frame->nb_samples; ++i) {
            const double v = at + i < total ? 0.25 * std::sin(2.0 * M_PI * spec.toneHz * (at + i) / SoundRate) : 0.0;
            for (int ch = 0; ch < channels; ++ch) {
                if (c->sample_fmt == AV_SAMPLE_FMT_FLT)
                    reinterpret_cast<float*>(frame->data[0])[i * channels + ch] = static_cast<float>(v);
                else
                    reinterpret_cast<i16*>(frame->data[0])[i * channels + ch] = static_cast<i16>(v * 32767.0);
            }
        }
        frame->pts = at;
        if (ok) ok = Encode(out, sound, frame, error);
    }
    if (ok) ok = Encode(out, sound, nullptr, error);
    av_frame_free(&frame);
    return ok;
}

} // namespace

void SampleMoviePixel(const SampleMovieSpec& spec, int frame, int x, int y, u8 rgb[3]) {
    if (frame == 0) {
        rgb[0] = 200;
        rgb[1] = 40;
        rgb[2] = 40;
        return;
    }
    const int shade = 20 + (frame * 180) / (spec.frames > 1 ? spec.frames - 1 : 1);
    const int barWidth = spec.width / 8 > 0 ? spec.width / 8 : 1;
    const int barX = (frame * 3) % spec.width;
    const bool bar = x >= barX && x < barX + barWidth;
    rgb[0] = static_cast<u8>(bar ? 250 : shade / 3);
    rgb[1] = static_cast<u8>(bar ? 250 : shade / 2);
    rgb[2] = static_cast<u8>(bar ? 250 : shade);
    (void)y;
}

std::vector<u8> WriteSampleMovie(const SampleMovieSpec& spec, std::string* error) {
    std::vector<u8> bytes;
    if (spec.width < 16 || spec.height < 16 || spec.width % 2 != 0 || spec.height % 2 != 0 || spec.frames < 1 ||
        spec.framesPerSecond < 1 || spec.framesPerSecond > 1000) {
        Fail(error, "a movie needs even sizes of at least 16, one frame and 1-1000 frames a second");
        return bytes;
    }
    av_log_set_level(AV_LOG_ERROR);
    Output out;
    if (avformat_alloc_output_context2(&out.format, nullptr, "webm", nullptr) < 0 || out.format == nullptr) {
        Fail(error, "no WebM container writer");
        return bytes;
    }
    out.format->flags |= AVFMT_FLAG_BITEXACT;
    const AVCodec* vp8 = avcodec_find_encoder(AV_CODEC_ID_VP8);
    if (vp8 == nullptr) {
        Fail(error, "no VP8 encoder");
        return bytes;
    }
    Codec video;
    video.context = avcodec_alloc_context3(vp8);
    video.context->width = spec.width;
    video.context->height = spec.height;
    video.context->pix_fmt = AV_PIX_FMT_YUV420P;
    video.context->time_base = AVRational{1, spec.framesPerSecond};
    video.context->framerate = AVRational{spec.framesPerSecond, 1};
    video.context->gop_size = spec.framesPerSecond;
    video.context->bit_rate = 800000;
    video.context->qmin = 2;
    video.context->qmax = 24;
    (void)av_opt_set(video.context->priv_data, "deadline", "good", 0);
    (void)av_opt_set_int(video.context->priv_data, "lag-in-frames", 0, 0);
    if (!OpenCodec(out, video, vp8, error)) return bytes;

    Codec sound;
    if (spec.toneHz > 0.0) {
        const AVCodec* opus = avcodec_find_encoder_by_name("libopus");
        if (opus == nullptr) opus = avcodec_find_encoder(AV_CODEC_ID_OPUS);
        if (opus == nullptr) {
            Fail(error, "no Opus encoder");
            return bytes;
        }
        sound.context = avcodec_alloc_context3(opus);
        sound.context->sample_rate = SoundRate;
        sound.context->sample_fmt = AV_SAMPLE_FMT_S16;
        if (opus->sample_fmts != nullptr) sound.context->sample_fmt = opus->sample_fmts[0];
        av_channel_layout_default(&sound.context->ch_layout, 2);
        sound.context->bit_rate = 64000;
        sound.context->time_base = AVRational{1, SoundRate};
        if (!OpenCodec(out, sound, opus, error)) return bytes;
    }

    if (avio_open_dyn_buf(&out.format->pb) < 0) {
        Fail(error, "no output buffer");
        return bytes;
    }
    if (avformat_write_header(out.format, nullptr) < 0) {
        Fail(error, "the container header could not be written");
        return bytes;
    }
    if (!WritePictures(out, video, spec, error)) return bytes;
    if (sound.context != nullptr && !WriteTone(out, sound, spec, error)) return bytes;
    if (av_write_trailer(out.format) < 0) {
        Fail(error, "the container could not be finished");
        return bytes;
    }
    u8* data = nullptr;
    const int size = avio_close_dyn_buf(out.format->pb, &data);
    out.format->pb = nullptr;
    if (size > 0 && data != nullptr) bytes.assign(data, data + size);
    av_free(data);
    if (bytes.empty()) Fail(error, "the container is empty");
    return bytes;
}

} // namespace kivo::tools
