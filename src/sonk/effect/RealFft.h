#pragma once
// The real FFT of the analysing effects: n real samples (a power of two, at least 2) in place
// into the packed spectrum data[2k] = sum x_j cos(2 pi j k / n), data[2k + 1] = sum x_j
// sin(2 pi j k / n) for 0 < k < n/2, data[0] the DC and data[1] the Nyquist term; a negative
// direction takes such a spectrum back, unscaled (the round trip multiplies by n/2).
#include "common/Types.h"

namespace sonk {

// Work area and table belong to the caller: work holds at least 2 i32 (zero-filled means no table
// yet), table at least n/2 f32. The table is built on the first call that needs it and serves
// every later call of the same or a smaller n unchanged.
void RealFft(i32 n, i32 direction, f32* data, i32* work, f32* table);

} // namespace sonk
