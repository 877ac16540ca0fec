#include "nn/movie/Movie.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace movie {

namespace {

struct AllocatorSet {
    AllocateCallback allocate = nullptr;
    FreeCallback free = nullptr;
    ReallocateCallback reallocate = nullptr;
    void* user = nullptr;
};

std::mutex g_allocatorLock;
AllocatorSet g_allocator;
std::atomic<u64> g_coreMask{~0ull};

AllocatorSet CurrentAllocator() {
    std::lock_guard<std::mutex> hold(g_allocatorLock);
    return g_allocator;
}

constexpr int IoBufferSize = 32 * 1024;

template <class T, class... Args> T* NewObject(Args&&... args) {
    void* p = Allocate(sizeof(T), alignof(T));
    return p != nullptr ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <class T> void DeleteObject(T* p) {
    if (p == nullptr) return;
    p->~T();
    Free(p);
}

std::string MimeOf(const AVCodecParameters* par) {
    switch (par->codec_id) {
    case AV_CODEC_ID_H264:
        return "video/avc";
    case AV_CODEC_ID_VP8:
        return "video/x-vnd.on2.vp8";
    case AV_CODEC_ID_VP9:
        return "video/x-vnd.on2.vp9";
    case AV_CODEC_ID_OPUS:
        return "audio/opus";
    case AV_CODEC_ID_VORBIS:
        return "audio/vorbis";
    case AV_CODEC_ID_AAC:
        return "audio/mp4a-latm";
    default:
        break;
    }
    const char* name = avcodec_get_name(par->codec_id);
    const char* kind = par->codec_type == AVMEDIA_TYPE_VIDEO   ? "video/"
                       : par->codec_type == AVMEDIA_TYPE_AUDIO ? "audio/"
                                                               : "application/";
    return std::string(kind) + (name != nullptr ? name : "unknown");
}

// The FFmpeg demuxer names a container type accepts.
bool DemuxerFits(ContainerType type, const char* name) {
    if (name == nullptr) return false;
    const std::string n = name;
    switch (type) {
    case ContainerType_Mp4:
        return n.find("mp4") != std::string::npos;
    case ContainerType_Matroska:
    case ContainerType_WebM:
        return n.find("matroska") != std::string::npos || n.find("webm") != std::string::npos;
    default:
        return false;
    }
}

} // namespace

void SetAllocator(AllocateCallback allocate, FreeCallback free, ReallocateCallback reallocate, void* userData) {
    std::lock_guard<std::mutex> hold(g_allocatorLock);
    g_allocator = AllocatorSet{allocate, free, reallocate, userData};
}

bool HasAllocator() {
    const AllocatorSet a = CurrentAllocator();
    return a.allocate != nullptr && a.free != nullptr;
}

void* Allocate(std::size_t size, std::size_t alignment) {
    const AllocatorSet a = CurrentAllocator();
    return a.allocate != nullptr ? a.allocate(size, alignment, a.user) : nullptr;
}

void Free(void* block) {
    if (block == nullptr) return;
    const AllocatorSet a = CurrentAllocator();
    if (a.free != nullptr) a.free(block, a.user);
}

void* Reallocate(void* block, std::size_t size) {
    const AllocatorSet a = CurrentAllocator();
    return a.reallocate != nullptr ? a.reallocate(block, size, a.user) : nullptr;
}

void SetCoreMask(u64 mask) {
    g_coreMask.store(mask);
}

u64 GetCoreMask() {
    return g_coreMask.load();
}

int GetThreadPriority() {
    return 16;
}

void MediaData::SetInt32(const char* key, i32 value) {
    ints_[key] = value;
}

void MediaData::SetInt64(const char* key, i64 value) {
    ints_[key] = value;
}

void MediaData::SetString(const char* key, const std::string& value) {
    strings_[key] = value;
}

void MediaData::SetBytes(const char* key, std::vector<u8> value) {
    bytes_[key] = std::move(value);
}

bool MediaData::FindInt32(const char* key, i32* out) const {
    const auto it = ints_.find(key);
    if (it == ints_.end() || out == nullptr) return false;
    *out = static_cast<i32>(it->second);
    return true;
}

bool MediaData::FindInt64(const char* key, i64* out) const {
    const auto it = ints_.find(key);
    if (it == ints_.end() || out == nullptr) return false;
    *out = it->second;
    return true;
}

bool MediaData::FindString(const char* key, std::string* out) const {
    const auto it = strings_.find(key);
    if (it == strings_.end() || out == nullptr) return false;
    *out = it->second;
    return true;
}

bool MediaData::FindBytes(const char* key, std::vector<u8>* out) const {
    const auto it = bytes_.find(key);
    if (it == bytes_.end() || out == nullptr) return false;
    *out = it->second;
    return true;
}

void MediaData::Clear() {
    ints_.clear();
    strings_.clear();
    bytes_.clear();
}

void Buffer::SetDataAndCapacity(void* data, u64 capacity) {
    data_ = static_cast<u8*>(data);
    capacity_ = data != nullptr ? capacity : 0;
    offset_ = 0;
    size_ = 0;
}

void Buffer::SetRange(u64 offset, u64 size) {
    offset_ = std::min(offset, capacity_);
    size_ = std::min(size, capacity_ - offset_);
}

ContainerType ContainerTypeOf(const char* path) {
    if (path == nullptr) return ContainerType_None;
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) return ContainerType_None;
    std::string ext = dot;
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".mp4" || ext == ".m4a") return ContainerType_Mp4;
    if (ext == ".mkv" || ext == ".pmf") return ContainerType_Matroska;
    if (ext == ".webm") return ContainerType_WebM;
    return ContainerType_None;
}

struct Extractor::State {
    ClientStreamReader* reader = nullptr;
    void* handle = nullptr;
    i64 size = 0;
    i64 at = 0;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    bool havePacket = false;
    bool ended = false;
    std::vector<u8> selected;

    ~State() {
        if (packet != nullptr) av_packet_free(&packet);
        if (format != nullptr) avformat_close_input(&format);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (reader != nullptr && handle != nullptr) reader->Close(handle);
    }

    static int ReadPacket(void* opaque, u8* dst, int size) {
        auto* s = static_cast<State*>(opaque);
        if (s->at >= s->size) return AVERROR_EOF;
        const u64 n = s->reader->Read(s->handle, s->at, dst, static_cast<u64>(size));
        if (n == 0) return AVERROR_EOF;
        s->at += static_cast<i64>(n);
        return static_cast<int>(n);
    }

    static i64 Seek(void* opaque, i64 offset, int whence) {
        auto* s = static_cast<State*>(opaque);
        i64 to = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return s->size;
        case SEEK_SET:
            to = offset;
            break;
        case SEEK_CUR:
            to = s->at + offset;
            break;
        case SEEK_END:
            to = s->size + offset;
            break;
        default:
            return -1;
        }
        if (to < 0 || to > s->size) return -1;
        s->at = to;
        return to;
    }

    // Moves to the next packet of a selected track, or to the end.
    void Fetch() {
        havePacket = false;
        while (!ended) {
            av_packet_unref(packet);
            if (av_read_frame(format, packet) < 0) {
                ended = true;
                return;
            }
            const int i = packet->stream_index;
            if (i >= 0 && static_cast<size_t>(i) < selected.size() && selected[static_cast<size_t>(i)] != 0) {
                havePacket = true;
                return;
            }
        }
    }
};

Extractor::Extractor(ContainerType type) : type_(type) {}

Extractor::~Extractor() {
    DeleteObject(s_);
}

Status Extractor::SetDataSource(ClientStreamReader* reader, const char* path) {
    if (reader == nullptr || path == nullptr) return Status_NullArgument;
    if (type_ == ContainerType_None) return Status_Unsupported;
    if (s_ != nullptr) return Status_InvalidState;
    State* s = NewObject<State>();
    if (s == nullptr) return Status_OutOfMemory;
    s->reader = reader;
    if (!reader->Open(path, &s->handle)) {
        s->handle = nullptr;
        DeleteObject(s);
        return Status_ReadError;
    }
    reader->GetSize(s->handle, &s->size);
    av_log_set_level(AV_LOG_QUIET);
    auto* ioBuffer = static_cast<u8*>(av_malloc(IoBufferSize));
    s->format = avformat_alloc_context();
    s->packet = av_packet_alloc();
    if (ioBuffer != nullptr)
        s->io = avio_alloc_context(ioBuffer, IoBufferSize, 0, s, State::ReadPacket, nullptr, State::Seek);
    if (s->io == nullptr) av_free(ioBuffer);
    if (s->io == nullptr || s->format == nullptr || s->packet == nullptr) {
        if (s->format != nullptr) avformat_free_context(s->format);
        s->format = nullptr;
        DeleteObject(s);
        return Status_OutOfMemory;
    }
    s->format->pb = s->io;
    // On failure FFmpeg frees the context itself.
    if (avformat_open_input(&s->format, nullptr, nullptr, nullptr) < 0 ||
        !DemuxerFits(type_, s->format->iformat != nullptr ? s->format->iformat->name : nullptr) ||
        avformat_find_stream_info(s->format, nullptr) < 0) {
        DeleteObject(s);
        return Status_Unsupported;
    }
    s->selected.assign(s->format->nb_streams, 0);
    s_ = s;
    return Status_Success;
}

Status Extractor::GetTrackCount(i32* out) const {
    if (out == nullptr) return Status_NullArgument;
    if (s_ == nullptr) return Status_InvalidState;
    *out = static_cast<i32>(s_->format->nb_streams);
    return Status_Success;
}

Status Extractor::GetTrackConfiguration(i32 index, MediaData* out) const {
    if (out == nullptr) return Status_NullArgument;
    if (s_ == nullptr) return Status_InvalidState;
    if (index < 0 || static_cast<unsigned>(index) >= s_->format->nb_streams) return Status_TrackOutOfRange;
    const AVStream* st = s_->format->streams[index];
    const AVCodecParameters* par = st->codecpar;
    out->Clear();
    out->SetString("mime", MimeOf(par));
    i64 durationUs = 0;
    if (st->duration != AV_NOPTS_VALUE)
        durationUs = av_rescale_q(st->duration, st->time_base, AVRational{1, 1000000});
    else if (s_->format->duration != AV_NOPTS_VALUE)
        durationUs = av_rescale_q(s_->format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, 1000000});
    out->SetInt64("durationUs", durationUs);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        out->SetInt32("width", par->width);
        out->SetInt32("height", par->height);
        AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
        out->SetInt32("frame-rate", static_cast<i32>(std::lround(fps)));
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        out->SetInt32("sample-rate", par->sample_rate);
        out->SetInt32("channel-count", par->ch_layout.nb_channels);
    }
    std::vector<u8> config(sizeof(i32));
    const i32 codec = static_cast<i32>(par->codec_id);
    std::memcpy(config.data(), &codec, sizeof codec);
    if (par->extradata != nullptr && par->extradata_size > 0)
        config.insert(config.end(), par->extradata, par->extradata + par->extradata_size);
    out->SetBytes("codec-config", std::move(config));
    return Status_Success;
}

Status Extractor::SelectTrack(i32 index) {
    if (s_ == nullptr) return Status_InvalidState;
    if (index < 0 || static_cast<size_t>(index) >= s_->selected.size()) return Status_TrackOutOfRange;
    s_->selected[static_cast<size_t>(index)] = 1;
    if (!s_->havePacket && !s_->ended) s_->Fetch();
    return Status_Success;
}

Status Extractor::GetSampleTrackIndex(i32* out) {
    if (out == nullptr) return Status_NullArgument;
    if (s_ == nullptr) return Status_InvalidState;
    if (!s_->havePacket) return Status_EndOfStream;
    *out = s_->packet->stream_index;
    return Status_Success;
}

Status Extractor::Read(Buffer* buffer) {
    if (buffer == nullptr) return Status_NullArgument;
    if (s_ == nullptr) return Status_InvalidState;
    buffer->SetRange(0, 0);
    if (!s_->havePacket) return Status_EndOfStream;
    const u64 size = static_cast<u64>(s_->packet->size);
    if (buffer->Data() == nullptr || size > buffer->Capacity()) return Status_OutOfMemory;
    std::memcpy(buffer->Data(), s_->packet->data, size);
    buffer->SetRange(0, size);
    return Status_Success;
}

Status Extractor::GetSampleTime(i64* out) {
    if (out == nullptr) return Status_NullArgument;
    if (s_ == nullptr) return Status_InvalidState;
    if (!s_->havePacket) return Status_EndOfStream;
    const AVStream* st = s_->format->streams[s_->packet->stream_index];
    i64 t = s_->packet->pts != AV_NOPTS_VALUE ? s_->packet->pts : s_->packet->dts;
    if (t == AV_NOPTS_VALUE) t = 0;
    *out = av_rescale_q(t, st->time_base, AVRational{1, 1000000});
    return Status_Success;
}

Status Extractor::Advance() {
    if (s_ == nullptr) return Status_InvalidState;
    if (!s_->havePacket) return Status_EndOfStream;
    s_->Fetch();
    return Status_Success;
}

} // namespace movie
