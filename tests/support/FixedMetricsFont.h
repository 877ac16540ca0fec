#pragma once
// A slot font with fixed metrics (quarter pixels): latin letters and digits 40 (10 px), space
// 20, soft hyphen 0, characters from U+3000 up 64 (a 16 px cell), anything else 40; size byte
// 64 (a 16 px cell). Kerning pairs are set per test.
#include <map>
#include <utility>

#include "kivo/platform/FontRenderer.h"

namespace kivo::test {

class FixedMetricsFont final : public Kivo::Platform::SlotFont {
public:
    u8 GetSize() const override { return 64; }
    void Prepare(const Kivo::Platform::FontPreparation& p) override {
        prepared = p;
        ++prepareCount;
    }
    i32 GetAdvance(u32 code) const override {
        if (code == ' ') return 20;
        if (code == 0xAD) return 0;
        if (code >= 0x3000) return 64;
        return 40;
    }
    i32 GetKerning(u32 first, u32 second) const override {
        const auto it = kerning.find({first, second});
        return it != kerning.end() ? it->second : 0;
    }

    std::map<std::pair<u32, u32>, i32> kerning;
    Kivo::Platform::FontPreparation prepared;
    int prepareCount = 0;
};

} // namespace kivo::test
