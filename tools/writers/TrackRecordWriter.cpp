#include "writers/TrackRecordWriter.h"

namespace kivo::tools {

Bytes trackEvent(const TrackEvent& e) {
    const bool path = e.opcode == 17;
    Bytes b(path ? 44 : 24, 0);
    b[0] = e.version;
    b[1] = static_cast<u8>(b.size() - 4);
    b[2] = e.opcode;
    b[3] = 4;
    if (path) {
        for (int i = 0; i < 8; ++i)
            putF32(b, 4 + 4 * i, e.points[i]);
        putU32(b, 36, e.pathMs);
        b[40] = e.pathMode;
        return b;
    }
    if (e.opcode == 2)
        putU32(b, 4, static_cast<u32>(e.value));
    else
        putF32(b, 4, e.value);
    if (e.opcode >= 7 && e.opcode <= 14)
        putF32(b, 8, e.second);
    else
        putU32(b, 8, e.fadeMs);
    b[12] = e.curve;
    b[13] = e.random;
    putF32(b, 16, e.randomMax);
    putF32(b, 20, e.randomMin);
    return b;
}

Bytes trackRecord(const TrackRecordSpec& s) {
    Bytes r(16, 0);
    r[0] = s.version;
    r[1] = s.type;
    putU16(r, 4, s.index);
    putU16(r, 6, static_cast<u16>(s.bankId));
    if (s.version >= 2 && !s.effects.empty()) {
        r[12] = static_cast<u8>(s.effects.size());
        putU16(r, 8, 16);
        r.resize(16 + 4 * s.effects.size(), 0);
        r.resize(alignUp(r.size(), 8), 0);
        for (std::size_t i = 0; i < s.effects.size(); ++i) {
            putU32(r, 16 + 4 * i, static_cast<u32>(r.size()));
            appendBytes(r, s.effects[i]);
            r.resize(alignUp(r.size(), 8), 0);
        }
    }
    putU16(r, s.version >= 2 ? 14 : 2, static_cast<u16>(r.size()));
    for (const TrackEvent& e : s.events)
        appendBytes(r, trackEvent(e));
    return r;
}

Bytes biquadEntry(u8 filterType, float cutoff, float q, float gain) {
    Bytes e(20, 0);
    e[1] = 3;
    e[4] = filterType;
    putF32(e, 8, cutoff);
    putF32(e, 12, q);
    putF32(e, 16, gain);
    return e;
}

Bytes chorusEntry(float delayMs, float depth, float rate, float dry, float wet) {
    Bytes e(24, 0);
    e[1] = 6;
    const float v[5] = {delayMs, depth, rate, dry, wet};
    for (int i = 0; i < 5; ++i)
        putF32(e, 4 + 4 * i, v[i]);
    return e;
}

Bytes biquadPreset(i32 type, float cutoff, float q, float gain) {
    Bytes b(16, 0);
    putU32(b, 0, static_cast<u32>(type));
    putF32(b, 4, cutoff);
    putF32(b, 8, q);
    putF32(b, 12, gain);
    return b;
}

Bytes onePolePreset(i32 mode, float cutoff) {
    Bytes b(16, 0);
    putU32(b, 0, static_cast<u32>(mode));
    putF32(b, 4, cutoff);
    return b;
}

Bytes chorusPreset(float delayMs, float depth, float rate, float dry, float wet) {
    Bytes b(32, 0);
    const float v[5] = {delayMs, depth, rate, dry, wet};
    for (int i = 0; i < 5; ++i)
        putF32(b, 4 * i, v[i]);
    return b;
}

Bytes pitchShiftPreset(float ratio, float windowHz) {
    Bytes b(16, 0);
    putF32(b, 0, ratio);
    putF32(b, 4, windowHz);
    return b;
}

Bytes timeStretchPreset(float rate, float grain, float crossfade) {
    Bytes b(16, 0);
    putF32(b, 0, rate);
    putF32(b, 4, grain);
    putF32(b, 8, crossfade);
    return b;
}

} // namespace kivo::tools
