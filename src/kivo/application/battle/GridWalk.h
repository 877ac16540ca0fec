#pragma once
// The bounds and cell bit look-ups the reach search and the zone analysis walk the grid with.
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MapRegion.h"
#include "kivo/application/battle/cell/CellBitMap.h"

namespace Kivo::Application::GridWalk {

// The loaded map's extent, clamped to the grid the cell maps cover.
struct GridBounds {
    i32 width, depth;
    explicit GridBounds(const MapGrid& g)
        : width(static_cast<i32>(g.Width() < MapGridSize ? g.Width() : MapGridSize)),
          depth(static_cast<i32>(g.Depth() < MapGridSize ? g.Depth() : MapGridSize)) {}
    bool Inside(i32 x, i32 y) const { return x >= 0 && y >= 0 && x < width && y < depth; }
};

inline u32 Index(i32 x, i32 y) {
    return CellIndex(static_cast<u32>(x), static_cast<u32>(y));
}

// An absent map has no bits set.
inline bool TestBit(const CellBitMap* map, u32 index) {
    return map != nullptr && ((map->bytes[index >> 3] >> (index & 7)) & 1);
}

} // namespace Kivo::Application::GridWalk
