#include "ov/graphics/Model.h"

#include <cmath>
#include <cstring>

#include "ov/memory/Memory.h"
#include "ov/util/Transform.h"

namespace Ov::Graphics {

namespace {

// out = a * b, column-major; out may not alias b.
void multiply(f32 out[16], const f32 a[16], const f32 b[16]) {
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            f32 v = 0.0f;
            for (int k = 0; k < 4; ++k)
                v += a[4 * k + row] * b[4 * c + k];
            out[4 * c + row] = v;
        }
}

} // namespace

void SceneObject::Update(f32) {
    if (worldGiven) return;
    f32 local[16];
    TransformToMatrix(local, scale, rotation, translation);
    if (parent == nullptr)
        std::memcpy(world, local, sizeof world);
    else
        multiply(world, parent->world, local);
}

BoneArray::~BoneArray() {
    if (data != nullptr) Ov::Memory::Free(data);
}

bool BoneArray::resize(u32 n) {
    if (n > capacity) {
        void* block = Ov::Memory::Allocate(u64{n} * 16 * sizeof(f32), 16, Ov::Memory::MS_sys, __FILE__, __LINE__);
        if (block == nullptr) return false;
        if (data != nullptr) {
            std::memcpy(block, data, u64{count} * 16 * sizeof(f32));
            Ov::Memory::Free(data);
        }
        data = static_cast<f32*>(block);
        capacity = n;
    }
    count = n;
    return true;
}

void Model::Update(f32 seconds) {
    SceneObject::Update(seconds);
    if (skeleton == nullptr) return;
    const std::vector<SkeletonNode>& nodes = *skeleton;
    if (!bones.resize(static_cast<u32>(nodes.size()))) return;
    // Without frames there is nothing to sample: the nodes keep their bind matrices.
    const bool animated = animation != nullptr && animation->frameCount > 0;
    if (animated) {
        const f32 n = static_cast<f32>(animation->frameCount);
        // Time never runs backwards here: a negative step counts as none.
        frame = std::fmod(std::fmax(seconds, 0.0f) * 30.0f + std::fmax(frame, 0.0f), n);
        const f32 next = std::fmod(frame + 1.0f, n);
        const f32 t = std::fmod(frame, 1.0f);
        const u32 f0 = static_cast<u32>(std::floor(frame)), f1 = static_cast<u32>(std::floor(next));
        const std::vector<i32>& tracks = animation->trackOfNode;
        for (u32 i = 0; i < nodes.size(); ++i) {
            const i32 track = i < tracks.size() ? tracks[i] : -1;
            const std::vector<AnimationFrame>* frames =
                track >= 0 && static_cast<u32>(track) < animation->tracks.size() ? &animation->tracks[track].frames
                                                                                 : nullptr;
            if (frames == nullptr || frames->empty()) {
                std::memcpy(bones[i], nodes[i].bindMatrix, sizeof nodes[i].bindMatrix);
                continue;
            }
            // A short track holds its last frame rather than reading past it.
            const u32 last = static_cast<u32>(frames->size() - 1);
            const AnimationFrame& k0 = (*frames)[f0 < last ? f0 : last];
            const AnimationFrame& k1 = (*frames)[f1 < last ? f1 : last];
            f32 s[3], r[4], p[3];
            for (int c = 0; c < 3; ++c) {
                s[c] = k0.scale[c] + (k1.scale[c] - k0.scale[c]) * t;
                p[c] = k0.translation[c] + (k1.translation[c] - k0.translation[c]) * t;
            }
            QuaternionSlerp(r, k0.rotation, k1.rotation, t);
            TransformToMatrix(bones[i], s, r, p);
        }
    } else {
        for (u32 i = 0; i < nodes.size(); ++i)
            std::memcpy(bones[i], nodes[i].bindMatrix, sizeof nodes[i].bindMatrix);
    }
    // Parents precede their children, so one forward pass reaches model space.
    for (u32 i = 0; i < nodes.size(); ++i) {
        const i32 p = nodes[i].parentIndex;
        if (p < 0 || static_cast<u32>(p) >= i) continue;
        f32 composed[16];
        multiply(composed, bones[static_cast<u32>(p)], bones[i]);
        std::memcpy(bones[i], composed, sizeof composed);
    }
}

} // namespace Ov::Graphics
