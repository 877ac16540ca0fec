#pragma once
// Event data packs (the common, chapter and stage files of file 900 and up): u32 0, i32 block
// count n, n + 1 u32 block offsets (block i runs from offset i to offset i + 1), then, in
// chapter and stage packs, n u32 tags. Blocks start 16-byte aligned; an empty block has no
// bytes.
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct EventDataBlock {
    u32 tag = 0;
    Bytes bytes;
};

// The common pack: no tags.
Bytes eventDataPack(const std::vector<Bytes>& blocks);
// A chapter or stage pack: each block with its tag.
Bytes taggedEventDataPack(const std::vector<EventDataBlock>& blocks);

// Stage block tags: kind base + id.
u32 stageBlockTag(int kind, u32 id);

// An event text table: 24-byte rows {u16 id, u16 value, byte parts, 3, u64 label offset from
// the table, i16 alternative id, 6} behind a table header, the labels after the rows.
struct EventTextRow {
    u16 id = 0;
    u16 value = 0;
    u8 parts = 0;
    std::string label;
    i16 alternative = 0;
};
Bytes eventTextTable(const std::vector<EventTextRow>& rows);

} // namespace kivo::tools
