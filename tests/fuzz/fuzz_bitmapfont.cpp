// Bitmap font files: arbitrary bytes opened for a chosen encoding and, when taken, loaded into a
// bitmap font asset, every code asked of it, and the glyph images laid into a texture plane.
// The asset must give back every block of its pool. The engine font's glyph source reads the same
// bytes: every code and glyph of it is selected, and each image must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "FuzzSupport.h"
#include "ks/font/BitmapFontData.h"
#include "ks/font/FontAsset.h"
#include "ks/font/FontDataAccessor.h"
#include "ks/memory/Allocation.h"

using namespace ks::text::font;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const u32 encoding = in.byte() % 4;
    const u32 columns = in.byte();
    {
        ks::font::FontDataAccessorBitmap accessor(in.data, in.size, encoding);
        for (u32 g = 0; g <= accessor.getGlyphCount(); ++g) {
            accessor.findGlyph(g);
            if (!accessor.selectGlyph(g)) __builtin_trap();
            const ks::font::FontDataAccessor::Image& img = accessor.getFaceImage();
            const u64 bytes = u64(img.pitch) * (img.height == 0 ? 0 : img.height - 1) + img.width;
            if (img.width != 0 && img.height != 0 && (img.pixels < in.data || img.pixels + bytes > in.data + in.size))
                __builtin_trap();
        }
    }
    BitmapFontData font;
    if (font.open(in.data, in.size, encoding) != BitmapFontError::None) return 0;
    ks::memory::MemoryPool* pool = fuzz::pool();
    const std::uint32_t before = pool->getAllocationCount();
    {
        BitmapFontAssetDesc d;
        d.pool = pool;
        d.lineHeight = font.getCellHeight();
        d.glyphWidth = font.getCellWidth();
        d.glyphHeight = font.getCellHeight();
        d.glyphCount = font.getGlyphCount();
        auto* asset = new (pool, 16u) BitmapFontAsset(d);
        asset->addReference();
        if (font.loadInto(*asset, columns) == BitmapFontError::None) {
            FontStyle style;
            style.width = 2 * font.getCellWidth();
            asset->setStyle(style);
            for (u32 i = 0; i < font.getCodeCount(); ++i) {
                const u32 code = font.getCode(i);
                asset->hasGlyph(code, false, false);
                const GlyphMetrics* m = asset->getGlyphMetrics(code);
                if (m->texel[0] < 0 || m->texel[1] < 0) __builtin_trap();
                u32 cell[2];
                asset->renderGlyph(cell, *asset->getGlyphKey(code), m->layout, false);
            }
        }
        asset->releaseReference();
    }
    fuzz::expectNoLeftovers(pool, before);
    if (columns != 0) {
        const u64 pitch = u64(columns) * font.getCellWidth();
        const u64 rows = (font.getGlyphCount() + columns - 1) / columns * u64(font.getCellHeight());
        if (pitch * rows <= (4u << 20)) {
            std::vector<u8> plane(pitch * rows);
            if (!font.composeTexture(plane.data(), u32(pitch), u32(rows), columns)) __builtin_trap();
        }
    }
    return 0;
}
