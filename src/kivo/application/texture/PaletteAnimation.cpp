#include "kivo/application/texture/PaletteAnimation.h"

namespace Kivo::Application {

void ApplyPaletteSet(PaletteAnimation& record, f32 x) {
    const int n = static_cast<int>(x);
    const f32 fraction = x - static_cast<f32>(n);
    const bool whole = n > 1 || fraction == 0.0f;
    for (u32 j = 0; j < PaletteAnimation::ProxyCount; ++j) {
        const u32 index = static_cast<u32>(n < 0 ? 0 : n) * PaletteAnimation::ProxyCount + j;
        Kivo::Framework::ClutResourceProxy& proxy = record.proxies[j];
        proxy.Set(record.palettes, PaletteAnimation::PaletteCount, index, Kivo::Framework::ClutResourceProxy::TypeCopy);
        if (whole) continue;
        const u32 next = index + PaletteAnimation::ProxyCount;
        // No partner beyond the list: the set stays unblended.
        if (next < PaletteAnimation::PaletteCount && record.palettes[next] != nullptr)
            proxy.Blend(record.palettes[next], fraction);
    }
    record.currentSet = 0;
    record.dirty = 0;
    record.applied = 1;
}

} // namespace Kivo::Application
