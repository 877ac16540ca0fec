#pragma once
// Renderer type 6: one band through an emitter's particles in the order they were emitted, on to
// the emitter's end point; its samples can be smoothed, its cross-section is a ribbon, crossing
// ribbons or half-ribbons round the centre line.
#include "ks/efx/Renderer.h"

namespace ks::efx {

class TrailRenderer : public RendererBase {
public:
    static constexpr u32 MaxPoints = 16; // cross-section points (ribbons, doubled for a full circle)

    struct Sample {
        f32 position[3];
        f32 orientation[4];
        f32 offset[3];
        f32 output1[4];
        f32 output2[4];
        u32 colorWord;
        f32 scale[4];
        f32 texture;
        f32 width;
        f32 span;
        f32 accumulated;
        f32 points[MaxPoints][3];
    };

    TrailRenderer(DrawContext& context, Root& root, Emitter& emitter);
    static TrailRenderer* create(DrawContext& context, Root& root, Emitter& emitter);
    void update(ks::gfx::DrawContext& ctx) override;
    void applyShader(ks::gfx::DrawContext& ctx) override;

    u32 ribbons() const;
    u32 crossSections() const;
    bool fullCircle() const;
    // The node header's draw flags (bit 15 the length rule, 16 the full circle).
    u32 drawFlags() const;
    // The samples of the particles and the end point, before subdivision; their count.
    u32 buildSamples(Sample* out, u32 capacity);
    // Subdivides `count` samples into `out` (room for (count - 1) u + 1); the new count.
    u32 subdivide(const Sample* in, u32 count, u32 u, Sample* out) const;
    // Texture parameters, colours and the cross-section points of modes 0 and 4.
    void finishSamples(Sample* s, u32 count);
    // The strips: c x 2 x count vertices; the vertices of one strip.
    u32 writeStrips(const Sample* s, u32 count, ParticleVertex* out) const;

    Sample* samples = nullptr;
    u32 sampleCount = 0;
    f32 length = 0.0f;
    u32 vertexIndex = 0;
    f32 viewMatrix[16];
    f32 inverseViewMatrix[16];
};

} // namespace ks::efx
