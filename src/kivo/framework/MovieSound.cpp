#include "kivo/framework/MovieSound.h"

#include <cstring>
#include <list>
#include <string_view>

#include "kivo/framework/HostVideoDecoder.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/framework/SoundStreamClock.h"

namespace Kivo::Framework {

namespace {

using Bytes = std::vector<u8>;

void PutU16(Bytes& b, size_t at, u16 v) {
    b[at] = static_cast<u8>(v);
    b[at + 1] = static_cast<u8>(v >> 8);
}

void PutU32(Bytes& b, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<u8>(v >> (8 * i));
}

void PutF32(Bytes& b, size_t at, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    PutU32(b, at, bits);
}

void Pad8(Bytes& b) {
    b.resize((b.size() + 7) & ~size_t{7}, 0);
}

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

u32 Tag(std::string_view tag) {
    u32 v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= static_cast<u32>(static_cast<u8>(tag[i])) << (8 * i);
    return v;
}

// The material: a 32-byte header {size, channels, codec 1 (PCM16), index, rate, no loop, data
// offset 0, data size}, then the samples.
Bytes MaterialRecord(const MovieSoundTrack& track) {
    Bytes r(32, 0);
    PutU16(r, 2, 32);
    r[4] = static_cast<u8>(track.channels);
    r[5] = 1;
    PutU32(r, 8, static_cast<u32>(track.rate));
    const size_t bytes = track.samples.size() * 2;
    PutU32(r, 24, static_cast<u32>(bytes));
    r.resize(32 + bytes, 0);
    for (size_t i = 0; i < track.samples.size(); ++i)
        PutU16(r, 32 + 2 * i, static_cast<u16>(track.samples[i]));
    Pad8(r);
    return r;
}

// A track event {version 2, size 20, opcode, 4}; a wait keeps its milliseconds at +4.
Bytes TrackEvent(u8 opcode, u32 waitMs) {
    Bytes e(24, 0);
    e[0] = 2;
    e[1] = 20;
    e[2] = opcode;
    e[3] = 4;
    PutU32(e, 4, waitMs);
    return e;
}

// Track type 1: material 0 of this bank, played for the track's length, then the end.
Bytes TrackRecord(u32 ms) {
    Bytes r(16, 0);
    r[0] = 2;
    r[1] = 1;
    PutU16(r, 6, MovieSoundBankId);
    PutU16(r, 14, 16);
    Append(r, TrackEvent(2, ms));
    Append(r, TrackEvent(1, 0));
    Pad8(r);
    return r;
}

// The sequence: note on track 0, a wait past the track's end, the end.
Bytes SequenceRecord(u32 ms) {
    Bytes r(32, 0);
    r[0] = 3;
    r[16] = 1;
    PutU16(r, 6, 32);
    Bytes note(16, 0);
    note[1] = 16;
    note[2] = 2;
    Bytes wait(8, 0);
    wait[1] = 8;
    wait[2] = 3;
    PutU32(wait, 4, ms + 100);
    Bytes end(4, 0);
    end[1] = 4;
    end[2] = 1;
    Append(r, note);
    Append(r, wait);
    Append(r, end);
    Pad8(r);
    PutU16(r, 2, static_cast<u16>(r.size()));
    return r;
}

// Sound record version 19: sound 1, category 1, on the movie's mix row, no sends, its name
// behind the fixed part and one sequence reference.
Bytes SoundRecord() {
    constexpr std::string_view name = "Movie";
    Bytes r(96, 0);
    r[0] = 19;
    r[1] = 0xFF; // no group chosen yet, as the bank writer leaves every record
    r[4] = 1;
    r[6] = 1;
    PutU16(r, 8, 1);
    PutF32(r, 12, 1.0f);
    r[32] = MovieSoundBus;
    r[34] = 1;
    for (int i = 0; i < 4; ++i)
        r[48 + i] = 254;
    PutF32(r, 92, 1.0f);
    PutU16(r, 2, 96);
    r[35] = static_cast<u8>(name.size());
    r.resize(96 + ((name.size() + 16) & ~size_t{15}), 0);
    std::memcpy(r.data() + 96, name.data(), name.size());
    PutU16(r, 70, static_cast<u16>(r.size()));
    Pad8(r);
    r[5] = 1;
    PutU16(r, 26, static_cast<u16>(r.size()));
    r.resize(r.size() + 16, 0);
    return r;
}

// The chunk body: {version 1, -, header size 8, count}, the record offsets, the records.
Bytes Chunk(const Bytes& record) {
    Bytes body(8, 0);
    body[0] = 1;
    PutU16(body, 2, 8);
    PutU16(body, 4, 1);
    body.resize(12, 0);
    Pad8(body);
    PutU32(body, 8, static_cast<u32>(body.size()));
    Append(body, record);
    Pad8(body);
    return body;
}

class StreamZero final : public MovieSoundStream {
public:
    f32 GetPositionMs() const override { return Owns() ? GetStreamPlaybackMs(0) : 0.0f; }
    u32 GetState() const override { return static_cast<u32>(GetStreamState(0)); }

    void Start(const void* data, u64 size) override {
        SoundStream* stream = GetSoundStream(0);
        DropUnread(stream);
        if (stream == nullptr || data == nullptr || size == 0 || size > 0x7FFFFFFFu) {
            started_ = false;
            return;
        }
        banks_.emplace_back(static_cast<const u8*>(data), static_cast<const u8*>(data) + size);
        stream->PlayMemory(banks_.back().data(), static_cast<i32>(size), 0);
        stream->Lock();
        playCount_ = stream->playCount;
        stream->Unlock();
        started_ = true;
    }

    void Hold() override {
        if (Owns()) GetSoundStream(0)->Pause(0);
    }

    void Release() override {
        SoundStream* stream = GetSoundStream(0);
        if (Owns() && stream->paused != 0) stream->Resume(0);
        DropUnread(stream);
    }

    bool IsHeld() const override { return Owns() && GetSoundStream(0)->IsPaused(); }

    void Stop(bool soundOnly) override {
        // A sound-only stop fades the sound out while the picture runs on.
        if (Owns()) StopStream(0, soundOnly ? SoundOnlyFadeMs : 0);
    }

private:
    static constexpr u32 SoundOnlyFadeMs = 500;

    bool Owns() const {
        SoundStream* stream = GetSoundStream(0);
        if (!started_ || stream == nullptr) return false;
        stream->Lock();
        const bool same = stream->playCount == playCount_;
        stream->Unlock();
        return same;
    }

    // Frees the banks the stream no longer reads: neither the one it plays nor the one it is
    // about to play. Without a stream nothing reads them.
    void DropUnread(SoundStream* stream) {
        if (stream != nullptr) stream->Lock();
        for (auto it = banks_.begin(); it != banks_.end();) {
            const u8* at = it->data();
            const bool read = stream != nullptr && (stream->current.data == at || stream->pending.data == at);
            it = read ? std::next(it) : banks_.erase(it);
        }
        if (stream != nullptr) stream->Unlock();
    }

    std::list<Bytes> banks_;
    i32 playCount_ = 0;
    bool started_ = false;
};

} // namespace

std::vector<u8> BuildMovieSoundBank(const MovieSoundTrack& track) {
    if (track.channels <= 0 || track.rate <= 0 || track.Frames() == 0) return {};
    // The material's size is a 32-bit field.
    if (track.samples.size() * 2 > 0x7FFF0000u) return {};
    const u32 ms = static_cast<u32>(track.Milliseconds() + 0.5);
    const Bytes chunks[4] = {Chunk(SoundRecord()), Chunk(SequenceRecord(ms)), Chunk(TrackRecord(ms)),
                             Chunk(MaterialRecord(track))};
    constexpr std::string_view tags[4] = {"snd ", "seq ", "trk ", "mtrl"};
    // Header {"sabf", format 2, flags 0, header size 16, 4 chunks, no name, bank id, size}, the
    // empty name's 16 bytes, the chunk table and the chunks.
    Bytes out(16, 0);
    std::memcpy(out.data(), "sabf", 4);
    out[4] = 2;
    PutU16(out, 6, 16);
    out[8] = 4;
    PutU16(out, 10, MovieSoundBankId);
    out.resize(32 + 16 * 4, 0);
    for (int i = 0; i < 4; ++i) {
        Pad8(out);
        PutU32(out, 32 + 16 * i, Tag(tags[i]));
        PutU32(out, 32 + 16 * i + 8, static_cast<u32>(out.size()));
        Append(out, chunks[i]);
    }
    Pad8(out);
    PutU32(out, 12, static_cast<u32>(out.size()));
    return out;
}

MovieSoundStream* MovieSoundOnStream0() {
    static StreamZero stream;
    return &stream;
}

} // namespace Kivo::Framework
