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
};

class ModelKesto final : public Model {
public:
    ~ModelKesto() override;
    // The scene object's update, the engine model's animation step (1.0) and world matrix.
    void Update() override;

    // One reference; the last one hands the engine model to delayed disposal.
    ks::gfx::Model* engine = nullptr;
};

} // namespace Ov::Graphics::ksGraphics
