#include "ks/gfx/ShaderSymbolManager.h"

#include <cstring>

#include "ks/gfx/Gfx.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/TextureDb.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

ShaderSymbolManager::ShaderSymbolManager(ks::memory::MemoryPool* p, ShaderGroup* g) : group(g), pool(p) {
    if (group == nullptr) return;
    group->addReference();
    buildGroupEntries();
}

ShaderSymbolManager::~ShaderSymbolManager() {
    releaseGroupEntries();
    if (group != nullptr) releaseShaderGroup(group);
}

namespace {

// Minification 5, magnification 1, no anisotropy, wrap S and T 1, wrap R 0, no bias, border 0.
constexpr u8 kDefaultSamplerDescription[16] = {5, 1, 0, 1, 1, 0};

} // namespace

void ShaderSymbolManager::buildGroupEntries() {
    if (pool == nullptr || group->getBuiltCount() == 0) return;
    releaseGroupEntries();
    const u32 nu = group->getSymbolCount(ShaderGroup::ValueTable);
    const u32 ns = group->getSymbolCount(ShaderGroup::SamplerTable);
    if (nu != 0) uniforms = static_cast<Uniform*>(pool->allocateZeroed(sizeof(Uniform) * nu, 16));
    if (ns != 0) samplers = static_cast<Sampler*>(pool->allocateZeroed(sizeof(Sampler) * ns, 16));
    if (uniforms != nullptr) uniformCount = nu;
    if (samplers != nullptr) samplerCount = ns;
    for (u32 i = 0; i < uniformCount; ++i) {
        const ShaderSymbol* s = group->getUnionSymbol(ShaderGroup::ValueTable, i);
        const u16 size = s != nullptr ? s->size : 0;
        // An entry without room keeps no storage, and setUniform leaves it alone.
        u8* value = size != 0 ? static_cast<u8*>(pool->allocateZeroed(size, 64)) : nullptr;
        uniforms[i] = Uniform{value, static_cast<u16>(value != nullptr ? size : 0), 0};
        // A symbol with an initial value starts from its block's shadow copy of it.
        if (value != nullptr && s->hasInitialValue != 0 && s->block != nullptr && s->block->data != nullptr &&
            u32{s->offset} + size <= s->block->fullSize) {
            std::memcpy(value, s->block->data + s->offset, size);
            uniforms[i].held = 1;
        }
    }
    for (u32 i = 0; i < samplerCount; ++i) {
        const ShaderSymbol* s = group->getUnionSymbol(ShaderGroup::SamplerTable, i);
        samplers[i].name = s != nullptr ? s->name : nullptr;
        samplers[i].texture = 0xFFFFFFFFu;
        std::memcpy(samplers[i].description, kDefaultSamplerDescription, sizeof kDefaultSamplerDescription);
        samplers[i].samplerWords[0] = samplers[i].samplerWords[1] = 0;
        samplers[i].samplerOverride = 0;
    }
}

void ShaderSymbolManager::releaseGroupEntries() {
    // The group's symbols that a draw pointed at these values let go of them first.
    for (u32 row = 0; group != nullptr && row < group->getBuiltCount(); ++row)
        for (u32 i = 0; i < uniformCount; ++i) {
            ShaderSymbol* s = group->getRowSymbol(ShaderGroup::ValueTable, row, i);
            if (s != nullptr && s->instanceBound != 0 && uniforms[i].value != nullptr && s->source == uniforms[i].value) {
                s->source = nullptr;
                s->instanceBound = 0;
            }
        }
    // A texture the manager held may go with it; the next draw's selection binds again.
    for (u32 row = 0; group != nullptr && row < group->getBuiltCount(); ++row)
        for (u32 i = 0; i < samplerCount; ++i) {
            ShaderSymbol* s = group->getRowSymbol(ShaderGroup::SamplerTable, row, i);
            if (s != nullptr && s->instanceBound != 0 && samplers[i].texture != 0xFFFFFFFFu) {
                s->texture = nullptr;
                s->instanceBound = 0;
            }
        }
    for (u32 i = 0; i < uniformCount; ++i)
        if (uniforms[i].value != nullptr) pool->free(uniforms[i].value);
    if (uniforms != nullptr) pool->free(uniforms);
    for (u32 i = 0; i < samplerCount; ++i)
        setTexture(samplers[i].name, 0xFFFFFFFFu);
    if (samplers != nullptr) pool->free(samplers);
    uniforms = nullptr;
    samplers = nullptr;
    uniformCount = samplerCount = 0;
}

void ShaderSymbolManager::setUniform(u32 index, const void* source) {
    if (index >= uniformCount || source == nullptr || uniforms[index].value == nullptr) return;
    std::memcpy(uniforms[index].value, source, uniforms[index].size);
    uniforms[index].held = 1;
}

void ShaderSymbolManager::setUniform(u32 index, const void* source, u32 sourceSize) {
    if (index >= uniformCount || source == nullptr || uniforms[index].value == nullptr) return;
    const u32 size = uniforms[index].size;
    const u32 taken = sourceSize < size ? sourceSize : size;
    std::memcpy(uniforms[index].value, source, taken);
    if (taken < size) std::memset(static_cast<u8*>(uniforms[index].value) + taken, 0, size - taken);
    uniforms[index].held = 1;
}

u32 ShaderSymbolManager::setTexture(const char* samplerName, u32 textureId) {
    if (group == nullptr) return 0xFFFFFFFFu;
    const u32 index = group->findSymbolIndex(ShaderGroup::SamplerTable, samplerName);
    if (index >= samplerCount) return 0xFFFFFFFFu;
    Sampler& e = samplers[index];
    if (e.texture == textureId) return 0xFFFFFFFFu;
    Gfx* gfx = Gfx::getInstance();
    TextureDb* db = gfx != nullptr ? gfx->getTextureDb() : nullptr;
    if (e.texture != 0xFFFFFFFFu && db != nullptr) db->unrefInstance(e.texture);
    e.texture = textureId;
    if (textureId != 0xFFFFFFFFu && db != nullptr) db->addInstanceReference(textureId);
    return index;
}

void ShaderSymbolManager::setSamplerState(const char* samplerName, const u32* words) {
    if (group == nullptr) return;
    const u32 index = group->findSymbolIndex(ShaderGroup::SamplerTable, samplerName);
    if (index >= samplerCount) return;
    Sampler& e = samplers[index];
    e.samplerOverride = words != nullptr ? 1 : 0;
    e.samplerWords[0] = words != nullptr ? words[0] : 0;
    e.samplerWords[1] = words != nullptr ? words[1] : 0;
}

u32 FindNameInHashTable(const ShaderSymbolManager* manager, const char* name) {
    if (manager == nullptr || manager->getGroup() == nullptr) return 0xFFFFFFFFu;
    return manager->getGroup()->findSymbolIndex(ShaderGroup::ValueTable, name);
}

void ShaderSymbolManager::operator delete(void* p) {
    ks::memory::free(p);
}

} // namespace ks::gfx
