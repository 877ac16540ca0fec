#pragma once
// The batches an emitter's drawing submits each frame: the common effect renderer over the
// graphics system's geometry renderer (record state, sort depth, the blocks every effect program
// shares), the particle renderer of quads and the null renderer that only keeps the root's
// camera test current. They live in frame memory until the frame's drawing has run.
#include "common/Types.h"
#include "ks/efx/ShaderBinding.h"
#include "ks/efx/Support.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/GeometryRenderer.h"

namespace ks::gfx {
class Camera;
class Shader;
} // namespace ks::gfx

namespace ks::efx {

class Emitter;
class Particle;
class Root;

// What the root's draw hands every emitter.
struct DrawContext {
    i32 screenId = 0;
    LayerPair layer{7, 0};
    const ks::gfx::Camera* camera = nullptr;
    u32 batches = 0;   // emitters that drew
    u32 submitted = 0; // batches handed to the screen
    u8 updatePassOnly = 0;
};

// Orientation modes 1 and 5 take the camera's third matrix, 2 and 6 its second, every other
// mode its first (the view). Here the third is the view's rotation without its roll and the
// second the view's rotation about the vertical only.
void selectCameraMatrix(const ks::gfx::Camera& camera, i32 orientationMode, f32 out[16]);

// 160 bytes a vertex, four a particle.
struct ParticleVertex {
    f32 position[3];
    f32 color0[4];
    f32 color1[4];
    f32 texcoord[7][4];
    u8 colorWord[4];
};
static_assert(sizeof(ParticleVertex) == 160, "particle vertices are 160 bytes");
const ks::gfx::VertexLayout& particleVertexLayout();

// The geometry-shader path: three 192-byte vertices a particle, read by the geometry program as
// one record of 144 floats from which it builds the quad.
struct ParticleVertexGs {
    f32 attribute[12][4];
};
static_assert(sizeof(ParticleVertexGs) == 192, "geometry-shader particle vertices are 192 bytes");
constexpr u32 ParticleGsRecordFloats = 144;
const ks::gfx::VertexLayout& particleVertexGsLayout();

// Records over frame GPU memory: the vertex count grows by three a record.
struct ParticleVertexGsStream {
    ParticleVertexGs* data = nullptr;
    u32 capacity = 0; // records
    u32 vertexCount = 0;

    // The next record's 144 floats, zeroed; null when full.
    f32* append();
    u32 recordCount() const { return vertexCount / 3; }
};

// The render state's sort key of an emitter record: its sort priority word in the low 32 bits,
// the group of its draw-order index (0, 0, 1, 2, 2; other indices 0) in bits 40-47.
u64 emitterSortKey(const u8* record);

class RendererBase : public ks::gfx::GeometryRenderer {
public:
    static constexpr const char* DefaultShaderGroup = "efx_particle";

    RendererBase(DrawContext& context, Root& root, Emitter& emitter);
    ~RendererBase() override = default;

    f32 getDepth(ks::gfx::DrawContext& ctx) override;
    // One id for every effect renderer, handed out once by the graphics system's batch-type
    // counter.
    static u32 getBatchTypeId();
    i32 getTypeId() override { return static_cast<i32>(getBatchTypeId()); }
    bool draw(ks::gfx::DrawContext& ctx) override;
    void execute(ks::gfx::DrawContext& ctx) override;
    void setupRenderState(ks::gfx::DrawContext& ctx) override;
    void drawGeometry(ks::gfx::DrawContext& ctx) override;
    void applyShader(ks::gfx::DrawContext& ctx) override;

    // The emitter's texture, the texture layer's, the system fallback, or none; or "white" /
    // "transparencyWhite" without a texture slot. Returns the bound id (-1 none).
    i32 setUpTexture();
    // The decal's sampler: both wrap bytes 6, the border, as the decal's slot sampler has them.
    void setUpDecalSampler();
    // Writes the six sampler bytes into the sampler settings of every bound texture that
    // resolves (marking its sampler dirty); returns how many textures changed.
    u32 writeTextureSamplers();
    // The billboard matrix and the emitter matrix for view-facing quads.
    void setUpWorldMatrix();
    void appendGeometry(ks::gfx::Geometry* node, u32 count);
    // Sort depth from a distance and the biases (exposed for its rule).
    static f32 sortDepth(f32 distance, f32 bias, u32 order);

    Root* root;
    Emitter* emitter;
    const u8* record;
    u8 sampler[6] = {5, 1, 0, 0, 1, 1};
    u32 secondSampler = 0;
    i32 defaultTextureId = -1;
    f32 billboard[16];
    f32 emitterMatrix[16];
    f32 viewProjection[16];
    f32 eye[3] = {0, 0, 0};
    f32 emitterScale[3] = {1, 1, 1};
    u8 worldSpace = 0, localSpace = 0;
    // Rings and trails draw with the strip group unless the record names programs.
    void useStripPrograms();
    // The group's geometry-stage program, for emitters whose shader builds quads from points.
    ks::gfx::Shader* geometryShader = nullptr;
    // The geometry program of the renderer's group, or null.
    ks::gfx::Shader* findGeometryProgram(ks::gfx::DrawContext& ctx) const;
    // The -v line of the instance's selected rows, once a run for each group.
    void tellInstanceRows(ks::gfx::DrawContext& ctx) const;
    f32 nearFadeDirection[3] = {0, 0, 0};
    ks::gfx::Geometry* nodes[16] = {};
    u32 nodeCounts[16] = {};
    u32 nodeCount = 0;
    ShaderBindingContext* binding = nullptr;
    i32 boundTexture = -1;
    // Renderers that draw each particle on its own: the node's matrix (vertices in its frame)
    // and the particle whose output record fills "vExt"; null for world-space batches.
    const f32* drawMatrix = nullptr;
    const Particle* drawParticle = nullptr;

    // The root's camera test (culled: the batch has nothing to draw, false) and the emitter's
    // particle count.
    bool passCameraTest(u32& particles);
    // Whether a renderer draws the particle: running, not hidden by its camera fade, colour 1
    // alpha not 0.
    bool drawsParticle(Particle& p);
    // The particle's near-fade factor for its world position (1 without a near fade or behind
    // the camera).
    f32 nearFadeFactor(const f32 world[3]) const;
};

// A particle's UV rectangle of texture slot `slot`: left, top, right, bottom (the whole picture
// without a unit).
void slotRect(const Particle& p, u32 slot, f32 out[4]);
// The colour fields of a particle's vertex: its output colours, colour scale and colour word.
void writeVertexColors(ParticleVertex& v, const Particle& p, u32 colorWord);

// Types 2 (world-oriented), 3 (view-plane) and 4 (velocity-stretched): one quad a particle.
class ParticleRenderer : public RendererBase {
public:
    ParticleRenderer(DrawContext& context, Root& root, Emitter& emitter);
    static ParticleRenderer* create(DrawContext& context, Root& root, Emitter& emitter);
    void update(ks::gfx::DrawContext& ctx) override;

    // Writes the quads of the drawn particles; the number of quads.
    u32 buildQuads(ParticleVertex* vertices, u16* indices, u32 capacity);
    // Writes one geometry-shader record a drawn particle, from the tail when the record's draw
    // order is 1; the number of records.
    u32 buildPoints(ParticleVertexGsStream& stream);
    // The geometry-shader way of update for at most `n` particles.
    void updatePoints(u32 n);
    // Files a frame-only triangle geometry over `d` as the batch's node of `count` quads or
    // records; empty when there is none or it cannot be built.
    void appendFrameGeometry(ks::gfx::GeometryDesc& d, u32 count);
    u64 work[2] = {0, 0};
};

// Type 0: nothing is drawn, but the root's camera test runs every frame.
class NullRenderer : public ks::gfx::DrawingBatch {
public:
    NullRenderer(Root& root, Emitter& emitter) : root(&root), emitter(&emitter) {}
    static NullRenderer* create(DrawContext& context, Root& root, Emitter& emitter);
    void update(ks::gfx::DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    Root* root;
    Emitter* emitter;
};

// The batch of a renderer type: 0 null, 1 ring, 2-4 particle, 5 model, 6 trail, 7 decal; every
// type above 7 none.
ks::gfx::DrawingBatch* createRenderer(i32 type, DrawContext& context, Root& root, Emitter& emitter);

} // namespace ks::efx
