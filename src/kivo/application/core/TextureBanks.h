#pragma once
// The texture banks of the game main: unit sprites, the two rotating banks and the battle bank.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Types.h"

namespace Kivo::Application {

// A dynamic texture holder. Filled in with the dynamic texture data.
class MenuDynamicTexture {
public:
    void Release() {
        name.clear();
        resourceId = -1;
        pending.clear();
        texture.reset();
        data.clear();
    }
    std::string name;
    i32 resourceId = -1;
    std::map<u32, u32> pending;
    std::shared_ptr<void> texture;
    std::vector<u8> data;
};

struct UnitTextureBank {
    static constexpr int EntryCount = 105;
    static constexpr int SlotsPerHalf = 15;
    struct Entry {
        u64 word = 0; // graphic id, use count and the 16-bit hold countdown in its low bits
        MenuDynamicTexture holder;
    };
    struct Slot {
        u8 inUse = 0;
    };
    u16 HoldCountdown(int i) const { return static_cast<u16>(entries[i].word & 0xFFFF); }

    // Every non-zero hold countdown down by one, then the other half with its slots free.
    void Advance() {
        for (Entry& e : entries) {
            if ((e.word & 0xFFFF) != 0) --e.word;
        }
        currentHalf ^= 1;
        for (Slot& s : halves[currentHalf])
            s.inUse = 0;
    }
    void Release() {
        for (Entry& e : entries)
            e.holder.Release();
    }

    Entry entries[EntryCount];
    void* rawGraphics = nullptr;
    Slot halves[2][SlotsPerHalf];
    u32 currentHalf = 0;
    void* halfBuffers[2] = {};
};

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

struct RotatingTextureBankB {
    static constexpr int IndexCount = 105;
    struct DrawEntry {
        u8 inUse = 0;
        i16 picture = 0;
        u8 flags[2] = {};
        MenuDynamicTexture holder;
    };
    void Flip() {
        currentHalf ^= 1;
        for (int i = 0; i < 2; ++i)
            entries[currentHalf * 2 + i].inUse = 0;
    }
    void Release() {
        for (DrawEntry& e : entries)
            e.holder.Release();
    }
    u64 index[IndexCount] = {};
    void* pictures = nullptr;
    DrawEntry entries[4];
    void* halfBuffers[2] = {};
    u8 toggle = 0;
    u8 currentHalf = 0;
};

struct BattleTextureBank {
    static constexpr int HolderCount = 27;
    void Release() {
        for (MenuDynamicTexture& h : holders)
            h.Release();
    }
    MenuDynamicTexture holders[HolderCount];
};

inline UnitTextureBank* g_unitTextureBank = nullptr;
inline RotatingTextureBankA* g_rotatingTextureBankA = nullptr;
inline RotatingTextureBankB* g_rotatingTextureBankB = nullptr;
inline BattleTextureBank* g_battleTextureBank = nullptr;

} // namespace Kivo::Application
