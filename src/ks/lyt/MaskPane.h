#pragma once
// The mask pane: before its siblings draw, the frame under its rectangle is copied into an
// off-screen target; when the pane draws, its mask texture composites that copy back over the
// rectangle wherever the mask is clear, so what was drawn in between is cut to the mask's shape.
#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/lyt/Pane.h"

namespace ks::gfx {
class FilterDrawable;
class RenderTexture;
} // namespace ks::gfx

namespace ks::lyt {

class TextureUnit;

// The composite the mask sprite draws with.
inline constexpr const char* kMaskCompositeGroup = "lyt_mask_composit";

// The mask block inside the mask body (offset from the body's start).
constexpr u32 kMaskBlockOffset = 0;
// Record flag: the target follows the pane's global scale.
constexpr u32 kMaskScaledTargetFlag = 1u << 24;

// A rectangle that also hands the held texture to the batch when the rectangle was built.
class MaskRectRenderer final : public ks::gfx::RectRenderer {
public:
    bool buildPrimitive(ks::gfx::PrimitiveDesc& desc, const f32 matrix[16]) override;
    u32 heldTextureId = 0xFFFFFFFFu;
};

class MaskPane final : public PaneBase {
public:
    ~MaskPane() override;
    void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent) override;
    void finalize() override;
    void calcSelf(UpdateContext& context) override;
    void drawSelf(const DrawContext& context) override;
    void copyFrom(const PaneBase& source, u32 flags) override;

    // Makes the "lyt_offscreen_copy" target of the pane's current size the output of the copy
    // filter; nothing when the size is unchanged or the pane has no mask.
    void prepareMaskTarget();
    // The parent's draw pass, before its children draw: the target, then a filter batch in the
    // context's layer that copies the frame under the pane's rectangle into it.
    void prepareMask(const DrawContext& context);
    // The pane's rectangle in the context's pixels (x, y, w, h).
    void pixelRect(const DrawContext& context, f32 out[4]) const;
    // The target's size for a current size, scale and record flags, in whole pixels.
    static void maskTargetSize(const f32 size[2], const f32 scale[2], u32 flags, u32 out[2]);

    TextureUnit* getUnit() const { return unit; }
    i32 getTargetTextureId() const { return targetTextureId; }
    const u32* getTargetSize() const { return targetSize; }
    ks::gfx::FilterDrawable* getCopyFilter() const { return copyFilter; }

private:
    // A mask unit with a sprite and a texture; a mask texture found nowhere masks nothing.
    bool hasMask() const;
    void releaseTarget();
    void refreshSprite();

    TextureUnit* unit = nullptr;
    ks::gfx::FilterDrawable* copyFilter = nullptr;
    ks::gfx::RenderTexture* target = nullptr;
    i32 targetTextureId = -1;
    u32 targetSize[2] = {0, 0};
};

} // namespace ks::lyt
