#pragma once
// Renderer type 1: each particle a ring (a sector of an annulus whose edges may sit at different
// heights), drawn on its own with its own matrix so the particle's transform moves it whole.
#include "ks/efx/Renderer.h"

namespace ks::efx {

class RingRenderer : public RendererBase {
public:
    // One drawn particle: its strip, the particle and its matrix. From frame memory.
    struct InternalGeometry : ks::gfx::Geometry {
        Particle* particle = nullptr;
        f32 matrix[16];
        InternalGeometry* next = nullptr;
    };
    // One frame's internal geometries in the order they are drawn.
    struct GeometryList {
        InternalGeometry* head = nullptr;
        InternalGeometry* tail = nullptr;
        void append(InternalGeometry* g) {
            if (tail != nullptr)
                tail->next = g;
            else
                head = g;
            tail = g;
        }
    };

    RingRenderer(DrawContext& context, Root& root, Emitter& emitter);
    static RingRenderer* create(DrawContext& context, Root& root, Emitter& emitter);
    void update(ks::gfx::DrawContext& ctx) override;
    bool draw(ks::gfx::DrawContext& ctx) override;
    void execute(ks::gfx::DrawContext& ctx) override;

    // Segments (at least 1) and bands (at least 1) of the record.
    u32 segments() const;
    u32 bands() const;
    // The (2S + 2) x R strip vertices of one particle, in its own frame.
    void writeRing(const Particle& p, f32 sizeFactor, ParticleVertex* out) const;
    // The particle's ring matrix: its world matrix, or turned to the camera by billboard mode.
    void ringMatrix(const Particle& p, f32 out[16]) const;
    // Appends one internal geometry a drawn particle; the number appended.
    u32 buildGeometries(ParticleVertex* vertices, u32 capacity);

    GeometryList list;
};

// The world matrix of a particle (rotation and orientation) with its world position.
void particleWorldMatrix(const Particle& p, f32 out[16]);

} // namespace ks::efx
