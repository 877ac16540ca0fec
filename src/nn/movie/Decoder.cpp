#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "nn/movie/Movie.h"
#include "nn/os/Event.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace movie {

namespace {

enum EventSlot { InputAvailable = 0, OutputAvailable = 1, FormatChanged = 2, DecodeError = 3 };

enum SlotState { SlotFree = 0, SlotHeld = 1, SlotQueued = 2, SlotFilling = 3 };

AVCodecID CodecOfType(i32 type) {
    switch (type) {
    case DecoderType_Avc:
        return AV_CODEC_ID_H264;
    case DecoderType_Vp8:
        return AV_CODEC_ID_VP8;
    case DecoderType_Vp9:
        return AV_CODEC_ID_VP9;
    default:
        return AV_CODEC_ID_NONE;
    }
}

i32 StrideOf(i32 width) {
    return (width + 31) & ~31;
}

u64 FrameBytes(i32 width, i32 height) {
    const u64 stride = static_cast<u64>(StrideOf(width));
    return stride * static_cast<u64>(height) + stride * static_cast<u64>((height + 1) / 2);
}

} // namespace

struct Decoder::State {
    struct Input {
        u8* data = nullptr;
        u64 offset = 0;
        u64 size = 0;
        i64 time = 0;
        u32 flags = 0;
        SlotState state = SlotFree;
    };
    struct Output {
        u8* data = nullptr;
        u64 capacity = 0;
        u64 size = 0;
        i64 time = 0;
        u32 flags = 0;
        i32 width = 0;
        i32 height = 0;
        SlotState state = SlotFree;
    };

    i32 type = 0;
    i32 outputFormat = 0;
    i32 mode = 0;
    nn::os::EventType* events[4] = {};

    std::mutex lock;
    std::condition_variable wake;
    Input inputs[InputBufferCount];
    Output outputs[OutputBufferCount];
    std::deque<i32> queued;
    std::deque<i32> ready;
    bool quit = false;
    bool started = false;
    i32 width = 0;
    i32 height = 0;
    i32 frameRate = 0;
    bool formatKnown = false;

    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* sws = nullptr;
    std::thread worker;

    ~State() {
        if (sws != nullptr) sws_freeContext(sws);
        if (frame != nullptr) av_frame_free(&frame);
        if (packet != nullptr) av_packet_free(&packet);
        if (codec != nullptr) avcodec_free_context(&codec);
        for (Input& in : inputs)
            Free(in.data);
        for (Output& out : outputs)
            Free(out.data);
    }

    void Signal(EventSlot slot) {
        if (events[slot] != nullptr) nn::os::SignalEvent(events[slot]);
    }

    // Worker: a free output slot reserved for filling, or -1 when told to quit.
    i32 ReserveOutput(std::unique_lock<std::mutex>& held) {
        for (;;) {
            if (quit) return -1;
            for (i32 i = 0; i < OutputBufferCount; ++i)
                if (outputs[i].state == SlotFree) {
                    outputs[i].state = SlotFilling;
                    return i;
                }
            wake.wait(held);
        }
    }

    void Publish(i32 slot) {
        bool changed = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            Output& out = outputs[slot];
            if (out.flags == 0 && (!formatKnown || out.width != width || out.height != height)) {
                width = out.width;
                height = out.height;
                formatKnown = true;
                changed = true;
            }
            out.state = SlotQueued;
            ready.push_back(slot);
        }
        if (changed) Signal(FormatChanged);
        Signal(OutputAvailable);
    }

    // Converts the decoded frame into output `slot` (reserved, so the worker owns it).
    bool Fill(i32 slot) {
        Output& out = outputs[slot];
        const i32 w = frame->width;
        const i32 h = frame->height;
        if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return false;
        const u64 need = FrameBytes(w, h);
        if (out.capacity < need) {
            Free(out.data);
            out.data = static_cast<u8*>(Allocate(need, 256));
            out.capacity = out.data != nullptr ? need : 0;
            if (out.data == nullptr) return false;
        }
        const i32 stride = StrideOf(w);
        u8* dst[4] = {out.data, out.data + static_cast<u64>(stride) * static_cast<u64>(h), nullptr, nullptr};
        int dstStride[4] = {stride, stride, 0, 0};
        sws = sws_getCachedContext(sws, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_NV12,
                                   SWS_POINT, nullptr, nullptr, nullptr);
        if (sws == nullptr) return false;
        if (sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dstStride) != h) return false;
        out.size = need;
        out.width = w;
        out.height = h;
        out.flags = 0;
        const i64 pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        out.time = pts != AV_NOPTS_VALUE ? pts : 0;
        return true;
    }

    // Hands out every frame the codec has; false when told to quit.
    bool Drain() {
        for (;;) {
            const int r = avcodec_receive_frame(codec, frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                Signal(DecodeError);
                return true;
            }
            i32 slot = -1;
            {
                std::unique_lock<std::mutex> held(lock);
                slot = ReserveOutput(held);
            }
            if (slot < 0) {
                av_frame_unref(frame);
                return false;
            }
            if (Fill(slot)) {
                Publish(slot);
            } else {
                std::lock_guard<std::mutex> hold(lock);
                outputs[slot].state = SlotFree;
                Signal(DecodeError);
            }
            av_frame_unref(frame);
        }
    }

    void Run() {
        for (;;) {
            i32 index = -1;
            {
                std::unique_lock<std::mutex> held(lock);
                wake.wait(held, [&] { return quit || !queued.empty(); });
                if (quit) return;
                index = queued.front();
                queued.pop_front();
            }
            Input& in = inputs[index];
            if (in.size > 0) {
                packet->data = in.data + in.offset;
                packet->size = static_cast<int>(in.size);
                packet->pts = in.time;
                packet->dts = AV_NOPTS_VALUE;
                // The codec holds its own copy of what it keeps, so the input frees up at once.
                int r = avcodec_send_packet(codec, packet);
                while (r == AVERROR(EAGAIN)) {
                    if (!Drain()) return;
                    r = avcodec_send_packet(codec, packet);
                }
                if (r < 0) Signal(DecodeError);
                packet->data = nullptr;
                packet->size = 0;
            }
            const bool end = (in.flags & BufferFlag_EndOfStream) != 0;
            const i64 endTime = in.time;
            {
                std::lock_guard<std::mutex> hold(lock);
                in.state = SlotFree;
            }
            Signal(InputAvailable);
            if (end) avcodec_send_packet(codec, nullptr);
            if (!Drain()) return;
            if (end) {
                i32 slot = -1;
                {
                    std::unique_lock<std::mutex> held(lock);
                    slot = ReserveOutput(held);
                }
                if (slot < 0) return;
                Output& out = outputs[slot];
                out.size = 0;
                out.flags = BufferFlag_EndOfStream;
                out.time = endTime;
                Publish(slot);
                avcodec_flush_buffers(codec);
            }
        }
    }
};

Decoder::Decoder(i32 type, i32 outputFormat, i32 mode, int) {
    void* p = Allocate(sizeof(State), alignof(State));
    if (p == nullptr) return;
    s_ = new (p) State();
    s_->type = type;
    s_->outputFormat = outputFormat;
    s_->mode = mode;
}

Decoder::~Decoder() {
    if (s_ == nullptr) return;
    Stop();
    s_->~State();
    Free(s_);
}

Status Decoder::RegisterClientEvents(nn::os::EventType* inputAvailable, nn::os::EventType* outputAvailable,
                                     nn::os::EventType* formatChanged, nn::os::EventType* error) {
    if (s_ == nullptr) return Status_OutOfMemory;
    if (s_->started) return Status_InvalidState;
    s_->events[InputAvailable] = inputAvailable;
    s_->events[OutputAvailable] = outputAvailable;
    s_->events[FormatChanged] = formatChanged;
    s_->events[DecodeError] = error;
    return Status_Success;
}

Status Decoder::Configure(const MediaData& format) {
    if (s_ == nullptr) return Status_OutOfMemory;
    if (s_->started || s_->codec != nullptr) return Status_InvalidState;
    if (s_->outputFormat != DecoderOutputFormat_Nv12 || s_->mode != DecoderMode_Copy) return Status_Unsupported;
    std::vector<u8> config;
    if (!format.FindBytes("codec-config", &config) || config.size() < sizeof(i32)) return Status_Unsupported;
    i32 id = 0;
    std::memcpy(&id, config.data(), sizeof id);
    const AVCodecID want = CodecOfType(s_->type);
    if (want == AV_CODEC_ID_NONE || static_cast<AVCodecID>(id) != want) return Status_Unsupported;
    const AVCodec* codec = avcodec_find_decoder(want);
    if (codec == nullptr) return Status_Unsupported;
    s_->codec = avcodec_alloc_context3(codec);
    s_->packet = av_packet_alloc();
    s_->frame = av_frame_alloc();
    if (s_->codec == nullptr || s_->packet == nullptr || s_->frame == nullptr) return Status_OutOfMemory;
    const std::size_t extra = config.size() - sizeof(i32);
    if (extra > 0) {
        s_->codec->extradata = static_cast<u8*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
        if (s_->codec->extradata == nullptr) return Status_OutOfMemory;
        std::memcpy(s_->codec->extradata, config.data() + sizeof(i32), extra);
        s_->codec->extradata_size = static_cast<int>(extra);
    }
    format.FindInt32("width", &s_->width);
    format.FindInt32("height", &s_->height);
    format.FindInt32("frame-rate", &s_->frameRate);
    s_->codec->width = s_->width;
    s_->codec->height = s_->height;
    // One thread: frames come out in the same order and at the same times on any machine.
    s_->codec->thread_count = 1;
    s_->codec->pkt_timebase = AVRational{1, 1000000};
    if (avcodec_open2(s_->codec, codec, nullptr) < 0) {
        avcodec_free_context(&s_->codec);
        return Status_Unsupported;
    }
    for (State::Input& in : s_->inputs) {
        in.data = static_cast<u8*>(Allocate(InputBufferSize + AV_INPUT_BUFFER_PADDING_SIZE, 64));
        if (in.data == nullptr) return Status_OutOfMemory;
        std::memset(in.data + InputBufferSize, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    }
    return Status_Success;
}

Status Decoder::Start() {
    if (s_ == nullptr) return Status_OutOfMemory;
    if (s_->codec == nullptr) return Status_InvalidState;
    if (s_->started) return Status_Success;
    s_->quit = false;
    s_->started = true;
    s_->worker = std::thread([s = s_] { s->Run(); });
    s_->Signal(InputAvailable);
    return Status_Success;
}

Status Decoder::Stop() {
    if (s_ == nullptr) return Status_OutOfMemory;
    if (!s_->started) return Status_Success;
    {
        std::lock_guard<std::mutex> hold(s_->lock);
        s_->quit = true;
    }
    s_->wake.notify_all();
    s_->worker.join();
    std::lock_guard<std::mutex> hold(s_->lock);
    s_->started = false;
    s_->queued.clear();
    s_->ready.clear();
    for (State::Input& in : s_->inputs)
        in.state = SlotFree;
    for (State::Output& out : s_->outputs)
        out.state = SlotFree;
    avcodec_flush_buffers(s_->codec);
    return Status_Success;
}

Status Decoder::GetOutputFormat(MediaData* out) {
    if (out == nullptr) return Status_NullArgument;
    if (s_ == nullptr) return Status_OutOfMemory;
    std::lock_guard<std::mutex> hold(s_->lock);
    out->Clear();
    out->SetInt32("width", s_->width);
    out->SetInt32("height", s_->height);
    out->SetInt32("frame-rate", s_->frameRate);
    out->SetInt32("nv12-colorspace", 0);
    return Status_Success;
}

Status Decoder::AcquireInputBufferIndex(i32* index, i32* remaining) {
    if (index == nullptr || remaining == nullptr) return Status_NullArgument;
    if (s_ == nullptr) return Status_OutOfMemory;
    std::lock_guard<std::mutex> hold(s_->lock);
    *index = -1;
    *remaining = 0;
    for (i32 i = 0; i < InputBufferCount; ++i) {
        if (s_->inputs[i].state != SlotFree) continue;
        if (*index < 0) {
            *index = i;
            s_->inputs[i].state = SlotHeld;
        } else {
            ++*remaining;
        }
    }
    return *index >= 0 ? Status_Success : Status_EndOfStream;
}

Status Decoder::GetInputBuffer(i32 index, Buffer* out) {
    if (out == nullptr) return Status_NullArgument;
    if (s_ == nullptr) return Status_OutOfMemory;
    std::lock_guard<std::mutex> hold(s_->lock);
    if (index < 0 || index >= InputBufferCount || s_->inputs[index].state != SlotHeld) return Status_InvalidState;
    out->SetDataAndCapacity(s_->inputs[index].data, InputBufferSize);
    return Status_Success;
}

Status Decoder::SendInputBufferForDecode(i32 index, u64 offset, u64 size, i64 timeUs, u32 flags) {
    if (s_ == nullptr) return Status_OutOfMemory;
    {
        std::lock_guard<std::mutex> hold(s_->lock);
        if (index < 0 || index >= InputBufferCount || s_->inputs[index].state != SlotHeld) return Status_InvalidState;
        if (offset > InputBufferSize || size > InputBufferSize - offset) return Status_InvalidState;
        State::Input& in = s_->inputs[index];
        in.offset = offset;
        in.size = size;
        in.time = timeUs;
        in.flags = flags;
        in.state = SlotQueued;
        s_->queued.push_back(index);
    }
    s_->wake.notify_all();
    return Status_Success;
}

Status Decoder::AcquireOutputBufferIndex(i32* index, i64* timeUs, u32* flags, i32* remaining) {
    if (index == nullptr || timeUs == nullptr || flags == nullptr || remaining == nullptr) return Status_NullArgument;
    if (s_ == nullptr) return Status_OutOfMemory;
    std::lock_guard<std::mutex> hold(s_->lock);
    if (s_->ready.empty()) return Status_EndOfStream;
    const i32 i = s_->ready.front();
    s_->ready.pop_front();
    State::Output& out = s_->outputs[i];
    out.state = SlotHeld;
    *index = i;
    *timeUs = out.time;
    *flags = out.flags;
    *remaining = static_cast<i32>(s_->ready.size());
    return Status_Success;
}

Status Decoder::GetOutputBufferFormat(i32 index, MediaData* out) {
    if (out == nullptr) return Status_NullArgument;
    if (s_ == nullptr) return Status_OutOfMemory;
    std::lock_guard<std::mutex> hold(s_->lock);
    if (index < 0 || index >= OutputBufferCount || s_->outputs[index].state != SlotHeld) return Status_InvalidState;
    const State::Output& o = s_->outputs[index];
    out->Clear();
    out->SetInt32("width", o.width);
    out->SetInt32("height", o.height);
    out->SetInt32("nv12-y-offset", 0);
    out->SetInt32("nv12-y-stride", StrideOf(o.width));
    out->SetInt32("nv12-uv-offset", StrideOf(o.width) * o.height);
    out->SetInt32("nv12-colorspace", 0);
    return Status_Success;
}

Status Decoder::GetOutputBuffer(i32 index, Buffer* out) {
    if (out == nullptr) return Status_NullArgument;
    if (s_ == nullptr) return Status_OutOfMemory;
    std::lock_guard<std::mutex> hold(s_->lock);
    if (index < 0 || index >= OutputBufferCount || s_->outputs[index].state != SlotHeld) return Status_InvalidState;
    const State::Output& o = s_->outputs[index];
    if (out->Data() == nullptr || out->Capacity() < o.size) return Status_OutOfMemory;
    if (o.size > 0) std::memcpy(out->Data(), o.data, o.size);
    out->SetRange(0, o.size);
    return Status_Success;
}

Status Decoder::ReleaseOutputBufferIndex(i32 index) {
    if (s_ == nullptr) return Status_OutOfMemory;
    {
        std::lock_guard<std::mutex> hold(s_->lock);
        if (index < 0 || index >= OutputBufferCount || s_->outputs[index].state != SlotHeld) return Status_InvalidState;
        s_->outputs[index].state = SlotFree;
    }
    s_->wake.notify_all();
    return Status_Success;
}

} // namespace movie
