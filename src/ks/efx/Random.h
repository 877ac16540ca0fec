#pragma once
// Effect randomness: one small generator over a state the caller names, the 24-byte random
// range of the effect records, the value slot of a randomised parameter and the controllers
// that choose, per parameter, which state it draws from.
#include "common/Types.h"

namespace ks::efx {

// state = state * 214013 + 2531011; answers the 15-bit sample in [0, 1).
inline f32 nextUnit(u32& state) {
    state = state * 214013u + 2531011u;
    return static_cast<f32>((state >> 16) & 0x7FFFu) / 32768.0f;
}
// In [-1, 1).
inline f32 nextSigned(u32& state) {
    return nextUnit(state) * 2.0f - 1.0f;
}

struct RandomRange {
    static constexpr u32 FlagPercent = 1u << 0;
    static constexpr u32 FlagClampMin = 1u << 1;
    static constexpr u32 FlagClampMax = 1u << 2;

    f32 base;
    f32 amplitude; // 0: no randomness
    u32 seed;      // 0: none
    u32 flags;
    f32 minimum;
    f32 maximum;

    // Owners draw optional values only from an active range.
    bool isActive() const { return base != 0.0f || (amplitude != 0.0f && (flags & FlagPercent) == 0); }
    f32 Evaluate(f32 value, f32 sample) const;
    // One signed sample from `state` unless the amplitude is 0.
    f32 draw(u32& state) const;
};
static_assert(sizeof(RandomRange) == 24, "random ranges are 24 bytes");

// A randomised parameter: its value, its sample (drawn once) and the state it draws from.
struct RandomValue {
    f32 value = 0.0f;
    f32 sample = 0.0f;
    u8 changed = 0;
    u32* state = nullptr;

    void setup(const RandomRange& range, u32& s);
    // Draw with the slot's current value in place of the base.
    f32 draw(const RandomRange& range, u32& s) const;
};

struct NodeContext;

class RandomController {
public:
    virtual u32& getState(const NodeContext& context, u32 slot) = 0;

protected:
    ~RandomController() = default;
};

template <u32 N> class RandomControllerImpl : public RandomController {
public:
    u32& getState(const NodeContext& context, u32 slot) override;

    // Slot i takes seeds[i] when it is not 0; `ownSeed` not 0 makes it the fallback of the rest.
    void setup(const u32 (&seeds)[N], u32 ownSeed);

    u32 ownState = 0;
    u32 slotSeeds[N] = {};
    u32 ownStateFlag = 0;
    u32 mask = 0;
};

// Emitter record offsets of the 19 parameter seeds, and the transform record's nine.
extern const u32 EmitterSeedOffsets[19];
extern const u32 TransformSeedOffsets[9];
// Reads a record's seeds at those offsets (the record must hold them).
void readEmitterSeeds(const u8* record, u32 (&seeds)[19], u32* emitterSeed, u32 emitterSeedOffset);

extern template class RandomControllerImpl<19u>;
extern template class RandomControllerImpl<9u>;

} // namespace ks::efx
