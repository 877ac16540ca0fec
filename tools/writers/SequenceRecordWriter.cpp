#include "writers/SequenceRecordWriter.h"

#include <cmath>
#include <cstring>

#include "writers/SoundDataBytes.h"

namespace kivo::tools {

namespace {

Bytes event(u8 command, u32 size) {
    Bytes e(size, 0);
    e[1] = static_cast<u8>(size);
    e[2] = command;
    return e;
}

Bytes binding(const BindingSpec& s) {
    Bytes b(32, 0);
    b[0] = s.version;
    b[1] = s.slot;
    putU16(b, 4, static_cast<u16>(s.points.size()));
    b[6] = s.target;
    b[7] = s.targetIndex;
    putF32(b, 8, s.minimum);
    putF32(b, 12, s.maximum);
    putU16(b, 16, s.subId);
    b[20] = s.silence ? 1 : 0;
    if (s.version == 2 || s.version == 3) {
        sounddata::putText(b, 32, s.name);
        b.resize(32 + sounddata::nameArea(s.name.size()), 0);
    }
    for (const BindingSpec::Point& p : s.points) {
        Bytes point(16, 0);
        point[2] = p.shape;
        putF32(point, 4, p.x);
        putF32(point, 8, p.y);
        appendBytes(b, point);
    }
    if (s.version >= 4) {
        putU16(b, 2, static_cast<u16>(b.size()));
        sounddata::putText(b, b.size(), s.name);
    }
    sounddata::pad8(b);
    return b;
}

} // namespace

namespace seqevent {

Bytes end() {
    return event(1, 4);
}

Bytes note(u32 track, u8 flag, u8 byte8, float endTime) {
    Bytes e = event(2, 16);
    e[0] = flag;
    putU32(e, 4, track);
    e[8] = byte8;
    putF32(e, 12, endTime);
    return e;
}

Bytes wait(u32 ms) {
    Bytes e = event(3, 8);
    putU32(e, 4, ms);
    return e;
}

Bytes noteOff() {
    return event(4, 4);
}

Bytes randomWait(u32 maxMs, u32 minMs) {
    Bytes e = event(5, 12);
    putU32(e, 4, maxMs);
    putU32(e, 8, minMs);
    return e;
}

Bytes loopStart(u16 maxCount, u16 minCount) {
    Bytes e = event(6, 8);
    putU16(e, 4, maxCount);
    putU16(e, 6, minCount);
    return e;
}

Bytes loopEnd() {
    return event(7, 4);
}

Bytes waitParameter(const std::string& name, u8 mode, float threshold, u8 active) {
    Bytes e = event(8, static_cast<u32>(alignUp(20 + name.size() + 1, 4)));
    e[4] = active;
    e[5] = 20;
    e[8] = mode;
    putF32(e, 12, threshold);
    std::memcpy(e.data() + 20, name.data(), name.size());
    return e;
}

Bytes marker(u8 number, const std::string& payload) {
    Bytes e = event(9, static_cast<u32>(alignUp(8 + payload.size() + 1, 4)));
    e[4] = number;
    e[5] = 8;
    std::memcpy(e.data() + 8, payload.data(), payload.size());
    return e;
}

Bytes raw(u8 command, u8 length1, u8 length2, u32 size) {
    Bytes e(size, 0);
    e[1] = length1;
    e[2] = command;
    e[3] = length2;
    return e;
}

} // namespace seqevent

Bytes sequenceRecord(const SequenceRecordSpec& s) {
    const u8 v = s.version;
    Bytes r(32, 0);
    r[0] = v;
    if (v >= 3) {
        r[16] = s.weight;
        r[17] = s.group;
        r[8] = static_cast<u8>(s.bindings.size());
    } else {
        r[4] = s.weight;
        r[5] = s.group;
    }
    if (s.hasRange && v >= 2) {
        putF32(r, v >= 3 ? 16 : 4, s.rangeStart);
        putF32(r, v >= 3 ? 20 : 8, s.rangeEnd);
    }
    const u64 events = r.size();
    putU16(r, v >= 3 ? 6 : v == 2 ? 22 : v == 1 ? 14 : 2, static_cast<u16>(events));
    for (const Bytes& e : s.events)
        appendBytes(r, e);
    sounddata::pad8(r);
    if (v == 0) return r;
    if (v <= 2) {
        // Two bindings at most, each at its own offset field.
        for (std::size_t i = 0; i < s.bindings.size() && i < 2; ++i) {
            putU16(r, (v == 2 ? 18 : 10) + 2 * i, static_cast<u16>(r.size()));
            appendBytes(r, binding(s.bindings[i]));
            sounddata::pad8(r);
        }
        return r;
    }
    const u64 table = r.size();
    putU16(r, 2, static_cast<u16>(table));
    r.resize(table + 4 * s.bindings.size(), 0);
    sounddata::pad8(r);
    for (std::size_t i = 0; i < s.bindings.size(); ++i) {
        putU32(r, table + 4 * i, static_cast<u32>(r.size()));
        appendBytes(r, binding(s.bindings[i]));
    }
    sounddata::pad8(r);
    return r;
}

Bytes materialRecord(const MaterialSpec& s) {
    Bytes r(32, 0);
    putU16(r, 2, 32);
    r[4] = s.channels;
    r[5] = s.codec;
    putU16(r, 6, s.index);
    putU32(r, 8, s.sampleRate);
    putU32(r, 12, s.loopStart);
    putU32(r, 16, s.loopEnd);
    appendBytes(r, s.extension);
    // The data begins on a 16-byte boundary after the extension.
    const u32 offset = static_cast<u32>(alignUp(s.extension.size(), 16));
    putU32(r, 20, offset);
    putU32(r, 24, static_cast<u32>(s.data.size()));
    r.resize(32 + offset, 0);
    appendBytes(r, s.data);
    sounddata::pad8(r);
    return r;
}

Bytes pcm16Tone(u32 frames, u8 channels, float hz, u32 rate) {
    Bytes out(static_cast<std::size_t>(frames) * channels * 2, 0);
    for (u32 f = 0; f < frames; ++f) {
        const double v = std::sin(2.0 * 3.14159265358979 * hz * f / rate) * 12000.0;
        for (u8 c = 0; c < channels; ++c)
            putU16(out, (static_cast<u64>(f) * channels + c) * 2, static_cast<u16>(static_cast<i16>(v)));
    }
    return out;
}

} // namespace kivo::tools
