#include "sonk/decode/HcaDecoder.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace sonk {

constexpr i32 kDecoderBytes = 280;   // the decoder's own fields
constexpr i32 kChannelStateBytes = 1304;
constexpr i32 kExtraBufferBytes = 1576;

struct HcaDecoder {
    i32 channels = 0;
    bool headerAccepted = false;
    HcaStreamInfo info;
    // Behind the decoder: one extra-buffer pointer a channel (null in the compact form or after
    // close), then the channel states (1304 bytes each; the first byte holds the channel type:
    // 0 discrete, 1 first of a stereo pair, 2 second), the extra buffers and the block buffer.
    u8** extra = nullptr;
    u8* states = nullptr;
    u8* blockBuffer = nullptr;
    i32 blockBufferSize = 0;
    i32 state = 0;
    i32 bitPosition = 0;
    i64 skip = 0;
    i64 remaining = std::numeric_limits<i64>::max();
};
static_assert(sizeof(HcaDecoder) <= kDecoderBytes, "the decoder's fields outgrow their part of the work area");

namespace {

std::atomic<i32> g_registrations{0};
std::atomic<bool> g_initialised{false};

enum class Parse { Ok, NeedData, Invalid, Version };

// A header that may lie in two pieces, read as one run of bytes.
struct Pieces {
    const u8* a;
    i32 na;
    const u8* b;
    i32 nb;
    i32 Size() const { return na + nb; }
    u8 At(i32 i) const { return i < na ? a[i] : b[i - na]; }
};

u32 Be(const u8* p, i32 bytes) {
    u32 v = 0;
    for (i32 i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// Chunk tags compare with bit 7 of each byte cleared.
bool TagIs(const u8* p, const char (&tag)[5]) {
    for (i32 i = 0; i < 4; ++i)
        if ((p[i] & 0x7F) != u8(tag[i])) return false;
    return true;
}

// Steps 2 and 5: the header at p, n bytes available.
Parse ParseHeader(const u8* p, i32 n, HcaStreamInfo* out) {
    static constexpr char kMagic[5] = {'H', 'C', 'A', '\0', '\0'};
    for (i32 i = 0; i < 4 && i < n; ++i)
        if ((p[i] & 0x7F) != u8(kMagic[i])) return Parse::Invalid;
    if (n < 8) return Parse::NeedData;
    const u32 version = Be(p + 4, 2);
    if (version < 0x0102 || version > 0x0200) return Parse::Version;
    const i32 size = i32(Be(p + 6, 2));
    if (n < size) return Parse::NeedData;
    HcaStreamInfo h;
    h.headerSize = u16(size);
    // fmt at 8 and comp or dec at 24 are required.
    if (size < 36 || !TagIs(p + 8, "fmt\0")) return Parse::Invalid;
    h.channels = p[12];
    h.sampleRate = i32(Be(p + 13, 3));
    h.blockCount = Be(p + 16, 4);
    h.muteHead = u16(Be(p + 20, 2));
    h.muteTail = u16(Be(p + 22, 2));
    i32 at;
    if (TagIs(p + 24, "comp")) {
        if (size < 40) return Parse::Invalid;
        h.blockSize = u16(Be(p + 28, 2));
        h.minResolution = p[30];
        h.maxResolution = p[31];
        h.trackCount = p[32];
        h.channelConfig = p[33];
        h.totalBands = p[34];
        h.baseBands = p[35];
        h.stereoBands = p[36];
        h.bandsPerGroup = p[37];
        at = 40;
    } else if (TagIs(p + 24, "dec\0")) {
        h.blockSize = u16(Be(p + 28, 2));
        h.minResolution = p[30];
        h.maxResolution = p[31];
        h.totalBands = u8(p[32] + 1);
        h.trackCount = u8(p[34] >> 4);
        h.channelConfig = u8(p[34] & 0x0F);
        if (p[35] != 0) {
            h.baseBands = u8(p[33] + 1);
            h.stereoBands = u8(h.totalBands - h.baseBands);
        } else {
            h.baseBands = h.totalBands;
            h.stereoBands = 0;
        }
        h.bandsPerGroup = 0;
        at = 36;
    } else {
        return Parse::Invalid;
    }
    if (h.trackCount == 0) h.trackCount = 1;
    // The optional chunks, each at most once and in this order.
    if (at + 6 <= size && TagIs(p + at, "ath\0")) at += 6;
    if (at + 16 <= size && TagIs(p + at, "loop")) {
        h.loopStartBlock = Be(p + at + 4, 4);
        h.loopEndBlock = Be(p + at + 8, 4);
        h.loopValueA = u16(Be(p + at + 12, 2));
        h.loopValueB = u16(Be(p + at + 14, 2));
        at += 16;
    }
    if (at + 6 <= size && TagIs(p + at, "ciph")) {
        h.cipherType = u16(Be(p + at + 4, 2));
        at += 6;
    }
    if (at + 8 <= size && TagIs(p + at, "rva\0")) {
        const u32 bits = Be(p + at + 4, 4);
        std::memcpy(&h.volume, &bits, sizeof bits);
        at += 8;
    }
    if (at + 5 <= size && TagIs(p + at, "comm")) {
        const i32 length = p[at + 4];
        if (at + 5 + length > size) return Parse::Invalid;
    }
    const bool valid = h.channels >= 1 && h.channels <= kHcaMaxChannels && h.sampleRate >= 1 &&
                       h.sampleRate <= 8388607 && h.channels >= h.trackCount && h.blockSize >= 8 &&
                       h.blockCount < 0x80000000u && h.loopStartBlock < 0x80000000u &&
                       h.loopEndBlock >= h.loopStartBlock && (h.blockCount == 0 || h.loopEndBlock < h.blockCount) &&
                       h.maxResolution <= 31 && h.maxResolution >= h.minResolution &&
                       (h.cipherType == 0 || h.cipherType == 1 || h.cipherType == 56);
    if (!valid) return Parse::Invalid;
    if (h.bandsPerGroup > 0) {
        const i32 rest = i32(h.totalBands) - i32(h.baseBands) - i32(h.stereoBands);
        h.groupCount = u8(rest > 0 ? (rest + h.bandsPerGroup - 1) / h.bandsPerGroup : 0);
    }
    if (out != nullptr) *out = h;
    return Parse::Ok;
}

// 1 + the bytes up to the next byte whose low seven bits are 'H' (all of them when none).
i32 SkipToNextTag(const Pieces& p) {
    for (i32 i = 1; i < p.Size(); ++i)
        if ((p.At(i) & 0x7F) == 0x48) return i;
    return p.Size();
}

// Valid headers this decoder can take: the resolutions it was built for.
bool Decodable(const HcaStreamInfo& h) {
    return h.minResolution == 1 && h.maxResolution == 15;
}

// Each stereo track's first two channels form a pair when the stream has stereo bands.
void AssignChannelTypes(HcaDecoder* d) {
    const i32 perTrack = d->info.channels / d->info.trackCount;
    for (i32 c = 0; c < d->channels; ++c) {
        const i32 k = perTrack > 0 ? c % perTrack : 0;
        d->states[i64(kChannelStateBytes) * c] = d->info.stereoBands > 0 && perTrack >= 2 && k < 2 ? u8(k + 1) : 0;
    }
}

} // namespace

void RegisterHcaLibrary() {
    if (g_registrations.fetch_add(1) == 0) g_initialised.store(true);
}

void ReleaseHcaLibrary() {
    i32 n = g_registrations.load();
    while (n > 0 && !g_registrations.compare_exchange_weak(n, n - 1)) {
    }
}

bool HcaLibraryRegistered() {
    return g_initialised.load();
}

i32 HcaWorkAreaSize(i32 channels, bool compact) {
    if (channels < 1 || channels > kHcaMaxChannels) return 0;
    return 376 + channels * 1824 + (compact ? 0 : channels * kExtraBufferBytes);
}

i32 CreateHcaDecoder(i32 channels, bool compact, void* workArea, i32 workAreaSize, HcaDecoder** out) {
    if (out == nullptr) return kHcaBadArgument;
    *out = nullptr;
    if (!g_initialised.load()) return kHcaNoLibrary;
    if (channels < 1 || channels > kHcaMaxChannels) return kHcaBadCount;
    if (workArea == nullptr || workAreaSize <= 0) return kHcaWorkArea;
    std::memset(workArea, 0, std::size_t(workAreaSize));
    u8* const base = static_cast<u8*>(workArea);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(base);
    const i64 end = workAreaSize;
    i64 at = i64((8 - address % 8) % 8);
    const i64 decoderAt = at;
    at += kDecoderBytes;
    const i64 tableAt = at;
    at += i64(sizeof(u8*)) * channels;
    const i64 statesAt = at;
    at += i64(kChannelStateBytes) * channels;
    const i64 extrasAt = at;
    if (!compact) at += i64(kExtraBufferBytes) * channels;
    if (at > end) return kHcaLayout;
    if (end - at < 512 * i64(channels) + 96) return kHcaWorkArea;

    auto* d = new (base + decoderAt) HcaDecoder();
    d->channels = channels;
    d->extra = reinterpret_cast<u8**>(base + tableAt);
    d->states = base + statesAt;
    for (i32 c = 0; c < channels; ++c)
        d->extra[c] = compact ? nullptr : base + extrasAt + i64(kExtraBufferBytes) * c;
    d->blockBuffer = base + at;
    d->blockBufferSize = i32(end - at);
    *out = d;
    return kHcaOk;
}

i32 CloseHcaDecoder(HcaDecoder* d) {
    if (d == nullptr) return kHcaBadArgument;
    for (i32 c = 0; c < d->channels; ++c) {
        if (d->extra[c] != nullptr) std::memset(d->extra[c], 0, kExtraBufferBytes);
        d->extra[c] = nullptr;
    }
    return kHcaOk;
}

i32 SubmitHcaHeader(HcaDecoder* d, const u8* first, i32 firstLength, const u8* second, i32 secondLength,
                    i32* consumed) {
    if (consumed != nullptr) *consumed = 0;
    if (d == nullptr || consumed == nullptr || firstLength < 0 || secondLength < 0 ||
        (first == nullptr && firstLength > 0) || (second == nullptr && secondLength > 0))
        return kHcaBadArgument;
    Pieces p{first, firstLength, second, secondLength};
    if (p.na == 0) p = Pieces{second, secondLength, nullptr, 0};
    const u8* at = p.a;
    i32 available = p.Size();
    // Wrapped: the first piece and as much of the second as the header needs, in one run.
    if (p.nb > 0) {
        i32 need = available;
        if (available >= 8) {
            u8 sizeBytes[2] = {p.At(6), p.At(7)};
            need = i32(Be(sizeBytes, 2));
            if (need < 8) need = 8;
            if (need > available) need = available;
        }
        if (p.na < need) {
            if (need > d->blockBufferSize) need = d->blockBufferSize;
            for (i32 i = 0; i < need; ++i)
                d->blockBuffer[i] = p.At(i);
            at = d->blockBuffer;
            available = need;
        } else {
            available = p.na;
        }
    }
    HcaStreamInfo h;
    switch (ParseHeader(at, available, &h)) {
    case Parse::NeedData:
        // A header longer than the block buffer cannot be gathered from two pieces.
        return p.nb > 0 && available == d->blockBufferSize && available < p.Size() ? kHcaUnsupported
                                                                                    : kHcaNeedData;
    case Parse::Invalid:
    case Parse::Version:
        *consumed = SkipToNextTag(p);
        return kHcaNotHere;
    case Parse::Ok:
        break;
    }
    if (h.channels > d->channels || h.blockSize > d->blockBufferSize || !Decodable(h)) return kHcaUnsupported;
    d->info = h;
    d->headerAccepted = true;
    AssignChannelTypes(d);
    *consumed = h.headerSize;
    return kHcaOk;
}

i32 SubmitHcaBlock(HcaDecoder* d, const u8* first, i32 firstLength, const u8* second, i32 secondLength,
                   i32* consumed) {
    if (consumed != nullptr) *consumed = 0;
    if (d == nullptr || consumed == nullptr || firstLength < 0 || secondLength < 0 ||
        (first == nullptr && firstLength > 0) || (second == nullptr && secondLength > 0))
        return kHcaBadArgument;
    if (!d->headerAccepted) return kHcaNoHeader;
    Pieces p{first, firstLength, second, secondLength};
    if (p.na == 0) p = Pieces{second, secondLength, nullptr, 0};
    if (p.Size() == 0) return kHcaNeedData;
    const i32 size = d->info.blockSize;
    if (p.At(0) == 0xFF) {
        if (p.Size() < size) return kHcaNeedData;
        // The sync is checked before the copy, so a failed block leaves the buffer as it was.
        if (p.At(1) == 0xFF) {
            for (i32 i = 0; i < size; ++i)
                d->blockBuffer[i] = p.At(i);
            d->state = 1;
            d->bitPosition = 16;
            *consumed = size;
            return kHcaOk;
        }
    }
    i32 n = 1;
    while (n < p.na && p.a[n] != 0xFF)
        ++n;
    *consumed = n;
    return kHcaNotHere;
}

i32 DecodeHca(HcaDecoder* d, f32* const* outputs, i32 outputCount, i32 capacity, i32* written) {
    if (written != nullptr) *written = 0;
    if (d == nullptr || written == nullptr) return kHcaBadArgument;
    if (!d->headerAccepted) return kHcaNoHeader;
    if (capacity < kHcaSubframeSamples || outputs == nullptr || outputCount < d->channels) return kHcaBadCount;
    for (i32 c = 0; c < d->channels; ++c)
        if (outputs[c] == nullptr) return kHcaBadArgument;
    if (d->state < 1 || d->state > 10) return kHcaOk;
    if (d->remaining <= 0) {
        d->state = 11;
        return kHcaOk;
    }
    // The block decoding is not built: a block can be taken in but never turned into samples, so
    // the call refuses it and leaves the decoder and the outputs as they were.
    return kHcaUnsupported;
}

i32 SetHcaWindow(HcaDecoder* d, i64 skip, i64 length) {
    if (d == nullptr || skip < 0 || length < 0) return kHcaBadArgument;
    d->skip = skip;
    d->remaining = length;
    return kHcaOk;
}

i32 GetHcaBlockInfo(const HcaDecoder* d, u32* blockCount, u16* muteHead, u16* muteTail) {
    if (d == nullptr) return kHcaBadArgument;
    if (!d->headerAccepted) return kHcaNoHeader;
    if (blockCount != nullptr) *blockCount = d->info.blockCount;
    if (muteHead != nullptr) *muteHead = d->info.muteHead;
    if (muteTail != nullptr) *muteTail = d->info.muteTail;
    return kHcaOk;
}

i32 GetHcaLoopInfo(const HcaDecoder* d, u32* loopStartBlock, u16* loopValueA, u32* loopEndBlock, u16* loopValueB) {
    if (d == nullptr) return kHcaBadArgument;
    if (!d->headerAccepted) return kHcaNoHeader;
    if (loopStartBlock != nullptr) *loopStartBlock = d->info.loopStartBlock;
    if (loopValueA != nullptr) *loopValueA = d->info.loopValueA;
    if (loopEndBlock != nullptr) *loopEndBlock = d->info.loopEndBlock;
    if (loopValueB != nullptr) *loopValueB = d->info.loopValueB;
    return kHcaOk;
}

i32 GetHcaStreamInfo(const HcaDecoder* d, HcaStreamInfo* out) {
    if (d == nullptr || out == nullptr) return kHcaBadArgument;
    if (!d->headerAccepted) return kHcaNoHeader;
    *out = d->info;
    return kHcaOk;
}

bool HcaFinished(const HcaDecoder* d) {
    return d != nullptr && d->remaining <= 0 && d->state == 11;
}

bool HcaNeedsBlock(const HcaDecoder* d) {
    return d != nullptr && (d->state == 0 || d->state == 11);
}

i32 HcaDecodeState(const HcaDecoder* d) {
    return d != nullptr ? d->state : -1;
}

} // namespace sonk
