#include "ks/gfx/model/MaterialShader.h"

#include <new>

#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/ShaderSymbolManager.h"
#include "ks/memory/Allocation.h"

namespace ks::gfx::mdl {

MaterialShader::MaterialShader(ks::memory::MemoryPool* p, u32 k, const char* name0, const char* name2)
    : pool(p), kind(k), instance(p) {
    Gfx* gfx = Gfx::getInstance();
    ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    const char* names[2] = {name0, name2};
    const u32 variants[2] = {0, 2};
    for (u32 i = 0; i < 2; ++i)
        if (names[i] != nullptr) setVariant(variants[i], findShaderGroup(db, kind, names[i], stageOf(variants[i])));
}

MaterialShader* MaterialShader::create(ks::memory::MemoryPool* p, u32 k, const char* name0, const char* name2) {
    return p != nullptr ? new (p, 16u) MaterialShader(p, k, name0, name2) : nullptr;
}

void MaterialShader::operator delete(void* p) {
    ks::memory::free(p);
}

void MaterialShader::setVariant(u32 variant, ShaderGroup* group) {
    if (variant >= VariantCount || variant == 1) return;
    // The instance takes its own reference; ours only spans the bind.
    if (group != nullptr) group->addReference();
    instance.bind(stageOf(variant), group, true);
    if (variant == 2) {
        const u32 i = FindNameInHashTable(instance.getSymbolManager(ShaderInstance::StageFragment), "sShadowCastId");
        shadowCastIndex = i != 0xFFFFFFFFu ? static_cast<i32>(i) : -1;
        setShadowCastId(shadowCastId);
    }
    if (group != nullptr) group->releaseReference();
}

void MaterialShader::setShadowCastId(i32 id) {
    shadowCastId = id;
    // The uniform's slot may be wider than the id (a padded vector): only the id is read.
    if (ShaderSymbolManager* manager = instance.getSymbolManager(ShaderInstance::StageFragment);
        manager != nullptr && shadowCastIndex >= 0)
        manager->setUniform(static_cast<u32>(shadowCastIndex), &shadowCastId, sizeof shadowCastId);
}

i32 MaterialShader::setTexture(u32 variant, const char* samplerName, i32 textureId) {
    if (!hasVariant(variant) || samplerName == nullptr || textureId < 0) return -1;
    const u32 i = ShaderInstance::setTexture(instance.getSymbolManager(stageOf(variant)), samplerName,
                                             static_cast<u32>(textureId));
    return i != 0xFFFFFFFFu ? static_cast<i32>(i) : -1;
}

i32 MaterialShader::setTexture(u32 variant, const char* samplerName, i32 textureId, const u32* samplerWords) {
    const i32 slot = setTexture(variant, samplerName, textureId);
    if (hasVariant(variant) && samplerName != nullptr && textureId >= 0)
        if (ShaderSymbolManager* m = instance.getSymbolManager(stageOf(variant))) m->setSamplerState(samplerName, samplerWords);
    return slot;
}

void MaterialShader::setUniform(u32 variant, u32 index, const void* source) {
    if (hasVariant(variant) && source != nullptr)
        ShaderInstance::setUniform(instance.getSymbolManager(stageOf(variant)), index, source);
}

void MaterialShader::setUniformByName(u32 variant, const char* name, const void* source) {
    if (!hasVariant(variant) || name == nullptr || source == nullptr) return;
    ShaderSymbolManager* manager = instance.getSymbolManager(stageOf(variant));
    ShaderInstance::setUniform(manager, FindNameInHashTable(manager, name), source);
}

u32 MaterialShader::uniformSize(u32 variant, const char* name) {
    if (!hasVariant(variant) || name == nullptr) return 0;
    ShaderSymbolManager* manager = instance.getSymbolManager(stageOf(variant));
    const ShaderSymbolManager::Uniform* u = manager != nullptr ? manager->getUniform(FindNameInHashTable(manager, name)) : nullptr;
    return u != nullptr && u->value != nullptr ? u->size : 0;
}

MaterialShader::ProgramPair MaterialShader::selectPrograms(u32 deviceKey) {
    instance.selectVariants(deviceKey);
    return {instance.getSelectedShader(ShaderInstance::StageVertex),
            instance.getSelectedShader(ShaderInstance::StageFragment)};
}

void MaterialShader::uploadUniforms(RenderDev& device) {
    instance.uploadSymbols(device);
}

} // namespace ks::gfx::mdl
