#include "ks/text/BlurKernel.h"

#include <cmath>

namespace ks::text {

namespace {

struct Tables {
    BlurKernel kernels[2][BlurKernelCount];
    f32 sigmas[BlurKernelCount];

    Tables() : kernels{}, sigmas{} {
        for (u32 t = 0; t < 2; ++t) {
            for (u32 k = 0; k + 1 < BlurKernelCount; ++k) {
                kernels[t][k].radius = k;
                buildBlurKernel(kernels[t][k], std::sqrt(static_cast<f32>(k)));
            }
        }
        for (u32 k = 0; k < BlurKernelCount; ++k)
            sigmas[k] = std::sqrt(static_cast<f32>(k));
        sigmas[BlurKernelCount - 1] = 0.0f;
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

} // namespace

void buildBlurKernel(BlurKernel& kernel, f32 sigma) {
    for (u32& w : kernel.weights)
        w = 0;
    const u32 r = kernel.radius < BlurKernel::MaxWeights ? kernel.radius : BlurKernel::MaxWeights - 1;
    if (r == 0 || !(sigma > 0.0f)) {
        kernel.weights[0] = 65536;
        return;
    }
    f64 w[BlurKernel::MaxWeights];
    const f64 twoSigmaSquared = 2.0 * f64(sigma) * f64(sigma);
    f64 sum = 0.0;
    for (u32 i = 0; i <= r; ++i) {
        w[i] = std::exp(-f64(i) * f64(i) / twoSigmaSquared);
        sum += i == 0 ? w[i] : 2.0 * w[i];
    }
    for (u32 i = 0; i <= r; ++i)
        kernel.weights[i] = static_cast<u32>(w[i] * 65536.0 / sum);
}

BlurKernel* getBlurKernelTable(u32 table) {
    return table < 2 ? tables().kernels[table] : nullptr;
}

f32 getBlurKernelSigma(u32 k) {
    return k < BlurKernelCount ? tables().sigmas[k] : 0.0f;
}

f32 textModuleBlurSigma(u32 k) {
    return 1.5f + std::sqrt(static_cast<f32>(k));
}

void setupBlurKernels() {
    Tables& t = tables();
    for (u32 k = 0; k < BlurKernelCount; ++k) {
        t.sigmas[k] = textModuleBlurSigma(k);
        buildBlurKernel(t.kernels[1][k], t.sigmas[k]);
    }
}

} // namespace ks::text
