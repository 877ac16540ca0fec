#include "ks/gfx/ShaderInstance.h"

#include "ks/gfx/Gfx.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/memory/Allocation.h"

namespace ks::gfx {

ShaderInstance::~ShaderInstance() {
    unbind(vertex);
    unbind(fragment);
}

void ShaderInstance::operator delete(void* p) {
    ks::memory::free(p);
}

ShaderInstance::StageBinding* ShaderInstance::binding(u32 stage) {
    return stage == StageVertex ? &vertex : stage == StageFragment ? &fragment : nullptr;
}

const ShaderInstance::StageBinding* ShaderInstance::binding(u32 stage) const {
    return stage == StageVertex ? &vertex : stage == StageFragment ? &fragment : nullptr;
}

void ShaderInstance::unbind(StageBinding& b) {
    ShaderGroup* g = b.group;
    b = StageBinding{};
    if (g != nullptr) releaseShaderGroup(g);
}

bool ShaderInstance::setupFromDb(u32 stage, const char* groupName, u32 flags, u32 pack) {
    StageBinding* b = binding(stage);
    if (b == nullptr || groupName == nullptr) return false;
    unbind(*b);
    b->groupName = groupName;
    b->flags = flags;
    b->pack = pack;
    return resolve(stage, *b);
}

bool ShaderInstance::resolve(u32 stage, StageBinding& b) {
    if (b.group != nullptr) return true;
    if (b.groupName == nullptr) return false;
    Gfx* gfx = Gfx::getInstance();
    ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    if (db == nullptr) return false;
    const ShaderDb::ArchiveEntry* e = db->find(b.pack, 0, b.groupName);
    // Without the instantiate flag only a group the database has made already is taken.
    if (e == nullptr || ((b.flags & SetupInstantiate) == 0 && e->group == nullptr)) return false;
    auto* g = static_cast<ShaderGroup*>(db->findGroup(b.pack, b.groupName, 0));
    if (g == nullptr) return false;
    u32 n = 0;
    for (u32 i = 0; i < g->getBuiltCount() && n < MaxStagePrograms; ++i) {
        Shader* s = g->getShader(i);
        if (s != nullptr && s->getStage() == stage) b.programs[n++] = s;
    }
    if (n == 0) return false;
    g->addReference();
    b.group = g;
    b.programCount = n;
    return true;
}

Shader* ShaderInstance::getProgram(u32 stage, u32 variant) {
    StageBinding* b = binding(stage);
    if (b == nullptr || !resolve(stage, *b)) return nullptr;
    return b->programs[variant < b->programCount ? variant : b->programCount - 1];
}

u32 ShaderInstance::getProgramCount(u32 stage) {
    StageBinding* b = binding(stage);
    return b != nullptr && resolve(stage, *b) ? b->programCount : 0;
}

const char* ShaderInstance::getGroupName(u32 stage) const {
    const StageBinding* b = binding(stage);
    return b != nullptr ? b->groupName : nullptr;
}

bool ShaderInstance::isBound(u32 stage) const {
    const StageBinding* b = binding(stage);
    return b != nullptr && b->group != nullptr;
}

} // namespace ks::gfx
