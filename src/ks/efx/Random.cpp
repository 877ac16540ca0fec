#include "ks/efx/Random.h"

#include <algorithm>
#include <cstring>

#include "ks/efx/Base.h"

namespace ks::efx {

f32 RandomRange::Evaluate(f32 value, f32 sample) const {
    if (amplitude == 0.0f) return value;
    f32 d = amplitude * sample;
    if ((flags & FlagPercent) != 0) d = d * value * 0.01f;
    f32 e = value + d;
    if ((flags & FlagClampMin) != 0) e = std::max(e, minimum);
    if ((flags & FlagClampMax) != 0) e = std::min(e, maximum);
    return e;
}

f32 RandomRange::draw(u32& state) const {
    if (amplitude == 0.0f) return base;
    return Evaluate(base, nextSigned(state));
}

void RandomValue::setup(const RandomRange& range, u32& s) {
    value = range.base;
    state = &s;
    changed = 0;
    if (range.amplitude != 0.0f) sample = nextSigned(s);
}

f32 RandomValue::draw(const RandomRange& range, u32& s) const {
    if (range.amplitude == 0.0f) return value;
    return range.Evaluate(value, nextSigned(s));
}

template <u32 N> u32& RandomControllerImpl<N>::getState(const NodeContext& context, u32 slot) {
    if (slot < N && (mask & (1u << slot)) != 0) return slotSeeds[slot];
    if (ownStateFlag != 0) return ownState;
    return *context.seed;
}

template <u32 N> void RandomControllerImpl<N>::setup(const u32 (&seeds)[N], u32 ownSeed) {
    for (u32 i = 0; i < N; ++i) {
        if (seeds[i] != 0) {
            slotSeeds[i] = seeds[i];
            mask |= 1u << i;
        } else {
            mask &= ~(1u << i);
        }
    }
    if (ownSeed != 0) {
        ownState = ownSeed;
        ownStateFlag = 1;
    }
}

template class RandomControllerImpl<19u>;
template class RandomControllerImpl<9u>;

const u32 EmitterSeedOffsets[19] = {592,  616,  664,  640,  804,  776,  8212, 8140, 8164, 8188,
                                    7924, 7948, 7972, 7996, 8020, 8044, 8068, 8092, 8116};
const u32 TransformSeedOffsets[9] = {8, 32, 56, 80, 104, 128, 152, 176, 200};

void readEmitterSeeds(const u8* record, u32 (&seeds)[19], u32* emitterSeed, u32 emitterSeedOffset) {
    for (u32 i = 0; i < 19; ++i)
        std::memcpy(&seeds[i], record + EmitterSeedOffsets[i], 4);
    if (emitterSeed != nullptr) std::memcpy(emitterSeed, record + emitterSeedOffset, 4);
}

} // namespace ks::efx
