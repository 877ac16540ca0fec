#pragma once
// The image pane: one texture unit drawn as a sprite, with an optional second texture set at
// run time, and optionally an outline or a blurred copy of its image drawn behind it.
#include "ks/lyt/GroupPane.h"
#include "ks/lyt/Pane.h"

namespace ks::gfx {
class ShaderInstance;
} // namespace ks::gfx

namespace ks::lyt {

class TextureUnit;
class LytSprite;

// The record's blocks inside the image body (offsets from the body's start).
constexpr u32 kImageBlockOffset = 0;
constexpr u32 kImageAlternateOffset = 544;

class ImagePane final : public PaneBase {
public:
    ~ImagePane() override;
    void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent) override;
    void finalize() override;
    void calcSelf(UpdateContext& context) override;
    void drawSelf(const DrawContext& context) override;
    void copyFrom(const PaneBase& source, u32 flags) override;

    // The part of the texture the next draws show (0-1 texture coordinates); the record keeps
    // its own rectangle. Nothing without a unit and sprite.
    void setUvRect(const f32 leftTop[2], const f32 rightBottom[2]);
    // The texture instance drawn instead of the record's until reset.
    void setTextureOverride(i32 instance);
    void resetTextureOverride();
    // Texture instance `instance` in slot 0 (the main texture, as an override) or 1 (the second
    // texture) until reset, then the sprite fitted to the pane's size and origin. False without
    // a sprite or for another slot.
    bool setTextureSlot(i32 instance, u32 slot);
    // The four corner colours (RGBA 0-1: top left, top right, bottom left, bottom right) that the
    // image's vertices carry from the next draw on; the pane's colour and alpha multiply them.
    // False without a unit.
    bool setVertexColors(const f32 colors[4][4]);
    bool getVertexColors(f32 out[4][4]) const;

    TextureUnit* getUnit() const { return unit; }
    TextureUnit* getAlternateUnit() const { return alternateUnit; }
    bool isTextureOverridden() const { return textureOverride != 0; }

    // The outline (0) and the blurred copy (1): the image's coverage is spread through the
    // layout work set once into a half-size target of the effect's own, which is put back behind
    // the image every frame after. State 0: no target; 1: its chain has to be drawn; 2: drawn.
    enum EffectKind : u32 { Outline = 0, Blur = 1, EffectCount = 2 };
    struct Effect {
        TextureInstanceRef target;
        ks::gfx::ShaderInstance* composite = nullptr; // one reference held
        LytSprite* sprite = nullptr;                  // the composite's, one reference held
        u32 state = 0;
        // Set by the chain's batch once it drew: frames may be left undrawn.
        u32 drawn = 0;
    };
    const Effect& getEffect(EffectKind kind) const { return effects[kind]; }
    // An effect target's side for an image side of `texels`: half of it plus a margin of 32 on
    // each side; 0 when no target can be that size.
    static u32 effectTargetSide(f32 texels);

    void updateColor(const UpdateContext& context) override;

private:
    void releaseUnits();
    // The sprite from the unit and the pane's current size and origin.
    void refreshSprite();
    bool effectEnabled(EffectKind kind) const;
    // The image's part of its texture in texels; false without a texture.
    bool imageTexels(f32 out[2]) const;
    void updateEffects();
    void releaseEffects();
    // Effects drawn before go back to state 1.
    void restartEffects();
    // The chains of the effects in state 1 through the work set, then the composites.
    void drawEffects(const DrawContext& context);
    void drawComposite(EffectKind kind, const f32 texels[2], const DrawContext& context);

    TextureUnit* unit = nullptr;
    TextureUnit* alternateUnit = nullptr;
    u8 textureOverride = 0; // bit 0 the main texture, bit 1 the second
    i32 secondOverride = -1;
    Effect effects[EffectCount];
    ks::gfx::ShaderInstance* alphaDraw = nullptr; // one reference held
    LytSprite* workSprite = nullptr;              // the image in the work target
    f32 cachedTexels[2] = {0.0f, 0.0f};
    f32 cachedOutline[2] = {0.0f, 0.0f};
    f32 cachedBlur[2] = {0.0f, 0.0f};
};

} // namespace ks::lyt
