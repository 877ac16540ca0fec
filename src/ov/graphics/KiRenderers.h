#pragma once
// The back-end's renderers: the primitive and rectangle renderers the graphics manager records
// (both also batch makers), the shader-driven geometry batch they build, and the region-copy,
// filter and model batches the other makers build. Everything lives in frame memory.
#include "common/Types.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/model/ModelRenderer.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/KiDrawingBatchMaker.h"

#include "ov/graphics/Shader.h"

namespace ks::gfx {
class Shader;
class ShaderGroup;
struct ShaderSymbol;
} // namespace ks::gfx

namespace Ov::Graphics::ksGraphics {

// What a primitive draw sets on the shader's uniforms, in the order the fields lie.
struct DrawStateBlock {
    u32 renderState = 0;
    u32 textureFilter[2] = {0, 0};
    f32 debug[4] = {0, 0, 0, 0};
    f32 textureMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 color[4] = {1, 1, 1, 1};
    f32 blendColor[4] = {1, 1, 1, 1};
    u32 textureMapMode[2] = {0, 0};
    f32 texCoordScale[2] = {1, 1};
    f32 texCoordOffset[2] = {0, 0};
    // The third and fourth words of "DepthParam", then its first and second.
    u32 depthParam[4] = {0, 0, 0, 0};
    f32 bgSize[4] = {0, 0, 0, 0};
};

// The background record the material block points at (272 bytes).
struct BgRecord {
    f32 envColor[4];
    f32 effectAddColor[4];
    f32 effectBlendColor[4];
    f32 param[4];
    f32 blendTexUv0[4];
    f32 blendTexFlowParam0[4];
    f32 blendTexUv1[4];
    f32 blendTexFlowParam1[4];
    f32 attrMaterialColor[8][4];
    f32 colorAdjust[3]; // at byte 256
    f32 unused;
};
static_assert(sizeof(BgRecord) == 272);

// The background extension block (4,144 bytes): the map size, the two "bg_2" parameters and
// the 32 x 32 panel states column by column.
struct BgNoiseRecord {
    f32 bgSize[4];
    f32 noiseY[4];
    f32 noiseXZ[4];
    i32 panelState[1024];
};
static_assert(sizeof(BgNoiseRecord) == 4144);

struct MaterialParamBlock {
    u32 words[3] = {0, 0, 0};
    f32 debug[4] = {0, 0, 0, 0};
    f32 unionColor0[4] = {};
    f32 unionColor1[4] = {};
    f32 unionColorParam[4] = {};
    f32 auraColorStart[4] = {};
    f32 auraColorEnd[4] = {};
    f32 rippleColor[4] = {};
    f32 rippleBlendRatio[4] = {};
    const f32* palletColor = nullptr;
    const BgRecord* bg = nullptr;
    const BgNoiseRecord* bgNoise = nullptr;
    const void* effectParameter = nullptr;
};

// A uniform location of a named shader: the index its stage's symbol table gives the name
// (-1: the stage has no such uniform), valid once read from an existing table.
struct ShaderLocation {
    i32 location = 0;
    u8 valid = 0;
};

// A named back-end shader: a program pair of the shader database and its common uniforms.
struct ShaderKesto : public Ov::Graphics::Shader {
    enum Common : u32 {
        TextureMatrix,
        Color,
        BlendColor,
        TextureMapMode,
        DepthParam,
        RenderState,
        TextureFilter,
        Debug,
        TextureSize,
        CommonCount,
    };
    static const char* const CommonNames[CommonCount];
    // The location cache: the nine common names of the first stage, then the last four of
    // them (from "RenderState") of the second.
    static constexpr u32 SecondStageFirst = RenderState;
    static constexpr u32 LocationCount = CommonCount + (CommonCount - SecondStageFirst);

    ShaderKesto(const char* name, u64 nameHash, const char* group, const char* vertexProgram,
                const char* fragmentProgram)
        : name(name), nameHash(nameHash), group(group), vertexProgram(vertexProgram), fragmentProgram(fragmentProgram) {
    }
    // A shader named after its group, outside the manager's table.
    ShaderKesto(const char* group, const char* vertexProgram, const char* fragmentProgram)
        : ShaderKesto(group, 0, group, vertexProgram, fragmentProgram) {}
    ~ShaderKesto() override;
    ShaderKesto(const ShaderKesto&) = delete;
    ShaderKesto& operator=(const ShaderKesto&) = delete;

    // Finds the programs in the graphics singleton's shader database and the common uniforms
    // of both stages through the location cache; false (and nothing kept) while either program
    // is missing or not built.
    bool resolve();
    // resolve(), naming the shader in the log the first time it fails.
    bool resolveOrLog();
    // Reads the location cache from the value tables of the stages' groups (a stage without
    // one keeps its locations as they were). False while neither group is in the database.
    bool fillLocations();

    // The name the game knows it by and its hash, then where its programs are.
    const char* name;
    u64 nameHash;
    const char* group;
    const char* vertexProgram;
    const char* fragmentProgram;
    ShaderLocation locations[LocationCount] = {};
    // The group of each stage: the vertex stage's first, the fragment stage's second.
    ks::gfx::ShaderInstance stages;
    i32 vertexRow = -1;
    i32 fragmentRow = -1;
    ks::gfx::Shader* vertex = nullptr;   // variant 0
    ks::gfx::Shader* fragment = nullptr; // variant 2
    ks::gfx::ShaderSymbol* vertexCommon[CommonCount] = {};
    ks::gfx::ShaderSymbol* fragmentCommon[CommonCount] = {};
    u8 resolved = 0;
    u8 missingLogged = 0;
    // The deferred map programs read a screen pass's shadow term from texture 13.
    u8 readsShadowTerm = 0;
};

// The shader-driven geometry batch: sets the device matrices, then the shader's uniforms and
// textures from the blocks and the mode table, and draws the engine way.
class KiGeometryRenderer : public ks::gfx::GeometryRenderer {
public:
    static constexpr u32 MaxBoundSymbols = 48;

    static KiGeometryRenderer* Create();

    void execute(ks::gfx::DrawContext& ctx) override { drawBatch(ctx); }
    // Matrices, shader references, then the engine geometry renderer's draw.
    void drawBatch(ks::gfx::DrawContext& ctx);
    void applyShader(ks::gfx::DrawContext& ctx) override;

    f32 projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    u32 samplerFilter = 0x105;
    u32 samplerWrap = 0x101;
    const DrawStateBlock* drawState = nullptr;
    const MaterialParamBlock* material = nullptr;
    ShaderKesto* shader = nullptr;
    i32 shaderMode = 0;

private:
    struct Values {
        u32 textureMapMode[4];
        u32 depthParam[4];
        u32 renderState[4];
        u32 textureFilter[4];
        f32 textureSize[4];
        u32 materialRenderState[4];
        u32 materialTextureFilter[4];
        f32 colorTransform[16];
    };
    // Points a uniform at `value` when the shader has it and `size` covers it.
    void bindUniform(ks::gfx::ShaderSymbol* symbol, const void* value, u32 size);
    void bindUniform(ks::gfx::Shader* stage, const char* name, const void* value, u32 size);
    // With `sampler`, the texture samples with the two sampler words instead of its own sampler.
    void bindTexture(ks::gfx::Shader* stage, const char* name, i32 slot, u32 filterWord = 0, u32 wrapWord = 0,
                     bool sampler = false);
    void setModeUniforms();
    void unbindAll();

    Values values = {};
    ks::gfx::ShaderSymbol* bound[MaxBoundSymbols] = {};
    u32 boundCount = 0;
};

// A primitive draw the manager captured; later draws with unchanged state join it.
class KiPrimitiveRenderer final : public ks::gfx::CustomPrimitiveRenderer, public KiDrawingBatchMaker {
public:
    static constexpr u32 MaxVertices = 65536; // 16-bit indices
    static constexpr u32 TextureCount = 15;

    KiPrimitiveRenderer() : KiDrawingBatchMaker(BatchMakerPrimitive) {}

    // Copies the vertices (and indices) into frame memory; false without room.
    bool SetData(i32 kind, const ks::gfx::StandardVertex* vertices, u64 vertexCount, const u16* indices,
                 u64 indexCount);
    // Joins a draw of the same state to this one; false when it cannot (another kind, indices on
    // one side only, or more vertices than 16-bit indices or the staging arrays reach).
    bool Append(i32 kind, const ks::gfx::StandardVertex* vertices, u64 vertexCount, const u16* indices, u64 indexCount);

    bool buildPrimitive(ks::gfx::PrimitiveDesc& desc, const f32 matrix[16]) override;
    void Make(const ks::gfx::LayerPosition& position) override;

    f32 projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ShaderKesto* shader = nullptr;
    i32 shaderMode = 0;
    i32 primitiveKind = 3;
    ks::gfx::StandardVertex* vertices = nullptr;
    u64 vertexCount = 0;
    u16* indices = nullptr;
    u64 indexCount = 0;
    u64 vertexCapacity = 0;
    u64 indexCapacity = 0;
    u8 alphaCompareSelect = 0;
    u32 renderStateWord = 98054;
    u8 blendOperation = 0;
    u32 alphaCompare[4] = {0, 0, 0, 0}; // function, reference, to-coverage, test
    u64 blendWord = 0xff000100u;
    // The blend constant of the constant-colour blend modes.
    f32 blendConstant[4] = {1, 1, 1, 1};
    i32 textures[TextureCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    u32 samplerFilter = 0x105;
    u32 samplerWrap = 0x101;
    DrawStateBlock drawState;
    MaterialParamBlock material;
    // Option bytes: bind the screen texture (two of them) and draw without depth.
    u8 screenTextureA = 0;
    u8 screenTextureB = 0;
    // The stencil test in the engine's codes: function, the operations on stencil failure,
    // depth failure and pass, reference and mask; used when `stencilEnabled`.
    u8 stencilEnabled = 0;
    u8 stencil[6] = {1, 0, 0, 0, 0, 0xFF};
    // Made on another screen's layer than the maker's own place (a deferred screen's passes),
    // with, when it has a receiver program, the same geometry once more as a shadow receiver at
    // layer 3 sampling the shadow map on unit 0.
    u8 routed = 0;
    ks::gfx::LayerPosition routePosition;
    ks::gfx::ScreenId routeScreen;
    ShaderKesto* receiverShader = nullptr;
    i32 receiverShadowMap = -1;
};

class KiRectRenderer final : public ks::gfx::RectRenderer, public KiDrawingBatchMaker {
public:
    // In frame memory: the rectangle {x, y, width, height} in the caller's projection; null
    // without room.
    static KiRectRenderer* Create(const f32 rect[4], TextureInstanceId texture, const f32 color[4],
                                  const f32 projection[16]);
    // RGBA8, red in the low byte: above 1.0 is 255, otherwise max(c, 0) x 255 rounded to even.
    static u32 PackColor(const f32 color[4]);

    KiRectRenderer() : KiDrawingBatchMaker(BatchMakerPlain) {}
    void Make(const ks::gfx::LayerPosition& position) override;

    f32 projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Copies a rectangle of one texture's pixels into another, clipped to both.
class RegionCopyBatch final : public ks::gfx::DrawingBatch {
public:
    static RegionCopyBatch* Create();
    void execute(ks::gfx::DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    TextureInstanceId destinationId = -1;
    TextureInstanceId sourceId = -1;
    i32 destinationPosition[2] = {0, 0};
    i32 sourcePosition[2] = {0, 0};
    i32 size[2] = {0, 0};
};

// The rectangle both textures hold of a copy: {source x, y, destination x, y, width, height};
// false when nothing is left.
bool ClipRegionCopy(const i32 sourcePosition[2], u32 sourceWidth, u32 sourceHeight, const i32 destinationPosition[2],
                    u32 destinationWidth, u32 destinationHeight, const i32 size[2], i32 out[6]);

// The engine filter renderer with its outputs and inputs set on every pass before it draws; it
// keeps the engine's type id.
class FilterRenderer final : public ks::gfx::FilterRenderer {
public:
    static FilterRenderer* Create();
    void execute(ks::gfx::DrawContext& ctx) override;

    u8 rendererOption = 1;
    ks::gfx::Surface* output0 = nullptr;
    ks::gfx::Surface* output1 = nullptr;
    TextureInstanceId input0 = -1;
    TextureInstanceId input1 = -1;
    f32 outputRect[4] = {0, 0, 0, 0};
    f32 inputRect[4] = {0, 0, 0, 0};
    u8 input0Option = 0;
};

// Runs the engine model renderer's pass with the captured matrices and puts the device's back
// afterwards.
class KiModelRenderer final : public ks::gfx::ModelRenderer {
public:
    static KiModelRenderer* Create(const f32 projection[16], const f32 view[16]);
    void execute(ks::gfx::DrawContext& ctx) override;

    f32 projection[16] = {};
    f32 view[16] = {};
};

} // namespace Ov::Graphics::ksGraphics
