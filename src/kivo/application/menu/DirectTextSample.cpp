#include "kivo/application/menu/DirectTextSample.h"

#include <memory>

#include "kivo/platform/SampleFont.h"
#include "nn/diag/Log.h"
#include "ov/framework/ViewFramework.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextFontKesto.h"

namespace Kivo::Application {

namespace {

std::shared_ptr<Ov::Graphics::Font> g_outlineFont;
std::shared_ptr<Ov::Graphics::Font> g_bitmapFont;
bool g_loaded = false;

// The bitmap font's first glyph (the space) cannot be drawn by the engine font: no spaces here.
constexpr const char OutlineLine[] = "Direct text in the outline font";
constexpr const char BitmapLine[] = "SampleBitmap16:direct-text";

} // namespace

void StepDirectTextSample() {
    Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    Ov::Graphics::GraphicsManager* graphics = view != nullptr ? view->graphicsManager.get() : nullptr;
    if (graphics == nullptr) return;
    if (!g_loaded) {
        g_loaded = true;
        g_outlineFont = graphics->LoadFont(Ov::Graphics::ksGraphics::DefaultFontFileName);
        g_bitmapFont = graphics->LoadFont(std::string("/") + Kivo::Platform::SampleBitmapFontFile);
        nn::diag::LogVerbose(0, "kivo: menu sample: direct text in \"%s\" and \"%s\"",
                             Ov::Graphics::ksGraphics::DefaultFontFileName, Kivo::Platform::SampleBitmapFontFile);
    }
    if (g_outlineFont) graphics->RenderTextDirect(g_outlineFont, OutlineLine, 160.0f, 820.0f, 64.0f);
    if (g_bitmapFont) graphics->RenderTextDirect(g_bitmapFont, BitmapLine, 160.0f, 940.0f, 32.0f);
}

void EndDirectTextSample() {
    g_outlineFont.reset();
    g_bitmapFont.reset();
    g_loaded = false;
}

} // namespace Kivo::Application
