#pragma once
// Unit data tables ("xlc"): a 16-byte header (the mark, u32 row count at 4, u32 offset of row 0
// at 8, u32 stride at 12), then the rows of 196 bytes at the stride.
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

constexpr u32 UnitDataRowSize = 196;

// The table of `rows`, each at most 196 bytes (shorter ones are zero-padded). `stride` (at
// least 196) spaces the rows; `rowOffset` (at least 16) is where row 0 starts.
Bytes unitDataTable(const std::vector<Bytes>& rows, u32 stride = UnitDataRowSize, u32 rowOffset = 16);

} // namespace kivo::tools
