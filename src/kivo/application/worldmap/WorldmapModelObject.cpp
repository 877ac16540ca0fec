#include "kivo/application/worldmap/WorldmapModelObject.h"

#include <cmath>
#include <cstring>

#include "kivo/framework/ModelContainer.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Model.h"

namespace Kivo::Application {

namespace {

void Multiply(f32 dst[16], const f32 a[16], const f32 b[16]) {
    f32 r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            f32 s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = s;
        }
    std::memcpy(dst, r, sizeof r);
}

// Rows of a rotation in the plane of axes p and q.
void Rotate(f32 dst[16], const f32 src[16], f32 angle, int p, int q) {
    f32 m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const f32 c = std::cos(angle), s = std::sin(angle);
    m[4 * p + p] = c;
    m[4 * p + q] = s;
    m[4 * q + p] = -s;
    m[4 * q + q] = c;
    Multiply(dst, src, m);
}

} // namespace

void RotateMatrixRoll(f32 dst[16], const f32 src[16], f32 angle) {
    Rotate(dst, src, angle, 1, 2);
}
void RotateMatrixPitch(f32 dst[16], const f32 src[16], f32 angle) {
    Rotate(dst, src, angle, 2, 0);
}
void RotateMatrixYaw(f32 dst[16], const f32 src[16], f32 angle) {
    Rotate(dst, src, angle, 0, 1);
}

WorldmapModelObject::~WorldmapModelObject() {
    if (record != nullptr) record->removeRequested = 1;
    record = nullptr;
}

void WorldmapModelObject::Draw(Ov::Graphics::CommandContext& context) {
    if (record != nullptr) record->Draw(context);
}

void WorldmapModelObject::BuildWorldMatrix(f32 out[16]) const {
    f32 m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * r + c] *= scale[r];
    RotateMatrixRoll(m, m, rotation[0]);
    RotateMatrixPitch(m, m, rotation[1]);
    RotateMatrixYaw(m, m, rotation[2]);
    m[12] = position[0];
    m[13] = position[1];
    m[14] = position[2];
    m[15] = 1.0f;
    std::memcpy(out, m, sizeof m);
}

// The row-vector matrix with its translation in the last row is, element for element, the
// column-major world matrix the instance keeps. The instance's update steps its animation by
// one frame, the 1/60 s of a world-map update.
constexpr f32 WorldmapUpdateSeconds = 1.0f / 60.0f;

void WorldmapModelObject::Update() {
    if (record == nullptr || record->model == nullptr) return;
    Ov::Graphics::Model& instance = *record->model;
    BuildWorldMatrix(instance.world);
    instance.worldGiven = true;
    instance.Update(WorldmapUpdateSeconds);
}

void WorldmapMainModelObject::Draw(Ov::Graphics::CommandContext& context) {
    context.SetState1B(7);
    WorldmapModelObject::Draw(context);
}

} // namespace Kivo::Application
