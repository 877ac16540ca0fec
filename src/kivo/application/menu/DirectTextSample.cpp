#include "kivo/application/menu/DirectTextSample.h"

#include <algorithm>
#include <memory>

#include "ks/font/Font.h"
#include "ks/font/FontDataAccessor.h"
#include "ks/memory/Allocation.h"
#include "nn/diag/Log.h"
#include "ov/framework/ViewFramework.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/TextFontKesto.h"

namespace Kivo::Application {

namespace {

std::shared_ptr<Ov::Graphics::Font> g_outlineFont;
std::shared_ptr<Ov::Graphics::Font> g_bitmapFont;
bool g_loaded = false;

// The outline moved down and right, so that blurred it reads as a soft drop shadow.
class DropShadowOffset final : public ks::font::FontOutlineOffsetProvider {
public:
    void getOutlineOffset(u32, f32 offset[2]) const override {
        offset[0] = 3.0f;
        offset[1] = 3.0f;
    }
};
const DropShadowOffset g_shadowOffset;
ks::font::Font* g_shadowFont = nullptr;

// An engine font of its own over the outline font's bytes, with an outline the page blurs.
ks::font::Font* MakeShadowFont(const std::shared_ptr<Ov::Graphics::Font>& file, ks::memory::MemoryPool* pool) {
    auto* kesto = dynamic_cast<Ov::Graphics::ksGraphics::FontKesto*>(file.get());
    if (kesto == nullptr || pool == nullptr || !kesto->bytes || kesto->bytes->empty() || kesto->bitmap ||
        kesto->bytes->size() > 0xFFFFFFFFu)
        return nullptr;
    ks::font::FontConstructInfo info;
    info.data = kesto->bytes->data();
    info.size = static_cast<u32>(kesto->bytes->size());
    info.type = 1;
    info.encoding = 2;
    info.pageWidth = info.pageHeight = 1024;
    info.pageCount = 1;
    info.allocator = info.textureAllocator = pool;
    info.requestBufferSize = 4096;
    info.flags = ks::font::FontConstructInfo::FlagOutline | ks::font::FontConstructInfo::FlagBlurredOutline;
    info.pixelWidth = info.pixelHeight = 48;
    info.defaultCode = 0x25A0;
    info.marginX = info.marginY = 8;
    info.outlineWidthX = info.outlineWidthY = 2;
    info.outlineOffsetProvider = &g_shadowOffset;
    auto* font = new (pool, 16u) ks::font::Font(info);
    if (font == nullptr) return nullptr;
    font->addReference();
    nn::diag::LogVerbose(0, "kivo: menu sample: shadow font: %u glyphs, blur pass %s",
                         font->getAccessor() != nullptr ? font->getAccessor()->getGlyphCount() : 0,
                         font->getPageCount() != 0 && font->getPage(0).hasBlurPass() ? "on" : "off");
    return font;
}

// The bitmap font file of "Data/Fonts/" the back-end's direct text reads.
constexpr const char SampleBitmapFontFile[] = "SampleBitmap16.bfn";

// The bitmap font's first glyph (the space) cannot be drawn by the engine font: no spaces here.
constexpr const char OutlineLine[] = "Direct text in the outline font";
constexpr const char BitmapLine[] = "SampleBitmap16:direct-text";
constexpr const char ShadowLine[] = "Soft shadow";
// Wider than its limit: the block breaks it into lines.
constexpr const char WrappedBlock[] = "A text block wraps at its width limit";

} // namespace

void StepDirectTextSample() {
    Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    Ov::Graphics::GraphicsManager* graphics = view != nullptr ? view->graphicsManager.get() : nullptr;
    if (graphics == nullptr) return;
    if (!g_loaded) {
        g_loaded = true;
        g_outlineFont = graphics->LoadFont(Ov::Graphics::ksGraphics::DefaultFontFileName);
        g_bitmapFont = graphics->LoadFont(std::string("/") + SampleBitmapFontFile);
        nn::diag::LogVerbose(0, "kivo: menu sample: direct text in \"%s\" and \"%s\"",
                             Ov::Graphics::ksGraphics::DefaultFontFileName, SampleBitmapFontFile);
        auto* kesto = dynamic_cast<Ov::Graphics::ksGraphics::KestoGraphicsManager*>(graphics);
        g_shadowFont = MakeShadowFont(g_outlineFont, kesto != nullptr ? kesto->GetPool() : nullptr);
    }
    if (g_outlineFont) graphics->RenderTextDirect(g_outlineFont, OutlineLine, 160.0f, 820.0f, 64.0f);
    if (g_bitmapFont) graphics->RenderTextDirect(g_bitmapFont, BitmapLine, 160.0f, 940.0f, 32.0f);
    if (g_outlineFont) {
        Ov::Graphics::TextBlockParams block;
        block.text = WrappedBlock;
        block.x = 600.0f;
        block.y = 560.0f;
        block.glyphWidth = block.glyphHeight = 48.0f;
        block.maxWidth = 560;
        block.color = 0xFF40D0FFu; // RGBA8, R in the low byte: amber
        graphics->DrawTextBlock(g_outlineFont, block);
    }
    if (g_shadowFont != nullptr) {
        ks::font::FontDrawSettings s;
        s.x = 160.0f;
        s.y = 680.0f;
        s.glyphWidth = s.glyphHeight = 64.0f;
        s.screen = 0;
        s.color = 0xFFFFFFFFu;
        const u8 shadow[4] = {90, 0, 0, 255};
        std::copy(shadow, shadow + 4, s.outlineColor);
        // Where the back-end's direct text goes: over the layouts in the main target.
        s.layer = Ov::Graphics::ksGraphics::KestoGraphicsManager::MakerLayer;
        s.subLayer = Ov::Graphics::ksGraphics::KestoGraphicsManager::MakerSubLayer + 1;
        (void)g_shadowFont->drawText(ShadowLine, s);
    }
}

void EndDirectTextSample() {
    if (g_shadowFont != nullptr) g_shadowFont->releaseReference();
    g_shadowFont = nullptr;
    g_outlineFont.reset();
    g_bitmapFont.reset();
    g_loaded = false;
}

} // namespace Kivo::Application
