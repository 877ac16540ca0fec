#include "ks/gfx/ShaderGroup.h"

#include <cstring>
#include <new>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/archive/NameHash.h"
#include "ks/gfx/DelayDisposable.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"

namespace ks::gfx {

namespace {

constexpr u32 kTypeSHP = ks::archive::makeTypeTag('S', 'H', 'P', 0);
constexpr u64 kDescriptorSize = 0x109;

bool fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// Holds the last reference for one display frame.
class ShaderGroupDisposer : public DelayDisposableVsync {
public:
    explicit ShaderGroupDisposer(ShaderGroup* g) : group(g) {}
    ~ShaderGroupDisposer() override { drop(); }
    void dispose() override { drop(); }
    static void operator delete(void* p) { ks::memory::free(p); }

private:
    void drop() {
        if (ShaderGroup* g = group) {
            group = nullptr;
            g->setDisposeQueued(false);
            g->releaseReference();
        }
    }
    ShaderGroup* group;
};

} // namespace

ShaderGroup::ShaderGroup(u32 k, u8 f, const void* d, u32 count, ks::memory::MemoryPool* p)
    : kind(k), flag(f), descriptor(d), programCount(count), pool(p) {}

ShaderGroup::~ShaderGroup() {
    releaseSymbolTables();
    for (u32 i = builtCount; i-- > 0;)
        delete programs[i].shader;
    if (programs != nullptr) pool->free(programs);
}

void ShaderGroup::operator delete(void* p) {
    ks::memory::free(p);
}

ShaderGroup::Program* ShaderGroup::findProgram(const char* name) const {
    for (u32 i = 0; i < builtCount; ++i)
        if (std::strcmp(programs[i].name, name) == 0) return &programs[i];
    return nullptr;
}

namespace {

// Which table a symbol goes to; SymbolTableCount for none.
u32 tableOf(const ShaderSymbol& s) {
    if ((s.builtinFlags & ShaderSymbol::BuiltinFlag) != 0) return ShaderGroup::BuiltinTable;
    if (s.kind == ShaderSymbol::Uniform || s.kind == ShaderSymbol::StorageBuffer) return ShaderGroup::ValueTable;
    if (s.kind == ShaderSymbol::Texture) return ShaderGroup::SamplerTable;
    return ShaderGroup::SymbolTableCount;
}

} // namespace

void ShaderGroup::releaseSymbolTables() {
    for (SymbolTable& t : tables) {
        for (NameNode* head : t.buckets) {
            while (NameNode* n = head) {
                head = n->next;
                pool->free(n);
            }
        }
        if (t.unionRow != nullptr) pool->free(t.unionRow);
        if (t.rows != nullptr) pool->free(t.rows);
        t = SymbolTable{};
    }
}

u32 ShaderGroup::findSymbolIndex(u32 table, const char* name) const {
    if (table >= SymbolTableCount || name == nullptr) return 0xFFFFFFFFu;
    const u32 h = ks::archive::calcNameHash(name);
    for (const NameNode* n = tables[table].buckets[h % NameBuckets]; n != nullptr; n = n->next)
        if (n->hash == h && std::strcmp(n->name, name) == 0) return n->index;
    return 0xFFFFFFFFu;
}

ShaderSymbol* ShaderGroup::getUnionSymbol(u32 table, u32 index) const {
    return table < SymbolTableCount && index < tables[table].nameCount ? tables[table].unionRow[index] : nullptr;
}

ShaderSymbol* ShaderGroup::getRowSymbol(u32 table, u32 row, u32 index) const {
    if (table >= SymbolTableCount || row >= builtCount || index >= tables[table].nameCount) return nullptr;
    return tables[table].rows[u64{row} * tables[table].nameCount + index];
}

bool ShaderGroup::buildSymbolTables() {
    releaseSymbolTables();
    for (u32 r = 0; r < builtCount; ++r) {
        Shader* shader = getShader(r);
        for (u32 i = 0; shader != nullptr && i < shader->getSymbolCount(); ++i) {
            ShaderSymbol& s = shader->getSymbol(i);
            const u32 t = tableOf(s);
            if (t == SymbolTableCount || s.name == nullptr) continue;
            if (t != BuiltinTable) s.builtinFlags |= ShaderSymbol::InstanceManagedFlag;
            if (findSymbolIndex(t, s.name) != 0xFFFFFFFFu) continue;
            auto* n = static_cast<NameNode*>(pool->allocate(sizeof(NameNode), 16));
            if (n == nullptr) {
                releaseSymbolTables();
                return false;
            }
            const u32 h = ks::archive::calcNameHash(s.name);
            *n = NameNode{tables[t].buckets[h % NameBuckets], s.name, &s, tables[t].nameCount++, h};
            tables[t].buckets[h % NameBuckets] = n;
        }
    }
    for (SymbolTable& t : tables) {
        if (t.nameCount == 0) continue;
        t.unionRow = static_cast<ShaderSymbol**>(pool->allocateZeroed(sizeof(ShaderSymbol*) * t.nameCount, 16));
        t.rows = static_cast<ShaderSymbol**>(
            pool->allocateZeroed(sizeof(ShaderSymbol*) * u64{t.nameCount} * (builtCount != 0 ? builtCount : 1), 16));
        if (t.unionRow == nullptr || t.rows == nullptr) {
            releaseSymbolTables();
            return false;
        }
        for (NameNode* head : t.buckets)
            for (NameNode* n = head; n != nullptr; n = n->next)
                t.unionRow[n->index] = n->symbol;
    }
    for (u32 r = 0; r < builtCount; ++r) {
        Shader* shader = getShader(r);
        for (u32 i = 0; shader != nullptr && i < shader->getSymbolCount(); ++i) {
            ShaderSymbol& s = shader->getSymbol(i);
            const u32 t = tableOf(s);
            if (t == SymbolTableCount || s.name == nullptr) continue;
            const u32 index = findSymbolIndex(t, s.name);
            ShaderSymbol*& slot = tables[t].rows[u64{r} * tables[t].nameCount + index];
            if (slot == nullptr) slot = &s;
        }
    }
    return true;
}

i32 ShaderGroup::findRow(u32 variantKey) const {
    const u32 key = variantKey & value;
    for (const Program* p = variantBuckets[key % VariantBuckets]; p != nullptr; p = p->nextInBucket)
        if (p->variantKey == key) return static_cast<i32>(p - programs);
    return -1;
}

Shader* ShaderGroup::getShader(u32 row) const {
    if (row >= builtCount) return nullptr;
    if (db != nullptr && programs[row].id != kNoShaderId) return db->getShader(programs[row].id);
    return programs[row].shader;
}

Shader* ShaderGroup::findShader(const char* name) const {
    const Program* p = findProgram(name);
    return p != nullptr ? getShader(static_cast<u32>(p - programs)) : nullptr;
}

bool ShaderGroup::registerShaders(ShaderDb& database) {
    for (u32 i = 0; i < builtCount; ++i) {
        Program& p = programs[i];
        p.id = database.registerShader(kind, p.shader->getStage(), p.variantKey, p.shader->getData(), p.shader);
        if (p.id == kNoShaderId) {
            for (u32 j = 0; j < i; ++j)
                programs[j].id = kNoShaderId;
            return false;
        }
    }
    db = &database;
    return true;
}

ShaderGroup* instantiateShaderGroup(u32 kind, const void* archive, u64 size, ks::memory::MemoryPool* pool,
                                    RenderDev* device, std::string* error) {
    const u8* b = static_cast<const u8*>(archive);
    if (b == nullptr || size < 8 || std::memcmp(b, "ARC\0", 4) != 0 || ks::util::loadLE16(b + 4) != 0x0100) {
        fail(error, "not a shader archive (\"ARC\" version 0x0100)");
        return nullptr;
    }
    ks::archive::FoundEntry sarc{};
    if (ks::archive::findByTypeAndId(archive, sarc, ks::archive::kTypeSARC, 0, 0, size) == nullptr ||
        sarc.size < kDescriptorSize || std::memchr(sarc.data, 0, 256) == nullptr) {
        fail(error, "the shader archive has no group descriptor (\"SARC\")");
        return nullptr;
    }
    const u8* d = static_cast<const u8*>(sarc.data);
    const char* groupName = reinterpret_cast<const char*>(d);
    const u32 count = ks::util::loadLE32(d + 0x100);
    if (d[0x108] >= kShaderStageCount) {
        fail(error, std::string("shader group \"") + groupName + "\" is of no shader stage");
        return nullptr;
    }
    if (count > ShaderGroup::MaxPrograms) {
        fail(error, std::string("shader group \"") + groupName + "\" names too many programs");
        return nullptr;
    }
    if (pool == nullptr) return nullptr;
    registerBuiltinShaderFactories();
    ks::archive::FoundEntry saex{};
    ks::archive::findByTypeAndId(archive, saex, ks::archive::kTypeSAEX, 0, 0, size);
    ShaderGroup* group = new (pool, 16u) ShaderGroup(kind & 0xFF, d[0x108], d, count, pool);
    if (group == nullptr) return nullptr;
    group->addReference();
    if (count == 0) return group; // an empty group: nothing to walk or finish
    group->value = ks::util::loadLE32(d + 0x104);
    group->programs = static_cast<ShaderGroup::Program*>(pool->allocate(sizeof(ShaderGroup::Program) * count, 16));
    if (group->programs == nullptr) {
        group->releaseReference();
        return nullptr;
    }
    for (u32 id = 0; id < count; ++id) {
        ks::archive::FoundEntry shp{};
        std::string why;
        const std::string who = std::string("shader group \"") + groupName + "\", program " + std::to_string(id);
        if (ks::archive::findByTypeAndId(archive, shp, kTypeSHP, id, 0, size) == nullptr) {
            fail(error, who + ": no \"SHP\" entry");
            group->releaseReference();
            return nullptr;
        }
        // The program follows its variant key and byte size.
        const u8* payload = static_cast<const u8*>(shp.data);
        const u32 key = shp.size >= 8 ? ks::util::loadLE32(payload) : 0;
        const u64 programSize = shp.size >= 8 ? ks::util::loadLE32(payload + 4) : 0;
        ShaderGroup::Program* p = ::new (&group->programs[id])
            ShaderGroup::Program{shp.name, nullptr, key & group->value, kNoShaderId, nullptr};
        group->builtCount = id + 1;
        bool ok = false;
        if (shp.size < 8 || programSize > shp.size - 8)
            why = "the program's size runs past its entry";
        else if ((key & ~group->value) != 0)
            why = "variant key " + std::to_string(key) + " has bits outside the group's mask";
        else if (group->findRow(key) >= 0)
            why = "a second program for variant key " + std::to_string(key);
        else {
            // Material shaders are named after their kind; custom ones carry no key of their own.
            const bool material = kind <= shader_kind_builtin_pbr;
            ShaderCreateInfo info;
            info.data = payload + 8;
            info.size = programSize;
            info.stage = group->getStage();
            info.pool = pool;
            info.name = material ? "builtin" : groupName;
            info.kind = static_cast<u8>(kind);
            info.variantKey = material ? p->variantKey : 0xFFFFFFFFu;
            info.extension = saex.data;
            info.error = &why;
            p->shader = createShader(info);
            ok = p->shader != nullptr;
        }
        if (!ok) why = who + " (\"" + (shp.name != nullptr ? shp.name : "") + "\"): " + why;
        // The material kinds hold every subset of their masks: their variants link when first
        // drawn with. The others are built and checked now.
        if (ok && device != nullptr && device->isReady()) {
            if (kind <= shader_kind_builtin_pbr)
                p->shader->deferProgram(&p->shader->getFile(), device, groupName, shp.name);
            else
                ok = p->shader->buildProgram(p->shader->getFile(), *device, groupName, shp.name, &why);
        }
        if (!ok) {
            fail(error, why);
            group->releaseReference();
            return nullptr;
        }
        ShaderGroup::Program*& bucket = group->variantBuckets[p->variantKey % ShaderGroup::VariantBuckets];
        p->nextInBucket = bucket;
        bucket = p;
    }
    if (!group->buildSymbolTables()) {
        fail(error, std::string("shader group \"") + groupName + "\": no room for its symbol tables");
        group->releaseReference();
        return nullptr;
    }
    return group;
}

ShaderGroup* findShaderGroup(ShaderDb* db, u32 kind, const char* groupName, u32 stage) {
    return db != nullptr && groupName != nullptr && stage < kShaderStageCount
               ? static_cast<ShaderGroup*>(db->findGroup(kind, groupName, stage))
               : nullptr;
}

Shader* findGroupShader(ShaderDb* db, u32 kind, const char* groupName, const char* programName) {
    for (u32 stage = 0; stage < kShaderStageCount; ++stage)
        if (ShaderGroup* g = findShaderGroup(db, kind, groupName, stage))
            if (Shader* s = g->findShader(programName)) return s;
    return nullptr;
}

void releaseShaderGroup(ShaderGroup* group, u32 flags) {
    if (group == nullptr) return;
    Gfx* gfx = Gfx::getInstance();
    if ((flags & 1) != 0 && !group->isDisposeQueued() && gfx != nullptr && gfx->isDelayDisposeEnabled()) {
        ks::memory::MemoryPool* pool = gfx->getGenericPool();
        if (auto* disposer = pool != nullptr ? new (pool, 16u) ShaderGroupDisposer(group) : nullptr) {
            group->setDisposeQueued(true);
            gfx->addDelayDisposable(disposer);
            return;
        }
    }
    group->releaseReference();
}

} // namespace ks::gfx
