#pragma once
// Cell sets of a 32 x 32 battle map as bit maps, and the shapes (diamond areas, directed and
// adjacent patterns) that mark or list the cells around a centre.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class MapGrid;

// One bit per cell; the bit of (x, y) is index y * 32 + x whatever the map's real width.
struct CellBitMap {
    u8 bytes[128] = {};
};
static_assert(sizeof(CellBitMap) == 128);

bool TestCellBit(const CellBitMap& map, PackedCell cell);
void SetCellBit(CellBitMap& map, PackedCell cell, bool on);
void SetBit(u8* bytes, u32 n, bool on);
// (index / 32) << 16 | index % 32.
PackedCell CellIndexToPos(u32 index);
void ClearThinkRecord(CellBitMap& map);
// Every word -1.
void ClearCellMap(i32 map[1024]);
void SetCellByte(i8 map[1024], PackedCell cell, i8 value);

// The diamond of cells within Manhattan distance size - 1 of a centre, column by column from
// the left, each column from small y, skipping cells outside width by depth.
class AreaCellIterator {
public:
    AreaCellIterator(PackedCell centre, i32 size, u32 width, u32 depth);
    bool Done() const { return dx >= size; }
    PackedCell Cell() const;
    // To the next cell inside the map.
    void Next();

private:
    void Advance();
    bool Inside() const;
    i32 cx, cy, size, dx, dy, e;
    u32 width, depth;
};

// ORs the diamond of `size` into the map; returns the bits set (cells already set count
// again). `mapSize` is width | depth << 8.
u32 MarkAreaCells(CellBitMap& map, PackedCell centre, i32 size, u16 mapSize);

struct CellOffset {
    i8 dx, dy;
};
// The directed patterns of sizes 1-5 as seen for direction 1, and their height limits.
struct DirectedShape {
    const CellOffset* offsets;
    u32 count;
    i32 heightLimit;
};
const DirectedShape* GetDirectedShape(i32 size);
// The pattern rotated into `direction` (0-3) around the centre, inside the grid's width and
// depth and within the size's height limit of the centre's height; returns the count (at most
// 30).
u32 CollectDirectedAreaCells(PackedCell* out, const MapGrid& grid, PackedCell centre, u32 direction, i32 size);
// The four neighbours (size 1), then the ring of distance 2 (size 2), within 4 height steps.
u32 CollectAdjacentCells(PackedCell* out, const MapGrid& grid, PackedCell centre, i32 size);

} // namespace Kivo::Application
