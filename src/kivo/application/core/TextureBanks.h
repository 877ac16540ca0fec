#pragma once
// The texture banks of the game main: the two rotating banks and the battle bank; the unit
// sprites are the unit-graphic table's (texture/UnitGraphicTable.h).
#include "common/Types.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/texture/TextureBank.h"
#include "kivo/application/texture/UnitGraphicTable.h"

namespace Kivo::Application {

struct RotatingTextureBankA {
    static constexpr int EntryCount = 13;
    struct Entry {
        MenuDynamicTexture holder;
        u8 inUse = 0;
    };
    // Entry 0 is fixed; 1-6 are half 0, 7-12 half 1.
    void Flip() {
        currentHalf ^= 1;
        for (int i = 0; i < 6; ++i)
            entries[1 + currentHalf * 6 + i].inUse = 0;
    }
    void Release() {
        for (Entry& e : entries)
            e.holder.Release();
    }
    Entry entries[EntryCount];
    u32 currentHalf = 0;
};

struct BattleTextureBank {
    static constexpr int HolderCount = 27;
    void Release() {
        for (MenuDynamicTexture& h : holders)
            h.Release();
    }
    MenuDynamicTexture holders[HolderCount];
};

inline RotatingTextureBankA* g_rotatingTextureBankA = nullptr;
inline RotatingTextureBankB* g_rotatingTextureBankB = nullptr;
inline BattleTextureBank* g_battleTextureBank = nullptr;

} // namespace Kivo::Application
