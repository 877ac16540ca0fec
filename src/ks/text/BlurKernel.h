#pragma once
// The text engine's two process-wide tables of 16 blur kernels (radii 0 to 15). Glyph shadows
// are blurred with the second table; the text module widens its kernels when it starts.
#include "common/Types.h"

namespace ks::text {

struct BlurKernel {
    static constexpr u32 MaxWeights = 15;
    // weights[i] for distance i from the centre, 16.16 fixed point; 0 beyond the radius.
    u32 weights[MaxWeights];
    u32 radius;
};
static_assert(sizeof(BlurKernel) == 64);

constexpr u32 BlurKernelCount = 16;

// Weights from the kernel's radius word and `sigma`: w(i) = exp(-i^2 / (2 sigma^2)) for i = 0 to
// the radius, normalised by w(0) + 2 (w(1) + ... + w(r)). A radius of 0 (or a sigma that is not
// positive) gives the single weight 65536. The radius word is left as it is.
void buildBlurKernel(BlurKernel& kernel, f32 sigma);

// Table 0 or 1, built on first use: kernel k (k < 15) has radius k and sigma sqrt(k); kernel 15
// is all zero. Null for any other table.
BlurKernel* getBlurKernelTable(u32 table);
// The sigma kernel k of the second table was last built with.
f32 getBlurKernelSigma(u32 k);

// The sigma the text module gives kernel k: 1.5 + sqrt(k).
f32 textModuleBlurSigma(u32 k);
// Rebuilds the weights of every kernel of the second table with textModuleBlurSigma.
void setupBlurKernels();

} // namespace ks::text
