#pragma once
// Builds unit graphic packs (files 30 and 1001 of the entry loaders): u32 not read, i32 item
// count n, n + 1 u32 item offsets from the pack start (item i spans offsets i to i + 1), n u32
// ids, then the items on 16-byte boundaries.
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct UnitGraphicPackItem {
    u32 id = 0; // below 0x10000 a unit graphic; kind byte (bits 16-23) 1 a picture
    Bytes bytes;
};

Bytes unitGraphicPack(const std::vector<UnitGraphicPackItem>& items);

} // namespace kivo::tools
