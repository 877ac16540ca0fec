#pragma once
// The window pane: a nine-slice frame stretched to the pane's size, drawn with the window
// shader, which lays up to four textures over it: a base pattern ("tFnd"), a mask
// ("tFndMask") and two blend layers ("tFndBlend1", "tFndBlend2").
#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/WindowParam.h"

namespace ks::lyt {

class SliceUnit;
class TextureUnit;

class WindowPane final : public PaneBase {
public:
    static constexpr const char* SamplerNames[kWindowLayerCount] = {"tFnd", "tFndMask", "tFndBlend1", "tFndBlend2"};
    static constexpr const char* UniformName = "vFnd";
    static constexpr u32 UniformFloats = 16;

    // What one of the window shader's samplers gets: a texture instance (-1: none) and the
    // sampler words it is sampled with.
    struct LayerBinding {
        i32 textureId;
        u32 samplerWords[2];
    };

    // The frame's per-frame renderer: binds the layers and fills "vFnd" before the nine-slice
    // draw.
    class WindowSpriteRenderer final : public LytNineSliceSpriteRenderer {
    public:
        // From the graphics system's frame memory, with the window shader; null when it is full.
        static WindowSpriteRenderer* create(WindowPane* pane);

        bool draw(ks::gfx::DrawContext& ctx) override;
        // The nine-slice geometry; the shader's symbols let go of this frame's values after.
        void execute(ks::gfx::DrawContext& ctx) override;
        KS_GFX_BATCH_TYPE_ID

        WindowPane* pane = nullptr;
        // Symbol indices in the vertex and fragment programs; -1 when the program lacks one.
        i32 uniformIndex[2] = {-1, -1};
        i32 samplerIndex[kWindowLayerCount] = {-1, -1, -1, -1};
        f32* uniformValues = nullptr; // frame memory

    private:
        void releaseSymbols();
    };

    ~WindowPane() override;
    void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent) override;
    // Releases the frame and the layer units, then the base's finalisation.
    void finalize() override;
    // Counts the window.
    void calcSelf(UpdateContext& context) override;
    // The frame takes the pane's runtime size before the colours are composed.
    void updateColor(const UpdateContext& context) override;
    void drawSelf(const DrawContext& context) override;
    // From another window: the frame, the layers and the common record; the units stay.
    void copyFrom(const PaneBase& source, u32 flags) override;

    // Texels of frame slice `index` (0-8): the frame texture's size times the slice's UV
    // extent; (0, 0) above 8 or without a frame sprite.
    void getSliceSize(u32 index, f32 out[2]) const;
    // The "vFnd" values for the current units.
    void fillWindowUniform(f32 out[UniformFloats]) const;
    // The four samplers' textures, the built-in textures standing in for missing layers.
    void chooseLayerTextures(LayerBinding out[kWindowLayerCount]) const;

    // The name of the frame's current image; empty when it has none.
    const char* getImageName() const { return imageName; }
    // The frame takes the texture of that name from the layout's texture list; false when the
    // list has none of that name (the frame is unchanged).
    bool replaceImage(const char* name);
    // The frame takes a texture instance found elsewhere under that name.
    void setImage(const char* name, i32 textureId);

    WindowParam* getWindowParam() const { return windowParam; }
    const f32* getDesignSize() const { return designSize; }
    SliceUnit* getFrameUnit() const { return frameUnit; }
    TextureUnit* getLayerUnit(u32 layer) const { return layer < kWindowLayerCount ? layerUnits[layer] : nullptr; }

private:
    void releaseUnits();
    void setImageName(const char* name);

    WindowParam* windowParam = nullptr;
    f32 designSize[2] = {0.0f, 0.0f};
    SliceUnit* frameUnit = nullptr;
    TextureUnit* layerUnits[kWindowLayerCount] = {};
    char imageName[128] = {};
};

} // namespace ks::lyt
