#pragma once
// The scene draw's sprite list: entries that the objects drawn in the draw pass append,
// sorted as the order tables sort and drawn by the handler their flags byte chooses, then the
// one-byte extra requests. The handlers and the extra-request draw are installed by the code
// that owns each kind of entry.
#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Graphics {

struct SpriteEntry {
    static constexpr u8 NoPaletteSlot = 0xFF;

    u8 flags = 0;                   // bits 0-1: handler column; bits 2-5: kind, the handler row
    u8 paletteSlot = NoPaletteSlot; // the palette slot the entry draws with
    u16 code = 0;
    u32 color = 0;    // packed, red lowest
    u32 key = 0;      // order-table sort key: greater first
    f32 depth = 0.0f; // equal keys: smaller first
    u32 order = 0;    // then the order of appending
    const void* data = nullptr;

    u32 Kind() const { return (flags >> 2) & 0xF; }
    u32 Column() const { return flags & 3; }
};

using SpriteHandler = void (*)(Ov::Graphics::CommandContext& context, const SpriteEntry& entry);
using ExtraRequestDraw = void (*)(Ov::Graphics::CommandContext& context, u8 request);

struct SpriteList {
    static constexpr u32 Capacity = 1024;
    static constexpr u32 ExtraCapacity = 64;

    SpriteEntry entries[Capacity];
    u32 count = 0;
    u8 extraRequests[ExtraCapacity] = {};
    u32 extraCount = 0;
    u8 closed = 1;
    // Appends refused since the list was opened: a full list loses its tail, never an entry.
    u32 refusedCount = 0;

    // False (and counted) when the list is closed, full or has refused before.
    bool Append(const SpriteEntry& entry);
    bool AppendExtra(u8 request);
    // Empties the list and opens it for the frame's draw pass.
    void Open();
    // Sorts the entries, draws each through its handler, then the extra requests, and closes
    // the list.
    void DrawAndClose(Ov::Graphics::CommandContext& context);
};

inline SpriteList g_spriteList;
inline SpriteHandler g_spriteHandlers[16][4] = {};
inline ExtraRequestDraw g_extraRequestDraw = nullptr;

// The order-table comparison over sprite entries (qsort form).
int CompareSpriteEntries(const void* a, const void* b);

} // namespace Kivo::Graphics
