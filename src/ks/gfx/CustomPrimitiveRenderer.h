#pragma once
// Renderers of generated shapes: each frame a derived renderer builds its vertices into frame
// memory, normals are generated from the faces, and a geometry renderer drawing them is
// submitted to a screen layer.
#include "common/Types.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/Screen.h"

namespace ks::gfx {

class GeometryRenderer;
class Texture;

class CustomPrimitiveRenderer {
public:
    CustomPrimitiveRenderer() = default;
    virtual ~CustomPrimitiveRenderer() = default;
    CustomPrimitiveRenderer(const CustomPrimitiveRenderer&) = delete;
    CustomPrimitiveRenderer& operator=(const CustomPrimitiveRenderer&) = delete;

    // Builds this frame's primitive and submits a geometry renderer for it at `position` of
    // `screen` with the world matrix. Null (nothing submitted) when the builder gives nothing,
    // frame memory is full or the vertices are refused.
    virtual GeometryRenderer* createDrawingBatch(const LayerPosition& position, const ScreenId& screen,
                                                 const f32 world[16]);
    // The packed colour (R in the low byte) the builders give their vertices.
    virtual void setColor(const u32* color) { this->color = *color; }
    // Fills `desc` with vertices (and indices) from frame memory; false when it has nothing.
    virtual bool buildPrimitive(PrimitiveDesc& desc) = 0;

    void setTexture(u32 slot, Texture* texture) {
        if (slot < PrimitiveDesc::TextureSlots) textures[slot] = texture;
    }

    RenderState renderState;
    u32 color = 0xFFFFFFFFu;
    Texture* textures[PrimitiveDesc::TextureSlots] = {};

protected:
    // `count` vertices from the graphics system's primitive memory, or null.
    static StandardVertex* allocateVertices(u32 count);
    void fillColor(StandardVertex& v) const;
};

// An axis-aligned rectangle in the z = depth plane as a fan of four vertices, texture
// coordinates (0, 0) at (x, y) to (1, 1) at (x + w, y + h).
class RectRenderer : public CustomPrimitiveRenderer {
public:
    void setRect(f32 x, f32 y, f32 w, f32 h, f32 depth = 0.0f) {
        rect[0] = x;
        rect[1] = y;
        rect[2] = w;
        rect[3] = h;
        z = depth;
    }
    bool buildPrimitive(PrimitiveDesc& desc) override;

    f32 rect[4] = {0, 0, 1, 1};
    f32 z = 0.0f;
};

} // namespace ks::gfx
