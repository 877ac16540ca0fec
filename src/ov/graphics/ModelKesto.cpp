#include "ov/graphics/ModelKesto.h"

#include <cmath>
#include <cstring>

#include "ks/gfx/model/Model.h"

namespace Ov::Graphics {

void SceneObject::Update() {
    if (worldGiven) return;
    const f32 cx = std::cos(rotation[0]), sx = std::sin(rotation[0]);
    const f32 cy = std::cos(rotation[1]), sy = std::sin(rotation[1]);
    const f32 cz = std::cos(rotation[2]), sz = std::sin(rotation[2]);
    // R = Rz * Ry * Rx for column vectors; columns scaled, translation in the last column.
    const f32 r[3][3] = {{cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz},
                         {cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz},
                         {-sy, sx * cy, cx * cy}};
    f32 local[16] = {};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            local[4 * c + row] = r[row][c] * scale[c];
    for (int row = 0; row < 3; ++row)
        local[12 + row] = translation[row];
    local[15] = 1.0f;
    if (parent == nullptr) {
        std::memcpy(world, local, sizeof world);
        return;
    }
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            f32 v = 0.0f;
            for (int k = 0; k < 4; ++k)
                v += parent->world[4 * k + row] * local[4 * c + k];
            world[4 * c + row] = v;
        }
}

namespace ksGraphics {

ModelKesto::~ModelKesto() {
    if (engine != nullptr) ks::gfx::releaseModel(engine);
}

void ModelKesto::Update() {
    SceneObject::Update();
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
