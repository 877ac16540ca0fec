#pragma once
// A particle's dynamic light: a point or spot light of the screen's scene that follows the
// particle, made by chance at its birth, updated every frame it runs and given back with it.
#include "common/Types.h"
#include "ks/efx/Random.h"

namespace ks::efx {

class Particle;

// The emitter record's light block and the flag that enables it.
namespace ParticleLightRecord {
constexpr u32 Block = 8692, FlagWord = 10276, Enabled = 1u << 1;
constexpr u32 Type = 0, Intensity = 4, IntensityMode = 28, Range = 32, RangeSource = 56, Cone = 60, InnerRatio = 84,
              Shadows = 88, ShadowA = 92, ShadowB = 96, Falloff = 100, Probability = 104, Colour = 108,
              ColourMode = 120, Spot = 124;
} // namespace ParticleLightRecord

class ParticleLight {
public:
    ParticleLight() = default;
    ~ParticleLight() { release(); }
    ParticleLight(const ParticleLight&) = delete;
    ParticleLight& operator=(const ParticleLight&) = delete;

    // By chance (the block's probability against one draw of `seed`) a light of the block's kind;
    // false without one.
    bool create(u32& seed, const u8* block, Particle& owner);
    void update();
    void release();

    // The light's cone in degrees for a slot value: 0 to 89.5.
    static f32 clampCone(f32 degrees);

    const u8* block = nullptr;
    u32 lightId = 0xFFFFFFFFu;
    RandomValue intensity, range, cone;
    u8 visible = 0;
    Particle* particle = nullptr;
};

// The lights the effects hold in the screen's scene.
u32 particleLightCount();

} // namespace ks::efx
