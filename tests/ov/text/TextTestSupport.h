#pragma once
// Fixtures for the text tests: a registered pool under memory area 24 ("layout") and fonts
// with simple, predictable metrics.
#include <cstdlib>
#include <set>

#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"
#include "ks/text/TextFont.h"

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

// Glyphs as wide as the glyph size times `scale`; lines 1.25 times the glyph height.
class FixedFont final : public ks::text::TextFont {
public:
    FixedFont(f32 scale, u8 mode, u32 variantBits, std::set<u32> codes)
        : m_scale(scale), m_mode(mode), m_variantBits(variantBits), m_codes(static_cast<std::set<u32>&&>(codes)) {}

    bool hasGlyph(u32 c) const override { return m_codes.count(c) != 0; }
    f32 getGlyphWidth(u32, i32 w, i32) const override { return static_cast<f32>(w) * m_scale; }
    f32 getLineHeight(i32 h) const override { return static_cast<f32>(h) * 1.25f; }
    u8 getGlyphMode() const override { return m_mode; }
    u32 getVariantBits() const override { return m_variantBits; }

private:
    f32 m_scale;
    u8 m_mode;
    u32 m_variantBits;
    std::set<u32> m_codes;
};

inline std::set<u32> asciiAnd(std::initializer_list<u32> extra) {
    std::set<u32> s(extra);
    for (u32 c = 0x20; c < 0x7F; ++c)
        s.insert(c);
    return s;
}

} // namespace texttest
