#pragma once
// The layout's drawing batches: geometry renderers that carry a pane's transform and colour
// correction and turn their drawables into one indexed list of layout vertices when the
// graphics core draws the screen. Made per frame in frame memory, never freed one by one.
#include "common/Types.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/lyt/LytDrawable.h"

namespace ks::lyt {

struct DrawContext;
class PaneBase;

// Quads one renderer draws at most: their vertices must stay within 16-bit indices.
constexpr u32 kMaxLytQuads = 65536 / 4;

// The vertices and indices a renderer built for one draw, in graphics frame memory.
struct LytGeometryBlock {
    LytVertex* vertices = nullptr;
    u32 vertexCount = 0;
    u16* indices = nullptr;
    u32 indexCount = 0;
};

class LytRenderer : public ks::gfx::GeometryRenderer {
public:
    LytRenderer();

    // "vColorCorrectParam": the correction, then the two factors plus 1 and the layout
    // system's global offsets, clamped to 0-2.
    void writeColorCorrection(ks::gfx::RenderDev& device) const;
    static void colorCorrectionValues(const f32 correction[4], const f32 factors[2], const f32 global[2], f32 out[6]);
    // Scale (y negated when mirrored), rotation about z, then the translation as row 3.
    void updateWorldMatrix(bool mirrorY);
    // The first attached layout drawable, or null.
    LytDrawable* firstDrawable() const;

    f32 translation[2] = {0.0f, 0.0f};
    f32 scale[2] = {1.0f, 1.0f};
    f32 rotation = 0.0f; // radians
    f32 colorCorrection[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    f32 colorCorrectionFactors[2] = {0.0f, 0.0f};
    // Layout units to pixels, applied after the pane's world matrix.
    f32 viewScale[2] = {1.0f, 1.0f};
    f32 viewOffset[2] = {0.0f, 0.0f};

protected:
    void applyView();
    // The draw set-up of a renderer over one texture: colour correction, the first drawable's
    // texture in slot 0, its world matrix and the view; false with nothing attached.
    bool drawWithFirstTexture(ks::gfx::DrawContext& ctx);
    // Hands the block to the geometry renderer's draw through a frame-memory geometry.
    void drawBlock(ks::gfx::DrawContext& ctx, const LytGeometryBlock& block);
};

class LytSpriteRenderer : public LytRenderer {
public:
    // From the graphics system's frame memory; null when it is full.
    static LytSpriteRenderer* create();
    LytSpriteRenderer();

    bool draw(ks::gfx::DrawContext& ctx) override;
    void execute(ks::gfx::DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    // Four vertices a drawn sprite: not hidden, and a corner alpha above 0 unless the sprite
    // asks to be drawn anyway. One sprite is a strip (4 indices), several an indexed list. The
    // buffers are sized from the sprites drawn; past kMaxLytQuads the rest are left out.
    // False when frame memory is exhausted.
    bool buildGeometry(LytGeometryBlock& out) const;

    void* reserved = nullptr;
};

// The window pane's renderer builds on it.
class LytNineSliceSpriteRenderer : public LytRenderer {
public:
    static LytNineSliceSpriteRenderer* create();
    LytNineSliceSpriteRenderer();

    bool draw(ks::gfx::DrawContext& ctx) override;
    void execute(ks::gfx::DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    // 36 vertices and 54 indices a visible sprite, copied from its cache when that is valid;
    // sized from the visible sprites, as many as 16-bit indices reach.
    bool buildGeometry(LytGeometryBlock& out) const;
};

// Draws number textures: one quad a visible character, their own texture without a white
// fallback.
class LytNumberTextureRenderer final : public LytRenderer {
public:
    static LytNumberTextureRenderer* create();
    LytNumberTextureRenderer();

    bool draw(ks::gfx::DrawContext& ctx) override;
    void execute(ks::gfx::DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    // The quads of every character of the textures not hidden, as many as 16-bit indices
    // reach; false when frame memory is exhausted.
    bool buildGeometry(LytGeometryBlock& out) const;
};

// Appends a nine-slice sprite's 36 vertices and 54 indices to the block (its counts grow); a
// hidden sprite adds nothing. The block has room for them.
void appendNineSliceGeometry(const LytNineSliceSprite& sprite, LytGeometryBlock& block);

// A pane's submission of one drawable: a fresh renderer of the drawable's kind with the pane's
// colour correction, draw transform, colour and blend mode, filed in the context's screen layer.
// The context's batch counter counts it whether or not it was filed. Null when frame memory is
// exhausted (the drawable is skipped for this frame).
LytRenderer* submitLytDrawable(LytDrawable& drawable, bool nineSlice, const PaneBase& pane, const DrawContext& context);
// The same with a renderer the caller made; a null renderer is only counted. Uncounted
// submissions (window frames) leave the batch counter alone.
LytRenderer* submitLytRenderer(LytRenderer* renderer, LytDrawable& drawable, const PaneBase& pane,
                               const DrawContext& context, bool counted = true);

// Radians of a draw rotation in degrees; magnitudes below 1e-5 degrees give exactly 0.
f32 lytDrawRotation(f32 degrees);

} // namespace ks::lyt
