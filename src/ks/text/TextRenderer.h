#pragma once
// Drawing a laid-out text: per glyph page one geometry renderer over four vertices and six
// indices a visible glyph, in per-frame memory, with the text shader its effects select.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/VertexLayout.h"

namespace ks::gfx {
struct LayerPosition;
struct ScreenId;
class Shader;
class ShaderGroup;
class ShaderDb;
} // namespace ks::gfx

namespace ks::text {

class Text;
class TextEffectWorkSet;
struct TextGlyph;
struct TextLine;

// Largest clip extent: clips nothing.
constexpr f32 TextClipUnbounded = 1.7014117e38f;

struct TextDrawState {
    f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    u32 layerMask = 0; // glyphs sharing a bit with it are not drawn
    f32 clip[4] = {-TextClipUnbounded, -TextClipUnbounded, TextClipUnbounded, TextClipUnbounded};
    u8 modifierColor[4] = {255, 255, 255, 255};
    u8 addColor[4] = {0, 0, 0, 0};
    f32 vertexColor[4] = {1, 1, 1, 1};
    f32 furtherColors[2][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    f32 maskRect[4] = {0, 0, 0, 0};
    i32 maskTexture = -1;
    f32 maskBorder[2] = {0.0f, 1.0f};
    u8 maskInverse = 0;
    f32 maskAddAlpha = 0;
    f32 scale[2] = {1.0f, 1.0f};
    u8 switches[2] = {0, 1};
    u32 spare = 0;
    u8 renderCode = 16;
    u8 furtherCodes[2] = {16, 16};
    i32 screen = 0; // -1: none
    u8 layer = 0;
    u8 subLayer = 128;
    i32 glyphOrder = 0; // 0 automatic, 1 forward, 2 reverse
    i32 lineOrder = 0;
    u8 suppressEmboss = 0;
    u8 suppressShadow = 0;
    u8 suppressOutline = 0;
    u8 spareByte = 0;
    u8 suppressGradation = 0;
    u8 batchFlagSwitch = 1; // sets the renderers' no-depth flag
    u8 opaque = 0;
    u8 colorWriteMask = 15;
    u8 cacheSwitch = 0;
    u8 classFilter = 0; // 1: only class glyphs, 2: only the others
    u8 furtherSwitch = 0;
    u8 spareBytes[2] = {0, 0};
    // 1: `world` takes the glyphs to clip space by itself (a screen-projected text), so the
    // screen camera's view-projection is left out.
    u8 clipSpaceWorld = 0;
    f32 colorAdjustFactors[2] = {0, 0};
    f32 colorAdjustColor[4] = {0, 0, 0, 0};
};

// The 68-byte glyph vertex.
struct TextVertex {
    f32 position[3];
    u32 color;       // RGBA8, R in the low byte
    u32 vertexColor; // from the draw state
    f32 texelRect[4];
    f32 texCoord[2];
    f32 gradation[2];
    f32 weight;
    f32 tint;
    f32 spare[2];
};
static_assert(sizeof(TextVertex) == 68);

constexpr u64 TextVertexFormat = 0x401002221ull;
const ks::gfx::VertexLayout& textVertexLayout();

struct TextShaderParams {
    class TextShaderDatabase* database = nullptr;
    u32 shaderSet = 0; // 0 "text", 1 "text_emoji"
    f32 modifierColor[4] = {1, 1, 1, 1};
    f32 addColor[4] = {0, 0, 0, 0};
    f32 shadowOffset[2] = {0, 0};
    f32 shadowBorder[2] = {0, 1};
    f32 shadowColor[4] = {0, 0, 0, 1};
    f32 outlineBorder[2] = {0, 1};
    f32 maskArea[4] = {0, 0, 0, 0};
    f32 maskBorder[2] = {0, 1};
    f32 maskInverse = 0;
    f32 maskAddAlpha = 0;
    u32 effectBits = 0; // bit 0 gradation, bit 1 emboss
    f32 gradationRotate = 0;
    f32 gradationRatio[2] = {1, 1};
    f32 gradationColors[8][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},
                                 {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    i32 gradationBlend = 0;
    i32 gradationType = 0;
    f32 embossLightVector[3] = {1, 0, 0};
    f32 embossHighlightColor[4] = {1, 1, 1, 1};
    f32 embossShadowColor[4] = {0, 0, 0, 1};
    i32 embossHighlightBlend = 2;
    i32 embossShadowBlend = 0;
    u32 embossDepth = 0;
    u32 embossGloss = 0;
    f32 textureSize[2] = {1, 1}; // 1 / width, 1 / height
    u8 outlineOn = 0;
    u8 shadowOn = 0;
    u8 maskOn = 0;
    f32 colorAdjustFactors[2] = {0, 0};
    f32 colorAdjustColor[4] = {0, 0, 0, 0};

    u32 variant() const {
        return u32{outlineOn != 0} + 2u * (shadowOn != 0) + 4u * (maskOn != 0) + 8u * (effectBits != 0);
    }
};

// Uniforms of the text shaders, in the order an entry keeps their indices.
enum TextUniform : u32 {
    TextUniformOutlineBorder,
    TextUniformMaskArea,
    TextUniformMaskBorder,
    TextUniformMaskInverse,
    TextUniformMaskAddAlpha,
    TextUniformShadowOffset,
    TextUniformShadowBorder,
    TextUniformShadowColor,
    TextUniformModifierColor,
    TextUniformAddColor,
    TextUniformEnableEffect,
    TextUniformTextureSize,
    TextUniformGradationRotate,
    TextUniformGradationRatio,
    TextUniformGradationColors,
    TextUniformGradationBlend,
    TextUniformGradationType,
    TextUniformEmbossLightVec,
    TextUniformEmbossDepth,
    TextUniformEmbossGloss,
    TextUniformEmbossHighlightColor,
    TextUniformEmbossHighlightBlend,
    TextUniformEmbossShadowColor,
    TextUniformEmbossShadowBlend,
    TextUniformCount
};

// The shader name and the uniform name of a text uniform.
const char* textUniformName(u32 uniform);

struct TextShaderRow {
    const char* name;
    u8 outline, shadow, mask, effect;
};

struct TextShaderEntry {
    static constexpr u32 None = 0xFFFFFFFFu;
    // The groups of the graphics system's shader database the row names (its vertex and
    // fragment stages), and their programs.
    ks::gfx::ShaderGroup* group = nullptr;
    ks::gfx::ShaderGroup* fragmentGroup = nullptr;
    ks::gfx::Shader* vertex = nullptr;
    ks::gfx::Shader* fragment = nullptr;
    // Symbol index in the stage that holds the uniform (vertex for the "v" names), or None.
    u32 uniforms[TextUniformCount] = {None, None, None, None, None, None, None, None, None, None, None, None,
                                      None, None, None, None, None, None, None, None, None, None, None, None};
};

// Two sets of 16 variants (outline + 2 shadow + 4 mask + 8 effect) of the text shader groups.
class TextShaderDatabase {
public:
    static constexpr u32 Sets = 2;
    static constexpr u32 Variants = 16;
    // Program names inside every text group.
    static constexpr const char* VertexProgram = "text_vs";
    static constexpr const char* FragmentProgram = "text_fs";

    static const TextShaderRow& row(u32 set, u32 variant);

    // Binds every row to its group in `db`; rows whose group is absent stay empty.
    void load(ks::gfx::ShaderDb* db);
    // The entry of a set and variant, bound again when the shader database's group changed
    // (a new graphics system); null when the row's group is absent.
    const TextShaderEntry* find(ks::gfx::ShaderDb* db, u32 set, u32 variant);

    // The program-wide database of the text module.
    static TextShaderDatabase& get();

private:
    bool loadEntry(TextShaderEntry& entry, ks::gfx::ShaderDb* db, const TextShaderRow& row);

    TextShaderEntry entries[Sets][Variants];
};

class TextGeometryRenderer final : public ks::gfx::GeometryRenderer {
public:
    explicit TextGeometryRenderer(const TextShaderParams& params);
    // From the graphics system's frame memory; null when it is full.
    static TextGeometryRenderer* create(const TextShaderParams& params);

    void execute(ks::gfx::DrawContext& ctx) override { render(ctx); }
    KS_GFX_BATCH_TYPE_ID

    // Device colour adjustment, the variant's programs, uniforms, textures, then the geometry.
    // False when the variant has no programs or there is nothing to draw.
    bool render(ks::gfx::DrawContext& ctx);
    void drawGeometries(ks::gfx::DrawContext& ctx);

    TextShaderParams params;
    u32 renderCode = 16;
    u32 textureIds[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    u32 textureIdCount = 0;
    u8 ownViewport = 1;
    u8 clipSpaceWorld = 0; // the world matrix is the whole transform (TextDrawState)
    u8 renderSwitches[2] = {1, 1};
    // The page's range of the text's vertex and index blocks (frame memory); indices count
    // from the range's first vertex.
    const TextVertex* vertexData = nullptr;
    u32 vertexCount = 0;
    const u16* indexData = nullptr;
    u32 indexCount = 0;

protected:
    void applyShader(ks::gfx::DrawContext& ctx) override;

private:
    const TextShaderEntry* entry = nullptr;
    ks::gfx::Geometry pageGeometry;
};

// The render code a page renderer takes for a draw state's code; codes above 20 take 16.
u8 textRenderCode(u8 stateCode);
// The shader set of a page by its face texture's format: 8-bit coverage pages (16, 17) take the
// "text" groups, every other format the "text_emoji" groups.
u32 textShaderSet(u32 faceFormat);

class TextRenderer : public ks::fnd::IntrusiveRefCounter {
public:
    explicit TextRenderer(void* owner = nullptr) : owner(owner) {}
    ~TextRenderer() override = default;

    // Builds and submits the page renderers of the active text with the active state.
    void buildBatches();

    // Sets the text and state, copies the colour adjustment, builds the batches and clears
    // both pointers; nothing for a text without font provider. A null state takes the defaults.
    void draw(Text* text, const TextDrawState* state);

    // Files the switch of `screen`'s drawing to a text cache's atlas at `at`.
    static void activateCacheTarget(const TextEffectWorkSet& set, ks::gfx::LayerPosition at, ks::gfx::ScreenId screen);

    struct Context {
        TextVertex* vertices = nullptr; // next free vertex
        u16* indices = nullptr;         // next free index
        TextVertex* pageVertices = nullptr;
        u16* pageIndices = nullptr;
        const TextLine* line = nullptr;
        f32 texelScale[2] = {1, 1};
        u8 shadowOn = 0;
        u8 gradationOn = 0;
    };
    // Writes one glyph's quad when it is visible, found and not clipped away.
    void emitGlyphQuad(Context& context, const TextGlyph& glyph);

    void* owner;
    const TextDrawState* state = nullptr;
    TextDrawState defaultState;
    Text* text = nullptr;
    f32 colorAdjustFactors[2] = {0, 0};
    f32 colorAdjustColor[4] = {0, 0, 0, 0};

protected:
    // Files a page renderer in its screen layer (the graphics core's submission).
    virtual void submit(TextGeometryRenderer* renderer, u32 page);
    const TextDrawState& activeState() const { return state != nullptr ? *state : defaultState; }
};

// Glyphs of one text page at most: indices are 16-bit from the page's first vertex.
constexpr u32 TextMaxPageGlyphs = 16384;

} // namespace ks::text
