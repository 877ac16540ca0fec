#pragma once
// The back-end's model wrappers: the file's bytes with the engine's model entry over them, and
// a placed model holding its engine instance.
#include <string>
#include <vector>

#include "ov/graphics/Model.h"

namespace ks::gfx {
class Model;
}

namespace Ov::Graphics::ksGraphics {

class ModelResKesto final : public ModelResource {
public:
    // The bytes stay as long as the wrapper: the engine's models read their names and meshes in
    // place.
    std::vector<unsigned char> bytes;
    std::string name;
    // The skeleton and its node animation, read from the first engine model made of the file.
    bool skeletonRead = false;
    std::vector<SkeletonNode> nodes;
    NodeAnimation animation;
};

class ModelKesto final : public Model {
public:
    ~ModelKesto() override;
    // The framework model's update (world matrix, bones), then the engine model's animation
    // step (1.0), world matrix and palettes.
    void Update(f32 seconds) override;

    // One reference; the last one hands the engine model to delayed disposal.
    ks::gfx::Model* engine = nullptr;
};

// The resource's skeleton from the engine model's nodes (rest transforms, parents), and its
// node animation sampled at every whole frame of the engine's; once per resource.
void ReadSkeleton(ModelResKesto& resource, ks::gfx::Model& engine);

} // namespace Ov::Graphics::ksGraphics
