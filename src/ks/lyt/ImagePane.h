#pragma once
// The image pane: one texture unit drawn as a sprite, with an optional second texture set at
// run time, and optionally an outline or a blurred copy of its image drawn behind it.
#include "ks/lyt/Pane.h"

namespace ks::gfx {
class FilterDrawable;
class RenderTexture;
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

    TextureUnit* getUnit() const { return unit; }
    TextureUnit* getAlternateUnit() const { return alternateUnit; }
    bool isTextureOverridden() const { return textureOverride != 0; }

    // The outline (0) and the blurred copy (1): a filter draws the image's part of its texture
    // into an off-screen target once, and a sprite of that target is drawn behind the image
    // every frame after. The state word is 0 while the target still has to be drawn; whatever
    // changes the image's texture clears it.
    enum EffectKind : u32 { Outline = 0, Blur = 1, EffectCount = 2 };
    struct Effect {
        ks::gfx::FilterDrawable* filter = nullptr;
        ks::gfx::RenderTexture* target = nullptr;
        i32 targetTextureId = -1;
        u32 targetSize[2] = {0, 0};
        LytSprite* sprite = nullptr; // one reference held
        u32 state = 0;
    };
    const Effect& getEffect(EffectKind kind) const { return effects[kind]; }
    // The effect's margin around the image, in texels of the image's texture.
    static u32 effectMargin(EffectKind kind, const u8* body);

private:
    void releaseUnits();
    // The sprite from the unit and the pane's current size and origin.
    void refreshSprite();
    bool effectEnabled(EffectKind kind) const;
    void createEffects();
    void releaseEffects();
    // The two state words go back to 0 for the effects the record enables.
    void restartEffects();
    // Files the effect's filter pass when its state word asks for it, then its sprite.
    void drawEffect(EffectKind kind, const DrawContext& context);
    bool prepareEffectTarget(Effect& e, const u32 size[2], const char* name);

    TextureUnit* unit = nullptr;
    TextureUnit* alternateUnit = nullptr;
    u8 textureOverride = 0; // bit 0 the main texture, bit 1 the second
    i32 secondOverride = -1;
    Effect effects[EffectCount];
    // The texture the effects' filter passes read; their batches read it when they draw.
    i32 effectSource = -1;
};

} // namespace ks::lyt
