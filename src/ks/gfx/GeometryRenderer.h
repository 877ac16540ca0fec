#pragma once
// A drawing batch that draws one geometry with a program pair of a shader group from the
// graphics system's shader database, chosen by the renderer's shader variant key.
#include "common/Types.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/VertexLayout.h"

namespace ks::gfx {

class Geometry;
class Shader;
class ShaderGroup;
class ShaderInstance;
class Texture;

class GeometryRenderer : public DrawingBatch {
public:
    static constexpr u32 FlagReceiveShadows = 0x20000;
    // Drawn without depth (the generated shapes' noDepth): on a 2D layer in the 2D camera's first
    // form, y growing downwards.
    static constexpr u32 FlagNoDepth = 0x40000;
    // The renderer files itself again in layer 2 when asked to (submitSelf).
    static constexpr u32 FlagResubmit = 0x10000;
    // Wireframe overlay: lines, and the white texture on unit 0 when the state has textures.
    static constexpr u32 FlagWireframe = 0x10000000;
    // Variant key bits.
    static constexpr u32 VariantTextured = 0x1;
    static constexpr u32 VariantCount = 2;
    // The built-in group and its programs by variant.
    static constexpr const char* DefaultGroup = "geometry";
    static constexpr u32 ShaderKind = 8;

    GeometryRenderer();

    // From the current frame memory (never destroyed one by one); null when it is full.
    static GeometryRenderer* create();

    void setGeometry(Geometry* g) { geometry = g; }
    void setWorldMatrix(const f32 m[16]);
    void setPosition(f32 x, f32 y, f32 z);
    // A texture instance id of the graphics system's database for unit `slot` (0-15).
    void setTexture(u32 slot, u32 instanceId);
    void setShaderGroup(const char* groupName) { shaderGroup = groupName; }

    // Distance from the effective camera's eye; 0 on a 2D layer.
    f32 getDepth(DrawContext& ctx) override;
    // 2D layers draw in camera mode 2 unless FlagNoDepth asks for mode 1.
    void prepare(DrawContext& ctx) override;
    void execute(DrawContext& ctx) override { render(ctx); }
    KS_GFX_BATCH_TYPE_ID

    // The bits of the variant key this renderer's state sets.
    u32 computeVariantKey() const;
    // Picks the program pair, then screen state, render state, geometry and shader in that order.
    // Nothing is drawn without a geometry or a program pair.
    void render(DrawContext& ctx);

    virtual void setupRenderState(DrawContext& ctx);
    virtual void drawGeometry(DrawContext& ctx);
    virtual void applyScreenState(DrawContext& ctx);
    virtual void applyShader(DrawContext& ctx);
    // With FlagResubmit: files this renderer in layer 2 of the context's screen at the context's
    // sub-layer; otherwise nothing.
    virtual void submitSelf(DrawContext& ctx);

    Geometry* geometry = nullptr;
    f32 position[3] = {0, 0, 0};
    f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    RenderState renderState;
    u32 instanceCount = 0;
    const char* shaderGroup = DefaultGroup;
    u32 variantMask = VariantTextured;
    // When set, the programs come from this instance by variant key, not from `shaderGroup`. Not
    // counted: its owner keeps it past the frames that draw with it.
    ShaderInstance* shaderInstance = nullptr;
    // When set, these programs of the group draw instead of the variant table's.
    const char* vertexProgramName = nullptr;
    const char* fragmentProgramName = nullptr;

protected:
    // The pair picked by render() for this draw.
    Shader* vertexShader = nullptr;
    Shader* fragmentShader = nullptr;
    Texture* texture0 = nullptr; // unit 0 of the render state, resolved for this draw
    GeometryCore record;
};

// The program names of the built-in geometry group by variant key.
const char* geometryVertexProgram(u32 variant);
const char* geometryFragmentProgram(u32 variant);

} // namespace ks::gfx
