#pragma once
// One drawable instance of a model resource: its node hierarchy, materials, meshes, texture
// references and draw units, set up once from the resource's chunks, updated each frame by its
// animators and world matrix, and released through delayed disposal so the GPU is done with it.
#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/gfx/DelayDisposable.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/VertexLayout.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class Model;
class ModelAnim;
class ModelAttachment;
class ModelMatrixPalette;
class ModelInternalConstraintManager;
class GeometryCoreBase;
class VertexStreamInterface;
class ModelShadowRenderer;
class ModelOcclusionRenderer;
class RenderDev;
enum class DrawListOrder;
struct DrawContext;

// Creation flags.
enum ModelCreateFlag : u32 {
    ModelCreateShareMeshes = 0x1,
    ModelCreateAnimation = 0x20,
    ModelCreateNoOcclusion = 0x800,
    ModelCreateBuiltinOcclusionGeometry = 0x1000,
    ModelCreateNoRenderers = 0x1000000,
    ModelCreateTwoBoneMatrices = 0x2000000,
    ModelCreateShadow = 0x4000000,
    ModelCreateNoDrawUnits = 0x8000000,
    ModelCreateNoMaterials = 0x10000000,
    ModelCreateNoTextures = 0x20000000,
    ModelCreateNodeBuffer = 0x40000000,
};

struct ModelCreateDesc {
    const void* resource = nullptr; // a model archive or a plain model block
    u64 resourceSize = 0;           // nothing past it is read
    const char* name = nullptr;     // the resource's name (the database's key)
    ks::memory::MemoryPool* pool = nullptr;
    u32 flags = 0;
    u32 params[17] = {};
    Model* templateModel = nullptr;
};

namespace mdl {

// A chunk of a model block or an animation resource, checked against the block.
struct Chunk {
    u32 tag = 0;
    u32 size = 0;
    const u8* data = nullptr;
};

class ChunkReader {
public:
    enum Result { Found, End, Bad };
    ChunkReader(const u8* block, u64 size, u64 start) : block(block), size(size), at(start) {}
    // The next chunk; Bad (with the reason) when a header, alignment or size runs past the block.
    Result next(Chunk& out);
    const char* reason = "";

private:
    const u8* block;
    u64 size;
    u64 at;
};

// A name stored in a chunk: {offset from the chunk data, length}.
struct NameRef {
    const char* text = "";
    u32 length = 0;
};

// Weighted samples of one pose component gathered during a frame's apply pass.
struct PoseAccumulator {
    static constexpr u32 Capacity = 4;
    u32 count = 0;
    f32 total = 0.0f;
    f32 samples[Capacity][4] = {}; // x, y, z, weight

    // With `noBlend` the first sample of the frame wins with weight 1.
    void add(const f32 v[3], f32 weight, bool noBlend);
    // The frame's value: one sample of weight 1 as it is, a total below 1 blended from the rest,
    // a larger one normalised.
    void combine(f32 out[3], const f32 rest[3]) const;
};

// A node's pose record: the animators' samples and the pose they resolve into the node's local
// matrix. It is the node's transform controller: it reports a change once the matrix is rebuilt.
struct TransformController {
    f32 translation[3] = {0, 0, 0};
    f32 scale[3] = {1, 1, 1};
    f32 rotation[4] = {0, 0, 0, 0}; // Euler x, y, z (mode 0) or a quaternion (mode 1)
    PoseAccumulator scaleSamples;
    PoseAccumulator translationSamples;
    u8 dirty = 7; // bit 0 translation, bit 1 scale, bit 2 rotation
    u8 noBlend = 0;
    u32 rotationMode = 0;
    f32 restTranslation[3] = {0, 0, 0};
    f32 restScale[3] = {1, 1, 1};
    f32 restRotation[3] = {0, 0, 0}; // Euler

    void setRest(const f32 s[3], const f32 euler[3], const f32 t[3]);
    // Back to the rest pose with empty accumulators.
    void reset();
    // A pose given whole (scale, quaternion, translation).
    void setPose(const f32 s[3], const f32 q[4], const f32 t[3]);
    // Blends the rotation towards q by weight w (slerp from the current rotation).
    void blendRotation(const f32 q[4], f32 w);
    // resolveNodePose: false when nothing changed; otherwise `local` holds the new matrix.
    bool update(f32 local[16]);
};

struct Node {
    Model* model = nullptr;
    const u8* chunk = nullptr;
    NameRef name;
    u32 nameHash = 0;
    u16 index = 0;
    u16 parent = 0xFFFF;
    u32 flags = 0;
    u8 renderFlagValue = 13;
    u8 renderFlagMask = 0;
    u32 colour = 0xFFFFFFFFu; // alpha: the fade alpha
    struct {
        u8 test = 0, function = 7, reference = 0, mask = 0xFF, fail = 0, depthFail = 0, pass = 0;
    } stencil;
    f32 polygonOffsetUnits = 0.0f;
    u8 userValue = 0;
    u8 drawingKind = 0;
    u8 drawPriority = 128;
    TransformController transform;
};

enum NodeFlag : u32 {
    NodeVisible = 0x4,
    NodeNoController = 0x40,
    NodeLinked = 0x80,
    NodeNoPass = 0x100,
    NodeLocalChanged = 0x10000,
    NodeWorldComputed = 0x20000,
};

struct SamplerDesc {
    u8 minFilter = 5;
    u8 magFilter = 1;
    u8 wrapS = 1;
    u8 wrapT = 1;
    f32 lodBias = 0.0f;
    f32 borderColour[4] = {0, 0, 0, 0};
    f32 scale[2] = {1, 1};
};

struct TextureSlot {
    i32 textureId = -1;
    SamplerDesc sampler;
};

class MaterialShader;

class Material : public ks::fnd::UnCopyable {
public:
    // Texture kinds: 1 the material's own slots, the others samplers of its shader.
    enum TextureKind : u32 { KindSlot = 1, KindNormal, KindEmission, KindSpecular, KindMetal, KindRoughness, KindOcclusion, KindCell, KindCount };
    static constexpr u8 ShaderTypePbr = 1;
    static constexpr u8 ShaderTypeNone = 8;

    Material() = default;
    ~Material();
    // The built-in groups ("builtin_pbr" for type 1, else "builtin") for variants 0 and 2, made
    // once, and the default sampler textures set again each call; type 8 makes none.
    void setShaderType(u8 type);
    // A shader of the named groups of kind `type` replacing the current one; nothing when both
    // names are null.
    void setCustomShader(u8 type, const char* name0, const char* name2);
    MaterialShader* getShader() const { return shader; }
    // Kind 1 goes into the slot (the material owns it), other kinds to the sampler of the
    // shader's variant (`samplerName`, or the kind's own name when null); -1 when it has none.
    i32 setTexture(u32 variant, const char* samplerName, u32 kind, i32 textureId, u32 slot);
    // Slots 0 and 1: their sampler state onto the texture, their coordinate offset and scale and
    // the texture onto the device for sets and units 0 and 1.
    void bindTextures(RenderDev& device);
    u32 getTextureSlotCount() const { return (textures[0].textureId >= 0 ? 1u : 0u) + (textures[1].textureId >= 0 ? 1u : 0u); }
    // Reads a "MATE" chunk's data.
    void read(const u8* data, u32 size, u8 index);
    // Binds slot 0's texture: the model's texture reference, or built-in texture 0.
    void bindTexture(Model& model);

    NameRef name;
    u32 nameHash = 0;
    u8 index = 0;
    u16 textureRefs[2] = {0xFFFF, 0xFFFF};
    f32 colour[4] = {1, 1, 1, 1};
    u32 secondColour = 0xFFFFFFFFu;
    u32 packedColour = 0xFFFFFFFFu;
    u32 paramWords[2] = {0, 0};
    u8 drawPriority = 128;
    u8 renderFlagValue = 15;
    u8 renderFlagMask = 0;
    u8 shaderKind = 0;
    u8 drawingKind = 0;
    u8 shadowCaster = 1;
    struct {
        u8 function = 6, reference = 127, alphaToCoverage = 1, test = 0;
    } alpha;
    u32 flags = 0xB;
    u32 shadowCastId = 0;
    TextureSlot textures[2];
    i32 overrideTextureId = -1;
    u8 textureState = 0;
    u8 creationBit8 = 0;
    u32 params[17] = {};
    u8 pbr = 0;
    f32 pbrParams[4] = {0.0f, 0.5f, 0.0f, 0.0f};
    f32 textureOffset[2] = {0, 0}; // slot 0, each within [-64, 64]
    u8 shaderType = 0;
    u32 textureKinds = 0; // bit n: a texture of kind n was set
    // Slots whose texture the material made and releases.
    u8 ownedSlots = 0;
    // An effect's blend mode for the material (0-4) with its two derived flags, and 0x80 in
    // `stateDirty` once it changed; `textureBoundMask` has a bit per sampler binding that holds a
    // texture an effect bound by name.
    u8 blendMode = 0;
    u8 blendModeIs3 = 0;
    u8 blendModeIs2Or4 = 0;
    u8 stateDirty = 0;
    u32 textureBoundMask = 0;
    MaterialShader* shader = nullptr; // one reference
    ks::memory::MemoryPool* pool = nullptr;

    // Offsets wrap into [-64, 64] by whole turns of 128.
    void setTextureOffset(f32 u, f32 v);
    // The colours, coordinate scale and wrap modes and offsets of the "MATE" record again.
    void restoreFromSource();
    const u8* source = nullptr;
    u32 sourceSize = 0;
};

struct Submesh {
    u32 primitive = 3;
    u32 vertexOffset = 0;
    u32 indexCount = 0;
    u32 indexOffset = 0;
    u16 value = 0;
};

// One submesh drawn as its own geometry; a shared copy draws its source's buffers.
struct SubmeshGeometry {
    Geometry own;
    const SubmeshGeometry* source = nullptr;
    const u8* vertexData = nullptr;
    const u8* indexData = nullptr;
    u32 blockKey = 0; // the submesh's value: which palette block it reads
    GeometryCoreBase& core() const { return const_cast<Geometry&>(source != nullptr ? source->own : own).getCore(); }
};

// A geometry group: the records its submeshes list and their geometries, made on first use.
struct GeometryGroup {
    u32 state = 0;
    const u8* data = nullptr; // submesh records
    u16 recordCount = 0;
    SubmeshGeometry* geometries = nullptr;
    u16 count = 0;
};

// A morph target's draw state: its texture and weight (the fourth word, the one sorted by).
struct MorphRecord {
    u32 state = 0;
    i32 textureId = -1;
    u32 reserved = 0;
    f32 weight = 0.0f;
};
static_assert(sizeof(MorphRecord) == 16);

// What a mesh gets at run time: its geometry groups, the morph table and its index array.
struct MeshRuntime {
    GeometryGroup* groups = nullptr;
    u16 groupCount = 0;
    u16 currentGroup = 0;
    MorphRecord* morphs = nullptr;
    u16* morphOrder = nullptr;
    u16 morphCount = 0;
    ks::memory::MemoryPool* pool = nullptr;

    MeshRuntime() = default;
    MeshRuntime(const MeshRuntime&) : MeshRuntime() {} // a copied mesh sets itself up again
    MeshRuntime& operator=(const MeshRuntime&) { return *this; }
    ~MeshRuntime() { release(); }
    void release();
    GeometryGroup* current() const { return currentGroup < groupCount ? &groups[currentGroup] : nullptr; }
};

struct Mesh {
    NameRef name;
    u64 format = 0;
    VertexLayout layout;
    u32 vertexCount = 0;
    u16 stride = 0;
    const u8* vertices = nullptr;
    u32 indexCount = 0;
    const u8* indices = nullptr; // 16-bit
    u16 submeshCount = 0;
    const u8* submeshes = nullptr;
    u16 boneCount = 0;
    const u8* bones = nullptr; // {u16 node, u16, 16 floats}
    u16 morphTargetCount = 0;
    const u8* morphTargets = nullptr;
    const Mesh* sharedFrom = nullptr; // creation flag 0x1: the source model's mesh
    static constexpr u32 MorphWeightCapacity = 16;
    f32 morphWeights[MorphWeightCapacity] = {}; // of the first morph targets

    Submesh getSubmesh(u32 i) const;
    u16 getBoneNode(u32 i) const;
    // A skinned mesh of several submeshes binds each submesh's palette block before its draw.
    bool perGeometryBlocks() const { return boneCount != 0 && submeshCount > 1; }

    // The run-time records: one geometry group (the submesh list), the morph table and its
    // index array; false when the pool has no room.
    bool setupMesh(ks::memory::MemoryPool* pool);
    // The current group's geometries: one per submesh (a mesh without submeshes is one), each
    // over its part of the vertex and index data; flags bit 9 makes them dynamic.
    bool buildSubmeshGeometries(ks::memory::MemoryPool* pool, const VertexStreamInterface& vertices, u32 flags,
                                const char* name);
    // Geometries that draw `source`'s buffers.
    bool shareSubmeshGeometries(const Mesh& source);
    MeshRuntime runtime;
};

// An entry of the model's texture table: the name of its texture in the model's texture pack
// and the instance made from it (one reference, the entry's).
struct ModelTextureEntry {
    NameRef name;
    SamplerDesc sampler;
    i32 instanceId = -1;

    // Makes the instance from the texture pack's data with `flags` when the entry has none yet;
    // the entry's instance, or -1.
    i32 instantiate(u32 flags, Model& model);
};
using TextureReference = ModelTextureEntry;

struct DrawUnitBounds {
    const void* unit = nullptr;
    const Node* node = nullptr;
    f32 localSphere[4] = {};
    f32 worldSphere[4] = {};
    f32 worldBox[6] = {};
};

struct DrawUnit {
    const u8* record = nullptr;
    Model* model = nullptr;
    Node* node = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    u16 nodeIndex = 0;
    u16 materialIndex = 0;
    u16 meshIndex = 0;
    DrawUnitBounds bounds;
    i32 queryId = -1;
    u32 state[2] = {0, 0};
    f32 cameraDistance = 0.0f; // from the eye to the unit's centre, written by the update
    f32 farFade = 0.0f;
    f32 nearFade = 0.0f;
    u8 needsUpdate = 1;
    u8 skinnedNow = 0; // drawn with its palette by the last transform set-up
    // What an owner gives the unit to draw with: a sort priority, a draw-order group and a
    // texture instance id (-1 none).
    f32 drawPriority = 0.0f;
    u8 drawGroup = 0;
    i32 drawTexture = -1;
    // The unit's own local lights, enumerated again when the refresh byte is set (its model moved).
    static constexpr u32 LocalLightCapacity = 3;
    u8 lightRefresh = 1;
    u32 lightCount = 0;
    LightContainerSet lights;
    u32 localLightIds[LocalLightCapacity] = {};

    // Set-up from a "DRAW" record {node, mesh, material}.
    void setup(Model& model, const u8* record);
};

struct Information {
    u32 vertexTotal = 0;
    u32 triangleTotal = 0;
    NameRef name;
};

// A counted array from the model's pool with a bit per constructed entry.
template <class T> struct ModelSet {
    T* entries = nullptr;
    u16 capacity = 0;
    u16 count = 0;
    ks::fnd::DynamicBitSet constructed;

    bool allocate(ks::memory::MemoryPool* pool, u16 n);
    T* add();
    void release();
    T* get(u32 i) const { return i < count ? &entries[i] : nullptr; }
};

} // namespace mdl

// Named lists of node indices an override block gives the model (read by the game).
class ModelNodeIDContainer : public ks::fnd::IntrusiveRefCounter, public ks::fnd::UnCopyable {
public:
    struct List {
        u16 id;
        u16 count;
        const u16* ids;
    };
    // One block from the pool for `lists` lists and `ids` ids; null when it cannot be had.
    static ModelNodeIDContainer* create(ks::memory::MemoryPool* pool, u32 lists, u32 ids);
    static void operator delete(void* p);
    // False when the lists or ids would not fit.
    bool append(u16 id, u16 count, const u8* littleEndianIds);
    const List* find(u16 id) const;

    u32 listCount = 0;
    u32 listCapacity = 0;
    List* lists = nullptr;
    u16* ids = nullptr;
    u32 idCount = 0;
    u32 idCapacity = 0;
};

// Something applied to the model once per frame in the order of its key (an animation's
// animators, a pose driver).
class ModelAnimator : public ks::fnd::IntrusiveRefCounter {
public:
    virtual void bind(Model& model) = 0;
    virtual void unbind(Model& model) = 0;
    virtual void apply(u32 index, Model& model) = 0;
};

class ModelAnimatorList {
public:
    struct Entry {
        ModelAnimator* animator;
        i32 key;
    };
    static constexpr u32 Capacity = 16;

    // Refuses a second attach of the same animator and a full list; binds it to the model.
    bool attach(Model& model, ModelAnimator* animator, i32 key);
    void detachAll(Model& model);
    // Every animator once, by ascending key; equal keys keep list order. A null entry is
    // skipped but counts for the indices.
    void apply(Model& model);
    u32 getCount() const { return count; }
    // Puts a null entry at the end (a slot whose animator went away).
    bool attachEmpty(i32 key);

private:
    Entry entries[Capacity] = {};
    Entry* scratch[2 * Capacity] = {};
    u32 count = 0;
};

// A model placed on a node of another model.
class ModelAttachment {
public:
    struct Link {
        u16 parentNode;
        u16 ownNode;
    };
    static constexpr u32 LinkCapacity = 8;

    Model* own = nullptr;
    Model* parent = nullptr;
    u16 parentNode = 0;
    u16 flags = 0; // bit 3: take the parent node without its scale
    u16 attachNode = 0xFFFF;
    Link links[LinkCapacity] = {};
    u32 linkCount = 0;
    f32 offsetTranslation[3] = {0, 0, 0};
    f32 offsetRotation[3] = {0, 0, 0};
    f32 offsetScale[3] = {1, 1, 1};
    u8 enabled[2] = {1, 1};
    u8 parentGone = 0; // the parent model was destroyed first

    bool isActive() const { return enabled[0] != 0 && enabled[1] != 0 && parent != nullptr && parentGone == 0; }
    // Replaces m by the placement the attachment dictates.
    void computeTransform(f32 m[16]) const;
    void copyLinkedNodes();
};

// The model's bounds: the header's local centre offset and radius, and the world sphere and box.
struct ModelBounds {
    f32 localCentre[3] = {0, 0, 0};
    f32 localRadius = 0.0f;
    f32 worldSphere[4] = {0, 0, 0, 0};
    f32 worldBox[6] = {0, 0, 0, 0, 0, 0};
};

namespace mdl {

class Animator;

// A skeleton animator's node filter: include or exclude listed nodes (and their subtrees) for the
// channels whose target codes its mask holds.
struct AnimNodeFilter {
    u32 mode = 0; // 0 include, 1 exclude
    const u16* nodes = nullptr;
    u16 nodeCount = 0;
    u32 channelMask = 0xFFFFFFFFu;
    u8 withDescendants = 0;
};

} // namespace mdl

// An animation of a model: its play position over its length in frames and the animators (one
// per kind: skeleton, material, visibility, mesh) whose records are bound to the model's targets.
// Bound to a model it is an entry of the model's animator list, the order key its priority.
class ModelAnim : public ModelAnimator {
public:
    ModelAnim() = default;
    ~ModelAnim() override;
    static void operator delete(void* p);
    // "BMA", or "BMAR" holding an ARC with a "BMA" entry, of version "104".
    static bool isAnimResource(const void* data, u64 size);

    void advance(f32 dt);
    // advance, then each animator's frame step.
    void update(f32 dt);
    void applyTo(Model& model);
    void restoreAll(Model& model);
    void bind(Model& model) override; // invalidates every animator
    void unbind(Model& model) override { restoreAll(model); }
    void apply(u32, Model& model) override { applyTo(model); }

    u32 getRecordCount() const;
    mdl::Animator* getAnimator(u32 kind) const { return kind < 4 ? kinds[kind] : nullptr; }

    // A whole pose of one node.
    struct NodePose {
        f32 scale[4];
        f32 rotation[4]; // quaternion x, y, z, w
        f32 translation[4];
    };
    static void restPoses(const Model& model, NodePose* poses);
    // Every node's pose at `frame` from the skeleton channels alone, each starting from its rest
    // pose; `animated` (when given) marks the nodes a channel drives. The model is not touched.
    void sampleNodePoses(const Model& model, f32 frame, NodePose* poses, u8* animated);

    f32 length = 0.0f; // frames
    f32 position = 0.0f;
    f32 speed = 1.0f; // frames per time unit
    u8 loop = 1;
    f32 weight = 1.0f;
    u8 restoreFlags = 1;
    u8 applyFlags = 0;
    mdl::Animator* kinds[4] = {}; // one reference each
    mdl::Animator* list[4] = {};  // creation order
    u32 listCount = 0;
};

// Model flags.
enum ModelFlag : u32 {
    ModelLocalChanged = 0x1,
    ModelNodesRefreshed = 0x2,
    ModelWorldUpdated = 0x4,
    ModelPaletteBuilt = 0x8,
    ModelCullByBounds = 0x400,
    ModelUnitBounds = 0x800,
    ModelMarkDrawLists = 0x1000,
    ModelResortMaterial = 0x20,
    ModelResortProgram = 0x40,
    ModelRebuildLists = 0x80,
    ModelHidden = 0x100,
    ModelSortByDistance = 0x4000,
    ModelSortByProgram = 0x8000,
    ModelListSorting = 0x10000,
    ModelOcclusionCulling = 0x200000,
    ModelOcclusionSilhouette = 0x400000,
    ModelOcclusionNoCull = 0x800000,
    ModelCastsShadow = 1u << 24,
    ModelScreenTexture = 1u << 25,
    ModelHeaderFlag = 1u << 26,
    ModelNoPerModelFlag = 1u << 27,
    ModelParameterEnabled = 1u << 28,
    ModelKeepsPrevious = 0x2000, // the node world matrices of the update before are kept
    ModelReleased = 1u << 31,
};

// A model's per-frame slots are run by its ModelRenderer: the batch's preparation runs its
// update and visibility, the screen's collection its draw preparation, the pass its draw.
class Model : public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u32 InitialFlags = 0x10000460;

    // From the description's pool, constructed and not yet set up; null on failure.
    static Model* create(const ModelCreateDesc& desc);
    // Creates through the model formats and sets up; with a database id, that entry's model is
    // the mesh source and its use count grows. One reference, or null.
    static Model* createAndSetup(const ModelCreateDesc& desc, i32 id);
    ~Model() override;
    static void operator delete(void* p);

    bool setupFromResource();
    // Applies a "BMD" override block; a block that is not one changes nothing.
    void applyOverrides(const void* block, u64 size);
    // The handler of the last reference's drop: bit 0 of flags asks for delayed disposal.
    void release(u32 flags);

    // 16-bit index or 0xFFFF.
    u16 findNode(const char* name) const;
    u16 findMaterial(const char* name) const;
    // Index | 0x10000, or 0.
    u32 lookupNode(const char* name) const;
    u32 lookupMaterial(const char* name) const;
    bool isNodeInSubtree(u16 root, u16 node, bool recursive) const;

    void applyAnimators() { animators.apply(*this); }
    bool refreshNodeTransforms();
    struct WorldMatrixOptions {
        bool force = false;
        bool refresh = false;
        // The node world matrices of before the update are kept as the previous frame's; the
        // model keeps them from then on (ModelKeepsPrevious).
        bool keepPrevious = false;
    };
    void setWorldMatrix(const f32 m[16], WorldMatrixOptions options);
    void updateNodeMatrices(const f32 world[16]);
    void updateBounds(const f32 world[16]);

    // Attaches this model to a node of another; the attachment is the model's.
    ModelAttachment* attachTo(Model& parent, u16 parentNode);
    void detach();
    // The animation made the model's (one reference; the old one loses one).
    void setAnimation(ModelAnim* animation);
    ModelAnim* getAnimation() const { return animation; }
    ModelAnimatorList& getAnimators() { return animators; }

    u16 getNodeCount() const { return nodes.count; }
    u16 getMaterialCount() const { return materials.count; }
    u16 getMeshCount() const { return meshes.count; }
    u16 getDrawUnitCount() const { return drawUnits.count; }
    u16 getTextureCount() const { return textures.count; }
    mdl::Node* getNode(u32 i) const { return nodes.get(i); }
    mdl::Material* getMaterial(u32 i) const { return materials.get(i); }
    mdl::Mesh* getMesh(u32 i) const { return meshes.get(i); }
    mdl::DrawUnit* getDrawUnit(u32 i) const { return drawUnits.get(i); }
    mdl::TextureReference* getTextureReference(u32 i) const { return textures.get(i); }
    const f32* getLocalMatrix(u32 i) const { return localMatrices + 16 * i; }
    const f32* getNodeWorldMatrix(u32 i) const { return worldMatrices + 16 * i; }
    // The node's world matrix of the update before, for a model that keeps them; its current
    // one otherwise.
    const f32* getPreviousNodeWorldMatrix(u32 i) const {
        return previousWorldMatrices != nullptr ? previousWorldMatrices + 16 * i : worldMatrices + 16 * i;
    }
    f32* editNodeWorldMatrix(u32 i) { return worldMatrices + 16 * i; }
    const f32* getWorldMatrix() const { return worldMatrix; }
    const ModelBounds& getBounds() const { return bounds; }
    ModelBounds& editBounds() { return bounds; }
    const VertexLayout& getLayout() const { return layout; }
    const mdl::Information* getInformation() const { return information; }
    const u16* getDrawList(u32 list) const { return list < 3 ? drawLists[list] : nullptr; }
    u32 getDrawListCount(u32 list) const { return list < 3 ? drawListCounts[list] : 0; }
    // The lists again by drawing kind, each in order of (material priority, node priority).
    void sortDrawLists();
    // The three lists by the units' keys in `order` (ties by camera distance in depth order).
    void sortDrawListsBy(DrawListOrder order);
    // Once per world-matrix update: each skinned unit's palette moves on and takes its bones'
    // world matrices over their inverse bind matrices. False when nothing was built.
    bool updateSkinning();
    const ModelMatrixPalette* getUnitPalette(u32 unit) const;
    i32 getTextureGroup() const { return textureGroup; }
    const ModelCreateDesc& getDesc() const { return desc; }
    const char* getName() const { return desc.name != nullptr ? desc.name : "(unnamed)"; }
    u32 getOverrideCount() const { return overridesApplied; }
    ModelNodeIDContainer* getNodeIdContainer() const { return nodeIds; }
    // The constraints kept between the model's nodes, applied after each node pass; made on first
    // use from the model's pool (null when it has no room).
    ModelInternalConstraintManager* getConstraints(bool make);
    struct FoundDrawUnit {
        mdl::DrawUnit* unit;
        bool found;
    };
    // The first draw unit whose record's first 16-bit word is `id`.
    FoundDrawUnit findDrawUnit(u16 id) const;
    // The low 5 bits of the render-flag word (bit 0: lighting).
    void setRenderFlags(u32 bits) { renderFlags = (renderFlags & ~0x1Fu) | (bits & 0x1Fu); }
    // Per frame, on the update side: skinning matrices once per world-matrix update, the
    // attachment's colours and fades, the units' camera distances.
    void update(DrawContext& ctx);
    // Bit 0 outside the view (flag 0x400), bit 1 faded out far, bit 2 faded out near; 0 in a
    // screen-space context.
    u32 updateVisibility(DrawContext& ctx);
    // Rebuilds the lists when asked (0x80) and sorts them as the flags ask.
    void prepareDraw(DrawContext& ctx);
    // Lists 1-3 by mask bits 0-2, on the device of `ctx`.
    void draw(DrawContext& ctx, u32 listMask);
    // The shadow renderer's draw of list 1; nothing without one.
    void shadowDraw(DrawContext& ctx);
    // The occlusion pass; nothing without an occlusion renderer.
    void extraPass(DrawContext& ctx);
    // The palette of unit `index` on the device, in the form the material programs read; false
    // for an unskinned unit.
    // From bone `firstBone` on: the palette block a geometry's key names.
    bool bindBonePalette(u32 index, RenderDev& device, u32 firstBone = 0);
    // The current geometry group of mesh `i`, its geometries built on first use (a shared mesh's
    // draw the mesh source's buffers); null when they cannot be made.
    mdl::GeometryGroup* getMeshGroup(u32 i);
    // The active attachment's parent node is hidden.
    bool attachmentHides() const;
    // The programs a unit of the material draws with, bound on the device; false when either
    // is not ready.
    bool bindMaterialPrograms(mdl::Material& material, RenderDev& dev);
    // Unit `index` when it has a material and a mesh, is shown, and its geometry is on the
    // device; else null.
    mdl::DrawUnit* unitDrawable(u32 index, DrawContext& ctx);
    // The unit's palette (when skinned) or world matrix and the matrices derived from it on the
    // device; answers whether the unit draws skinned.
    bool setUnitTransform(u32 index, RenderDev& device);
    bool unitSkinned(u32 index) const { return index < drawUnits.count && drawUnits.entries[index].skinnedNow != 0; }
    // Every geometry of the unit's current group with the device's bound programs (the custom
    // renderers bind their own palettes).
    void drawUnitGeometry(u32 index, RenderDev& device);
    // The units whose lights the last draw set up, and the local lights they took in all.
    u32 unitLightsSetUp = 0;
    u32 unitLocalLights = 0;
    // The geometries the last draw drew.
    u32 geometriesDrawn = 0;
    // Skinning, palette and the per-unit draw-state flags back to their defaults.
    void resetUnitDrawState(RenderDev& device);
    // The shadow renderer with the default shadow groups (disabled without them).
    // Each material's shader by its type (set-up step 8, after the overrides).
    void setupMaterialShaders();
    void setupShadowRenderer();
    // The occlusion renderer with the "silhouette" and "occlusion" groups (disabled without).
    void setupOcclusionRenderer();
    ModelOcclusionRenderer* getOcclusionRenderer() const { return occlusionRenderer; }
    // The shadow renderer made at set-up (null without renderers or shadow groups).
    ModelShadowRenderer* getShadowRenderer() const { return shadowRenderer; }

    // The "BMA" entry of the model's archive, or null.
    const u8* getAnimationBlock(u64* size) const {
        *size = animationBlockSize;
        return animationBlock;
    }
    ks::memory::MemoryPool* getPool() const { return desc.pool; }
    u32 getFlags() const { return flags; }

    u32 flags = InitialFlags;
    i32 id = -1;
    u32 renderFlags = 13;
    // The lights of these groups light the model.
    u32 lightGroup = 0xFFFFFFFFu;
    // Non-zero: the renderer files the model in no layer after the shadow layer.
    u32 submissionEnd = 0;
    u32 colour = 0xFFFFFFFFu;
    u32 secondColour = 0xFFFFFFFFu;
    // The device's view offset for every list (three floats) and the model parameter (flag bit 28).
    f32 drawColour[3] = {0, 0, 0};
    f32 parameter[4] = {0, 0.001f, 0, 0};
    // The model fade's far and near distances (flag 0x40000; 0 tests nothing).
    f32 fadeDistances[2] = {0, 0};
    // The units the last draw put on the device (their state and matrices, then their programs).
    u32 unitsDrawn = 0;
    // The override block's view (set while the block is applied).
    const u8* overrideBlock = nullptr;
    u64 overrideSize = 0;
    // The model-data entry of the resource (-1 without the database).
    i32 dataId = -1;

private:
    explicit Model(const ModelCreateDesc& desc);
    friend class ModelDb;
    friend class ModelAttachment;
    friend struct mdl::DrawUnit;
    friend class mdl::Material;

    bool findBlocks();
    bool allocateSets(const u8* header);
    bool walkChunks();
    void bindResources();
    void buildDrawLists();

    ModelCreateDesc desc;
    Model* meshSource = nullptr; // one reference
    const u8* block = nullptr;
    u64 blockSize = 0;
    const u8* textureBlock = nullptr;
    u64 textureBlockSize = 0;
    const u8* animationBlock = nullptr;
    u64 animationBlockSize = 0;
    ModelAttachment* attachment = nullptr;
    Model* attached[8] = {};
    u32 attachedCount = 0;
    ModelAnim* animation = nullptr;
    ModelAnimatorList animators;
    ModelShadowRenderer* shadowRenderer = nullptr;
    ModelOcclusionRenderer* occlusionRenderer = nullptr;
    u16 matrixCount = 0;
    u16 headerFlags = 0;
    f32* boneMatrices = nullptr;
    u32 boneMatrixCount = 0;
    u16* nodeBuffer = nullptr;
    mdl::ModelSet<mdl::Node> nodes;
    mdl::ModelSet<mdl::TextureReference> textures;
    mdl::ModelSet<mdl::Material> materials;
    mdl::ModelSet<mdl::Mesh> meshes;
    mdl::ModelSet<mdl::DrawUnit> drawUnits;
    f32* localMatrices = nullptr;
    f32* worldMatrices = nullptr;
    f32* previousWorldMatrices = nullptr; // nodes x 16, once a world-matrix update asks to keep them
    u16* palette = nullptr;
    u16 paletteCount = 0;
    ModelBounds bounds;
    VertexLayout layout;
    mdl::Information* information = nullptr;
    u16* drawLists[3] = {};
    u32 drawListCounts[3] = {};
    ModelMatrixPalette* unitPalettes = nullptr; // one per draw unit
    i32 textureGroup = -1;
    u32 overridesApplied = 0;
    ModelNodeIDContainer* nodeIds = nullptr; // one reference
    ModelInternalConstraintManager* constraints = nullptr; // one reference
    f32 worldMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Keeps a released model until the GPU no longer reads it.
class ModelDelayDisposer : public DelayDisposableVsync {
public:
    explicit ModelDelayDisposer(Model* model);
    ~ModelDelayDisposer() override;
    static void operator delete(void* p);
    void dispose() override;

private:
    Model* model; // one reference
};

// Drops a reference to a model; the last one runs its release (delayed with `flags` bit 0).
void releaseModel(Model*& model, u32 flags = 1);

bool isModelResource(const ModelCreateDesc& desc);

// The animation of an animation resource, from `pool`: its chunk list checked against the block,
// its length taken from the header chunk, its "POF0" offsets checked once, and an animator for
// each kind of `kindMask` (1 skeleton, 2 material, 4 visibility, 8 mesh) whose body it has. Null
// (logged with the model's name) for a resource that is not one or whose offsets or counts leave
// it.
struct ModelAnimLoadOptions {
    u32 kindMask = 0xF;
    u8 restoreFlags = 1;
    u8 applyFlags = 0;
    const mdl::AnimNodeFilter* filters = nullptr;
    u32 filterCount = 0;
};
ModelAnim* loadModelAnim(Model& model, const void* data, u64 size, ks::memory::MemoryPool* pool,
                         const ModelAnimLoadOptions& options = {});

// Row-vector 4x4 helpers of the model code (row 3 holds the translation).
namespace mdl {
const u8* findTypedEntry(const u8* archive, u64 size, u32 type, u64* entrySize);
void eulerToQuaternion(f32 q[4], const f32 euler[3]);
void slerpQuaternion(f32 out[4], const f32 a[4], const f32 b[4], f32 t);
void normalizeQuaternion(f32 q[4]);
void mulRows(f32 out[16], const f32 a[16], const f32 b[16]);
// The rotation rows of Euler angles (x, y, z): a point turns about X, then Y, then Z.
void eulerRows(f32 rows[3][3], const f32 euler[3]);
// S x R(euler) with the translation as row 3; false (out untouched) for the identity offset.
bool offsetMatrix(f32 out[16], const f32 translation[3], const f32 euler[3], const f32 scale[3]);
void composeMatrix(f32 out[16], const f32 scale[3], const f32 rotation[4], const f32 translation[3]);
} // namespace mdl

} // namespace ks::gfx
