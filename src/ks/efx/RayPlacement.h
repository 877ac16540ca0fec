#pragma once
// The effect runtime's one way to meet the scene: a global ray-test hook whose function the host
// installs, and the placement state with which a transform or root keeps itself on the surface
// found by periodic tests through it.
#include <functional>

#include "common/Types.h"

namespace ks::efx {

class Base;

struct RayTestInfo {
    f32 from[3] = {0, 0, 0};
    f32 ray[3] = {0, 0, 0}; // the ray ends at from + ray
    u32 firstWord = 0;
    i32 secondWord = -1;
    u8 flag = 0;
    f32 hitPosition[3] = {0, 0, 0};
    f32 hitNormal[3] = {0, 1, 0};
    u32 color = 0xFFFFFFFFu; // RGBA, red in the low byte
};

class GlobalCallback {
public:
    using RayTestFunction = std::function<bool(RayTestInfo&)>;

    template <class F> struct Fnc {
        // Misses and leaves the record as it is.
        static const F& defaultFunction() {
            static const F f = [](RayTestInfo&) { return false; };
            return f;
        }
        static F& current() {
            static F f = defaultFunction();
            return f;
        }
    };

    static bool rayTest(RayTestInfo& info) {
        const RayTestFunction& f = Fnc<RayTestFunction>::current();
        return f ? f(info) : false;
    }
    // Installed before effects run; an empty function restores the default.
    static void setRayTest(RayTestFunction f) {
        Fnc<RayTestFunction>::current() = f ? std::move(f) : Fnc<RayTestFunction>::defaultFunction();
    }
};

// The block of a transform record (at its offset 460).
struct RayPlacementParams {
    static constexpr u32 FlagEnabled = 1u << 0, FlagApplyX = 1u << 4, FlagApplyY = 1u << 5, FlagApplyZ = 1u << 6;
    u32 flags;
    i32 source; // 0 own tests, 1 the nearest enabled ancestor's result
    i32 repeat; // 2 every interval, else once
    f32 interval;
    f32 offset[3];
    f32 ray[3];
    i32 applyMode; // 1 the hit replaces the world translation
    i32 colorMode; // 1 the owner's colour takes the hit colour
    f32 backOff;
    i32 missMode; // 1-3 mark misses
};
static_assert(sizeof(RayPlacementParams) == 56, "ray placement parameters are 56 bytes");

class RayPlacement {
public:
    void init(Base* node, f32* matrix) {
        owner = node;
        worldMatrix = matrix;
    }
    // Only enabled parameters bind.
    void bind(const RayPlacementParams* parameters);
    // Clears the binding with the hit and the count.
    void unbind();
    bool isEnabled() const { return params != nullptr && (params->flags & RayPlacementParams::FlagEnabled) != 0; }
    // After the owner's world matrix is built: follow the ancestor or test, then apply.
    void update();
    void test(const f32 position[3]);
    void notify();
    // Writes the hit into the world matrix's translation by the apply bits.
    void apply();

    Base* owner = nullptr;
    const RayPlacementParams* params = nullptr;
    f32 timer = 0.0f;
    u8 active = 0;
    u8 missed = 0;
    u8 hit = 0;
    f32 hitPosition[3] = {0, 0, 0};
    u32 color = 0xFFFFFFFFu;
    u32 testCount = 0;
    // Row vectors: the translation is elements 12-14.
    f32* worldMatrix = nullptr;
};

} // namespace ks::efx
