#include "kivo/framework/HostVideoDecoder.h"

#include <algorithm>
#include <cstring>

#include "kivo/framework/MovieStreamReader.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/platform/GameFileRead.h"
#include "nn/diag/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace Kivo::Framework {

namespace {

constexpr int IoBufferSize = 32 * 1024;
constexpr u64 MaxMovieSize = 512ull << 20;

// The movie's bytes as FFmpeg reads them.
struct MemoryInput {
    std::vector<u8> bytes;
    size_t at = 0;

    static int Read(void* opaque, u8* dst, int size) {
        auto* in = static_cast<MemoryInput*>(opaque);
        const size_t left = in->bytes.size() - in->at;
        if (left == 0) return AVERROR_EOF;
        const size_t n = std::min(left, static_cast<size_t>(size));
        std::memcpy(dst, in->bytes.data() + in->at, n);
        in->at += n;
        return static_cast<int>(n);
    }

    static i64 Seek(void* opaque, i64 offset, int whence) {
        auto* in = static_cast<MemoryInput*>(opaque);
        const i64 size = static_cast<i64>(in->bytes.size());
        i64 to = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            to = offset;
            break;
        case SEEK_CUR:
            to = static_cast<i64>(in->at) + offset;
            break;
        case SEEK_END:
            to = size + offset;
            break;
        default:
            return -1;
        }
        if (to < 0 || to > size) return -1;
        in->at = static_cast<size_t>(to);
        return to;
    }
};

// A container over movie bytes of its own, for a second pass over another track.
struct InputReader {
    MemoryInput input;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;

    ~InputReader() {
        avformat_close_input(&format);
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
    }

    bool Open(const std::vector<u8>& bytes) {
        av_log_set_level(AV_LOG_QUIET);
        if (bytes.empty()) return false;
        input.bytes = bytes;
        auto* buffer = static_cast<u8*>(av_malloc(IoBufferSize));
        if (buffer == nullptr) return false;
        io = avio_alloc_context(buffer, IoBufferSize, 0, &input, MemoryInput::Read, nullptr, MemoryInput::Seek);
        if (io == nullptr) {
            av_free(buffer);
            return false;
        }
        format = avformat_alloc_context();
        if (format == nullptr) return false;
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) {
            format = nullptr; // freed by the failed open
            return false;
        }
        return avformat_find_stream_info(format, nullptr) >= 0;
    }
};

// One sample of channel `c` at frame `i` of a decoded frame, whatever its sample format, as a
// float in [-1, 1]. Formats without a conversion here give silence.
f32 SampleAt(const AVFrame* f, int format, int channels, int c, int i) {
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(format)) != 0;
    const int plane = planar ? c : 0;
    const int at = planar ? i : i * channels + c;
    const u8* data = f->extended_data[plane];
    switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(format))) {
    case AV_SAMPLE_FMT_U8:
        return (static_cast<f32>(data[at]) - 128.0f) / 128.0f;
    case AV_SAMPLE_FMT_S16:
        return static_cast<f32>(reinterpret_cast<const i16*>(data)[at]) / 32768.0f;
    case AV_SAMPLE_FMT_S32:
        return static_cast<f32>(static_cast<f64>(reinterpret_cast<const i32*>(data)[at]) / 2147483648.0);
    case AV_SAMPLE_FMT_S64:
        return static_cast<f32>(static_cast<f64>(reinterpret_cast<const i64*>(data)[at]) / 9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const f32*>(data)[at];
    case AV_SAMPLE_FMT_DBL:
        return static_cast<f32>(reinterpret_cast<const f64*>(data)[at]);
    default:
        return 0.0f;
    }
}

i16 ToPcm16(f32 v) {
    if (!(v == v)) return 0; // NaN
    const f32 scaled = v * 32767.0f;
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return static_cast<i16>(scaled);
}

// Appends a decoded frame to the track, folding its channels into the track's.
bool AppendFrame(const AVFrame* f, MovieSoundTrack* out) {
    const int channels = f->ch_layout.nb_channels;
    if (channels <= 0 || f->sample_rate <= 0 || f->nb_samples < 0) {
        out->error = "a sound frame has no channels or rate";
        return false;
    }
    if (out->rate == 0) {
        out->rate = f->sample_rate;
        out->channels = std::min(channels, MovieSoundTrack::MaxChannels);
    } else if (out->rate != f->sample_rate) {
        out->error = "the sound's rate changed";
        return false;
    }
    u64 frames = static_cast<u64>(f->nb_samples);
    if (out->Frames() + frames > MovieSoundTrack::MaxFrames) frames = MovieSoundTrack::MaxFrames - out->Frames();
    const int outChannels = out->channels;
    for (u64 i = 0; i < frames; ++i) {
        f32 mix[MovieSoundTrack::MaxChannels] = {};
        int count[MovieSoundTrack::MaxChannels] = {};
        for (int c = 0; c < channels; ++c) {
            mix[c % outChannels] += SampleAt(f, f->format, channels, c, static_cast<int>(i));
            ++count[c % outChannels];
        }
        for (int c = 0; c < outChannels; ++c)
            out->samples.push_back(ToPcm16(count[c] > 0 ? mix[c] / static_cast<f32>(count[c]) : 0.0f));
    }
    return out->Frames() < MovieSoundTrack::MaxFrames;
}

} // namespace

bool DecodeMovieSoundTrack(const std::vector<u8>& bytes, MovieSoundTrack* out) {
    *out = MovieSoundTrack{};
    InputReader reader;
    if (!reader.Open(bytes)) return false;
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(reader.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0) return false;
    if (decoder == nullptr) {
        out->error = "no decoder for the sound track";
        return false;
    }
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool going = codec != nullptr && packet != nullptr && frame != nullptr &&
                 avcodec_parameters_to_context(codec, reader.format->streams[stream]->codecpar) >= 0 &&
                 avcodec_open2(codec, decoder, nullptr) >= 0;
    if (!going) out->error = "the sound decoder could not be opened";
    bool flushed = false;
    while (going) {
        const int got = avcodec_receive_frame(codec, frame);
        if (got == 0) {
            going = AppendFrame(frame, out);
            av_frame_unref(frame);
            continue;
        }
        if (got == AVERROR_EOF) break;
        if (got != AVERROR(EAGAIN)) {
            out->error = "a sound frame could not be decoded";
            break;
        }
        if (flushed) break;
        const int read = av_read_frame(reader.format, packet);
        if (read < 0) {
            if (read != AVERROR_EOF) out->error = "the container broke off";
            flushed = true;
            (void)avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (packet->stream_index == stream && avcodec_send_packet(codec, packet) < 0) {
            out->error = "a sound packet was refused";
            going = false;
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (out->Frames() == 0) {
        out->samples.clear();
        out->channels = out->rate = 0;
        if (out->error.empty()) out->error = "the sound track holds no sound";
        return false;
    }
    return true;
}

struct HostVideoDecoder::State {
    std::string name;
    std::string error;
    MemoryInput input;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    int sourceFormat = -1; // the pixel format `scale` converts from
    AVPacket* packet = nullptr;
    AVFrame* next = nullptr;
    int stream = -1;
    bool soundTrack = false;
    i64 firstPts = AV_NOPTS_VALUE;
    i64 frameUs = 33333;

    bool open = false;
    bool hasNext = false;
    bool flushed = false;
    bool drained = false;
    bool ended = false;
    bool stopped = false;
    bool held = false;
    i64 nextUs = 0;
    i64 shownUs = 0;
    i64 endUs = 0;
    u32 shown = 0;
    i32 width = 0;
    i32 height = 0;
    std::vector<u8> pixels;

    ~State() {
        sws_freeContext(scale);
        av_frame_free(&next);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
    }

    void Fail(const std::string& why) {
        error = why;
        ended = true;
        nn::diag::LogVerbose(0, "movie: %s: %s", name.c_str(), why.c_str());
    }

    void Open() {
        av_log_set_level(AV_LOG_QUIET);
        if (input.bytes.empty()) return Fail("no movie data");
        auto* buffer = static_cast<u8*>(av_malloc(IoBufferSize));
        io = buffer != nullptr
                 ? avio_alloc_context(buffer, IoBufferSize, 0, &input, MemoryInput::Read, nullptr, MemoryInput::Seek)
                 : nullptr;
        if (io == nullptr) {
            av_free(buffer);
            return Fail("no reader for the movie");
        }
        format = avformat_alloc_context();
        if (format == nullptr) return Fail("no container reader");
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) {
            format = nullptr; // freed by the failed open
            return Fail("not a movie container");
        }
        if (avformat_find_stream_info(format, nullptr) < 0) return Fail("the container's streams are unreadable");
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || decoder == nullptr) return Fail("no picture track");
        soundTrack = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, stream, nullptr, 0) >= 0;
        const AVStream* s = format->streams[stream];
        codec = avcodec_alloc_context3(decoder);
        if (codec == nullptr || avcodec_parameters_to_context(codec, s->codecpar) < 0 ||
            avcodec_open2(codec, decoder, nullptr) < 0)
            return Fail("the picture decoder could not be opened");
        if (codec->width <= 0 || codec->height <= 0 || codec->width > MaxSide || codec->height > MaxSide)
            return Fail("picture size out of range");
        if (s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0)
            frameUs = av_rescale(1000000, s->avg_frame_rate.den, s->avg_frame_rate.num);
        if (frameUs <= 0) frameUs = 33333;
        packet = av_packet_alloc();
        next = av_frame_alloc();
        if (packet == nullptr || next == nullptr) return Fail("out of memory");
        open = true;
        // The first picture is there from the start.
        if (!DecodeNext()) return Fail(error.empty() ? "the movie holds no picture" : error);
        Show();
    }

    // Decodes the next picture into `next`; false at the end or on a decode error (ended).
    bool DecodeNext() {
        for (;;) {
            const int got = avcodec_receive_frame(codec, next);
            if (got == 0) {
                i64 pts = next->best_effort_timestamp;
                if (pts == AV_NOPTS_VALUE) pts = next->pts;
                i64 us = pts == AV_NOPTS_VALUE ? nextUs + frameUs
                                               : av_rescale_q(pts, format->streams[stream]->time_base, AV_TIME_BASE_Q);
                if (firstPts == AV_NOPTS_VALUE) firstPts = us;
                us -= firstPts;
                nextUs = shown == 0 ? std::max<i64>(us, 0) : std::max(us, shownUs);
                hasNext = true;
                return true;
            }
            if (got == AVERROR_EOF) {
                drained = true;
                return false;
            }
            if (got != AVERROR(EAGAIN)) {
                error = "a picture could not be decoded";
                drained = true;
                return false;
            }
            if (flushed) {
                drained = true;
                return false;
            }
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                flushed = true;
                (void)avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream && avcodec_send_packet(codec, packet) < 0) {
                av_packet_unref(packet);
                error = "a picture packet was refused";
                drained = true;
                return false;
            }
            av_packet_unref(packet);
        }
    }

    void Show() {
        hasNext = false;
        if (next->width != codec->width || next->height != codec->height || next->width <= 0) {
            error = "the picture size changed";
            ended = true;
            return;
        }
        // A stream may change its pixel format between pictures: the converter follows it.
        if (scale == nullptr || width != next->width || height != next->height || sourceFormat != next->format) {
            sws_freeContext(scale);
            width = next->width;
            height = next->height;
            sourceFormat = next->format;
            scale = sws_getContext(width, height, static_cast<AVPixelFormat>(next->format), width, height,
                                   AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (scale == nullptr) {
                error = "the picture format cannot be converted";
                ended = true;
                return;
            }
            pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        }
        u8* dst[1] = {pixels.data()};
        const int dstStride[1] = {width * 4};
        sws_scale(scale, next->data, next->linesize, 0, height, dst, dstStride);
        av_frame_unref(next);
        shownUs = nextUs;
        endUs = shownUs + frameUs;
        ++shown;
    }

    void Present(i64 timeUs) {
        if (!open || ended || stopped || held) return;
        for (;;) {
            if (!hasNext && !DecodeNext()) {
                if (!error.empty()) Fail(error);
                if (timeUs >= endUs) ended = true;
                return;
            }
            if (nextUs > timeUs) return;
            Show();
            if (ended) {
                Fail(error);
                return;
            }
        }
    }
};

HostVideoDecoder::HostVideoDecoder(std::vector<u8> bytes, std::string name) : s_(std::make_unique<State>()) {
    s_->name = std::move(name);
    s_->input.bytes = std::move(bytes);
    s_->Open();
    if (s_->open && !s_->ended)
        nn::diag::LogVerbose(1, "movie: %s opened (%dx%d, %s sound)", s_->name.c_str(), s_->width, s_->height,
                             s_->soundTrack ? "with" : "no");
}

HostVideoDecoder::~HostVideoDecoder() = default;

void HostVideoDecoder::Present(i64 timeUs) {
    s_->Present(timeUs);
}
i64 HostVideoDecoder::GetVideoTime() const {
    return s_->shownUs;
}
void HostVideoDecoder::BeginStop() {
    s_->stopped = true;
}
bool HostVideoDecoder::HasStopped() const {
    return s_->stopped || !s_->open;
}
bool HostVideoDecoder::IsRunning() const {
    return s_->open && !s_->stopped && s_->error.empty();
}
bool HostVideoDecoder::HasReachedEnd() const {
    return s_->ended;
}
void HostVideoDecoder::Hold(bool held) {
    s_->held = held;
}
bool HostVideoDecoder::IsOpen() const {
    return s_->open && s_->error.empty();
}
const std::string& HostVideoDecoder::Error() const {
    return s_->error;
}
i32 HostVideoDecoder::Width() const {
    return s_->width;
}
i32 HostVideoDecoder::Height() const {
    return s_->height;
}
const std::vector<u8>& HostVideoDecoder::Pixels() const {
    return s_->pixels;
}
u32 HostVideoDecoder::FramesShown() const {
    return s_->shown;
}
bool HostVideoDecoder::HasSoundTrack() const {
    return s_->soundTrack;
}

namespace {

// The movie as the multimedia library sees it through the content files: its container by the
// name, its video track, size and frame rate. False (logged) when the library would not play
// it; true as well when the file layer names no file to look at.
bool DescribeMovieTrack(u16 index, const std::string& name) {
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    std::string file;
    if (fs != nullptr) fs->GetFileName(MovieFileId, index, &file);
    if (file.empty()) return true;
    const std::string path = "rom:/" + file;
    SystemMemoryAllocator allocator(Ov::Memory::MS_movie);
    MovieVideoTrack track;
    const movie::Status status = FindMovieVideoTrack(path.c_str(), &track);
    // Without the content mount (a file layer over other files) there is nothing to look at.
    if (status == movie::Status_ReadError) {
        nn::diag::LogVerbose(1, "movie: %s (%s) is not on the content mount", name.c_str(), path.c_str());
        return true;
    }
    if (status != movie::Status_Success) {
        nn::diag::LogVerbose(0, "movie: %s (%s) is no movie the player takes (result 0x%x)", name.c_str(), path.c_str(),
                             static_cast<unsigned>(status));
        return false;
    }
    nn::diag::LogVerbose(1, "movie: %s (%s): track %d of %d, %s, %dx%d at %d fps, %lld ms", name.c_str(), path.c_str(),
                         track.track, track.trackCount, track.mime.c_str(), track.width, track.height, track.frameRate,
                         static_cast<long long>(track.durationUs / 1000));
    return true;
}

} // namespace

std::unique_ptr<HostVideoDecoder> OpenMovieFile(u16 index, MovieSoundTrack* sound) {
    std::vector<u8> bytes;
    Kivo::Platform::GameFileRequest request;
    request.fileId = MovieFileId;
    request.index = index;
    request.format = 0;
    const bool read = Kivo::Platform::ReadGameFile(
        request,
        [](u64 size, void* user) -> void* {
            auto* out = static_cast<std::vector<u8>*>(user);
            if (size == 0 || size > MaxMovieSize) return nullptr;
            out->resize(static_cast<size_t>(size));
            return out->data();
        },
        [](void*, u64, void*) {}, &bytes);
    const std::string name = "file " + std::to_string(MovieFileId) + " index " + std::to_string(index);
    if (read && !DescribeMovieTrack(index, name)) bytes.clear();
    if (!read) {
        nn::diag::LogVerbose(0, "movie: %s could not be read", name.c_str());
        bytes.clear();
    }
    if (sound != nullptr) {
        const bool decoded = DecodeMovieSoundTrack(bytes, sound);
        if (!sound->error.empty())
            nn::diag::LogVerbose(0, "movie: %s: the sound track is damaged (%s); %s", name.c_str(),
                                 sound->error.c_str(),
                                 decoded ? "the sound ends where it broke off" : "the movie plays silently");
        else if (decoded)
            nn::diag::LogVerbose(1, "movie: %s sound track decoded (%d channel(s) at %d Hz, %.0f ms)", name.c_str(),
                                 sound->channels, sound->rate, sound->Milliseconds());
    }
    return std::make_unique<HostVideoDecoder>(std::move(bytes), name);
}

} // namespace Kivo::Framework
