#include "ks/text/Text.h"

#include <atomic>

#include "ks/font/FontProvider.h"

namespace ks::text {

namespace {
std::atomic<u64> gNextSerial{1};
}

Text::Text() {
    clear();
}

Text::~Text() = default;

void Text::clear() {
    fontProvider.reset();
    pages.clear();
    weights.clear();
    lines.clear();
    glyphs.clear();
    shadowBorder[0] = 0.0f;
    shadowBorder[1] = 1.0f;
    shadowOffset[0] = shadowOffset[1] = 0.0f;
    outlineBorder[0] = 0.0f;
    outlineBorder[1] = 1.0f;
    slant = 0.0f;
    outlineOn = 0;
    shadowOn = 0;
    shadowColor[0] = shadowColor[1] = shadowColor[2] = 0;
    shadowColor[3] = 255;
    serial = gNextSerial.fetch_add(1, std::memory_order_relaxed);
    changed = 1;
}

void Text::setFontProvider(ks::text::font::FontProvider* provider) {
    fontProvider = ks::fnd::RefPtr<ks::text::font::FontProvider>(provider);
}

} // namespace ks::text
