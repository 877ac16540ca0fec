#pragma once
// Fixtures for the text tests: a registered pool under memory area 24 ("layout") and a font
// provider of bitmap fonts with simple, predictable metrics.
#include <cstdlib>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

#include "ks/font/FontAsset.h"
#include "ks/font/FontProvider.h"
#include "ks/font/FontTexture.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"

namespace texttest {

class LayoutArea {
public:
    static constexpr int Area = 24;

    explicit LayoutArea(u64 size = 1u << 20) : m_block(std::aligned_alloc(4096, size)) {
        ks::memory::MemoryPoolDesc desc;
        desc.memory = m_block;
        desc.size = size;
        desc.name = "layout test";
        desc.flags = ks::memory::PoolAttrRegistered;
        m_pool = ks::memory::createMemoryPool(desc);
        ks::memory::MemoryArea& area = ks::memory::GetMemoryAreaTable()[Area];
        m_saved = area.pool;
        area.pool = m_pool;
    }
    ~LayoutArea() {
        ks::memory::GetMemoryAreaTable()[Area].pool = m_saved;
        if (m_pool != nullptr) m_pool->~MemoryPool();
        std::free(m_block);
    }
    ks::memory::MemoryPool* get() const { return m_pool; }
    u32 allocations() const { return m_pool->getAllocationCount(); }

private:
    void* m_block;
    ks::memory::MemoryPool* m_pool = nullptr;
    ks::memory::MemoryPool* m_saved = nullptr;
};

// One font of the provider: its codes, each drawn `width` wide and stepping `width`.
struct FontSpec {
    std::set<u32> codes;
    i16 width = 8;
    u8 glyphByte = 0;   // the asset's own glyph byte (what an empty glyph-mode stack gives)
    u32 ownerFlags = 0; // what the font mask and the override rules select by
};

// Font i over asset i on page i: native 8 x 8 glyphs with line height 10, laid out at size 8
// (unscaled).
class BitmapFonts {
public:
    BitmapFonts(ks::memory::MemoryPool* pool, const std::vector<FontSpec>& fonts) {
        ks::text::font::FontProviderDesc d;
        d.textureCapacity = static_cast<u32>(fonts.size());
        d.fontCapacity = static_cast<u32>(fonts.size());
        d.pool = pool;
        provider = new (pool, 16u) ks::text::font::FontProvider(d);
        provider->addReference();
        for (u32 i = 0; i < fonts.size(); ++i) {
            ks::text::font::FontTexture* t = ks::text::font::FontTexture::make(pool);
            provider->getTextures()->set(i, t);
            ks::text::font::BitmapFontAssetDesc a;
            a.texture = t;
            a.pool = pool;
            a.lineHeight = 10;
            a.glyphWidth = a.glyphHeight = 8;
            a.glyphCount = static_cast<u32>(fonts[i].codes.size());
            a.defaultGlyphByte = fonts[i].glyphByte;
            auto* asset = new (pool, 16u) ks::text::font::BitmapFontAsset(a);
            if (!asset->isValid()) throw std::runtime_error("no font asset");
            asset->ownerFlags = fonts[i].ownerFlags;
            int g = 0;
            for (u32 code : fonts[i].codes)
                asset->setGlyph(g++, code,
                                ks::text::font::BitmapGlyph{0, 0, fonts[i].width, 8, 0, 2, fonts[i].width, 8});
            provider->getAssets()->set(i, asset);
            t->releaseReference();
            auto* font = new (pool, 16u) ks::text::font::Font(pool);
            font->appendAsset(i);
            provider->getFonts()->set(i, font);
        }
    }
    ~BitmapFonts() { provider->releaseReference(); }
    BitmapFonts(const BitmapFonts&) = delete;
    BitmapFonts& operator=(const BitmapFonts&) = delete;

    ks::fnd::RefPtr<ks::text::font::FontProvider> ref() const {
        return ks::fnd::RefPtr<ks::text::font::FontProvider>(provider);
    }

    ks::text::font::FontProvider* provider = nullptr;
};

inline std::set<u32> asciiAnd(std::initializer_list<u32> extra) {
    std::set<u32> s(extra);
    for (u32 c = 0x20; c < 0x7F; ++c)
        s.insert(c);
    return s;
}

} // namespace texttest
