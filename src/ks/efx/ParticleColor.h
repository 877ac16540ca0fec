#pragma once
// A particle's two colours with their alphas, its colour scale and hue offsets, and its camera
// fade; what the renderers ask of a particle before they draw it.
#include "common/Types.h"
#include "ks/efx/Random.h"

namespace ks::gfx {
class Camera;
}

namespace ks::efx {

class Particle;
class Emitter;
class Root;
struct CurveBlock;

// The colour block of the emitter record.
namespace ColorRecord {
constexpr u32 Block = 1724;
constexpr u32 Color1 = 0, Color1Second = 12, Alpha1 = 24, Scale = 48, AlphaScale = 60, Mode1 = 84, Flags = 88,
              Color2Enable = 92, Mode2 = 96, Color2 = 100, Color2Second = 112, Intensity2 = 124, HueChannels = 152,
              HueOffset = 156;
constexpr u32 Size = 180;
constexpr u32 FlagParentColor = 1u << 13, FlagParentAlpha = 1u << 14, FlagParentHue = 1u << 15;
} // namespace ColorRecord

struct ParticleColor {
    f32 color1[4] = {1, 1, 1, 1};
    f32 color1Second[3] = {1, 1, 1};
    f32 color2[4] = {0, 0, 0, 0};
    f32 color2Second[3] = {0, 0, 0};
    f32 scale[3] = {1, 1, 1};
    f32 alphaScale = 1.0f;
    f32 hue[3] = {0, 0, 0};
    u32 hueBits = 0;
    RandomValue hueSlot;
    f32 output1[4] = {1, 1, 1, 1};
    f32 output2[4] = {0, 0, 0, 0};
    RandomValue alpha1Slot, alphaScaleSlot, intensitySlot;
    // Colours drawn at birth (modes 2 and 4), which hue offsets shift.
    f32 born1[3] = {1, 1, 1};
    f32 born2[3] = {0, 0, 0};
};

struct CameraFade {
    u32 flags = 0; // bit 2 far, bit 3 near
    i32 result = 0;
    f32 nearStart = 0.0f, nearEnd = 0.0f, farStart = 0.0f, farEnd = 0.0f;
    f32 tested[3] = {0, 0, 0};
    f32 alpha = 1.0f;
};

// The camera fade block inside the particle block of the record.
constexpr u32 CameraFadeBlock = 7912 + 424;

// The hue turned by `degrees` (wrapped into [0, 360)); below 0.00001 in magnitude nothing moves.
void shiftHue(f32 rgb[3], f32 degrees);
// The byte of a drawing alpha: nearest integer to a * 255, ties to even; 255 from 1 up.
u8 alphaByte(f32 a);
// `color` with its alpha byte (the high byte) replaced by alphaByte(a).
u32 colorWordWithAlpha(u32 color, f32 a);

// The colour set-up at birth; draws from `state` in the record's order.
void setUpColor(ParticleColor& c, const u8* record, u32& state);
// The frame's colour advance at the particle's progress; `parent` is the parent particle's
// colour state, or null.
void advanceColor(ParticleColor& c, const u8* record, const CurveBlock* curves, f32 progress,
                  const ParticleColor* parent);
// The emitter's and the root's colour modifiers on the colour scale and alpha scale: mode 3
// adds, 2 multiplies, 1 replaces; only while bits 7-8 of the flags are set.
struct ColorModifier {
    f32 rgb[3] = {1, 1, 1};
    i32 rgbMode = 0;
    f32 alpha = 1.0f;
    i32 alphaMode = 0;
};

void applyColorModifier(ParticleColor& c, const ColorModifier& m, u32 flags);
void applyColorModifier(f32 rgb[3], f32& alpha, const ColorModifier& m, u32 flags);
// Near and far fade of a particle at `distance`; the result bits 1 and 2 hide it.
void testCameraFade(CameraFade& f, f32 distance);

// The 144-byte output record the ring, model and decal renderers take.
struct RendererOutput {
    f32 accumulatedFrames;
    f32 fadeValue;
    u32 zero;
    u32 unwritten;
    f32 color[3];
    f32 alpha;
    f32 colorScale[4];
    f32 output1[4];
    f32 output2[4];
    f32 texture[4][4];
};
static_assert(sizeof(RendererOutput) == 144, "the renderer output record is 144 bytes");

} // namespace ks::efx
