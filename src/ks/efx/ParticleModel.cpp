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

ParticleModelUnit::ParticleModelUnit() {
    identity(world);
}

bool ParticleModelUnit::setup(const u8* r, const Root& root) {
    release();
    if (r == nullptr || (r[ParticleModelRecord::Flags] & ParticleModelRecord::Valid) == 0 || root.effect == nullptr)
        return false;
    const ResourceReference ref{i32At(r, ParticleModelRecord::List), i32At(r, ParticleModelRecord::Entry), 1};
    const u8* entry =
        static_cast<const u8*>(findResourceEntry(root.effect->resourceLists(), EffectRecord::ResourceListCount, ref));
    const char* name = entry != nullptr ? reinterpret_cast<const char*>(load64(entry + 40)) : nullptr;
    const ResourceManager* resources = ResourceManager::getInstance();
    const NamedAsset* asset = name != nullptr && resources != nullptr ? resources->modelOf(name) : nullptr;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (asset == nullptr || asset->modelId == -1 || gfx == nullptr) return false;
    ks::gfx::ModelCreateDesc desc;
    desc.resource = asset->modelData;
    desc.resourceSize = asset->modelSize;
    desc.name = asset->name;
    desc.pool = gfx->getPool();
    // Its animation plays; an effect's models take no occlusion queries.
    desc.flags = ks::gfx::ModelCreateAnimation | ks::gfx::ModelCreateNoOcclusion;
    model = ks::gfx::Model::createAndSetup(desc, asset->modelId);
    if (model == nullptr) return false;
    const f32 rate = f32At(r, ParticleModelRecord::BaseRate);
    speed = rate > 0.0f ? rate : 1.0f;
    if (ks::gfx::ModelAnim* a = model->getAnimation()) a->speed = 1.0f;
    return true;
}

void ParticleModelUnit::computeMatrix(const Particle& p, f32 out[16]) {
    identity(out);
    p.computeWorldMatrix(out, Particle::MatrixRotation | Particle::MatrixScale | Particle::MatrixOrientation);
}

void ParticleModelUnit::advance(const Particle& p, f32 stepFrames) {
    if (model == nullptr) return;
    computeMatrix(p, world);
    if (ks::gfx::ModelAnim* a = model->getAnimation()) a->update(stepFrames * speed);
    model->applyAnimators();
}

void ParticleModelUnit::setVisible(bool visible) {
    if (model == nullptr) return;
    if (visible)
        model->flags &= ~ks::gfx::ModelHidden;
    else
        model->flags |= ks::gfx::ModelHidden;
}

void ParticleModelUnit::release() {
    if (model == nullptr) return;
    model->releaseReference();
    model = nullptr;
    speed = 1.0f;
    identity(world);
}

} // namespace ks::efx
