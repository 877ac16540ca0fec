#include "ks/efx/ModelUnit.h"

#include <cstring>
#include <new>

#include "ks/efx/Base.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/Root.h"
#include "ks/efx/Sys.h"
#include "ks/efx/Transform.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/model/Model.h"
#include "ks/math/Ease.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"

namespace ks::efx {

ModelReference readModelReference(const u8* at) {
    ModelReference ref;
    if (at == nullptr) return ref;
    ref.list = i32At(at, 0);
    ref.entry = i32At(at, 4);
    ref.flags = u32At(at, 8);
    ref.baseRate = f32At(at, 12) > 0.0f ? f32At(at, 12) : 1.0f;
    ref.animationCount = i32At(at, 16);
    ref.animationMask = u32At(at, 20);
    ref.startAnimation = i32At(at, 24);
    for (u32 i = 0; i < ModelReference::SlotCount; ++i)
        ref.animations[i] = {i32At(at, 28 + 12 * i), i32At(at, 32 + 12 * i), u32At(at, 36 + 12 * i)};
    return ref;
}

void ModelFader::fadeTo(f32 to, f32 frames) {
    start = current;
    target = to;
    elapsed = 0.0f;
    duration = frames;
    easing = 0;
    changed = pending = 1;
}

void ModelFader::setAt(f32 value) {
    start = current = target = value;
    elapsed = duration = 0.0f;
    changed = pending = 1;
    if (animation != nullptr) animation->weight = value;
}

void ModelFader::step(f32 frames) {
    if (animation == nullptr) return;
    if (duration == 0.0f) {
        if (pending != 0) {
            pending = 0;
            if (changed != 0) animation->weight = current;
        } else {
            changed = 0;
        }
        return;
    }
    f32 e = elapsed + frames;
    e = e < 0.0f ? 0.0f : e > duration ? duration : e;
    if (e == elapsed && pending == 0) {
        changed = 0;
        return;
    }
    elapsed = e;
    // Easing 0 and any number outside the curves are linear.
    const f32 t = e <= 0.0f ? 0.0f : e >= duration ? 1.0f : ks::math::ease(easing, e / duration);
    current = start + t * (target - start);
    changed = 1;
    pending = 0;
    animation->weight = current;
}

namespace {

// The resource entry's name (the registration's key).
const char* entryName(const Root& root, const ResourceReference& ref, const void** entryOut) {
    if (root.effect == nullptr) return nullptr;
    const u8* e =
        static_cast<const u8*>(findResourceEntry(root.effect->resourceLists(), EffectRecord::ResourceListCount, ref));
    if (entryOut != nullptr) *entryOut = e;
    return e != nullptr ? reinterpret_cast<const char*>(load64(e + 40)) : nullptr;
}

const NamedAsset* assetOf(const Root& root, const ResourceReference& ref, const void** entryOut = nullptr) {
    const char* name = entryName(root, ref, entryOut);
    const ResourceManager* resources = ResourceManager::getInstance();
    return name != nullptr && resources != nullptr ? resources->modelOf(name) : nullptr;
}

u8 optionOf(u32 flags) {
    return (flags & 0x20u) != 0 ? 1 : 0;
}

} // namespace

bool ModelUnit::setup(const ModelReference& ref, const Root& owner, u32 createFlags) {
    release();
    speed = 1.0f;
    current = -1;
    if (!ref.valid()) return false;
    const void* found = nullptr;
    const NamedAsset* asset = assetOf(owner, {ref.list, ref.entry, 1}, &found);
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (asset == nullptr || asset->modelData == nullptr || asset->modelSize == 0 || asset->modelId == -1 ||
        gfx == nullptr)
        return false;
    SysLock lock;
    pool = gfx->getPool();
    ks::gfx::ModelCreateDesc desc;
    desc.resource = asset->modelData;
    desc.resourceSize = asset->modelSize;
    desc.name = asset->name;
    desc.pool = pool;
    desc.flags = createFlags;
    model = ks::gfx::Model::createAndSetup(desc, asset->modelId);
    if (model == nullptr) return false;
    reference = ref;
    hasReference = true;
    entry = found;
    if (ks::gfx::ModelAnim* a = model->getAnimation()) {
        a->addReference();
        base.animation = a;
        a->speed = ref.baseRate > 0.0f ? ref.baseRate : 1.0f;
        a->applyFlags = optionOf(ref.flags);
        base.elapsed = 0.0f;
        base.setAt(1.0f);
    }
    if (ref.animationCount != 0) {
        if (slots == nullptr) {
            void* m = pool->allocate(sizeof(Slot) * ModelReference::SlotCount, 16);
            if (m != nullptr) {
                slots = static_cast<Slot*>(m);
                for (u32 i = 0; i < ModelReference::SlotCount; ++i)
                    ::new (slots + i) Slot();
                slotCount = ModelReference::SlotCount;
            }
        }
        for (u32 i = 0; i < slotCount; ++i) {
            if ((ref.animationMask >> i & 1u) == 0) continue;
            const NamedAsset* anm = assetOf(owner, ref.animations[i]);
            if (anm == nullptr || anm->modelData == nullptr) continue;
            ks::gfx::ModelAnimLoadOptions options;
            options.kindMask = 0xF;
            ks::gfx::ModelAnim* a = ks::gfx::loadModelAnim(*model, anm->modelData, anm->modelSize, pool, options);
            // A blob that is no animation plays as one without tracks.
            if (a == nullptr)
                if (void* m = pool->allocate(sizeof(ks::gfx::ModelAnim), 16)) a = ::new (m) ks::gfx::ModelAnim();
            if (a == nullptr) continue;
            a->addReference();
            a->speed = slots[i].rate;
            a->applyFlags = optionOf(ref.flags);
            Slot& s = slots[i];
            s.fader.animation = a;
            s.fader.start = s.fader.current = s.fader.target = s.fader.elapsed = s.fader.duration = 0.0f;
            s.fader.changed = s.fader.pending = 1;
            a->weight = 0.0f;
        }
    }
    if (ref.startAnimation >= 0) play(ref.startAnimation, 0.0f, 0.0f);
    return true;
}

bool ModelUnit::play(i32 slot, f32 blendFrames, f32 speed_) {
    if (model == nullptr) return false;
    const i32 previous = current;
    current = slot;
    if (blendFrames > 0.0f) {
        if (previous < 0)
            base.fadeTo(0.0f, blendFrames);
        else if (previous != slot && static_cast<u32>(previous) < slotCount)
            slots[previous].fader.fadeTo(0.0f, blendFrames);
    }
    ks::gfx::ModelAnimatorList& animators = model->getAnimators();
    ModelFader* in = nullptr;
    if (slot >= 0 && static_cast<u32>(slot) < slotCount && slots[slot].fader.animation != nullptr)
        in = &slots[slot].fader;
    else if (base.animation != nullptr)
        in = &base;
    if (in == nullptr) return false;
    if (blendFrames > 0.0f) {
        in->fadeTo(1.0f, blendFrames);
    } else {
        animators.detachAll(*model);
        in->setAt(1.0f);
    }
    animators.attach(*model, in->animation, 0);
    if (speed_ > 0.0f) in->animation->speed = speed_;
    nn::diag::LogVerbose(2, "efx: model %s plays %s%d over %.0f frames at speed %.2f", model->getName(),
                         in == &base ? "its base animation, asked for slot " : "slot ", slot, blendFrames,
                         in->animation->speed);
    return true;
}

void ModelUnit::update(f32 step) {
    if (model == nullptr) return;
    base.step(step);
    for (u32 i = 0; i < slotCount; ++i)
        slots[i].fader.step(step);
    const f32 dt = step * speed;
    if (base.animation != nullptr && base.animation->weight > 0.0f) base.animation->update(dt);
    for (u32 i = 0; i < slotCount; ++i)
        if (ks::gfx::ModelAnim* a = slots[i].fader.animation; a != nullptr && a->weight > 0.0f) a->update(dt);
    model->applyAnimators();
}

u32 ModelUnit::constrain(Transform& t, f32 step, i32 node, u32 constraintFlags) {
    if (model == nullptr) return 0;
    if (base.animation != nullptr && base.animation->weight > 0.0f) base.animation->update(step);
    for (u32 i = 0; i < slotCount; ++i)
        if (ks::gfx::ModelAnim* a = slots[i].fader.animation; a != nullptr && a->weight > 0.0f) a->update(step);
    model->applyAnimators();
    model->setWorldMatrix(t.localMatrix, {true, true});
    if (base.animation != nullptr) {
        base.animation->speed = speed;
        base.animation->applyFlags = optionOf(constraintFlags);
    }
    if (node >= 0 && node < model->getNodeCount()) std::memcpy(t.localMatrix, model->getNodeWorldMatrix(node), 64);
    return 1;
}

void ModelUnit::setSpeedFromReference() {
    if (hasReference) speed = reference.baseRate;
}

void ModelUnit::release() {
    if (model != nullptr) {
        SysLock lock;
        if (base.animation != nullptr) base.animation->releaseReference();
        base = ModelFader{};
        if (slots != nullptr) {
            for (u32 i = 0; i < slotCount; ++i) {
                if (slots[i].fader.animation != nullptr) slots[i].fader.animation->releaseReference();
                slots[i].~Slot();
            }
            ks::memory::free(slots);
        }
        slots = nullptr;
        slotCount = 0;
        // A last reference hands the model to the graphics system's delayed disposal.
        model->releaseReference();
        model = nullptr;
    }
    reference = ModelReference{};
    hasReference = false;
    entry = nullptr;
    current = -1;
}

f32 ModelUnit::weightOf(i32 slot) const {
    const ks::gfx::ModelAnim* a = animationOf(slot);
    return a != nullptr ? a->weight : 0.0f;
}

ks::gfx::ModelAnim* ModelUnit::animationOf(i32 slot) const {
    if (slot < 0) return base.animation;
    return static_cast<u32>(slot) < slotCount ? slots[slot].fader.animation : nullptr;
}

} // namespace ks::efx
