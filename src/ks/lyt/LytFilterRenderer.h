#pragma once
// The layout's filter batch: filter drawables set up from three tables (uniform values, texture
// bindings and passes) when the graphics core draws the batch, then drawn in list order.
#include "common/Types.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Surface.h"

namespace ks::gfx {
class Texture;
}

namespace ks::lyt {

class LytFilterRenderer final : public ks::gfx::FilterRenderer {
public:
    static constexpr u32 TableSize = 32;

    struct UniformValue {
        ks::gfx::FilterDrawable* filter;
        const char* name;
        u8 second; // the fragment stage's table
        u8 value[16];
    };
    struct TextureBinding {
        ks::gfx::FilterDrawable* filter;
        u32 sampler;
        // Read when the batch draws; null: the colour target the screen draws into then.
        const i32* textureId;
    };
    struct PassRecord {
        ks::gfx::FilterDrawable* filter;
        ks::gfx::Surface* target;
        i32 viewport[4];
        // Pixels of the pass's first texture (x, y, w, h) that land on the whole target, or on
        // `destRect` when that is set; all zero: the viewport as given.
        f32 sourceRect[4];
        // Target pixels x0, y0, x1, y1 the pass draws into; all zero: the whole target.
        f32 destRect[4];
    };

    // From the graphics system's frame memory; null when it is full.
    static LytFilterRenderer* create();
    LytFilterRenderer();

    // False when the table is full. Passes draw in the order they were added; a filter may serve
    // passes of several batches in one frame, as each batch sets it up again before it draws.
    bool addUniform(const UniformValue& record);
    bool addTexture(const TextureBinding& record);
    bool addPass(const PassRecord& record);

    bool draw(ks::gfx::DrawContext& ctx) override;
    void execute(ks::gfx::DrawContext& ctx) override;
    void endDraw(ks::gfx::DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    // The screen's viewport and scissor are put back after the batch.
    u8 saveView = 0;
    // Set to 1 (atomically) once the batch has drawn its passes: whoever filed it learns that
    // the targets hold them. The word outlives the frame.
    u32* drawnWord = nullptr;

    u32 getUniformCount() const { return uniformCount; }
    u32 getTextureCount() const { return textureCount; }
    u32 getPassCount() const { return passCount; }
    const UniformValue& getUniform(u32 i) const { return uniforms[i]; }
    const TextureBinding& getTexture(u32 i) const { return textures[i]; }
    const PassRecord& getPass(u32 i) const { return passes[i]; }

    // The viewport that maps a source of `sourceSize` onto a target of `targetSize` so that
    // `sourceRect` (x, y, w, h in source pixels) covers the whole target.
    static void viewportForSource(const f32 sourceRect[4], const u32 sourceSize[2], const u32 targetSize[2],
                                  i32 out[4]);
    // The same onto the part `destRect` (x0, y0, x1, y1) of the target.
    static void viewportForSourceRect(const f32 sourceRect[4], const u32 sourceSize[2], const f32 destRect[4],
                                      i32 out[4]);
    // The texture the screen's colour target can be sampled through; null when it has none.
    static ks::gfx::Texture* screenColorTexture(const ks::gfx::DrawContext& ctx);

private:
    UniformValue uniforms[TableSize];
    TextureBinding textures[TableSize];
    PassRecord passes[TableSize];
    ks::gfx::Texture* passSource[TableSize] = {};
    u32 uniformCount = 0;
    u32 textureCount = 0;
    u32 passCount = 0;
    ks::gfx::Surface* savedSurface = nullptr;
    ks::gfx::Surface::Rect savedViewport = {0, 0, 0, 0};
    ks::gfx::Surface::Rect savedScissor = {0, 0, 0, 0};
};

} // namespace ks::lyt
