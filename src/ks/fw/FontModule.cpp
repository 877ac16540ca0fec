#include "ks/fw/FontModule.h"

#include "ks/font/FontTexture.h"

namespace ks::fw {

FontModule::FontModule(const FontModuleDesc& desc) : pool(desc.pool) {
    name = "FontModule";
}

void FontModule::preDraw() {
    for (ks::text::font::FontTexture& cache : ks::text::font::FontTexture::getList())
        cache.resetFrameUsage();
}

void FontModule::syncJobs() {
    for (ks::text::font::FontTexture& cache : ks::text::font::FontTexture::getList()) {
        cache.process();
        for (u32 i = 0; i < cache.getSubCacheCount(); ++i)
            cache.flush(i);
    }
}

} // namespace ks::fw
