#include "sonk/material/MsAdpcm.h"

namespace sonk {
namespace {

constexpr i32 kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
constexpr i32 kMaxDelta = 1 << 21;
constexpr i32 kCoef1[7] = {256, 512, 0, 192, 240, 460, 392};
constexpr i32 kCoef2[7] = {0, -256, 0, 64, 0, -208, -232};

struct ChannelState {
    i32 coef1, coef2, delta, sample1, sample2;
};

inline i16 Decode(ChannelState& s, i32 code) {
    const i32 signedCode = code >= 8 ? code - 16 : code;
    i32 p = (s.sample1 * s.coef1 + s.sample2 * s.coef2) / 256 + signedCode * s.delta;
    p = p < -32768 ? -32768 : (p > 32767 ? 32767 : p);
    s.sample2 = s.sample1;
    s.sample1 = p;
    s.delta = kAdaptation[code] * s.delta / 256;
    if (s.delta < 16) s.delta = 16;
    // A damaged block can keep growing the step; no real stream comes near this bound, and it
    // keeps the step arithmetic inside 32 bits.
    if (s.delta > kMaxDelta) s.delta = kMaxDelta;
    return i16(p);
}

inline i32 LoadI16(const u8* p) {
    return i16(u16(p[0] | (p[1] << 8)));
}

// One block; false for a predictor index outside the table.
template <i32 Fixed> bool DecodeBlock(const u8* src, i16* out, i32 blockAlign, i32 channelsIn, i32 samples) {
    const i32 channels = Fixed != 0 ? Fixed : channelsIn;
    ChannelState st[8];
    for (i32 c = 0; c < channels; ++c) {
        const u8 predictor = src[c];
        if (predictor > 6) return false;
        st[c].coef1 = kCoef1[predictor];
        st[c].coef2 = kCoef2[predictor];
        st[c].delta = LoadI16(src + channels + 2 * c);
        st[c].sample1 = LoadI16(src + 3 * channels + 2 * c);
        st[c].sample2 = LoadI16(src + 5 * channels + 2 * c);
        out[c] = i16(st[c].sample2);
        out[channels + c] = i16(st[c].sample1);
    }
    out += 2 * channels;
    const u8* codes = src + 7 * channels;
    const i32 nibbles = (samples - 2) * channels;
    (void)blockAlign;
    i32 c = 0;
    for (i32 n = 0; n < nibbles; n += 2) {
        const u8 b = *codes++;
        *out++ = Decode(st[c], b >> 4);
        if (++c == channels) c = 0;
        *out++ = Decode(st[c], b & 15);
        if (++c == channels) c = 0;
    }
    return true;
}

} // namespace

i32 MsAdpcmSamplesPerBlock(i32 blockAlign, i32 channels) {
    if (channels == 0) return -12;
    return 2 * blockAlign / channels - 12;
}

i32 DecodeMsAdpcm(const u8* source, i32 sourceBytes, i16* destination, i32 destinationBytes, i32 blockAlign,
                  i32 channels, i32* consumed) {
    if (consumed != nullptr) *consumed = 0;
    const i32 samples = MsAdpcmSamplesPerBlock(blockAlign, channels);
    // A block must hold its headers and a whole number of code bytes.
    if (channels < 1 || channels > 8 || samples < 2 || blockAlign < 7 * channels ||
        ((samples - 2) * channels) % 2 != 0 || (samples - 2) * channels / 2 > blockAlign - 7 * channels ||
        source == nullptr || destination == nullptr)
        return 0;
    const i32 outBytes = samples * channels * 2;
    i32 read = 0, written = 0;
    while (sourceBytes - read >= blockAlign && destinationBytes - written >= outBytes) {
        const u8* src = source + read;
        i16* out = destination + written / 2;
        bool ok;
        if (channels == 1)
            ok = DecodeBlock<1>(src, out, blockAlign, 1, samples);
        else if (channels == 2)
            ok = DecodeBlock<2>(src, out, blockAlign, 2, samples);
        else
            ok = DecodeBlock<0>(src, out, blockAlign, channels, samples);
        if (!ok) break;
        read += blockAlign;
        written += outBytes;
    }
    if (consumed != nullptr) *consumed = read;
    return written;
}

} // namespace sonk
