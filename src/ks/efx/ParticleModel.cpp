#include "ks/efx/ParticleModel.h"

#include <cstring>

#include "ks/efx/Base.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/ResourceManager.h"
#include "ks/efx/Root.h"
#include "ks/efx/RowMatrix.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/model/Model.h"

namespace ks::efx {

ModelReference ParticleModelRecord::read(const u8* r) {
    ModelReference ref;
    if (r == nullptr) return ref;
    ref.list = i32At(r, List);
    ref.entry = i32At(r, Entry);
    ref.flags = r[Flags];
    ref.baseRate = f32At(r, BaseRate) > 0.0f ? f32At(r, BaseRate) : 1.0f;
    ref.animationCount = i32At(r, AnimationCount);
    ref.animationMask = u32At(r, AnimationMask);
    ref.startAnimation = i32At(r, StartAnimation);
    for (u32 i = 0; i < ModelReference::SlotCount; ++i) {
        const u32 at = Animations + AnimationStride * i;
        ref.animations[i] = {i32At(r, at), i32At(r, at + 4), u32At(r, at + 8)};
    }
    return ref;
}

ParticleModelUnit::ParticleModelUnit() {
    identity(world);
}

bool ParticleModelUnit::setup(const u8* r, const Root& root) {
    release();
    if (r == nullptr || (r[ParticleModelRecord::Flags] & ParticleModelRecord::Valid) == 0) return false;
    // Its animation plays; an effect's models take no occlusion queries.
    if (!unit.setup(ParticleModelRecord::read(r), root,
                    ks::gfx::ModelCreateAnimation | ks::gfx::ModelCreateNoOcclusion))
        return false;
    unit.setSpeedFromReference();
    return true;
}

void ParticleModelUnit::computeMatrix(const Particle& p, f32 out[16]) {
    identity(out);
    p.computeWorldMatrix(out, Particle::MatrixRotation | Particle::MatrixScale | Particle::MatrixOrientation);
}

void ParticleModelUnit::advance(const Particle& p, f32 stepFrames) {
    if (unit.model == nullptr) return;
    computeMatrix(p, world);
    unit.update(stepFrames);
}

void ParticleModelUnit::setVisible(bool visible) {
    ks::gfx::Model* model = unit.model;
    if (model == nullptr) return;
    if (visible)
        model->flags &= ~ks::gfx::ModelHidden;
    else
        model->flags |= ks::gfx::ModelHidden;
}

void ParticleModelUnit::release() {
    unit.release();
    identity(world);
}

} // namespace ks::efx
