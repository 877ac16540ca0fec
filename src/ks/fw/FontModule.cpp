#include "ks/fw/FontModule.h"

#include "ks/font/Font.h"

namespace ks::fw {

FontModule::FontModule(const FontModuleDesc& desc) : pool(desc.pool) {
    name = "FontModule";
}

void FontModule::beginFrame() {
    for (ks::font::Font* f = ks::font::Font::first(); f != nullptr; f = f->nextFont())
        f->resetFrame();
}

void FontModule::draw() {
    // Drawing reads each glyph's cell before the upload ages the pages.
    for (ks::font::Font* f = ks::font::Font::first(); f != nullptr; f = f->nextFont()) {
        f->draw();
        f->uploadPages();
    }
}

} // namespace ks::fw
