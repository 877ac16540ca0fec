#pragma once
// Small routines the emitter, the particle and the renderers share: the decal anchor and size,
// a fast arc tangent, the texture frame of a picture's header, the fade-curve targets and the
// binding of optional parameter records.
#include "common/Types.h"
#include "ks/efx/ResourceManager.h"

namespace ks::efx {

class Particle;
struct CurveBlock;

struct DecalAnchor {
    f32 position[3];
    f32 direction[3];
    f32 angle;
};
// The record's decal block (10492): axis mode first, the offset distance at 56.
DecalAnchor computeDecalAnchor(const Particle& particle);
void decalSize(const Particle& particle, f32 out[3]);

f32 fastAtan2(f32 y, f32 x);

// Six floats of a texture frame: the defaults, or the frame block of a "btx" header below
// version 260 (the u32 at byte 44 gives where the block starts).
void textureFrameFromHeader(const u8* header, u64 size, f32 out[6]);
void textureFrameOf(i32 textureId, f32 out[6]);

// A texture reference and the frame of its texture (a vector field's box: its low corner, then
// its high corner).
struct TextureFrameHolder {
    ResourceReference texture{-1, -1, 0};
    f32 frame[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
};
// The frame back to its defaults, then, when the reference is valid and its entry is among
// `lists`, the frame of the entry's texture.
void readTextureFrame(TextureFrameHolder& holder, const ResourceList* lists, u32 listCount);

// The emitter fade's outputs a fade curve can drive.
struct FadeOutputs {
    f32 alpha = 1.0f;
    f32 size = 1.0f;
    f32 emission = 1.0f;
    f32 fourth = 0.0f;
};
// Every enabled fade curve (targets 1536-1539) at t; the last value, t without curves.
f32 applyFadeCurves(FadeOutputs& out, const CurveBlock* curves, f32 t);
// Bits 16-19 of `flags` cleared, then set by the targets of the curves in fade mode 2.
u32 fadeCurveTargets(const CurveBlock* curves, i32 fadeMode, u32 flags);

struct OptionalRecordSlot {
    const u8* record = nullptr;
    f32 timer = 0.0f;
    i32 state = 0;
};
// Takes the record when its first byte has bit 0 set; `onlyWhenEmpty` keeps a bound slot.
void bindOptionalRecord(OptionalRecordSlot& slot, const u8* record, bool onlyWhenEmpty = false);

struct LinkRecord {
    const u8* binding = nullptr;
    f32 timer = 0.0f;
    u32 count = 0;
};
void resetLinkRecord(LinkRecord& link);

} // namespace ks::efx
