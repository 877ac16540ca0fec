#pragma once
// The image pane: one texture unit drawn as a sprite, with an optional second texture set at
// run time.
#include "ks/lyt/Pane.h"

namespace ks::lyt {

class TextureUnit;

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

private:
    void releaseUnits();
    // The sprite from the unit and the pane's current size and origin.
    void refreshSprite();

    TextureUnit* unit = nullptr;
    TextureUnit* alternateUnit = nullptr;
    u8 textureOverride = 0; // bit 0 the main texture, bit 1 the second
    i32 secondOverride = -1;
};

} // namespace ks::lyt
