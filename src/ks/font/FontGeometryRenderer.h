#pragma once
// One run of an engine font's glyphs that share a page texture: a geometry batch over this
// frame's vertex memory, drawn with the font's face or outline program.
#include "common/Types.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/GeometryRenderer.h"

namespace ks::font {

class Font;
struct FontDrawRequest;

class FontGeometryRenderer final : public ks::gfx::GeometryRenderer {
public:
    struct Batch {
        const u8* vertices = nullptr; // standard vertices
        u32 vertexCount = 0;
        const u16* indices = nullptr;
        u32 indexCount = 0;
        u32 faceTexture = 0xFFFFFFFFu;
        u32 outlineTexture = 0xFFFFFFFFu;
        f32 anchor[3] = {0, 0, 0};
    };

    FontGeometryRenderer(Font* font, u32 flags);
    // From the graphics system's frame memory; null when it is full.
    static FontGeometryRenderer* create(Font* font, u32 flags);

    // The request's transform, colours and render state over the run's vertices.
    void setup(const FontDrawRequest& request, const Batch& batch);

    void execute(ks::gfx::DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    Font* font;
    u32 requestFlags;
    f32 outlineColor[4] = {0, 0, 0, 1};
    u32 renderCode = 0;
    u32 batchValue = 0;
    u32 outlineTexture = 0xFFFFFFFFu;
    u8 ownViewport = 1;
    u8 renderSwitches[2] = {1, 1};

protected:
    void applyShader(ks::gfx::DrawContext& ctx) override;

private:
    Batch run;
    ks::gfx::Geometry runGeometry;
};

} // namespace ks::font
