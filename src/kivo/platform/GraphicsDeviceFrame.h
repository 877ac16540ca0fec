#pragma once
// The tables the game's drawing code reads beside the graphics device: the texture table and
// the light rows.
#include "common/Types.h"

namespace Ov::Graphics {
class Texture;
}

namespace Kivo::Platform {

// The game's texture table: 234 descriptors, the map from a caller's byte index to an entry,
// and the ring of requests that the texture loader takes.
struct TextureDescriptor {
    u32 flags = 0;    // bit 0: load wanted
    u8 flagsByte = 0; // bit 1: load requested, bit 2: bind announced
    Ov::Graphics::Texture* texture = nullptr;
    i32 slot = 0;
    u8 request = 0;
};

struct TextureRequest {
    u64 zero = 0;
    u16 code = 0;
    u16 value = 0;
};

struct TextureTable {
    static constexpr u32 EntryCount = 234;
    static constexpr u32 IndexCount = 256;
    static constexpr u32 RequestCapacity = 255; // as many as the count byte can tell

    TextureDescriptor entries[EntryCount];
    u16 entryOfIndex[IndexCount] = {};
    TextureRequest requests[RequestCapacity];
    u8 requestCount = 0;
    u8 suspended = 0;
    // Requests refused since the queue was last emptied: once one is refused, the rest are too,
    // so a full queue loses its tail and never a pending request.
    u32 refusedCount = 0;
};

inline TextureTable g_textureTable;

// One light of a frame object's light table: 13 words, of which the first seven are read.
struct LightRow {
    u8 ambient[4];
    f32 intensity1;
    f32 intensity2;
    u8 diffuse[4];
    u8 specular[4];
    f32 scale;
    u32 value;
    u32 unread[6];
};
static_assert(sizeof(LightRow) == 52);

struct LightTable {
    const LightRow* rows = nullptr;
    u32 rowCount = 0;
};

} // namespace Kivo::Platform
