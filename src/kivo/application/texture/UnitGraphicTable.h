#pragma once
// The unit-graphic table: unit sprite graphics kept between their file loads and the draws of
// units, map objects and menu sprites. 105 reference-counted entries over one data block; a
// graphic larger than one entry's part of the block takes several consecutive entries. Its
// decode state keeps two halves of slots that the game frame flips, so a slot's decoded bytes
// stay untouched for the frame after the one that used them.
#include "common/Types.h"
#include "kivo/application/texture/MenuDynamicTexture.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

struct UnitGraphicTable {
    static constexpr int EntryCount = 105;
    static constexpr u64 EntryBytes = 0x11E000;
    static constexpr u16 NoGraphic = 0xFFFF;
    static constexpr u16 UseCountdown = 4;
    static constexpr int SlotsPerHalf = 15;
    static constexpr u64 SlotBufferSize = 1311744; // 8 bytes of raw graphic address, then the picture
    static constexpr u64 SlotHeaderSize = 8;

    struct Entry {
        u16 id = NoGraphic;
        u16 refs = 0; // 0: free
        u16 useCountdown = 0;
        u16 spare = 0;
        MenuDynamicTexture holder;
        // The graphic's bytes from this entry on (the first entry of a run); bounds the builder.
        u64 size = 0;
    };
    struct Slot {
        u8 inUse = 0;
        i16 picture = 0;
        const u8* rawGraphic = nullptr;
        u32 dataSize = 0; // decompressed bytes behind the slot buffer's header
    };
    struct DecodeState {
        Slot halves[2][SlotsPerHalf];
        i32 currentHalf = 0;
    };

    // A graphic of `size` bytes under `id`: a small one (1 to EntryBytes) already present only
    // gains a reference; a new one takes the first free entry from the next start. A large or
    // empty one drops every earlier copy, compacts and takes the first run of free entries.
    // Nothing is added when there is no room or no data block.
    void Add(const void* bytes, u64 size, u16 id);
    bool Contains(u16 id) const { return Find(id) >= 0; }
    // One reference more on every entry with the id.
    void AddReference(u16 id);
    // The holder of graphic `id` with its texture built from the entry's bytes (mode 1 decodes
    // the compressed picture into a slot of the current half, mode 0 takes the ready picture);
    // null when the id is absent or the texture cannot be built. Holds the entry's use
    // countdown at 4.
    MenuDynamicTexture* FindTexture(u16 id, int mode, Ov::Graphics::CommandContext* context = nullptr);
    // One reference less on every entry with the id; an entry that reaches 0 loses its texture.
    void Release(u16 id);
    void ResetRefs();
    // Moves the used entries down over the free ones, keeping their order.
    void Compact();
    // Clears the global pointer and empties every holder.
    void Destroy();
    // Empties every holder and frees the data block and the slot buffers.
    void ReleaseMemory();
    // The start-up's allocations: the data block and the slot buffers of both halves, in the
    // "OBJECT" area; false (nothing kept) when memory is short.
    bool AllocateMemory();

    // Every non-zero use countdown down by one, then the other half with its slots free.
    void Advance();

    // The first entry holding `id`, -1 for none.
    int Find(u16 id) const;
    // The bytes of entry `i` and the graphic's size from there; null without a graphic.
    const u8* EntryData(int i, u64* size = nullptr) const;
    // The slot buffer of slot `slot` of half `half`; null when the half has no buffers.
    u8* SlotBuffer(int half, int slot) const;

    Entry entries[EntryCount];
    u8* data = nullptr;
    u32 nextStart = 0;
    DecodeState decode;
    u8* halfBuffers[2] = {}; // per half 15 slot buffers of SlotBufferSize
    u8 ownsMemory = 0;       // the block and buffers came from AllocateMemory

private:
    bool BuildTexture(int entry, int mode, Ov::Graphics::CommandContext* context);
    void Vacate(Entry& e);
    void ForgetSlotsOver(const u8* from, u64 bytes);
};

// The game's table, published by the game main (null before it and after its teardown).
inline UnitGraphicTable* g_unitGraphicTable = nullptr;

} // namespace Kivo::Application
