#pragma once
// The map palettes' animation record: 65 palettes in sets of 19, the 19 palettes the map draws
// with, and the palette set applied last. Set x blends set trunc(x) towards the next one by the
// fraction of x (sets 0 and 1 only; later sets are applied whole).
#include "common/Types.h"
#include "kivo/application/texture/ClutResourceProxy.h"

namespace Kivo::Application {

struct PaletteAnimation {
    static constexpr u32 PaletteCount = 65;
    static constexpr u32 ProxyCount = 19;
    static constexpr int ColourRows = 8;
    static constexpr int ColourRowSize = 52;
    static constexpr int CacheSlotCount = 46;

    const u8* palettes[PaletteCount] = {};
    Kivo::Framework::ClutResourceProxy proxies[ProxyCount];
    u8 colourRows[ColourRows][ColourRowSize] = {};
    i32 cacheSlots[CacheSlotCount] = {};
    i32 currentSet = 0;
    u8 dirty = 0;
    u8 applied = 0;
};

void ApplyPaletteSet(PaletteAnimation& record, f32 x);

} // namespace Kivo::Application
