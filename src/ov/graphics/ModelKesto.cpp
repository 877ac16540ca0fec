#include "ov/graphics/ModelKesto.h"

#include <cstring>

#include "ks/gfx/model/Model.h"
#include "ov/util/Transform.h"

namespace Ov::Graphics {

namespace ksGraphics {

namespace {

static_assert(sizeof(AnimationFrame) == sizeof(ks::gfx::ModelAnim::NodePose), "one pose is one frame");
// Ten minutes at 30 frames a second, and 48 MiB of frames at most.
constexpr f32 MaxBakedFrames = 18000.0f;
constexpr u64 MaxBakedPoses = u64{1} << 20;

} // namespace

ModelKesto::~ModelKesto() {
    if (engine != nullptr) ks::gfx::releaseModel(engine);
}

void ReadSkeleton(ModelResKesto& resource, ks::gfx::Model& engine) {
    if (resource.skeletonRead) return;
    resource.skeletonRead = true;
    const u16 count = engine.getNodeCount();
    std::vector<ks::gfx::ModelAnim::NodePose> poses(count);
    std::vector<u8> animated(count);
    ks::gfx::ModelAnim* anim = engine.getAnimation();
    ks::gfx::ModelAnim::restPoses(engine, poses.data());
    resource.nodes.resize(count);
    for (u16 i = 0; i < count; ++i) {
        const u16 parent = engine.getNode(i)->parent;
        // Parents come first; anything else is read as a root rather than composed out of order.
        resource.nodes[i].parentIndex = parent < i ? parent : -1;
        TransformToMatrix(resource.nodes[i].bindMatrix, poses[i].scale, poses[i].rotation, poses[i].translation);
    }
    // A length no file of ours has (or no number at all) leaves the skeleton in its bind pose
    // rather than baking it.
    if (anim == nullptr || !(anim->length >= 1.0f && anim->length <= MaxBakedFrames)) return;
    const i32 frames = static_cast<i32>(anim->length);
    anim->sampleNodePoses(engine, 0.0f, poses.data(), animated.data());
    u64 tracked = 0;
    for (u8 a : animated)
        tracked += a;
    if (tracked * static_cast<u64>(frames) > MaxBakedPoses) return;
    NodeAnimation& out = resource.animation;
    out.frameCount = frames;
    out.trackOfNode.assign(count, -1);
    for (i32 f = 0; f < out.frameCount; ++f) {
        anim->sampleNodePoses(engine, static_cast<f32>(f), poses.data(), animated.data());
        for (u16 i = 0; i < count; ++i) {
            if (animated[i] == 0) continue;
            if (out.trackOfNode[i] < 0) {
                out.trackOfNode[i] = static_cast<i32>(out.tracks.size());
                out.tracks.emplace_back();
                out.tracks.back().frames.resize(static_cast<u32>(out.frameCount), {});
            }
            std::memcpy(&out.tracks[static_cast<u32>(out.trackOfNode[i])].frames[static_cast<u32>(f)], &poses[i],
                        sizeof(AnimationFrame));
        }
    }
}

void ModelKesto::Update(f32 seconds) {
    Model::Update(seconds);
    if (engine == nullptr) return;
    if (ks::gfx::ModelAnim* a = engine->getAnimation()) a->update(1.0f);
    engine->applyAnimators();
    // A column-major matrix read as rows is the engine's row-vector form of the same transform.
    engine->setWorldMatrix(world, {false, true});
    // The palettes follow this frame's matrices before anything reads them.
    engine->updateSkinning();
}

} // namespace ksGraphics

} // namespace Ov::Graphics
