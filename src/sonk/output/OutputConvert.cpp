#include "sonk/output/OutputConvert.h"

#include <cstring>

namespace sonk {
namespace {

constexpr f32 kR = 0.70710677f;  // the square root of one half
constexpr f32 kH = 0.5f;         // its square
constexpr f32 kRH = 0.35355339f; // their product

// [channel][lane]
constexpr f32 k2To1[1 * 2] = {kR, kR};
constexpr f32 k8To1[1 * 8] = {kR, kR, kR, 0.0f, kRH, kRH, kH, kH};
constexpr f32 k8To2[2 * 8] = {
    1.0f, 0.0f, kR, 0.0f, kH,   0.0f, kR,   0.0f, //
    0.0f, 1.0f, kR, 0.0f, 0.0f, kH,   0.0f, kR,   //
};
constexpr f32 k8To4[4 * 8] = {
    1.0f, 0.0f, kR,   0.0f, kH,   0.0f, kR,   0.0f, //
    0.0f, 1.0f, kR,   0.0f, 0.0f, kH,   0.0f, kR,   //
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, //
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, //
};
constexpr f32 k8To6[6 * 8] = {
    1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, kH,   0.0f, //
    0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, kH,   //
    0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, //
    0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, //
    0.0f, 0.0f, 0.0f, 0.0f, kR,   0.0f, kH,   0.0f, //
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, kR,   0.0f, kH,   //
};
// Identities and the sources without a matrix that still pass: 1 to 1, 1 to 2, 2 to 2.
constexpr f32 k1To1[1] = {1.0f};
constexpr f32 k1To2[2] = {kR, kR};
constexpr f32 k2To2[2 * 2] = {1.0f, 0.0f, 0.0f, 1.0f};

void Store(void* out, i32 index, f32 value, i32 kind) {
    if (kind == DeviceSample_Int16)
        static_cast<i16*>(out)[index] = i16(value); // the integer part
    else
        static_cast<f32*>(out)[index] = value;
}

f32 Clamp(f32 v, f32 k) {
    return v > k ? k : (v < -k ? -k : v);
}

// Matrix, or the pass-through forms of the rate converter; null for silence.
const f32* MatrixOrFallback(i32 lanes, i32 channels) {
    if (const f32* m = GetChannelMatrix(lanes, channels)) return m;
    if (lanes == 1 && channels == 1) return k1To1;
    if (lanes == 1 && channels == 2) return k1To2;
    return nullptr;
}

} // namespace

i32 BytesPerDeviceSample(i32 kind) {
    static constexpr i32 table[3] = {0, 2, 4};
    return kind >= 0 && kind <= 2 ? table[kind] : 0;
}

f32 FullScale(i32 kind) {
    return kind == DeviceSample_Int16 ? 32767.0f : 1.0f;
}

const f32* GetChannelMatrix(i32 lanes, i32 channels) {
    if (lanes == 2) {
        if (channels == 1) return k2To1;
        if (channels == 2) return k2To2;
    } else if (lanes == 8) {
        switch (channels) {
        case 1:
            return k8To1;
        case 2:
            return k8To2;
        case 4:
            return k8To4;
        case 6:
            return k8To6;
        default:
            break;
        }
    }
    return nullptr;
}

i32 ConvertFrames(const f32* source, i32 lanes, i32 frames, void* out, i32 channels, i32 kind) {
    const i32 bytes = BytesPerDeviceSample(kind);
    if (bytes == 0 || frames <= 0 || channels <= 0) return 0;
    const f32 k = FullScale(kind);
    if (channels == lanes && (lanes == 2 || lanes == 6 || lanes == 8)) {
        const i32 n = frames * lanes;
        for (i32 i = 0; i < n; ++i)
            Store(out, i, Clamp(source[i] * k, k), kind);
        return n * bytes;
    }
    const f32* m = MatrixOrFallback(lanes, channels);
    if (m == nullptr) {
        std::memset(out, 0, std::size_t(frames) * std::size_t(channels) * std::size_t(bytes));
        return frames * channels * bytes;
    }
    for (i32 f = 0; f < frames; ++f) {
        const f32* in = source + std::size_t(f) * std::size_t(lanes);
        for (i32 c = 0; c < channels; ++c) {
            f32 sum = 0.0f;
            for (i32 l = 0; l < lanes; ++l)
                sum += in[l] * (m[c * lanes + l] * k);
            Store(out, f * channels + c, Clamp(sum, k), kind);
        }
    }
    return frames * channels * bytes;
}

i32 ConvertFramesWithRate(const f32* source, i32 lanes, i32 frames, void* out, i32 outBytes, i32 channels, i32 kind,
                          f32 step, RateConverterState* state) {
    const i32 bytes = BytesPerDeviceSample(kind);
    if (bytes == 0 || channels <= 0 || lanes <= 0 || lanes > 8 || !(step > 0.0f)) return 0;
    const f32 k = FullScale(kind);
    const f32* m =
        channels == lanes && (lanes == 2 || lanes == 6 || lanes == 8) ? nullptr : MatrixOrFallback(lanes, channels);
    const bool pass = channels == lanes && m == nullptr;
    const i32 room = outBytes / (channels * bytes);
    i32 src = state->skip;
    if (src > 0 && src - 1 < frames)
        std::memcpy(state->previous, source + std::size_t(src - 1) * std::size_t(lanes),
                    sizeof(f32) * std::size_t(lanes));
    i32 written = 0;
    f32 lane[8];
    while (written < room && src < frames) {
        const f32* cur = source + std::size_t(src) * std::size_t(lanes);
        for (i32 l = 0; l < lanes; ++l)
            lane[l] = state->previous[l] + state->phase * (cur[l] - state->previous[l]);
        for (i32 c = 0; c < channels; ++c) {
            f32 sum = 0.0f;
            if (pass) {
                sum = Clamp(lane[c] * k, k);
            } else if (m != nullptr) {
                for (i32 l = 0; l < lanes; ++l)
                    sum = Clamp(sum + lane[l] * (m[c * lanes + l] * k), k);
            }
            Store(out, written * channels + c, sum, kind);
        }
        ++written;
        state->phase += step;
        if (state->phase >= 1.0f) {
            const i32 whole = i32(state->phase);
            state->phase -= f32(whole);
            src += whole;
            if (src - 1 < frames)
                std::memcpy(state->previous, source + std::size_t(src - 1) * std::size_t(lanes),
                            sizeof(f32) * std::size_t(lanes));
        }
    }
    state->skip = src > frames ? src - frames : 0;
    return written * channels * bytes;
}

void ToInt16Samples(const void* frame, i32 kind, i16* out, i32 count) {
    if (kind == DeviceSample_Int16) {
        std::memcpy(out, frame, sizeof(i16) * std::size_t(count));
    } else if (kind == DeviceSample_Float) {
        const f32* f = static_cast<const f32*>(frame);
        for (i32 i = 0; i < count; ++i)
            out[i] = i16(Clamp(f[i] * 32767.0f, 32767.0f));
    } else {
        std::memset(out, 0, sizeof(i16) * std::size_t(count));
    }
}

} // namespace sonk
