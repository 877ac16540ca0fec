// Selecting and measuring the glyphs of a 2,000-character text twice per frame through the
// FreeType font asset (its glyph records and one-entry caches warm), against FreeType called
// per character on the same face: FT_Get_Char_Index, FT_Load_Glyph and FT_Outline_Get_CBox.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "ks/font/FreeTypeFontAsset.h"
#include "ks/memory/Allocation.h"
#include "support/RegisteredPool.h"

namespace {

using namespace ks::text::font;

const std::vector<u8>& fontBytes() {
    static const std::vector<u8> bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        return std::vector<u8>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();
    return bytes;
}

// Prose-like text: letters of a sentence, spaces and a little punctuation.
std::vector<u32> text() {
    const char* sentence = "The quick brown fox jumps over the lazy dog, then rests by the river. ";
    std::vector<u32> codes;
    for (u32 i = 0; codes.size() < 2000; ++i)
        codes.push_back(u8(sentence[i % 70]));
    return codes;
}

void BM_AssetSelection(benchmark::State& state) {
    if (fontBytes().size() < 1000) {
        state.SkipWithError("DejaVuSans.ttf is missing");
        return;
    }
    kivo::test::RegisteredPool pool(32u << 20, "FONT");
    FreeTypeFontAssetDesc d;
    d.pool = pool.get();
    FreeTypeFaceSource s;
    s.data = fontBytes().data();
    s.size = u32(fontBytes().size());
    auto* asset = new (pool.get(), 16u) FreeTypeFontAsset(d, s);
    asset->addReference();
    FontStyle style;
    style.width = style.height = 24;
    asset->setStyle(style);
    const std::vector<u32> codes = text();
    f32 sum = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass)
            for (u32 c : codes) {
                sum += asset->getGlyphMetrics(c)->advance;
                sum += f32(asset->getGlyphKey(c)->glyphIndex());
            }
        asset->ageGlyphCache();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(i64(state.iterations()) * 2 * 2000); // characters
    asset->releaseReference();
}
BENCHMARK(BM_AssetSelection)->Unit(benchmark::kMicrosecond);

void BM_FreeTypePerCharacter(benchmark::State& state) {
    if (fontBytes().size() < 1000) {
        state.SkipWithError("DejaVuSans.ttf is missing");
        return;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, fontBytes().data(), FT_Long(fontBytes().size()), 0, &face);
    FT_Set_Pixel_Sizes(face, 24, 24);
    const std::vector<u32> codes = text();
    i64 sum = 0;
    for (auto _ : state)
        for (int pass = 0; pass < 2; ++pass)
            for (u32 c : codes) {
                const FT_UInt g = FT_Get_Char_Index(face, c);
                FT_Load_Glyph(face, g, FreeTypeFontAsset::loadFlags(0));
                FT_BBox box;
                FT_Outline_Get_CBox(&face->glyph->outline, &box);
                sum += box.xMax - box.xMin + face->glyph->advance.x;
            }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(i64(state.iterations()) * 2 * 2000); // characters
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypePerCharacter)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
