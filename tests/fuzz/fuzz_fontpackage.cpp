// Font packages over arbitrary bytes, read into a renderer whose provider only counts what it is
// asked to make: every slot it is given lies in 0-33, glyph indices below the glyph count, and the
// reader touches nothing outside the input (the address checker watches that).
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/platform/FontPackage.h"
#include "kivo/platform/FontRenderer.h"

using namespace Kivo::Platform;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

struct CountingAsset final : Ov::Graphics::TextBitmapFontAsset {
    explicit CountingAsset(u32 glyphs) : glyphs(glyphs) {}
    void AddCodePair(int, int, int) override {}
    void AddCodeToFirstSet(u32) override {}
    void AddCodeToSecondSet(u32) override {}
    void SetOptionFlag(bool) override {}
    void SetGlyph(int index, int, const i16*) override { Check(index >= 0 && u32(index) < glyphs); }
    u32 glyphs;
};

struct CountingFont final : Ov::Graphics::TextFont {
    void AddFontAsset(u32 n) override { Check(n < u32(BaseFontRenderer::FontSlotCount)); }
    void InsertFontAssetFirst(u32 n) override { Check(n < u32(BaseFontRenderer::FontSlotCount)); }
    i32 GetFontAssetForCode(u32) override { return -1; }
    u32 GetKerning(u32, u32) override { return 0; }
    bool HasGlyph(u32, bool) override { return false; }
    u32 GetGlyphMetric(u32) override { return 0; }
    void SetRenderParams(i32, i32, u8, u8, bool, bool, const Ov::Graphics::RenderParamOverride*, f32, u32) override {}
};

struct CountingProvider final : Ov::Graphics::TextFontProvider {
    std::shared_ptr<Ov::Graphics::TextFontAsset> CreateFontAsset(u32 n, u32, const Ov::Graphics::FontData& data, u32,
                                                                 u8) override {
        Check(n >= 1 && n < u32(BaseFontRenderer::FontSlotCount) && data != nullptr);
        return std::make_shared<CountingAsset>(0);
    }
    std::shared_ptr<Ov::Graphics::TextBitmapFontAsset>
    CreateBitmapFontAsset(u32 n, u32, const std::shared_ptr<Ov::Graphics::Texture>&, u32, u32, u32, u32, u32 glyphs,
                          bool, bool, u32) override {
        Check(n >= 1 && n < u32(BaseFontRenderer::FontSlotCount));
        return std::make_shared<CountingAsset>(glyphs);
    }
    std::shared_ptr<Ov::Graphics::TextFont> CreateFont(const char* name, u32 n) override {
        Check(name != nullptr && n < u32(BaseFontRenderer::FontSlotCount));
        return std::make_shared<CountingFont>();
    }
    void ReleaseFontAsset(u32) override {}
    void ReleaseFont(u32) override {}
    void DropFontAsset(u32 n) override { Check(n >= 1 && n < u32(BaseFontRenderer::FontSlotCount)); }
};

std::shared_ptr<Ov::Graphics::Texture> NoTexture(const void*, u64) {
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::memoryAreas();
    static const bool ready = [] {
        SetFontTextureMaker(&NoTexture);
        return true;
    }();
    (void)ready;
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<u8> bytes(data, data + size);
    BaseFontRenderer renderer;
    renderer.fontProvider = std::make_shared<CountingProvider>();
    (void)ReadFontPackage(renderer, bytes.data(), bytes.size());
    for (i32 slot : renderer.kindFonts)
        Check(slot >= -1 && slot < BaseFontRenderer::FontSlotCount);
    for (i32 slot : renderer.iconFonts)
        Check(slot >= -1 && slot < BaseFontRenderer::FontSlotCount);
    return 0;
}
