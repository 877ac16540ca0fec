#pragma once
// Projected decals: a box around the projection drawn over the screen's geometry after the
// opaque layer, with an optional stencil pre-pass that keeps the shading to the surfaces inside
// the box, and the screen's decal manager that updates and submits them once a frame.
#include <memory>
#include <vector>

#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/Surface.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class Camera;
class Light;
class Screen;
struct DrawContext;
struct LayerPosition;
struct ScreenId;

// The rotation (x, y, z, w) taking unit vector a onto unit vector b by the shortest way; a half
// turn about an axis perpendicular to a when they are opposite.
void shortestRotation(f32 out[4], const f32 a[3], const f32 b[3]);
// The row-vector rotation matrix of a unit quaternion (x, y, z, w).
void quaternionToMatrix(f32 m[16], const f32 q[4]);

class Texture;

// A decal's picture is sampled with filter word 0x606 and the default wrap modes, whatever the
// texture was made with.
void forceProjectedSampler(Texture& texture);

// A decal's model matrix (its local axis of projection onto the direction, turned by the spin
// about that axis, at the position) and its projection (the look along the projection onto the
// box {height, width, depth}, turned by the image angle). Axis kind 0 projects along local Y,
// others along local Z. With a `point`, answers whether it lies inside the projector's box (the
// decal's update passes none: false).
bool makeProjectorMatrices(f32 model[16], f32 projection[16], const f32 position[3], const f32 direction[3],
                           const f32 size[3], u32 axisKind, const f32* point, f32 imageAngle, f32 spinAngle);

class Decal {
public:
    static constexpr u32 FlagHidden = 0x1;
    static constexpr u32 FlagStencilPrePass = 0x2;
    static constexpr u32 FlagUp = 0x10000;
    static constexpr u32 FlagDirty = 0x20000;

    // The shading and plain programs from the custom-shader groups of these names.
    Decal(ks::memory::MemoryPool* pool, const char* shadingGroup, const char* plainGroup);

    // Culling against the camera, the projection when dirty and the shader parameters.
    void update(const Camera& camera);
    // Matrices, bounds and half extents from the placement; clears the dirty bit.
    void updateProjection();
    // (the position as seen through the rotation of `cameraMatrix`, negated; the owner's range)
    // and the bounding sphere, to the shading program.
    void sendParams(const f32 cameraMatrix[16]);
    // The stencil pre-pass (bit 1) and the shading batch at `position`.
    void submit(const LayerPosition& position, const ScreenId& screen);
    // The box in lines.
    void submitOutline(const LayerPosition& position, const ScreenId& screen);
    // (width / 2, depth, height / 2) along Y, (width / 2, height / 2, depth) along Z, and the
    // projection axis (0 along Y, 1 along Z): "vDecalParam" of both programs.
    void halfExtents(f32 out[4]) const;
    // After any change of the placement.
    void markDirty() { flags |= FlagDirty; }

    Light* owner = nullptr;
    f32 position[3] = {0, 0, 0};
    // The surface's outward normal: the box reaches `depth` back from the position against it.
    f32 direction[3] = {0, 1, 0};
    f32 size[3] = {1, 1, 1}; // width, height, depth
    f32 imageAngle = 0;
    f32 spinAngle = 0;
    f32 colour[4] = {1, 1, 1, 1};
    i32 textureId = -1;
    u32 flags = FlagDirty;
    f32 model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ShaderInstance shading;
    ShaderInstance plain;
    u32 index = 0; // the running index of the last pass
    f32 sphere[4] = {0, 0, 0, 0};
    u32 culled = 0;
    u32 axisKind = 0;

private:
    // The symbol indices, each looked up once its group is bound; true when one was.
    bool lookUpSymbols();
    // The half extents to both programs' vertex stages.
    void sendExtents();

    u32 shadingExtent = 0xFFFFFFFFu;
    u32 plainExtent = 0xFFFFFFFFu;
    u32 shadingParams = 0xFFFFFFFFu;
    u8 symbolsLooked = 0; // a bit per index above
};

class DecalManager : public ks::fnd::UnCopyable {
public:
    static constexpr u32 ListCount = 2;

    explicit DecalManager(ks::memory::MemoryPool* pool) : pool(pool) {}
    virtual ~DecalManager() = default;

    // A decal of list 0 (layer 5) or 1 (layer 6), kept until removed or the manager goes.
    Decal* createDecal(u32 list, const char* shadingGroup = "decal", const char* plainGroup = "decal_prepass");
    void destroyDecal(Decal* decal);
    // Empty for a list out of range or before the first decal.
    const std::vector<std::unique_ptr<Decal>>& getList(u32 list) const;
    bool hasDecals() const { return set != nullptr; }

    // Every decal not hidden is updated for the scene's current camera and, unless culled,
    // submitted with its running index over both lists (hidden ones counted too).
    void submitDecals(Screen& screen, DrawContext& ctx);

    struct DecalSet {
        std::vector<std::unique_ptr<Decal>> lists[ListCount];
    };

    ks::memory::MemoryPool* pool;
    RenderTargetGroup savedGroup; // around layer 5
    std::unique_ptr<DecalSet> set;
    u32 word = 0;
    void* pointer = nullptr;
    u32 parameterCount = 100;
    f32 parameterScale = 0.5f;
    u8 unusedByte = 0;
    u8 prePass = 0; // layer 5 draws into the pre-pass target
    u8 outline = 0; // decal outlines at layer 7
};

} // namespace ks::gfx
