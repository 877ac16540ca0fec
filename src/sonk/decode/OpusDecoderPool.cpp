#include "sonk/decode/OpusDecoderPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "nn/codec/OpusDecoder.h"
#include "nn/os/ConditionVariable.h"
#include "nn/os/Mutex.h"
#include "nn/os/Thread.h"
#include "sonk/core/Memory.h"

namespace sonk {

struct OpusDecoderSlot {
    struct Entry {
        const u8* data;
        u32 size;
        u32 flags;
        u64 value;
    };

    nn::os::MutexType mutex{};
    std::atomic<i32> state{kOpusFree};
    nn::codec::HardwareOpusDecoder decoder;
    void* work = nullptr;
    OpusMaterial material{};
    OpusDecoderOwner* owner = nullptr;
    u8* packet = nullptr;
    i32 packetFill = 0;
    i16* decoded = nullptr;
    u8* ring = nullptr;
    i32 ringSize = 0;
    u64 writePosition = 0;
    u64 readPosition = 0;
    Entry queue[2] = {};
    i32 head = 0;
    i32 count = 0;
    u32 readOffset = 0;
    i64 decodedSamples = 0;
    i32 skip = 0;
    i16* tail = nullptr;
    i32 fadeRemaining = 0;
    f32 weight = 0.0f;
    f32 step = 0.0f;
};

namespace {

constexpr std::size_t kStackSize = 64 * 1024;

struct Lock {
    explicit Lock(nn::os::MutexType* m) : mutex(m) { nn::os::LockMutex(mutex); }
    ~Lock() { nn::os::UnlockMutex(mutex); }
    nn::os::MutexType* mutex;
};

struct DecodePool {
    DecodePool() {
        for (OpusDecoderSlot& s : slots)
            nn::os::InitializeMutex(&s.mutex, true, 0);
        nn::os::InitializeMutex(&wakeLock, false, 0);
        nn::os::InitializeConditionVariable(&wake);
    }
    ~DecodePool() {
        for (OpusDecoderSlot& s : slots)
            nn::os::FinalizeMutex(&s.mutex);
        nn::os::FinalizeConditionVariable(&wake);
        nn::os::FinalizeMutex(&wakeLock);
    }
    OpusDecoderSlot slots[kOpusDecoderCount];
    nn::os::MutexType wakeLock{};
    nn::os::ConditionVariableType wake{};
    u64 generation = 0; // under wakeLock: bumped by every call that may give the thread work
    std::atomic<bool> exit{false};
    std::atomic<bool> running{false};
    nn::os::ThreadType thread{};
    alignas(nn::os::ThreadStackAlignment) u8 stack[kStackSize];
};

DecodePool g_pool;

void Wake() {
    Lock lock(&g_pool.wakeLock);
    ++g_pool.generation;
    nn::os::BroadcastConditionVariable(&g_pool.wake);
}

void FreeBuffers(OpusDecoderSlot* s) {
    s->decoder.Finalize();
    FreeAligned(s->work);
    FreeAligned(s->packet);
    FreeAligned(s->decoded);
    FreeAligned(s->ring);
    FreeAligned(s->tail);
    s->work = nullptr;
    s->packet = nullptr;
    s->decoded = nullptr;
    s->ring = nullptr;
    s->tail = nullptr;
}

void FinalizeSlot(OpusDecoderSlot* s) {
    Lock lock(&s->mutex);
    FreeBuffers(s);
    s->count = 0;
    s->owner = nullptr;
    s->state.store(kOpusFree, std::memory_order_release);
}

template <typename T> T* Buffer(std::size_t bytes) {
    return static_cast<T*>(AllocAligned(16, bytes, kMemTagDecoder));
}

// Drops the head entry; the caller holds the slot mutex and tells the owner afterwards.
u64 PopEntry(OpusDecoderSlot* s, u32* flags) {
    const OpusDecoderSlot::Entry e = s->queue[s->head];
    s->head = (s->head + 1) % 2;
    --s->count;
    s->readOffset = 0;
    *flags = e.flags;
    return e.value;
}

// One decoded packet, or false when no whole packet could be put together.
bool DecodeStep(OpusDecoderSlot* s) {
    const OpusMaterial& m = s->material;
    const i32 stride = m.PacketStride();
    const i32 channels = static_cast<i32>(m.channels);
    const i32 frameBytes = m.DecodedFrameBytes();
    u64 told[2];
    i32 toldCount = 0;
    {
        Lock lock(&s->mutex);
        // A released decoder reads no more of its queued input: the caller may free it.
        if (s->state.load() == kOpusReleasing) return false;
        if (static_cast<i64>(s->ringSize) - static_cast<i64>(s->writePosition - s->readPosition) < frameBytes)
            return false;
        while (s->packetFill < stride && s->count > 0) {
            const OpusDecoderSlot::Entry& e = s->queue[s->head];
            const u32 take = std::min<u32>(static_cast<u32>(stride - s->packetFill), e.size - s->readOffset);
            std::memcpy(s->packet + s->packetFill, e.data + s->readOffset, take);
            s->packetFill += static_cast<i32>(take);
            s->readOffset += take;
            if (s->readOffset >= e.size) {
                u32 flags = 0;
                told[toldCount++] = PopEntry(s, &flags);
                if ((flags & kOpusInputLast) != 0 && s->state.load() != kOpusReleasing)
                    s->state.store(kOpusInputFinished);
            }
        }
        if (s->packetFill < stride && !m.Loops() && s->state.load() == kOpusInputFinished && s->count == 0)
            s->state.store(kOpusDraining);
    }
    for (i32 i = 0; i < toldCount; ++i)
        if (s->owner != nullptr) s->owner->OnInputConsumed(told[i]);
    if (s->packetFill < stride) return false;

    int n = 0;
    const nn::Result r = s->decoder.DecodeInterleaved(&n, s->decoded, static_cast<std::size_t>(frameBytes),
                                                      s->packet + 8, static_cast<std::size_t>(m.frameSize));
    s->packetFill = 0;
    if (r.IsFailure()) {
        if (s->state.load() == kOpusInputFinished) s->state.store(kOpusDraining);
        return false;
    }
    s->decodedSamples += n;
    i16* out = s->decoded;
    if (s->skip > 0) {
        const i32 drop = std::min(s->skip, n);
        out += drop * channels;
        n -= drop;
        s->skip -= drop;
    }
    if (m.Loops()) {
        if (s->fadeRemaining > 0) {
            const i32 k = std::min(s->fadeRemaining, n);
            for (i32 f = 0; f < k; ++f) {
                for (i32 c = 0; c < channels; ++c) {
                    const f32 v = s->weight * out[f * channels + c] + (1.0f - s->weight) * s->tail[f * channels + c];
                    out[f * channels + c] = static_cast<i16>(std::clamp(v, -32768.0f, 32767.0f));
                }
                s->weight += s->step;
            }
            s->fadeRemaining -= k;
            std::memmove(s->tail, s->tail + k * channels, static_cast<std::size_t>(s->fadeRemaining * channels) * 2);
        }
        const i64 end = static_cast<i64>(m.loopEnd) + m.preSkip + 1;
        if (s->decodedSamples >= end) {
            const i32 d = static_cast<i32>(std::min<i64>(s->decodedSamples - end, n));
            const i32 fadeFrames = std::min(d, m.FrameSamples());
            std::memcpy(s->tail, out + (n - d) * channels, static_cast<std::size_t>(fadeFrames * channels) * 2);
            s->fadeRemaining = fadeFrames;
            s->weight = 0.0f;
            s->step = fadeFrames > 0 ? 1.0f / static_cast<f32>(fadeFrames) : 0.0f;
            n -= d;
            const i64 start = static_cast<i64>(m.loopStart) + m.preSkip;
            const i64 k = std::max<i64>(1, start / m.FrameSamples());
            s->decodedSamples = (k - 1) * m.FrameSamples();
            s->skip = static_cast<i32>(start - s->decodedSamples);
            toldCount = 0;
            u64 dropped[2];
            {
                Lock lock(&s->mutex);
                while (s->count > 0 && (s->queue[s->head].flags & kOpusInputLoopRestart) == 0) {
                    u32 flags = 0;
                    dropped[toldCount++] = PopEntry(s, &flags);
                }
                s->readOffset = 0;
                if (s->count == 0 && s->state.load() != kOpusReleasing) s->state.store(kOpusStalled);
            }
            for (i32 i = 0; i < toldCount; ++i)
                if (s->owner != nullptr) s->owner->OnInputConsumed(dropped[i]);
        }
    }
    if (n <= 0) return true;
    const u64 bytes = static_cast<u64>(n) * static_cast<u64>(channels) * 2;
    const u8* src = reinterpret_cast<const u8*>(out);
    u64 at;
    {
        Lock lock(&s->mutex);
        at = s->writePosition;
    }
    const u64 first = std::min<u64>(bytes, s->ringSize - at % s->ringSize);
    std::memcpy(s->ring + at % s->ringSize, src, first);
    std::memcpy(s->ring, src + first, bytes - first);
    Lock lock(&s->mutex);
    s->writePosition += bytes;
    return true;
}

void DecodeLoop(void*) {
    while (!g_pool.exit.load(std::memory_order_acquire)) {
        u64 seen;
        {
            Lock lock(&g_pool.wakeLock);
            seen = g_pool.generation;
        }
        i32 produced = 0;
        for (OpusDecoderSlot& s : g_pool.slots) {
            const i32 state = s.state.load(std::memory_order_acquire);
            if (state == kOpusFree) continue;
            if (state == kOpusReleasing) {
                FinalizeSlot(&s);
                continue;
            }
            if (state == kOpusRunning || state == kOpusStalled || state == kOpusInputFinished)
                while (DecodeStep(&s))
                    ++produced;
        }
        if (produced > 0) continue;
        Lock lock(&g_pool.wakeLock);
        while (g_pool.generation == seen && !g_pool.exit.load(std::memory_order_acquire))
            nn::os::WaitConditionVariable(&g_pool.wake, &g_pool.wakeLock);
    }
}

} // namespace

i32 OpusMaterial::FrameSamples() const {
    return nn::codec::CalculateOpusFrameSampleCount(20000, static_cast<int>(sampleRate));
}

i32 OpusMaterial::DecodedFrameBytes() const {
    return FrameSamples() * static_cast<i32>(channels) * 2;
}

bool ReadOpusMaterial(const DataRecord& record, OpusMaterial* out, const char** why) {
    auto refuse = [why](const char* text) {
        if (why != nullptr) *why = text;
        return false;
    };
    OpusMaterial m{};
    m.codecOffset = record.U16(2);
    if (!record.Has(0, 20) || !record.Has(m.codecOffset, 30)) return refuse("the header lies outside the record");
    m.layoutChannels = record.U8(4);
    m.loopStart = record.U32(12);
    m.loopEnd = record.U32(16);
    m.channels = record.U8(m.codecOffset + 9);
    m.frameSize = record.I16(m.codecOffset + 10);
    m.sampleRate = record.U32(m.codecOffset + 12);
    m.preSkip = record.I16(m.codecOffset + 28);
    if (m.frameSize <= 0) return refuse("the frame size is not positive");
    if (nn::codec::GetHardwareOpusDecoderWorkBufferSize(static_cast<int>(m.sampleRate), static_cast<int>(m.channels)) ==
        0)
        return refuse("the rate or channel count cannot be decoded");
    if (m.preSkip < 0) return refuse("the pre-skip is negative");
    *out = m;
    return true;
}

ResultCode StartDecodeThread(i32 priority, i32 coreMask) {
    if (g_pool.running.load()) return kResultSuccess;
    g_pool.exit.store(false);
    if (nn::os::CreateThread(&g_pool.thread, &DecodeLoop, nullptr, g_pool.stack, kStackSize, priority).IsFailure())
        return kResultFailure;
    if (coreMask != -1)
        nn::os::SetThreadCoreMask(&g_pool.thread, nn::os::IdealCoreDontCare, static_cast<u64>(coreMask));
    nn::os::SetThreadName(&g_pool.thread, "SonkDecodeThread");
    nn::os::StartThread(&g_pool.thread);
    g_pool.running.store(true);
    return kResultSuccess;
}

void StopDecodeThread() {
    if (!g_pool.running.load()) return;
    g_pool.exit.store(true, std::memory_order_release);
    Wake();
    nn::os::WaitThread(&g_pool.thread);
    nn::os::DestroyThread(&g_pool.thread);
    g_pool.running.store(false);
    // Decoders still held lose their buffers with the thread.
    for (OpusDecoderSlot& s : g_pool.slots)
        if (s.state.load() != kOpusFree) FinalizeSlot(&s);
}

bool IsDecodeThreadRunning() {
    return g_pool.running.load();
}

ResultCode AcquireOpusDecoder(OpusDecoderSlot** out, const DataRecord& material, OpusDecoderOwner* owner) {
    *out = nullptr;
    OpusMaterial m{};
    if (!g_pool.running.load() || g_pool.exit.load() || !ReadOpusMaterial(material, &m)) return kResultFailure;
    for (OpusDecoderSlot& s : g_pool.slots) {
        Lock lock(&s.mutex);
        if (s.state.load() != kOpusFree) continue;
        s.material = m;
        s.owner = owner;
        s.packetFill = 0;
        s.writePosition = s.readPosition = 0;
        s.head = s.count = 0;
        s.readOffset = 0;
        s.decodedSamples = 0;
        s.skip = m.preSkip; // the encoder's delay at the stream start
        s.fadeRemaining = 0;
        s.weight = s.step = 0.0f;
        const std::size_t workSize = nn::codec::GetHardwareOpusDecoderWorkBufferSize(static_cast<int>(m.sampleRate),
                                                                                     static_cast<int>(m.channels));
        const std::size_t p = static_cast<std::size_t>(m.DecodedFrameBytes());
        s.work = AllocAligned(4096, workSize, kMemTagDecoder);
        s.decoded = Buffer<i16>(p);
        s.ringSize = static_cast<i32>(2 * p);
        s.ring = Buffer<u8>(2 * p);
        s.packet = Buffer<u8>(static_cast<std::size_t>(m.PacketStride()));
        s.tail = Buffer<i16>(p);
        if (s.work == nullptr || s.decoded == nullptr || s.ring == nullptr || s.packet == nullptr ||
            s.tail == nullptr ||
            s.decoder.Initialize(static_cast<int>(m.sampleRate), static_cast<int>(m.channels), s.work, workSize)
                .IsFailure()) {
            FreeBuffers(&s);
            return kResultFailure;
        }
        s.state.store(kOpusRunning, std::memory_order_release);
        *out = &s;
        return kResultSuccess;
    }
    return kResultFailure;
}

i32 GetOpusInputRoom(OpusDecoderSlot* s) {
    if (s == nullptr) return 0;
    Lock lock(&s->mutex);
    const i32 state = s->state.load();
    return state == kOpusRunning || state == kOpusStalled ? 2 - s->count : 0;
}

ResultCode StartOpusAt(OpusDecoderSlot* s, u32 sample) {
    if (s == nullptr) return kResultFailure;
    Lock lock(&s->mutex);
    if (s->state.load() != kOpusRunning || s->count != 0 || s->decodedSamples != 0) return kResultFailure;
    const OpusMaterial& m = s->material;
    const i64 at = static_cast<i64>(sample) + m.preSkip;
    const i64 k = std::max<i64>(1, at / m.FrameSamples());
    s->decodedSamples = (k - 1) * m.FrameSamples();
    s->skip = static_cast<i32>(at - s->decodedSamples);
    return kResultSuccess;
}

i64 GetOpusStartOffset(const OpusMaterial& m, u32 sample) {
    const i64 k = std::max<i64>(1, (static_cast<i64>(sample) + m.preSkip) / m.FrameSamples());
    return static_cast<i64>(m.PacketStride()) * (k - 1);
}

ResultCode QueueOpusInput(OpusDecoderSlot* s, const void* data, u32 size, u32 flags, u64 value) {
    if (s == nullptr || data == nullptr) return kResultFailure;
    {
        Lock lock(&s->mutex);
        // A decoder that ran dry (a stream slot behind, or waiting for its loop restart) takes
        // input again.
        const i32 state = s->state.load();
        if ((state != kOpusRunning && state != kOpusStalled) || s->count >= 2) return kResultFailure;
        s->queue[(s->head + s->count) % 2] = {static_cast<const u8*>(data), size, flags, value};
        ++s->count;
        if (state == kOpusStalled) s->state.store(kOpusRunning);
    }
    Wake();
    return kResultSuccess;
}

i32 ReadOpusPcm(OpusDecoderSlot* s, void* destination, i32 bytes, bool* ended) {
    *ended = false;
    if (s == nullptr || bytes <= 0) return 0;
    i32 written = 0;
    {
        Lock lock(&s->mutex);
        const i32 state = s->state.load();
        if (state != kOpusRunning && state != kOpusDraining && state != kOpusInputFinished) {
            *ended = true;
            std::memset(destination, 0, static_cast<std::size_t>(bytes));
            return bytes;
        }
        const u64 available = s->writePosition - s->readPosition;
        const u64 take = std::min<u64>(available, static_cast<u64>(bytes));
        u8* dst = static_cast<u8*>(destination);
        const u64 at = s->readPosition % s->ringSize;
        const u64 first = std::min<u64>(take, s->ringSize - at);
        std::memcpy(dst, s->ring + at, first);
        std::memcpy(dst + first, s->ring, take - first);
        s->readPosition += take;
        written = static_cast<i32>(take);
        if (s->writePosition == s->readPosition && state == kOpusDraining) {
            *ended = true;
            s->state.store(kOpusReleasing);
        }
        if (take == 0) {
            written = std::min<i32>(bytes, static_cast<i32>(s->material.channels) * 256);
            std::memset(destination, 0, static_cast<std::size_t>(written));
        }
    }
    Wake();
    return written;
}

void ReleaseOpusDecoder(OpusDecoderSlot* s) {
    if (s == nullptr) return;
    {
        // Under the slot's lock, so no decode step is still copying the caller's input.
        Lock lock(&s->mutex);
        s->state.store(kOpusReleasing, std::memory_order_release);
    }
    Wake();
}

i32 GetOpusDecoderState(const OpusDecoderSlot* s) {
    return s != nullptr ? s->state.load() : kOpusFree;
}

i32 GetOpusPacketSize(const OpusMaterial& m) {
    return m.PacketStride();
}

i64 GetOpusLoopOffset(const OpusMaterial& m) {
    if (!m.Loops()) return -1;
    const i64 k = std::max<i64>(1, (static_cast<i64>(m.loopStart) + m.preSkip) / m.FrameSamples());
    return static_cast<i64>(m.PacketStride()) * (k - 1);
}

} // namespace sonk
