#pragma once
// Light records, the light pool they are looked up in by id, and the per-batch lists of light
// ids the device receives.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::fnd {
class IAllocator;
}

namespace ks::gfx {

class Camera;
class LightVolume;

constexpr u32 kInvalidLightId = 0xFFFFFFFFu;

// What a spot light casts its shadow with: the owner of the light fills it each frame (the
// updated byte cleared, the switch, the bias, the shadow map and the colour, reach and two
// further parameters); a frame's shadow pass reads it.
class LightShadow : public ks::fnd::IntrusiveRefCounter {
public:
    u8 updated = 0;
    u8 enabled = 0;
    f32 bias = 0.0f;
    i32 mapId = -1;
    f32 parameters[7] = {}; // colour R, G, B, A, range, two values of the light's owner
};

class Light : public ks::fnd::IntrusiveRefCounter {
public:
    enum Kind : i32 { Directional = 0, NoVolume = 1, Point = 2, Spot = 3 };

    // Point and spot lights make their volume (its shaders and queries) here.
    explicit Light(i32 kind);
    ~Light() override;

    u32 serial;
    i32 kind;
    f32 position[3] = {0, 0, 0};
    f32 sourceRadius = 0;
    f32 direction[3] = {0, 0, 1};
    f32 secondVector[3] = {0, 0, 0};
    f32 viewDirection[3] = {0, 0, 1};
    f32 ambientColour[4] = {0, 0, 0, 1};
    f32 colour[3] = {0.5f, 0.5f, 0.5f};
    f32 colourAlpha = 1;
    f32 paramB[3] = {0.5f, 0.5f, 0.5f};
    f32 paramC = 1;
    f32 attenuationStart = 0;
    f32 range = 1;
    f32 attenuationExponent = 1;
    f32 attenuationScale = -1;
    f32 attenuationBias = 1;
    f32 bounds[4] = {0, 0, 0, 0};
    u32 spotWord = 0;
    f32 halfAngle = 1.0471976f;
    // The inner cone (radians): full strength within it, falling off to the half-angle; 0 keeps
    // the default falloff over the cone's outer tenth.
    f32 innerAngle = 0.0f;
    ks::fnd::RefPtr<LightShadow> shadow; // spot lights
    u32 groupMask = 1;
    u32 lightFlags = 0; // bit 0 the scene's main light, bit 1 a second-group local light
    u32 handleWord = 0; // the second word of the light's handle
    u8 flags = 1;
    u32 culled = 0;
    f32 viewDistance = 0;
    f32 fadeNear = 0, fadeFar = 0;
    f32 fadeStartSize = 0, minSize = 0;
    f32 fade = 1;
    f32 intensity = 1;
    u8 followCamera = 0;
    // View-space position and the view matrix change counter it was computed with.
    f32 viewPosition[3] = {0, 0, 0};
    u32 viewMatrixCounter = 0xFFFFFFFFu;
    ks::fnd::RefPtr<LightVolume> volume; // point and spot lights

    // Recomputes the view-space position and direction when the view matrix changed since.
    void updateView(const f32 view[16], u32 viewCounter);
    // The attenuation record: starts at `start`, reaches 0 at `range`, with the coefficients
    // the shaders read (bias + scale x distance^exponent).
    void setAttenuation(f32 start, f32 lightRange, f32 exponent);
    // Once a frame for a usable light: its bounding sphere by kind; for point and spot lights the
    // frustum test and the fades (the size fade when `sizeFadeOn` and minSize is above 0, then the
    // distance fade), either of which culls the light where it reaches 0; bit 1 of flags keeps it
    // unculled at full fade. Camera following last. A changed fade changes the serial, so the
    // device takes the light again.
    void update(const Camera* camera, bool sizeFadeOn = false);
};

// Coefficients of an attenuation that is 1 at `near` and 0 at `far`: scale -1 and bias 1 when
// the two meet.
void computeAttenuation(f32 near, f32 far, f32 exponent, f32* scale, f32* bias);

// The graphics system's light pool: records by id, null for free ids.
struct LightPool {
    Light** lights = nullptr;
    u32 capacity = 0;
};

// The pool getLight() reads (the graphics system installs its own).
void setLightPool(const LightPool* pool);
// The light of an id, or null for kInvalidLightId, a free id or no pool.
Light* getLight(u32 id);

// A growable array of 32-bit values.
struct FrameIndexList {
    ks::fnd::IAllocator* allocator = nullptr;
    u32 count = 0;
    u32 capacity = 0;
    u32* items = nullptr;
};

struct LightContainerSet {
    FrameIndexList globalLights;
    FrameIndexList localLights;
    FrameIndexList third;
};

} // namespace ks::gfx
