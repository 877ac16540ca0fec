#pragma once
// The palette slots: 193 slots of 256 colours and 40 of 16, each with a base palette and the
// working palette drawing reads, in per-owner lists. Drawing code changes colours only through
// the frame's palette commands, which run sorted by slot once the frame's draw stages are
// recorded, so every slot is rebuilt from its base before its effects apply.
// Colours are RGBA with red in the low byte.
#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Platform {

// A palette resource: {u32 header word, u32 byte size, u32 offset of the colours}, the colours
// and a byte that reading them sets.
struct ClutResource {
    u32 header = 0;
    u32 byteSize = 0;
    u32 colorOffset = 0;
    const u8* block = nullptr; // the colours are at block + colorOffset
    u8 used = 0;

    const u32* Colors() const;
};

struct CLUT_SLOT {
    static constexpr u8 FlagFree = 1;
    static constexpr u8 FlagSet = 2;    // the palette was set this frame
    static constexpr u8 FlagCopied = 4; // the base is copied into the working palette
    static constexpr u8 FlagLocked = 8; // unit colour tables leave the slot's colours alone
    static constexpr u32 EffectDim = 1u << 0;
    static constexpr u32 EffectFilter = 1u << 5;
    static constexpr u32 EffectGrey = 1u << 6;

    u32* base = nullptr;
    u32* work = nullptr;
    ClutResource* source = nullptr;
    CLUT_SLOT* prev = nullptr;
    CLUT_SLOT* next = nullptr;
    u32 effects = 0;
    u32 blockCount = 0; // the resource's bytes / 32; a bound palette is blockCount x 8 colours
    u8 owner = 255;
    u8 slotNumber = 0;
    u8 flags = FlagFree;
};

constexpr int ClutSlotCount = 233;
constexpr int LargeClutSlotCount = 193; // slots 0-192: 256 colours
constexpr int SmallClutSlotCount = 40;  // slots 193-232: 16 colours
constexpr int ClutOwnerCount = 4;

// op = kind x 4 + variant; commands sort by slot, then op, then amount.
struct PaletteCommand {
    u64 param = 0; // a colour, or the address of another palette of the slot's length
    u8 amount = 255;
    u8 op = 0;
    u16 slot = 0;

    u32 SortKey() const { return u32(amount) | u32(op) << 8 | u32(slot) << 16; }
};

enum PaletteCommandKind : u8 {
    PaletteReload = 0,
    PaletteCopy = 1,
    PaletteHighlight = 2,
    PaletteGrey = 3,
    PaletteFilter = 4,
    PaletteSubtract = 5,
    PaletteAdd = 6,
    PaletteBlend = 7,
    PaletteFill = 8,
};

struct PaletteCommandQueue {
    static constexpr u32 Capacity = 255; // the count is a byte
    PaletteCommand commands[256];
    u8 count = 0;
    // Commands a full frame refused since start-up.
    u32 refusedCount = 0;
};

inline CLUT_SLOT g_clutSlots[ClutSlotCount];
inline CLUT_SLOT* g_clutOwnerLists[ClutOwnerCount] = {};
inline PaletteCommandQueue g_paletteCommands;
// While set, setting and binding slots change them but queue nothing.
inline u8 holdPalettes = 0;

// Empties the owner lists and points every slot at its palettes; effects cleared.
void InitClutSlots();
// Back to the program's initial state: every slot free and ownerless, no commands.
void ResetClutSlots();
// False for a null resource or a free slot (nothing changes); else the slot shows the
// resource's colours from the next reload, which is queued.
bool SetClutPalette(i16 slot, ClutResource* resource);
// The first free 16-colour slot as its position 0-39 (slot 193 + position), or -1.
i32 FindFreeSmallClutSlot();
// Kind 0: the lowest free 256-colour slot; kind 1: a free 16-colour slot. -1 when none is free
// or for another kind. With a resource, its colours go into both palettes at once.
i16 AcquireClutSlot(u8 owner, ClutResource* resource, i32 kind);
// Unlinks the slot from its owner's list and frees it.
void ReleaseClutSlot(int slot);
// The drawing bind: the first bind after a rebuild queues the copy of base to work; then the
// working palette goes into the draw's uniform data. Ids past the table do nothing.
void BindClutSlot(Ov::Graphics::CommandContext& context, int slot);
// Queues one command; false (and counted) when the frame already holds 255 or the palettes are
// held.
bool QueuePaletteCommand(const PaletteCommand& command);
bool QueuePaletteCommand(int slot, u8 kind, u8 variant, u8 amount, u64 param = 0);

// The frame start of the game mode's draw: hold off, last frame's slots marked for a rebuild,
// no commands.
void BeginPaletteFrame();
// After the draw stages: the commands sorted and applied.
void ApplyPaletteCommands();
// One command through the command table, whatever else is queued.
void ApplyPaletteCommand(const PaletteCommand& command);
// The world map's held frame: the working palettes keep last frame's colours.
void HoldPaletteFrame();

// The grey of a colour: (r + g + b) x 0.33333334, truncated, in every channel; alpha kept.
u32 GreyOfColor(u32 rgba);

} // namespace Kivo::Platform
