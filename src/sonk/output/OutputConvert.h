#pragma once
// Mixer lanes to the device's channels and sample format, at the mixer's rate or through the
// linear rate converter.
#include "common/Types.h"

namespace sonk {

enum DeviceSampleKind : i32 {
    DeviceSample_None = 0, // unknown format: 0 bytes per sample
    DeviceSample_Int16 = 1,
    DeviceSample_Float = 2,
};

i32 BytesPerDeviceSample(i32 kind); // {0, 2, 4}
f32 FullScale(i32 kind);            // 32767 for 16-bit, else 1

// The fold-down coefficients of lane l into channel c at [c * lanes + l], unscaled; null when
// the combination has no matrix.
const f32* GetChannelMatrix(i32 lanes, i32 channels);

// frames sample frames of lanes floats into channels device samples each; returns the bytes
// written. Equal counts pass lanes through; otherwise the matrix folds them, and a
// combination without one is written as silence.
i32 ConvertFrames(const f32* source, i32 lanes, i32 frames, void* out, i32 channels, i32 kind);

struct RateConverterState {
    f32 phase = 1.0f;
    f32 previous[8] = {};
    i32 skip = 0; // source frames the next call starts into
};

// Linear rate conversion by step = source rate / device rate while outBytes has room and
// source frames remain; returns the bytes written.
i32 ConvertFramesWithRate(const f32* source, i32 lanes, i32 frames, void* out, i32 outBytes, i32 channels, i32 kind,
                          f32 step, RateConverterState* state);

// The first count samples of a one-channel device frame as 16-bit samples, which is what the
// vibration converter takes; a float frame is scaled and clamped, an unknown format is silence.
void ToInt16Samples(const void* frame, i32 kind, i16* out, i32 count);

} // namespace sonk
