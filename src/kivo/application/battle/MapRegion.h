#pragma once
// The region map of a battle map: which region each cell belongs to and which regions border
// each other; used to tell which cells can be reached from which.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

constexpr u32 MapGridSize = 32;
constexpr u32 MapCellCount = MapGridSize * MapGridSize;

inline u32 CellIndex(u32 x, u32 y) {
    return y * MapGridSize + x;
}

struct RegionMap {
    u8 regions[MapCellCount] = {}; // region of each cell, 0 = none
    u8 regionCount = 0;
    // Neighbour block: region r has a u16 offset at 1020 + 4r and a u16 count at 1022 + 4r;
    // the offset (from the block's start) leads to the numbers of the bordering regions.
    // Null when the map has none.
    const u8* neighbours = nullptr;
    u32 neighbourSize = 0;
};

// 1024 bits, one per cell (index y x 32 + x).
struct CellMask {
    u8 bits[MapCellCount / 8] = {};
    bool Test(u32 i) const { return i < MapCellCount && ((bits[i >> 3] >> (i & 7)) & 1); }
    void Set(u32 i) {
        if (i < MapCellCount) bits[i >> 3] = static_cast<u8>(bits[i >> 3] | (1u << (i & 7)));
    }
    void Clear(u32 i) {
        if (i < MapCellCount) bits[i >> 3] = static_cast<u8>(bits[i >> 3] & ~(1u << (i & 7)));
    }
    u32 Count() const;
};

// 256 bits, one per region.
struct RegionSet {
    u32 words[8] = {};
    bool Test(u32 r) const { return r < 256 && ((words[r >> 5] >> (r & 31)) & 1u); }
    void Set(u32 r) {
        if (r < 256) words[r >> 5] |= 1u << (r & 31);
    }
};

// The neighbours of region r inside the block (count 0 when the entry or its list leaves it).
struct RegionNeighbours {
    const u8* list = nullptr;
    u32 count = 0;
};
RegionNeighbours GetRegionNeighbours(const RegionMap& map, u32 region);

// Every region reachable from the start regions through the neighbour lists (a ring queue of
// 256 entries; an entry that finds it full is dropped).
RegionSet FloodRegions(const RegionMap& map, const u8* startRegions, u32 startCount);
// Clears from the mask every cell of a region (1 to the region count) that none of the listed
// cells can reach. Cells of region 0 stay. Nothing changes without a neighbour block.
void PruneCellMask(const RegionMap& map, CellMask& mask, const PackedCell* cells, u32 cellCount);
// The cells of `mask` inside the map (width, height) that the region of `cell` reaches.
CellMask ReachableCells(const RegionMap& map, const CellMask& mask, PackedCell cell, u32 width, u32 height);
// The same within the current battle's map size.
CellMask ReachableCells(const RegionMap& map, const CellMask& mask, PackedCell cell);

u16 GetMapSize();

} // namespace Kivo::Application
