#pragma once
// A drawing batch that draws one geometry with one render state and model matrix: with the
// programs of its shader instance, of a named program pair, or else with the built-in material
// variant of the device's draw state.
#include <limits>

#include "common/Types.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/VertexLayout.h"

namespace ks::gfx {

class Geometry;
class Shader;
class ShaderGroup;
class ShaderInstance;
class Texture;
class RenderDev;
class Camera;

// The shader variant key of the device's draw state (what its state block and draw-state flags
// hold when a batch binds its programs).
u32 computeShaderVariantKey(const RenderDev& dev);

// Binds the programs {vertex, geometry, fragment} on the device, stage by stage as `stageMask`
// lets through (bit n for stage n, fragment 2); an id of 0xFFFFFFFF takes the built-in material
// program of `key` for the vertex and fragment stages ("vsh", "fsh") and none for geometry.
// False when a stage ends without a linked program.
bool bindShaderPrograms(RenderDev& dev, const u32 ids[3], u32 stageMask, u32 key);

// Matrix `m` turned towards the camera by billboard mode 1-7 (1 and 5 upright, 2 and 6 without
// roll, others the full rotation; 4-6 keep m's own rotation and are placed at the eye).
void computeBillboardMatrix(f32 out[16], const Camera& camera, u32 mode, const f32 m[16]);

// An optional hook a batch calls around its draw (begin at render, end at endDraw). Here both
// only make sure the render device exists.
class DrawMarker {
public:
    virtual ~DrawMarker() = default;
    virtual void begin();
    virtual void end();
};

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
    // Programs of every stage but the fragment's.
    static constexpr u32 FlagNoFragmentBind = 0x80000;
    // Variant key bits.
    static constexpr u32 VariantTextured = 0x1;
    static constexpr u32 VariantCount = 2;
    static constexpr u32 ShaderKind = 8;
    static constexpr u32 ScreenPassTextureUnit = 55;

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
    u64 getStateSortKey() const override { return renderState.sortKey; }
    // 2D layers draw in camera mode 2 unless FlagNoDepth asks for mode 1.
    void prepare(DrawContext& ctx) override;
    void execute(DrawContext& ctx) override { render(ctx); }
    // The end marker's hook.
    void endDraw(DrawContext& ctx) override;
    void update(DrawContext& ctx) override;
    // With FlagResubmit the batch is filed in layer 2 as well.
    void collect(DrawContext& ctx) override { submitSelf(ctx); }
    KS_GFX_BATCH_TYPE_ID

    // The two-variant key of a shader instance's rows (textured or not).
    u32 computeVariantKey() const;
    // Screen state, render state, geometry, programs and shader in that order; in a shadow-cast
    // pass the shadow-cast path instead. Nothing is drawn without a geometry or a program pair.
    void render(DrawContext& ctx);
    // The shadow-cast programs of the screen pass's caster kind, with culling off and opaque
    // blending for this draw; the cull byte comes back as 0 or 1. False when nothing was drawn.
    bool renderShadowCast(DrawContext& ctx);

    virtual void setupRenderState(DrawContext& ctx);
    virtual void drawGeometry(DrawContext& ctx);
    virtual void applyScreenState(DrawContext& ctx);
    virtual void applyShader(DrawContext& ctx);
    // With FlagResubmit: files this renderer in layer 2 of the context's screen at the context's
    // sub-layer; otherwise nothing.
    virtual void submitSelf(DrawContext& ctx);

    Geometry* geometry = nullptr;
    // Where the batch sorts and finds its lights; the fourth component stays +infinity until a
    // position is set, and update then takes the world matrix's translation.
    f32 position[4] = {0, 0, 0, std::numeric_limits<f32>::infinity()};
    f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    RenderState renderState;
    u32 instanceCount = 0;
    // The light groups that may light this batch and the enumeration's flag word (the kinds of
    // light it collects); the lights found for it, rebuilt by setupRenderState.
    u32 lightGroupMask = 1;
    u32 lightKinds = 7;
    LightContainerSet lights;
    // Handed to the device with every light set: the word, then three floats, the last kept at
    // 0.0001 or more.
    u32 lightParamWord = 0;
    f32 lightParams[3] = {0.0f, 0.5f, 0.0f};
    // 0: the world matrix as it is; 1-7 turned towards the camera (computeBillboardMatrix).
    u32 billboardMode = 0;
    // Set with the named programs below.
    const char* shaderGroup = nullptr;
    u32 variantMask = VariantTextured;
    // When set, the programs come from this instance by variant key, not from `shaderGroup`. Not
    // counted: its owner keeps it past the frames that draw with it.
    ShaderInstance* shaderInstance = nullptr;
    // When set, these programs of the group draw instead of the variant table's.
    const char* vertexProgramName = nullptr;
    const char* fragmentProgramName = nullptr;
    DrawMarker* beginMarker = nullptr; // not owned
    DrawMarker* endMarker = nullptr;

protected:
    // The model matrix (billboarded by the mode) and its products with view and projection.
    void setMatrices(DrawContext& ctx);

    // The programs of this draw, once the state is on the device; false when there are none.
    bool selectPrograms(DrawContext& ctx);

    // With a shader instance, once the programs are on the device: its bind listener is told,
    // then its stages' values are written into their blocks.
    void bindInstanceSymbols(RenderDev& dev);

    // The pair picked by render() for this draw.
    Shader* vertexShader = nullptr;
    Shader* fragmentShader = nullptr;
    Texture* texture0 = nullptr; // unit 0 of the render state, resolved for this draw
    GeometryCore record;
};

} // namespace ks::gfx
