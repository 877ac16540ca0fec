#pragma once
// The map palettes' animation record: 65 palettes in sets of 19, the 19 palettes the map draws
// with, and the palette set applied last. Set x blends set trunc(x) towards the next one by the
// fraction of x (sets 0 and 1 only; later sets are applied whole).
#include "common/Types.h"
#include "kivo/application/texture/ClutResourceProxy.h"
#include "kivo/platform/ClutSlot.h"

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
    // Per unit slot: the colour table its palette slot shows (-1: none yet).
    i8 cacheTables[CacheSlotCount] = {};
    // Proxy j as a palette-slot source while a unit slot shows it.
    Kivo::Platform::ClutResource proxySources[ProxyCount];
    i32 currentSet = 0;
    u8 dirty = 0;
    u8 applied = 0;
};

void ApplyPaletteSet(PaletteAnimation& record, f32 x);

class BATTLE_DATA_MANAGER;

// The run's one record, filled at start-up.
extern PaletteAnimation g_paletteAnimation;

// What the set-up found: the palettes of texture-pack slot 10, the proxies with buffers, the
// cache slots had and the colour-set rows copied.
struct PaletteAnimationSetup {
    u32 palettes = 0;
    u32 proxies = 0;
    u32 cacheSlots = 0;
    u32 colourRows = 0;
};

// The palette references from texture-pack slot 10 of the menu resources (palette i or null),
// the proxies' buffers (area 2), the cache slots (-1: none to be had), rows 0-7 of the colour
// set table; then set 0 applied.
PaletteAnimationSetup SetupPaletteAnimation(PaletteAnimation& record, const BATTLE_DATA_MANAGER& data);
// The proxies' buffers freed and the references cleared (the palettes go with their slot).
void ReleasePaletteAnimation(PaletteAnimation& record);

} // namespace Kivo::Application
