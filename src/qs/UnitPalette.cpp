#include "qs/UnitPalette.h"

#include "ks/util/LittleEndian.h"

namespace {

constexpr u8 UnitPaletteOwner = 3;

} // namespace

int AssignUnitPaletteSlots(UnitPaletteTable& table) {
    int had = 0;
    for (int s = 0; s < UnitPaletteSlotCount; ++s) {
        i32& slot = table.cacheSlots[s];
        if (slot < 0) slot = Kivo::Platform::AcquireClutSlot(UnitPaletteOwner, nullptr, 0);
        table.cacheTables[s] = -1;
        had += slot >= 0 ? 1 : 0;
    }
    return had;
}

Kivo::Platform::ClutResource* ColourTableSource(UnitPaletteTable& table, int colourTable) {
    if (colourTable < 0 || colourTable >= UnitColourTableCount) return nullptr;
    const Kivo::Framework::ClutResourceProxy& proxy = table.proxies[colourTable];
    const u32 colours = proxy.ColourCount();
    if (colours == 0) return nullptr;
    Kivo::Platform::ClutResource& source = table.proxySources[colourTable];
    source.header = ks::util::loadLE32(proxy.Data());
    source.byteSize = colours * 4;
    source.colorOffset = ks::util::loadLE32(proxy.Data() + 8);
    source.block = proxy.Data();
    return &source;
}

bool ApplyUnitPalette(UnitPaletteTable& table, int unitSlot, int colourTable) {
    using namespace Kivo::Platform;
    // Only the proxies are colour tables; other numbers name nothing to show.
    if (unitSlot < 0 || unitSlot >= UnitPaletteSlotCount || colourTable < 0 || colourTable >= UnitColourTableCount)
        return false;
    i8& shown = table.cacheTables[unitSlot];
    if (shown == colourTable) return false;
    const i16 number = static_cast<i16>(table.cacheSlots[unitSlot] & 0xFFFF);
    if (number < 0 || number >= ClutSlotCount) return false;
    CLUT_SLOT& p = g_clutSlots[number];
    bool uploaded = false;
    if ((p.flags & CLUT_SLOT::FlagLocked) == 0) {
        // A proxy without colours has nothing to show yet: the slot stays unset so that a
        // later call uploads.
        ClutResource* source = ColourTableSource(table, colourTable);
        if (source == nullptr) return false;
        uploaded = SetClutPalette(number, source);
        if (!uploaded) return false;
        source->used = 1;
    }
    shown = static_cast<i8>(colourTable);
    return uploaded;
}
