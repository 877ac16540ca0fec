#pragma once
// Renderers of generated shapes: long-lived settings objects whose createDrawingBatch has the
// derived shape build its vertices into frame memory, generates normals where lighting needs
// them, and submits a frame-memory geometry renderer drawing them to a screen layer.
#include "common/Types.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/Screen.h"

namespace ks::gfx {

class DrawMarker;
class GeometryRenderer;
class ShaderInstance;
struct RenderState;

class CustomPrimitiveRenderer {
public:
    CustomPrimitiveRenderer() = default;
    virtual ~CustomPrimitiveRenderer() = default;
    CustomPrimitiveRenderer(const CustomPrimitiveRenderer&) = delete;
    CustomPrimitiveRenderer& operator=(const CustomPrimitiveRenderer&) = delete;

    // Builds this frame's shape and files a geometry renderer for it at `position` of `screen`
    // (a screen id out of range builds but files nothing). Null when frame memory has no room
    // for the renderer or the shape builds nothing.
    virtual GeometryRenderer* createDrawingBatch(const f32 matrix[16], const LayerPosition& position,
                                                 const ScreenId& screen);
    // The packed colour (red in the low byte) the builders give their vertices.
    virtual void setVertexColor(const u32& color) { vertexColor = color; }
    // Fills `desc` with vertices (and indices) from frame memory; false when there is no room or
    // nothing to draw.
    virtual bool buildPrimitive(PrimitiveDesc& desc, const f32 matrix[16]) = 0;
    // The batch the shape is drawn by, from frame memory; a renderer that binds values of its own
    // at its draw gives its own kind.
    virtual GeometryRenderer* newRenderer();

    u32 vertexColor = 0xFFFFFFFFu;
    f32 modifierColor[4] = {1, 1, 1, 1};
    f32 emissionColor[4] = {0, 0, 0, 1};
    u32 instanceCount = 0;
    u8 noDepth = 0;   // depth test and write off, no lighting; drawn in the 2D camera's first form
    u8 wireframe = 1; // outlines
    u8 twoSided = 1;  // 0: back faces culled
    u8 depthTest = 1;
    u8 depthFunc = 5;
    u8 depthWrite = 1;
    u8 lightingMode = 0;
    u8 hasNormals = 0; // 0 with lighting: normals come from the faces
    u8 colorMask = 0xFF;
    u8 cornerOrder = 1; // rectangles: 2 the XY plane, 1 XZ, 0 YZ
    u8 blendMode = 0;
    f32 sortDepth = 0.0f;
    u32 billboardMode = 0;                    // the batch's billboard mode (0: the matrix as it is)
    u8 screenTexture = 0;                     // the batch samples the screen pass's texture
    u8 copyToLayer2 = 0;                      // the batch is filed in layer 2 too
    ShaderInstance* shaderInstance = nullptr; // not owned; null: the material programs
    u32 lightGroupMask = 1;                   // the light groups that may light the batch
    DrawMarker* beginMarker = nullptr;        // handed to the batch, not owned
    DrawMarker* endMarker = nullptr;

protected:
    // `count` vertices of the graphics system's primitive memory, or null.
    static StandardVertex* allocateVertices(u32 count);
    static u16* allocateIndices(u32 count);
    void setPosition(StandardVertex& v, f32 x, f32 y, f32 z) const;
    void setColor(StandardVertex& v) const;
    // The depth and lighting groups of `state` from the depth settings (none with `noDepth`).
    void applyDepthState(RenderState& state) const;
};

// A rectangle from corner (x0, y0) to (x1, y1) placed by the corner order, filled with texture
// coordinates (a strip of four) or outlined (a line strip of five).
class RectRenderer : public CustomPrimitiveRenderer {
public:
    void setRect(f32 ax0, f32 ay0, f32 ax1, f32 ay1) { x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1; }
    bool buildPrimitive(PrimitiveDesc& desc, const f32 matrix[16]) override;

    f32 x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    f32 tx0 = 0, ty0 = 0, tx1 = 1, ty1 = 1;
    u32 textureId = 0xFFFFFFFFu;
};

// The rectangle of the blurred, masked panels: a second texture (the blur's other target) after
// the rectangle's own.
class BlurredRectRenderer : public RectRenderer {
public:
    bool buildPrimitive(PrimitiveDesc& desc, const f32 matrix[16]) override;

    u32 secondTextureId = 0xFFFFFFFFu;
};

// What a blur pass asks to have drawn: the panel's rectangle and its place in the blurred
// target, its colour and blend, where it sorts, and its mask.
struct BlurRequest {
    f32 rect[4] = {0, 0, 0, 0};        // x0, y0, x1, y1
    f32 textureRect[4] = {0, 0, 1, 1}; // u0, v0, u1, v1
    f32 colour[4] = {1, 1, 1, 1};
    u8 blendMode = 0;
    LayerPosition position;
    f32 sortDepth = 0.0f;
    u8 mask = 0;            // the panel is masked ("vMaskAlpha" 1)
    f32 borderWidth = 0.0f; // "vAlphaBorder" x
    f32 borderEnd = 0.0f;   // "vAlphaBorder" y: where the border's ramp ends (0: a hard edge)
    f32 offset[2] = {0, 0}; // "vMaskOffset"; moves the mask rectangle
    i32 screen = 0;         // the framework's passes draw on screen 0; a text on its own screen
};

// The pass the request is drawn for: its program, the four uniform indices of the first form
// (looked up by the pass), its two source targets and the blur's second target.
struct BlurPass {
    enum Uniform : u32 { AlphaBorder, MaskAlpha, MaskOffset, MaskRect, UniformCount };
    ShaderInstance* shader = nullptr;
    u8 slotsCached = 0; // `slots` hold the pass's indices; else they are looked up by name once
    u32 slots[UniformCount] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    u32 sources[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    u8 sourceFlag = 0; // which source is texture 0
    u32 secondTarget = 0xFFFFFFFFu;
};

// A blurred rectangle for the request in the XY plane without depth, textured by the pass's
// source and second target, its four uniforms written to the pass's program, filed at the
// request's position of its screen (0 unless set). Null when nothing could be filed.
GeometryRenderer* drawBlurredRect(const BlurRequest& request, BlurPass& pass, const f32 matrix[16]);

// A 26-point sphere: 56 edges as lines, or 48 triangles filled.
class SphereRenderer : public CustomPrimitiveRenderer {
public:
    static constexpr u32 PointCount = 26;
    bool buildPrimitive(PrimitiveDesc& desc, const f32 matrix[16]) override;

    f32 centre[3] = {0, 0, 0};
    f32 radius = 1.0f;
};

// Lines between frame-memory points: pairs, or one strip.
class LineRenderer : public CustomPrimitiveRenderer {
public:
    void setLine(const f32 from[3], const f32 to[3]);
    // Copies the positions into frame memory with white vertices; nothing changes when there is
    // no room.
    void setPoints(const f32 (*points)[3], u32 count);
    // Coloured line vertices of the caller's, read when the batch is built: they must live
    // until createDrawingBatch.
    void setVertices(StandardVertex* vertices, u32 count) {
        points = vertices;
        pointCount = count;
    }
    // Each point's colour is modulated by the vertex colour.
    bool buildPrimitive(PrimitiveDesc& desc, const f32 matrix[16]) override;

    StandardVertex* points = nullptr;
    u32 pointCount = 0;
    u8 strip = 0;
};

// A circle in the XY plane in 32 steps: a strip through the centre filled, a line strip of 33
// rim points outlined.
class Circle2DRenderer : public CustomPrimitiveRenderer {
public:
    static constexpr u32 Steps = 32;
    bool buildPrimitive(PrimitiveDesc& desc, const f32 matrix[16]) override;

    f32 cx = 0, cy = 0, radius = 1.0f;
};

// The product of two packed colours, byte by byte; white leaves the other side as it is.
u32 modulateColor(u32 a, u32 b);

} // namespace ks::gfx
