// Font images: arbitrary bytes opened as the FreeType font asset's face, then a fixed script of
// styles, codes, kerning pairs and glyph renderings (run here, outside any rendering queue).
// The asset must give back every block of its pool. The same bytes go through the face-name
// list and the engine font's outlined glyph source.
#include <cstddef>
#include <cstdint>
#include <new>

#include "FuzzSupport.h"
#include "ks/font/FontDataAccessor.h"
#include "ks/font/FreeTypeFontAsset.h"
#include "ks/memory/Allocation.h"
#include "ks/text/BlurKernel.h"

namespace {
using namespace ks::text::font;

void renderHere(FreeTypeFontAsset& asset, const GlyphKey& key, const GlyphMetrics& m) {
    const GlyphCellLayout& l = m.layout;
    if (l.cellWidth <= 0 || l.cellHeight <= 0 || l.cellWidth > 512 || l.cellHeight > 512) return;
    void* memory = asset.getPool()->allocate(sizeof(FreeTypeRenderingJob), 16);
    if (memory == nullptr) return;
    auto* job =
        ::new (memory) FreeTypeRenderingJob(&asset, nullptr, key, l, 0, 0, key.outlineWidth() != 0, key.shadow());
    job->run();
    job->handOver(); // no texture: destroyed
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ks::memory::MemoryPool* pool = fuzz::pool();
    const std::uint32_t before = pool->getAllocationCount();
    ks::text::setupBlurKernels();
    {
        FreeTypeFontAssetDesc d;
        d.pool = pool;
        FreeTypeFaceSource s;
        s.data = data;
        s.size = static_cast<u32>(size);
        auto* asset = new (pool, 16u) FreeTypeFontAsset(d, s);
        asset->addReference();
        const u32 codes[] = {'A', 'V', 'g', ' ', 0xA0, '?', 0x3042, 0xFFFF, 0x10FFFF, 0};
        struct Step {
            i32 size;
            u8 outline, blur, shadow, bold;
            f32 reduction;
        } steps[] = {{24, 0, 0, 0, 0, 1.0f}, {12, 2, 3, 1, 1, 2.0f}, {300, 15, 15, 1, 0, 0.5f}, {0, 1, 0, 0, 1, 1.0f}};
        for (const Step& step : steps) {
            FontStyle st;
            st.width = st.height = step.size;
            st.outlineWidth = step.outline;
            st.blurRadius = step.blur;
            st.shadow = step.shadow;
            st.bold = step.bold;
            st.reduction = step.reduction;
            asset->setStyle(st);
            // Without a font texture the style keeps no outline or shadow; the keys ask anyway.
            for (u32 code : codes) {
                asset->hasGlyph(code, true, false);
                const GlyphMetrics m = *asset->getGlyphMetrics(code);
                GlyphKey key = *asset->getGlyphKey(code);
                key.word[0] |= u64(step.outline & 0xF) << GlyphKey::OutlineShift;
                if (step.shadow)
                    key.word[0] |= (u64(1) << GlyphKey::ShadowBit) | (u64(step.blur & 0xF) << GlyphKey::BlurShift);
                asset->getKerning(code, 'V');
                u32 cell[2];
                asset->renderGlyph(cell, key, m.layout, false);
                renderHere(*asset, key, m);
            }
            asset->ageGlyphCache();
        }
        asset->releaseReference();
    }
    fuzz::expectNoLeftovers(pool, before);
    {
        ks::font::FontFaceNameList names;
        (void)names.read(data, size);
        ks::font::FreeTypeAccessorDesc d;
        d.data = data;
        d.size = static_cast<u32>(size);
        d.pixelWidth = d.pixelHeight = 24;
        d.outline = 1;
        d.outlineWidthX = d.outlineWidthY = 2;
        d.defaultCode = '?';
        ks::font::FontDataAccessorFreeType accessor(d);
        for (u32 code : {u32('A'), u32(' '), u32(0x3042), u32(0x10FFFF)})
            (void)accessor.selectGlyph(accessor.findGlyph(code));
    }
    return 0;
}
