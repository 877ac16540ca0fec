#pragma once
// The font provider: the tables of font textures, font assets and fonts that text objects and
// the text parser refer to by index. Every provider joins the process-wide provider list.
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/font/FontDatabase.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::text::font {

class Font;
class FontAsset;
class FontTexture;

class FontTextureDatabase : public ks::fnd::IntrusiveRefCounter,
                            public ks::fnd::UnCopyable,
                            public database_t<FontTexture> {
public:
    static void operator delete(void* p);
};

class FontAssetDatabase : public ks::fnd::IntrusiveRefCounter,
                          public ks::fnd::UnCopyable,
                          public database_t<FontAsset> {
public:
    static void operator delete(void* p);
};

class FontDatabase : public ks::fnd::IntrusiveRefCounter, public ks::fnd::UnCopyable, public database_t<Font> {
public:
    static void operator delete(void* p);
    FontAssetDatabase* assets = nullptr; // not counted
};

// An ordered list of asset indices; the first asset with a glyph for a code draws it.
class Font : public ks::fnd::IntrusiveRefCounter, public ks::fnd::UnCopyable, public database_entity_t<Font> {
public:
    explicit Font(ks::memory::MemoryPool* pool) : pool(pool) {}
    ~Font() override;
    static void operator delete(void* p);

    // The first enabled asset with a real glyph for the code, else the first whose replacement
    // may stand in; one-entry cache. Null when none can draw it (or the font is in no table).
    FontAsset* findFontForCode(u32 code);
    // Whether an enabled asset has a real glyph for the code (a replacement glyph does not count).
    bool hasGlyph(u32 code);
    // The first asset's line height; 0 without one.
    f32 getLineHeight() const;
    // Null past the list or for an index with no asset.
    FontAsset* getAsset(u32 position) const;

    // The list is the owner's; changing it sets the cache invalid.
    bool appendAsset(u32 assetIndex);
    bool insertAssetFirst(u32 assetIndex);
    // The asset index at a list position; all bits set past the list.
    u32 getAssetIndex(u32 position) const;
    void clearAssets();
    u32 getAssetCount() const { return static_cast<u32>(end - begin); }
    void invalidateCache() { cacheInvalid = 1; }

private:
    FontAsset* assetAt(u32 assetIndex) const;

    u32* begin = nullptr;
    u32* end = nullptr;
    u32* capacityEnd = nullptr;
    ks::memory::MemoryPool* pool;
    u32 cachedCode = 0;
    u32 cachedAsset = 0;
    u8 cacheInvalid = 1;
};

struct FontProviderDesc {
    u32 unused = 0;
    u32 textureCapacity = 1;
    u32 fontCapacity = 1; // the asset table and the font table
    ks::memory::MemoryPool* pool = nullptr;
};

class FontProvider : public ks::fnd::IntrusiveRefCounter,
                     public ks::fnd::UnCopyable,
                     public ks::fnd::IntrusiveList<FontProvider>::Node {
public:
    explicit FontProvider(const FontProviderDesc& desc);
    ~FontProvider() override;
    static void operator delete(void* p);

    // All three tables exist.
    bool isValid() const { return textures != nullptr && assets != nullptr && fonts != nullptr; }
    FontTextureDatabase* getTextures() const { return textures; }
    FontAssetDatabase* getAssets() const { return assets; }
    FontDatabase* getFonts() const { return fonts; }

    static const ks::fnd::IntrusiveList<FontProvider>& getList();

private:
    FontTextureDatabase* textures = nullptr;
    FontAssetDatabase* assets = nullptr;
    FontDatabase* fonts = nullptr;
};

} // namespace ks::text::font
