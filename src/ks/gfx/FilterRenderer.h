#pragma once
// Full-screen filters: a filter drawable draws one named filter group of the shader database
// over its output with its textures and its uniform parameters; a filter renderer is the
// drawing batch that runs its filter drawables in list order.
#include "common/Types.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/Surface.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class Geometry;
class Shader;
class ShaderGroup;
class Sob;
class Surface;
class Texture;
struct ShaderSymbol;

class FilterDrawable : public Drawable {
public:
    static constexpr u32 TextureSlots = 16;
    static constexpr u32 ShaderKind = 8;

    struct ParameterEntry {
        ShaderSymbol* uniform = nullptr;
        u8* value = nullptr;
        u32 size = 0;
        u8 readOnly = 0; // the value comes from the device's state
    };
    struct ParameterSet {
        ParameterEntry* entries = nullptr;
        u32 count = 0;
    };
    // One input unit: a texture instance id, or the current attachment of a target group, or a
    // texture handed over directly (`current`).
    struct InputSlot {
        i32 textureId = -1;
        const RenderTargetGroup* group = nullptr;
        u8 groupIndex = 0;
        u8 depth = 0; // the group's depth attachment rather than colour `groupIndex`
        Texture* current = nullptr;
    };

    // The filter group `filterName` of the graphics system's shader database: its first vertex
    // and fragment programs, their uniforms as the first and second parameter sets with value
    // buffers from `pool` (zero at the start). Without the group, or without room, the filter
    // has no programs and draws nothing.
    FilterDrawable(const char* filterName, ks::memory::MemoryPool* pool);
    ~FilterDrawable() override;
    FilterDrawable(const FilterDrawable&) = delete;
    FilterDrawable& operator=(const FilterDrawable&) = delete;

    // Copies the entry's size from `value` into the first entry of that name; an unknown name
    // or a read-only uniform changes nothing. False then.
    bool setFirstParameter(const char* name, const void* value);
    bool setSecondParameter(const char* name, const void* value);
    // Points every uniform of the set at its value and writes it into its stage's block.
    void applyFirstParameters();
    void applySecondParameters();

    // A texture for input `slot`; the input count grows to cover it.
    void setTexture(u32 slot, Texture* texture);
    // Input `slot` follows colour `index` (or the depth attachment) of `group` at every draw.
    void setInputGroup(u32 slot, const RenderTargetGroup* group, u8 index, bool depth);
    void setInputId(u32 slot, i32 id);
    // The drawable's own targets and destination rectangle; with own targets in use the vertex
    // stage's "rcpFrame" becomes one texel of the first target.
    void setTargets(const RenderTargetGroup& targets, const f32 rect[4]);
    // One target of its own (null: the screen's targets), the rectangle kept.
    void setOutput(Surface* target);
    // Where on the output it draws, {x0, y0, x1, y1} in pixels; an empty rectangle (all zero)
    // is the whole output.
    void setOutputRect(const f32 rect[4]) {
        for (u32 i = 0; i < 4; ++i)
            destinationRect[i] = rect[i];
    }
    const f32* getOutputRect() const { return destinationRect; }

    bool isReady() const { return vertexShader != nullptr && fragmentShader != nullptr; }
    const ParameterSet& getFirstParameters() const { return first; }
    const ParameterSet& getSecondParameters() const { return second; }
    const char* getName() const { return name; }
    const InputSlot& getInput(u32 slot) const { return inputs[slot < TextureSlots ? slot : 0]; }

    void draw(DrawContext& ctx) override;
    virtual void uploadVertexSymbols() { applyFirstParameters(); }
    virtual void uploadFragmentSymbols() { applySecondParameters(); }

    const void* parameters = nullptr; // the caller's description, not owned
    u8 useOwnTargets = 0;
    RenderTargetGroup ownTargets;
    RenderTargetGroup screenTargets; // the screen's, copied at each draw
    f32 destinationRect[4] = {0, 0, 0, 0};
    u8 inputCount = 1;
    f32 sourceRect[4] = {0, 0, 0, 0};
    InputSlot inputs[TextureSlots];
    u32 shaderIds[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    u32 targetParameter = 0;
    u8 blendMode = 1;
    u8 flagBytes[3] = {0, 0, 0};
    u8 colorMasks[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    u8 depthTest = 0, depthWrite = 0, depthFunction = 5;
    u8 stencilTest = 0, stencilFunction = 1, stencilReference = 0, stencilMask = 0xFF;

private:
    // Copies the entry's size, when it is at most `limit` bytes.
    static bool setParameter(ParameterSet& set, const char* name, const void* value, u32 limit = ~0u);
    static void applyParameters(ParameterSet& set);
    bool buildSet(ParameterSet& set, Shader& shader);
    // Step 1 of the draw: inputs that follow a group or the screen take their texture now.
    void refreshInputs(DrawContext& ctx);
    // The quad of this draw: the full-screen built-in for empty rectangles, else four vertices
    // in frame memory; null when there is nothing to draw with.
    Geometry* makeQuad(DrawContext& ctx, const RenderTargetGroup& targets);

    const char* name;
    ks::memory::MemoryPool* pool;
    ShaderGroup* group = nullptr;         // the vertex stage's, a reference of our own
    ShaderGroup* fragmentGroup = nullptr; // the same of the fragment stage
    Shader* vertexShader = nullptr;
    Shader* fragmentShader = nullptr;
    ParameterSet first;
    ParameterSet second;
};

class FilterRenderer : public DrawingBatch {
public:
    FilterRenderer();
    // From the current frame memory with no drawables; null when it is full.
    static FilterRenderer* create();

    void addFilter(FilterDrawable* filter) { attach(filter); }
    // Its state through the cache; with copyScreenState the screen's targets are kept, and
    // endDraw binds them again after drawables that drew into their own.
    bool draw(DrawContext& ctx) override;
    void endDraw(DrawContext& ctx) override;
    // The base slot draws the attached filters in list order.
    KS_GFX_BATCH_TYPE_ID

    RenderState renderState;
    RenderTargetGroup screenTargets;
    u8 copyScreenState = 0;
};

class ShaderDb;

// The id of the first program of stage `stage` (0 vertex, 2 fragment) in the group `name` of
// `kind`, the group built on first use; 0xFFFFFFFF when there is none.
u32 findProgramId(ShaderDb& db, u32 kind, const char* name, u32 stage);

// The shadow-cast programs {vertex, 0xFFFFFFFF, fragment} of a caster kind: 0 "shadow_cast",
// 1 "shadow_cast_float2", 2 and 3 "shadow_cast_materialid", 4 "shadow_cast_with_alpha", each
// with "_skinning" for skinned casters; none above 4.
void getShadowCastPrograms(u32 out[3], u32 kind, bool skinning);

// Draws what a stream-output pair captured last: the device's stream-output draw of the pair's
// read buffer. The pair is not owned; it must outlive the frames that draw it.
class StreamOutput : public Drawable {
public:
    explicit StreamOutput(const Sob& pair) : pair(&pair) {}
    void draw(DrawContext& ctx) override;

private:
    const Sob* pair;
};

} // namespace ks::gfx
