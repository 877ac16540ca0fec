#pragma once
// The "efx" payload: a relocatable container of "KSBN" chunks (the header chunk, "SYM" symbols,
// "DATA" and the "POF0" relocation list) whose data holds the effect record, the node records
// with their headers, names, timeline blocks and resource lists, with container offsets in
// place of addresses. The symbol "effect" names the effect record.
#include "common/Types.h"

namespace ks::efx {

class EffectRecord;
class NodeCallback;

struct ChunkView {
    u32 tag;
    u32 size;
    u8* chunk;
    u8* payload;
};

// h = h * 33 + c over the signed bytes, then h + (h >> 5): the container's symbol hash.
u32 containerNameHash(const char* name);

// Walks the chunks of a container of `size` bytes; `fn(chunk)` answers false to stop. False
// when a chunk runs past the container (the walk stops there).
bool walkContainer(u8* container, u64 size, bool (*fn)(void* user, const ChunkView& chunk), void* user);

// Relocates the container once (the header's state bit 0 says it was), after checking that
// every relocated field and every value lies within it. Null or the reason it failed.
const char* relocateContainer(u8* container, u64 size);

// The data and size of a symbol; null when it is absent.
const u8* findContainerSymbol(u8* container, u64 size, const char* name, u32* dataSize);

struct LoadResult {
    const EffectRecord* effect = nullptr;
    u32 nodeCount = 0;
    const char* error = nullptr;
};

// Relocates and checks a payload: the effect record and every node record, header, name,
// timeline block and resource list must lie within it, child counts must match the child
// lists and the tree must be finite. The callback (may be null) goes into every record.
LoadResult loadEffectPayload(u8* payload, u64 size, NodeCallback* callback);

} // namespace ks::efx
