#include "ks/font/FontProvider.h"

#include <cstring>
#include <initializer_list>

#include "ks/font/FontAsset.h"
#include "ks/font/FontTexture.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::text::font {

namespace {
ks::fnd::IntrusiveList<FontProvider>& providers() {
    static ks::fnd::IntrusiveList<FontProvider> list;
    return list;
}
} // namespace

void FontTextureDatabase::operator delete(void* p) {
    ks::memory::free(p);
}
void FontAssetDatabase::operator delete(void* p) {
    ks::memory::free(p);
}
void FontDatabase::operator delete(void* p) {
    ks::memory::free(p);
}
void Font::operator delete(void* p) {
    ks::memory::free(p);
}
void FontProvider::operator delete(void* p) {
    ks::memory::free(p);
}

Font::~Font() {
    ks::memory::free(begin);
    begin = end = capacityEnd = nullptr;
}

bool Font::appendAsset(u32 assetIndex) {
    if (end == capacityEnd) {
        const u64 count = u64(end - begin);
        const u64 grown = count == 0 ? 4 : count * 2;
        if (pool == nullptr) return false;
        auto* block = static_cast<u32*>(pool->allocate(grown * sizeof(u32), 16));
        if (block == nullptr) return false;
        if (count != 0) std::memcpy(block, begin, count * sizeof(u32));
        ks::memory::free(begin);
        begin = block;
        end = block + count;
        capacityEnd = block + grown;
    }
    *end++ = assetIndex;
    cacheInvalid = 1;
    return true;
}

bool Font::insertAssetFirst(u32 assetIndex) {
    if (!appendAsset(assetIndex)) return false;
    std::memmove(begin + 1, begin, u64(end - begin - 1) * sizeof(u32));
    *begin = assetIndex;
    return true;
}

u32 Font::getAssetIndex(u32 position) const {
    return position < getAssetCount() ? begin[position] : ~0u;
}

void Font::clearAssets() {
    end = begin;
    cacheInvalid = 1;
}

FontAsset* Font::assetAt(u32 assetIndex) const {
    auto* table = static_cast<FontDatabase*>(getDatabase());
    if (table == nullptr || table->assets == nullptr) return nullptr;
    return table->assets->get(assetIndex);
}

FontAsset* Font::getAsset(u32 position) const {
    return position < getAssetCount() ? assetAt(begin[position]) : nullptr;
}

f32 Font::getLineHeight() const {
    FontAsset* first = getAsset(0);
    return first != nullptr ? first->getLineHeight() : 0.0f;
}

FontAsset* Font::findFontForCode(u32 code) {
    if (!cacheInvalid && code == cachedCode) {
        FontAsset* cached = assetAt(cachedAsset);
        if (cached != nullptr) return cached;
    }
    for (bool replacement : {false, true}) {
        for (const u32* it = begin; it != end; ++it) {
            FontAsset* asset = assetAt(*it);
            if (asset == nullptr || !asset->isEnabled() || !asset->hasGlyph(code, replacement, true)) continue;
            cacheInvalid = 0;
            cachedCode = code;
            cachedAsset = *it;
            return asset;
        }
    }
    cacheInvalid = 1;
    return nullptr;
}

bool Font::hasGlyph(u32 code) {
    for (const u32* it = begin; it != end; ++it) {
        FontAsset* asset = assetAt(*it);
        if (asset != nullptr && asset->isEnabled() && asset->hasGlyph(code, false, true)) return true;
    }
    return false;
}

const ks::fnd::IntrusiveList<FontProvider>& FontProvider::getList() {
    return providers();
}

FontProvider::FontProvider(const FontProviderDesc& d) {
    ks::memory::MemoryPool* pool = d.pool;
    if (pool != nullptr) {
        textures = new (pool, 16u) FontTextureDatabase();
        assets = new (pool, 16u) FontAssetDatabase();
        fonts = new (pool, 16u) FontDatabase();
    }
    if (textures != nullptr) {
        textures->addReference();
        textures->reserve(d.textureCapacity > 1 ? d.textureCapacity : 1, pool, 16);
    }
    if (assets != nullptr) {
        assets->addReference();
        assets->reserve(d.fontCapacity > 1 ? d.fontCapacity : 1, pool, 16);
    }
    if (fonts != nullptr) {
        fonts->addReference();
        fonts->reserve(d.fontCapacity > 1 ? d.fontCapacity : 1, pool, 16);
        fonts->assets = assets;
    }
    providers().pushBack(this);
}

FontProvider::~FontProvider() {
    providers().remove(this);
    if (fonts != nullptr) fonts->releaseReference();
    if (assets != nullptr) assets->releaseReference();
    if (textures != nullptr) textures->releaseReference();
}

} // namespace ks::text::font
