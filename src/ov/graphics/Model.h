#pragma once
// The framework's scene objects and models: what the game places, updates and draws, over an
// engine model the back-end keeps behind it.
#include <memory>

#include "common/Types.h"

namespace Ov::Graphics {

class SceneObject {
public:
    virtual ~SceneObject() = default;
    // The world matrix from scale, rotation (radians about x, then y, then z) and translation,
    // composed with the parent's current world matrix.
    virtual void Update();

    f32 scale[3] = {1, 1, 1};
    f32 rotation[3] = {0, 0, 0};
    f32 translation[3] = {0, 0, 0};
    // Column-major, as the command lists carry matrices.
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

class Model : public SceneObject {
public:
    std::shared_ptr<ModelResource> resource;
};

} // namespace Ov::Graphics
