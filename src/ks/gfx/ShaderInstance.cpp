#include "ks/gfx/ShaderInstance.h"

#include <atomic>
#include <new>

#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/ShaderSymbolManager.h"
#include "ks/memory/Allocation.h"
#include "nn/diag/Log.h"

namespace ks::gfx {

ShaderInstance::ShaderInstance(ks::memory::MemoryPool* p) : pool(p) {}

ShaderInstance::~ShaderInstance() {
    for (u32 s = StageCount; s-- > 0;) {
        StageBinding& b = stages[s];
        if (b.symbolManager != nullptr) b.symbolManager->releaseReference();
        if (b.group != nullptr) releaseShaderGroup(b.group, 1);
        b = StageBinding{};
    }
}

void ShaderInstance::operator delete(void* p) {
    ks::memory::free(p);
}

bool ShaderInstance::setupFromDb(u32 stage, const char* groupName, bool withSymbols, u32 kind) {
    if (stage >= StageCount || groupName == nullptr) return false;
    Gfx* gfx = Gfx::getInstance();
    ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    if (db == nullptr) {
        pending[stage] = Pending{groupName, kind, withSymbols};
        return false;
    }
    ShaderGroup* group = findShaderGroup(db, kind, groupName, stage);
    // A stage without a group tries again once its archive may have been read.
    pending[stage] =
        group == nullptr && stages[stage].group == nullptr ? Pending{groupName, kind, withSymbols} : Pending{};
    if (group == nullptr) return false;
    bind(stage, group, withSymbols);
    return true;
}

void ShaderInstance::resolvePending(u32 stage) {
    const Pending p = pending[stage];
    if (p.groupName != nullptr) setupFromDb(stage, p.groupName, p.withSymbols, p.kind);
}

void ShaderInstance::bind(u32 stage, ShaderGroup* group, bool withSymbols) {
    if (stage >= StageCount) return;
    StageBinding& b = stages[stage];
    if (group != nullptr) group->addReference();
    if (b.group != nullptr) releaseShaderGroup(b.group, 1);
    b.group = group;
    b.row = 0;
    selectedIds[stage] = 0xFFFFFFFFu;
    if (!withSymbols || group == nullptr ||
        (group->getSymbolCount(ShaderGroup::ValueTable) == 0 && group->getSymbolCount(ShaderGroup::SamplerTable) == 0))
        return;
    ks::memory::MemoryPool* from = pool;
    if (from == nullptr)
        if (Gfx* gfx = Gfx::getInstance()) from = gfx->getGenericPool();
    auto* manager = from != nullptr ? new (from, 16u) ShaderSymbolManager(from, group) : nullptr;
    if (manager == nullptr) return; // no room: the stage keeps its manager
    manager->addReference();
    if (b.symbolManager != nullptr) b.symbolManager->releaseReference();
    b.symbolManager = manager;
}

ShaderGroup* ShaderInstance::getGroup(u32 stage) {
    if (stage >= StageCount) return nullptr;
    if (stages[stage].group == nullptr) resolvePending(stage);
    return stages[stage].group;
}

ShaderSymbolManager* ShaderInstance::getSymbolManager(u32 stage) {
    return getGroup(stage) != nullptr ? stages[stage].symbolManager : nullptr;
}

void ShaderInstance::setUniform(ShaderSymbolManager* manager, u32 index, const void* source) {
    if (manager != nullptr && index != 0xFFFFFFFFu) manager->setUniform(index, source);
}

u32 ShaderInstance::setTexture(ShaderSymbolManager* manager, const char* samplerName, u32 textureId) {
    return manager != nullptr ? manager->setTexture(samplerName, textureId) : 0xFFFFFFFFu;
}

Shader* ShaderInstance::getProgram(u32 stage, u32 variant) {
    ShaderGroup* g = getGroup(stage);
    if (g == nullptr || g->getBuiltCount() == 0) return nullptr;
    const u32 row = variant < g->getBuiltCount() ? variant : g->getBuiltCount() - 1;
    stages[stage].row = row;
    selectedIds[stage] = g->getShaderId(row);
    return g->getShader(row);
}

u32 ShaderInstance::getProgramCount(u32 stage) {
    ShaderGroup* g = getGroup(stage);
    return g != nullptr ? g->getBuiltCount() : 0;
}

namespace {

// Points the symbol at the instance's value when the instance holds one.
bool takeHeldValue(ShaderSymbol& s, const ShaderSymbolManager::Uniform& u) {
    if (u.held == 0 || u.value == nullptr) return false;
    s.source = u.value;
    s.instanceBound = 1;
    return true;
}

} // namespace

void ShaderInstance::selectVariants(u32 variantKey) {
    for (u32 stage = 0; stage < StageCount; ++stage) {
        ShaderGroup* g = getGroup(stage);
        StageBinding& b = stages[stage];
        if (g == nullptr || g->getBuiltCount() == 0) {
            b.row = 0;
            selectedIds[stage] = kNoShaderId;
            continue;
        }
        const i32 found = g->findRow(variantKey);
        b.row = found >= 0 ? static_cast<u32>(found) : 0;
        if (b.row != 0) {
            static std::atomic<bool> told{false};
            if (!told.exchange(true))
                nn::diag::LogVerbose(1, "gfx: draw-state variant key 0x%06x selects row %u of group \"%s\" (stage %u)",
                                     variantKey & 0xFFFFFFu, b.row, g->getName(), stage);
        }
        selectedIds[stage] = g->getShaderId(b.row);
        ShaderSymbolManager* m = b.symbolManager;
        if (m == nullptr) continue;
        for (u32 i = 0; i < m->getUniformCount(); ++i) {
            ShaderSymbol* s = g->getRowSymbol(ShaderGroup::ValueTable, b.row, i);
            if (s == nullptr) continue;
            if (takeHeldValue(*s, *m->getUniform(i))) {
                if (s->block != nullptr) s->block->dirty = 1;
            } else if (s->instanceBound != 0) {
                // Another instance's value: this one has none for it.
                s->source = nullptr;
                s->instanceBound = 0;
            }
        }
        for (u32 i = 0; i < m->getSamplerCount(); ++i) {
            ShaderSymbol* s = g->getRowSymbol(ShaderGroup::SamplerTable, b.row, i);
            if (s == nullptr) continue;
            const ShaderSymbolManager::Sampler& e = *m->getSampler(i);
            const u32 id = e.texture;
            if (id != 0xFFFFFFFFu) {
                const Texture* t = resolveTextureInstance(id);
                // A texture still loading binds nothing yet.
                s->texture = t != nullptr && t->isValid() ? t : nullptr;
                s->instanceBound = 1;
                s->samplerOverride = e.samplerOverride;
                s->samplerWords[0] = e.samplerWords[0];
                s->samplerWords[1] = e.samplerWords[1];
            } else if (s->instanceBound != 0) {
                s->texture = nullptr;
                s->instanceBound = 0;
            }
        }
    }
}

Shader* ShaderInstance::getSelectedShader(u32 stage) {
    ShaderGroup* g = getGroup(stage);
    return g != nullptr ? g->getShader(stages[stage].row) : nullptr;
}

void ShaderInstance::uploadStageSymbols(u32 stage, RenderDev&) {
    if (stage >= StageCount) return;
    StageBinding& b = stages[stage];
    ShaderGroup* g = b.group;
    ShaderSymbolManager* m = b.symbolManager;
    if (g == nullptr || m == nullptr) return;
    for (u32 i = 0; i < m->getUniformCount(); ++i) {
        ShaderSymbol* s = g->getRowSymbol(ShaderGroup::ValueTable, b.row, i);
        if (s == nullptr) continue;
        // A value set since the selection (by the draw itself) is taken as well.
        takeHeldValue(*s, *m->getUniform(i));
        if (!s->active || s->instanceBound == 0) continue;
        s->apply();
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            nn::diag::LogVerbose(1, "gfx: shader instance values drawn: \"%s\" of group \"%s\" (stage %u, row %u)",
                                 s->name != nullptr ? s->name : "", g->getName(), stage, b.row);
    }
    for (u32 i = 0; i < m->getSamplerCount(); ++i) {
        ShaderSymbol* s = g->getRowSymbol(ShaderGroup::SamplerTable, b.row, i);
        if (s != nullptr && s->active && s->instanceBound != 0) s->apply();
    }
}

void ShaderInstance::uploadSymbols(RenderDev& device) {
    for (u32 stage = 0; stage < StageCount; ++stage)
        uploadStageSymbols(stage, device);
}

const char* ShaderInstance::getGroupName(u32 stage) const {
    if (stage >= StageCount) return nullptr;
    if (stages[stage].group != nullptr) return stages[stage].group->getName();
    return pending[stage].groupName;
}

bool ShaderInstance::isBound(u32 stage) const {
    return stage < StageCount && stages[stage].group != nullptr;
}

} // namespace ks::gfx
