#include "ks/gfx/BuiltinTextureManager.h"

#include <cstring>
#include <new>

#include "ks/gfx/Gfx.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/TextureFormat.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

namespace {

struct Builtin {
    const char* name;
    u8 rgba[4];
};

// Entries 3, 5 and 6 are unused; 7 and 8 are volume textures, which this host does not make.
constexpr Builtin kBuiltins[BuiltinTextureManager::Count] = {
    {"white", {255, 255, 255, 255}},
    {"black", {0, 0, 0, 255}},
    {"gray", {128, 128, 128, 255}},
    {nullptr, {}},
    {"transparencyWhite", {255, 255, 255, 0}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
};

// The ids made, and the database they were made in: a new graphics system makes them again.
struct Table {
    const TextureDb* db = nullptr;
    i32 ids[BuiltinTextureManager::Count] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};
Table gTable;

bool stillThere(TextureDb& db, i32 id, const char* name) {
    if (id < 0) return false;
    const TextureDb::InstanceInfo* info = db.getInstance(static_cast<u32>(id));
    return info != nullptr && info->name != nullptr && std::strcmp(info->name, name) == 0;
}

i32 make(Gfx& gfx, TextureDb& db, const Builtin& b) {
    ks::memory::MemoryPool* pool = gfx.getPool();
    if (pool == nullptr) return -1;
    MutableTextureDesc d;
    d.name = b.name;
    d.width = d.height = 1;
    d.format = FormatR8G8B8A8;
    d.usage = MutableTexture::UsageProcessorWrite;
    void* m = pool->allocate(sizeof(MutableTexture), 16);
    if (m == nullptr) return -1;
    auto* t = ::new (m) MutableTexture(d, pool);
    t->addReference();
    i32 id = -1;
    if (t->isCreated()) {
        if (u8* texel = t->prepareStorage()) {
            std::memcpy(texel, b.rgba, 4);
            t->createNvnTexture();
            const i32 size[2] = {1, 1};
            const u32 added = db.addInstance(t, b.name, size);
            if (added != kInvalidTextureId) id = static_cast<i32>(added);
        }
    }
    t->releaseReference(); // the database holds it now, or it is gone
    return id;
}

} // namespace

const char* BuiltinTextureManager::getName(u32 index) {
    return index < Count ? kBuiltins[index].name : nullptr;
}

i32 BuiltinTextureManager::getTextureId(u32 index) {
    if (index >= Count || kBuiltins[index].name == nullptr) return -1;
    Gfx* gfx = Gfx::getInstance();
    TextureDb* db = gfx != nullptr ? gfx->getTextureDb() : nullptr;
    if (db == nullptr || !RenderDev::getInstance().isReady()) return -1;
    if (gTable.db != db) {
        gTable = Table{};
        gTable.db = db;
    }
    i32& id = gTable.ids[index];
    // An id of a database that went and came back at the same address names something else.
    if (!stillThere(*db, id, kBuiltins[index].name)) id = make(*gfx, *db, kBuiltins[index]);
    return id;
}

} // namespace ks::gfx
