// Texture instances looked up and released by id, with the delayed disposal of textures the GPU
// may still sample.
#include <new>

#include "ks/gfx/DelayDisposable.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureDb.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

namespace {

// Holds the last reference of a texture until the tick after next.
class TextureDelayDisposer : public DelayDisposableVsync {
public:
    explicit TextureDelayDisposer(TextureRef* t) : DelayDisposableVsync(1), texture(t) {}
    ~TextureDelayDisposer() override { drop(); }
    void dispose() override { drop(); }
    static void operator delete(void* p) { ks::memory::free(p); }

private:
    void drop() {
        if (TextureRef* t = texture) {
            texture = nullptr;
            t->releaseReference();
        }
    }
    TextureRef* texture;
};

TextureDb* databaseOf(Gfx* gfx) {
    return gfx != nullptr ? gfx->getTextureDb() : nullptr;
}

} // namespace

TextureInstance TextureDb::getTextureInstance(i32 id) {
    if (id < 0) return {nullptr, false};
    Lock guard(lock);
    if (static_cast<u32>(id) >= instanceCapacity || instances[id] == nullptr) return {nullptr, false};
    return {dynamic_cast<Texture*>(instances[id]->texture), true};
}

void releaseTextureInstanceIn(TextureDb& db, i32 id, u32 flags) {
    if (id < 0) return;
    // A reference of its own, so that the texture outlives the release.
    TextureRef* texture = db.findInstanceTexture(static_cast<u32>(id));
    if (texture != nullptr) texture->addReference();
    const bool released = db.unrefInstance(static_cast<u32>(id));
    if (texture == nullptr) return;
    if (released && (flags & 1u) != 0) {
        Gfx* gfx = Gfx::getInstance();
        // With delayed disposal off the texture goes now.
        ks::memory::MemoryPool* pool =
            gfx != nullptr && gfx->isDelayDisposeEnabled() ? gfx->getGenericPool() : nullptr;
        if (pool != nullptr)
            if (auto* disposer = new (pool, 16u) TextureDelayDisposer(texture)) {
                gfx->addDelayDisposable(disposer);
                return;
            }
    }
    texture->releaseReference();
}

TextureInstance getTextureInstance(const i32& id) {
    TextureDb* db = databaseOf(Gfx::getInstance());
    return db != nullptr ? db->getTextureInstance(id) : TextureInstance{nullptr, false};
}

void releaseTextureInstance(const i32& id, u32 flags) {
    if (TextureDb* db = databaseOf(Gfx::getInstance())) releaseTextureInstanceIn(*db, id, flags);
}

void releaseTextureInstanceAndReset(i32& id, u32 flags) {
    if (id == -1) return;
    releaseTextureInstance(id, flags);
    id = -1;
}

void releaseTextureInstanceHandle(i32& id) {
    releaseTextureInstanceAndReset(id, 1);
}

} // namespace ks::gfx
