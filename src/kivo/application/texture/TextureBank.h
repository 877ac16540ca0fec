#pragma once
// The two texture banks of the game main that hand out reusable texture slots for unit
// pictures: the unit texture bank (unit sprites of the battle map) and rotating texture bank B
// (menu unit pictures). Each keeps two halves of slots and flips them once per main-mode
// update, so a slot's decoded bytes stay untouched for the frame after the one that used them.
#include "common/Types.h"
#include "kivo/application/texture/MenuDynamicTexture.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

struct UnitTextureBank {
    static constexpr int EntryCount = 105;
    static constexpr int SlotsPerHalf = 15;
    static constexpr u64 RawBlockSize = 0x11E000; // 1,171,456 bytes per raw graphic store block
    static constexpr u64 SlotBufferSize = 1311744; // 8 bytes of raw graphic address, then the picture
    static constexpr u64 SlotHeaderSize = 8;

    struct Entry {
        u16 unitGraphicId = 0;
        u16 useCount = 0;
        i16 holdCountdown = 0;
        MenuDynamicTexture holder;
        u16 blockCount = 0; // raw blocks from block i that the entry's graphic occupies; 0: free
        u64 rawSize = 0;
        // Back to free: no graphic, no uses, no textures.
        void Clear();
    };
    struct Slot {
        u8 inUse = 0;
        i16 picture = 0;
        const u8* rawGraphic = nullptr;
        u32 dataSize = 0; // decompressed bytes behind the slot buffer's header
    };

    i16 HoldCountdown(int i) const { return entries[i].holdCountdown; }
    // The slot buffer of slot `slot` of half `half`; null when the half has no buffers.
    u8* SlotBuffer(int half, int slot) const;

    // The texture of entry `entry` for a unit sprite from its raw unit graphic (`rawSize` bytes
    // readable). Mode 1 decodes the graphic's compressed picture into a slot of the current half
    // (or reuses the slot that holds it) and holds the entry for 4 updates; mode 0 takes the
    // ready picture and binds it once the hold has run down to 1. False for any other mode, a
    // bad entry or graphic, and when all 15 slots of the half are in use.
    bool GetSpriteTexture(int entry, const u8* rawGraphic, u64 rawSize, i16 picture, int mode,
                          Ov::Graphics::CommandContext* context);

    // The raw graphics store: a unit graphic of `size` bytes registered under `unitNumber`. A
    // number already present only gains a use; otherwise the bytes are copied into the first
    // run of ceil(size / RawBlockSize) consecutive free blocks, and entry i (the run's first
    // block) records the number. Answers the entry, or -1 (nothing changed) for number 0, no
    // bytes, no store, or no free run long enough. The caller keeps its bytes.
    int RegisterRawGraphic(const void* bytes, u64 size, u16 unitNumber);
    // One use of `unitNumber` less; the last one frees its blocks and the entry's textures.
    void ReleaseRawGraphic(u16 unitNumber);
    // The entry that holds graphic `unitGraphicId`; -1 for none and for id 0.
    int FindEntry(u16 unitGraphicId) const;
    // The raw graphic of entry `entry` and its size; null when the entry holds none.
    const u8* RawGraphic(int entry, u64* size) const;
    // The store and the slot buffers of both halves, in the "OBJECT" area; false when memory is
    // short (nothing is kept then). FreeStore returns them and forgets every raw graphic.
    bool AllocateStore();
    void FreeStore();

    // Every non-zero hold countdown down by one, then the other half with its slots free.
    void Advance();
    void Release();

    Entry entries[EntryCount];
    u8* rawGraphics = nullptr; // 105 blocks of RawBlockSize, filled by the graphic loaders
    Slot halves[2][SlotsPerHalf];
    i32 currentHalf = 0;
    u8* halfBuffers[2] = {}; // per half 15 slot buffers of SlotBufferSize
    u8 ownsStore = 0;        // the store and slot buffers came from AllocateStore
};

// What the menu layer's unit picture part hands in: the picture number, a flag byte (bits 5-6:
// greyed), an alpha, a second alpha byte and a colour word.
struct MenuUnitPictureDraw {
    i16 picture = 0;
    u8 flags = 0;
    u8 alpha = 255;
    u8 alpha2 = 255;
    u32 color = 0xFFFFFFFF;
};

// Draw-state switches of a greyed and a sepia picture.
inline constexpr i32 PictureStateGreyed = 1024;
inline constexpr i32 PictureStateSepia = 512;

struct RotatingTextureBankB {
    static constexpr int IndexCount = 105;
    static constexpr u64 PictureBlockSize = 0x28000;  // one compressed picture of the store
    static constexpr u64 PictureBufferSize = 0x48000; // one decoded picture

    struct IndexEntry {
        i16 picture = 0;
        u32 storedSize = 0;
    };
    struct DrawEntry {
        u8 inUse = 0;
        i16 picture = 0;
        u8 greyed = 0;
        u8 sepia = 0;
        MenuDynamicTexture holder;
    };

    // The picture buffer of drawing entry `k` (0 or 1) of half `half`; null without buffers.
    u8* PictureBuffer(int half, int k) const;

    // The menu unit picture draw: finds the picture in the index, decodes it into a drawing
    // entry of the current half (or reuses the entry that holds it with the same flags), uploads
    // its palette into the frame's memory, records the state switches and the texture binding,
    // and scales the draw object's alpha and colour. `sepiaValue` is the game-wide sepia value
    // (1.0 means sepia). False when nothing is to be drawn. The quad over the part's rectangle is
    // the menu layer's to record.
    bool DrawMenuUnitPicture(MenuUnitPictureDraw& object, u8 windowAlpha, f32 sepiaValue,
                             Ov::Graphics::CommandContext& context);

    void Flip() {
        currentHalf ^= 1;
        for (int i = 0; i < 2; ++i)
            entries[currentHalf * 2 + i].inUse = 0;
    }
    void Release() {
        for (DrawEntry& e : entries)
            e.holder.Release();
    }

    IndexEntry index[IndexCount];
    u8* pictures = nullptr; // IndexCount blocks of PictureBlockSize
    DrawEntry entries[4];   // half 0: 0-1, half 1: 2-3
    u8* halfBuffers[2] = {}; // per half two picture buffers of PictureBufferSize
    u8 toggle = 0;
    u8 currentHalf = 0;
};

} // namespace Kivo::Application
