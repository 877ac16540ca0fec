#pragma once
// A stage's actor placement table (stage block kind 6): the 16-byte table header {u32 0, u32 row
// count, i32 offset of row 0 (16), i32 row stride (12)}, then 12-byte rows {i16 actor id,
// i16 portrait, i16 motion set, i16 appearance, u32 colour row | x << 8 | y << 16 |
// facing << 24 | variant << 30}.
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct ActorPlacementRow {
    i16 actorId = 0;
    i16 portrait = -1;
    i16 motionSet = 0;  // 0: none
    i16 appearance = 0; // non-zero: an event unit
    u8 colourRow = 0;
    u8 x = 0;
    u8 y = 0;
    u8 facing = 0; // 0-63
    u8 variant = 0; // 0-3
};

Bytes actorPlacementTable(const std::vector<ActorPlacementRow>& rows);

} // namespace kivo::tools
