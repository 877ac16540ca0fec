#include "ov/graphics/TextureFactory.h"

#include <cstring>
#include <mutex>

namespace Ov::Graphics {

namespace {

struct Entry {
    u64 key;
    std::weak_ptr<Texture> texture;
};

std::mutex g_lock;
std::vector<Entry> g_textures;

u64 HashBytes(const u8* p, u64 n, u64 h) {
    for (u64 i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// Same description and same bytes: the same texture.
std::shared_ptr<Texture> FindOrAdd(u64 key, const std::vector<u8>& bytes, bool btx, const TextureDescription* d) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto it = g_textures.begin(); it != g_textures.end();) {
        std::shared_ptr<Texture> t = it->texture.lock();
        if (!t) {
            it = g_textures.erase(it);
            continue;
        }
        const auto* f = static_cast<const FactoryTexture*>(t.get());
        if (it->key == key && f->btx == btx && f->bytes == bytes) return t;
        ++it;
    }
    auto t = std::make_shared<FactoryTexture>();
    t->contentHash = key;
    t->btx = btx;
    t->bytes = bytes;
    if (d != nullptr) {
        t->name = d->name;
        t->format = d->format;
        t->width = d->width;
        t->height = d->height;
        t->rowPitch = d->rowPitch;
    }
    g_textures.push_back({key, t});
    return t;
}

} // namespace

std::shared_ptr<Texture> GetPixelTexture(const TextureDescription& d) {
    if (d.format != 2 || d.width == 0 || d.height == 0 || d.rowPitch < d.width * 4u || d.pixels == nullptr) return {};
    const u64 n = static_cast<u64>(d.rowPitch) * d.height;
    const u8* p = static_cast<const u8*>(d.pixels);
    std::vector<u8> bytes(p, p + n);
    u64 key = HashBytes(p, n, 0xcbf29ce484222325ull);
    const u32 dims[3] = {d.width, d.height, d.rowPitch};
    key = HashBytes(reinterpret_cast<const u8*>(dims), sizeof dims, key);
    return FindOrAdd(key, bytes, false, &d);
}

std::shared_ptr<Texture> GetBtxTexture(const void* data, u64 size, u32) {
    if (data == nullptr || size < 4 || std::memcmp(data, "btx\0", 4) != 0) return {};
    const u8* p = static_cast<const u8*>(data);
    std::vector<u8> bytes(p, p + size);
    return FindOrAdd(HashBytes(p, size, 0xcbf29ce484222325ull), bytes, true, nullptr);
}

u32 GetFactoryTextureCount() {
    std::lock_guard<std::mutex> guard(g_lock);
    u32 n = 0;
    for (const Entry& e : g_textures)
        n += e.texture.expired() ? 0 : 1;
    return n;
}

} // namespace Ov::Graphics
