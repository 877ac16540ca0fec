#include "kivo/application/texture/PaletteAnimation.h"

#include <cstring>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/framework/MenuResourceManager.h"

namespace Kivo::Application {

PaletteAnimation g_paletteAnimation;

namespace {

constexpr int PaletteSlot = 10;
constexpr u32 ColourSetWord = 39;

} // namespace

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

PaletteAnimationSetup SetupPaletteAnimation(PaletteAnimation& record, const BATTLE_DATA_MANAGER& data) {
    PaletteAnimationSetup found;
    const u8* const* list = nullptr;
    u32 count = 0;
    if (Framework::MenuResourceManager* menu = Framework::g_menuResourceManager) {
        const Framework::MenuResourceManager::Slot& slot = menu->SlotAt(menu->GetSlot(PaletteSlot, false));
        list = TexturePackPalettes(slot);
        count = TexturePackPaletteCount(slot);
    }
    for (u32 i = 0; i < PaletteAnimation::PaletteCount; ++i) {
        record.palettes[i] = i < count ? list[i] : nullptr;
        found.palettes += record.palettes[i] != nullptr ? 1 : 0;
    }
    for (Framework::ClutResourceProxy& proxy : record.proxies) {
        proxy.Allocate(Ov::Memory::MS_OBJECT);
        found.proxies += proxy.HasBuffer() ? 1 : 0;
    }
    // The shared cache pool of palette slots is not kept by the host's palette slots: the
    // record works without its cache slots.
    for (i32& s : record.cacheSlots)
        s = -1;
    const DataTable colours = data.Table(ColourSetWord);
    for (int r = 0; r < PaletteAnimation::ColourRows; ++r) {
        const DataRow row = colours.Row(r);
        std::memset(record.colourRows[r], 0, PaletteAnimation::ColourRowSize);
        if (!row.valid() || row.available() < PaletteAnimation::ColourRowSize) continue;
        std::memcpy(record.colourRows[r], row.data(), PaletteAnimation::ColourRowSize);
        ++found.colourRows;
    }
    ApplyPaletteSet(record, 0.0f);
    return found;
}

void ReleasePaletteAnimation(PaletteAnimation& record) {
    for (Framework::ClutResourceProxy& proxy : record.proxies)
        proxy.Release();
    for (const u8*& p : record.palettes)
        p = nullptr;
    record.applied = 0;
}

} // namespace Kivo::Application
