#pragma once
// A slot text font with fixed metrics (quarter pixels): latin letters and digits 40 (10 px),
// space 20, soft hyphen 0, characters from U+3000 up 64 (a 16 px cell), anything else 40; size
// value 64 (a 16 px cell). Kerning pairs are set per test; the last render parameters are kept.
#include <map>
#include <utility>

#include "kivo/platform/FontRenderer.h"

namespace kivo::test {

class FixedMetricsFont final : public Ov::Graphics::TextFont {
public:
    FixedMetricsFont() { value0 = 64; }
    void AddFontAsset(u32) override {}
    void InsertFontAssetFirst(u32) override {}
    i32 GetFontAssetForCode(u32) override { return 1; }
    bool HasGlyph(u32, bool) override { return true; }
    u32 GetGlyphMetric(u32 code) override {
        if (code == ' ') return 20;
        if (code == 0xAD) return 0;
        if (code >= 0x3000) return 64;
        return 40;
    }
    u32 GetKerning(u32 first, u32 second) override {
        const auto it = kerning.find({first, second});
        return it != kerning.end() ? static_cast<u32>(it->second) : 0;
    }
    void SetRenderParams(i32 x, i32 y, u8, u8, bool, bool bold, const Ov::Graphics::RenderParamOverride* overrides,
                         f32, u32 overrideCount) override {
        preparedWidth = x;
        preparedHeight = y;
        preparedBold = bold;
        preparedOverrides = overrides != nullptr ? overrideCount : 0;
        ++prepareCount;
    }

    std::map<std::pair<u32, u32>, i32> kerning;
    i32 preparedWidth = 0, preparedHeight = 0;
    bool preparedBold = false;
    u32 preparedOverrides = 0;
    int prepareCount = 0;
};

} // namespace kivo::test
