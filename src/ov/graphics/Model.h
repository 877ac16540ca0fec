#pragma once
// The framework's scene objects and models: what the game places, updates and draws, over an
// engine model the back-end keeps behind it.
#include <memory>
#include <vector>

#include "common/Types.h"

namespace Ov::Graphics {

class SceneObject {
public:
    virtual ~SceneObject() = default;
    // The world matrix from scale, rotation and translation (T * R * S), composed with the
    // parent's current world matrix; the parent is not updated first. The object itself does not
    // use the time.
    virtual void Update(f32 seconds);

    f32 scale[4] = {1, 1, 1, 0};
    f32 rotation[4] = {0, 0, 0, 1}; // quaternion x, y, z, w
    f32 translation[4] = {0, 0, 0, 0};
    // Column-major, as the command lists carry matrices: column j is the image of basis j.
    f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SceneObject* parent = nullptr;
    // Set by an owner that writes `world` itself: Update then leaves it as written.
    bool worldGiven = false;
};

// A model file the back-end has read.
class ModelResource {
public:
    virtual ~ModelResource() = default;
};

// A node of a model's skeleton: its rest transform relative to its parent (column-major).
struct SkeletonNode {
    i32 parentIndex = -1; // negative for a root; parents come before their children
    f32 bindMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// One frame of a node track (48 bytes).
struct AnimationFrame {
    f32 scale[4];
    f32 rotation[4]; // quaternion x, y, z, w
    f32 translation[4];
};

struct AnimationTrack {
    std::vector<AnimationFrame> frames;
};

// A node animation sampled at 30 frames a second.
struct NodeAnimation {
    i32 frameCount = 0;
    std::vector<AnimationTrack> tracks;
    // Each node's track, negative when the node is not animated; empty: no node is.
    std::vector<i32> trackOfNode;
};

// Model-space bone matrices, 16-byte aligned, from memory area 0.
class BoneArray {
public:
    BoneArray() = default;
    BoneArray(const BoneArray&) = delete;
    BoneArray& operator=(const BoneArray&) = delete;
    ~BoneArray();
    // Grows only: storage large enough is kept.
    bool resize(u32 count);
    u32 size() const { return count; }
    f32* operator[](u32 i) { return data + 16 * i; }
    const f32* operator[](u32 i) const { return data + 16 * i; }

private:
    f32* data = nullptr;
    u32 count = 0;
    u32 capacity = 0;
};

class Model : public SceneObject {
public:
    // The world matrix, then the bones: the animation advanced by `seconds` at 30 frames a
    // second and blended between whole frames (the last towards frame 0), composed parents first.
    void Update(f32 seconds) override;

    std::shared_ptr<ModelResource> resource;
    const std::vector<SkeletonNode>* skeleton = nullptr; // the resource's, or null
    BoneArray bones;
    const NodeAnimation* animation = nullptr;
    f32 frame = 0.0f; // the animation time in frames
    // Drawn after the model, in order, by a scene draw.
    std::vector<Model*> children;
};

// A scene draw: the camera block (a view matrix then a projection matrix, column-major), four
// user parameters and the object to draw.
struct SceneDrawRecord {
    const f32* camera = nullptr;
    f32 userParams[4] = {};
    SceneObject* object = nullptr;
};

} // namespace Ov::Graphics
