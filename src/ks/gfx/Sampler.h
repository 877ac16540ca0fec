#pragma once
// A sampler object built from the engine's 16-byte sampler description and registered in the
// device's sampler pool under its id.
#include "common/Types.h"
#include "nvn/Texture.h"

namespace ks::gfx {

struct SamplerDesc {
    u8 minFilter = 5; // 0-6
    u8 magFilter = 1;
    u8 maxAnisotropy = 0;
    u8 reserved0 = 0;
    u8 wrap[3] = {1, 1, 0};
    u8 reserved1 = 0;
    f32 lodBias = 0.0f;
    u8 border[4] = {0, 0, 0, 0};
};
static_assert(sizeof(SamplerDesc) == 16);

class Sampler {
public:
    // Builds the platform sampler; isValid() tells whether that worked.
    explicit Sampler(const SamplerDesc& desc);
    virtual ~Sampler() = default;
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    virtual const SamplerDesc& getDescription() const { return description; }
    bool isValid() const { return nvnSampler.isInitialized(); }
    const nvn::Sampler& getNvnSampler() const { return nvnSampler; }

    Sampler* next = nullptr; // release queue
    u32 users = 0;
    u8 queued = 0;
    u8 releasable = 0;
    u8 age = 0;

private:
    SamplerDesc description;
    nvn::Sampler nvnSampler;
};

// Minification filter 0-6, wrap modes 0-4: the platform values; out-of-range values clamp.
nvn::MinFilter toNvnMinFilter(u8 engine);
nvn::WrapMode toNvnWrapMode(u8 engine);

} // namespace ks::gfx
