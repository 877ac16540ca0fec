#include "ks/gfx/ShaderSymbolManager.h"

#include <cstring>

#include "ks/gfx/Shader.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

ShaderSymbolManager::ShaderSymbolManager(Shader* s, ks::memory::MemoryPool* p) : shader(s), pool(p) {
    if (shader == nullptr || pool == nullptr || shader->getSymbolCount() == 0) return;
    const u32 n = shader->getSymbolCount();
    values = static_cast<u8*>(pool->allocateZeroed(u64{n} * ValueSize, 16));
    set = static_cast<u8*>(pool->allocateZeroed(n, 8));
    if (values == nullptr || set == nullptr) {
        if (values != nullptr) pool->free(values);
        if (set != nullptr) pool->free(set);
        values = set = nullptr;
        return;
    }
    count = n;
}

ShaderSymbolManager::~ShaderSymbolManager() {
    if (values != nullptr) pool->free(values);
    if (set != nullptr) pool->free(set);
}

void ShaderSymbolManager::operator delete(void* p) {
    ks::memory::free(p);
}

i32 ShaderSymbolManager::setValueByName(const char* name, const void* value) {
    if (name == nullptr || value == nullptr || count == 0) return -1;
    for (u32 i = 0; i < count; ++i) {
        const ShaderSymbol& s = shader->getSymbol(i);
        if (s.name == nullptr || std::strcmp(s.name, name) != 0) continue;
        std::memcpy(values + u64{i} * ValueSize, value, ValueSize);
        set[i] = 1;
        return static_cast<i32>(i);
    }
    return -1;
}

void ShaderSymbolManager::apply() {
    for (u32 i = 0; i < count; ++i)
        if (set[i]) {
            ShaderSymbol* s = shader->findSymbol(shader->getSymbol(i).name);
            if (s != nullptr) s->source = values + u64{i} * ValueSize;
        }
}

const u8* ShaderSymbolManager::getValue(u32 slot) const {
    return slot < count ? values + u64{slot} * ValueSize : nullptr;
}

} // namespace ks::gfx
