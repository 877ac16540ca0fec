#include "kivo/application/battle/cell/CellBitMap.h"

#include <cstring>

#include "kivo/application/battle/MapGrid.h"

namespace Kivo::Application {

namespace {
// Index of a cell inside the 32 x 32 square, or -1.
i32 BitIndex(PackedCell cell) {
    const i32 x = cell.SignedX(), y = cell.SignedY();
    if (x < 0 || y < 0 || x >= 32 || y >= 32) return -1;
    return y * 32 + x;
}

constexpr CellOffset Directed5[] = {{1, 0},   {2, 0},  {3, 0},   {-1, 0}, {-2, 0},  {-3, 0},  {0, 1}, {0, -1},
                                    {0, 2},   {0, -2}, {1, 1},   {-1, 1}, {1, -1},  {-1, -1}, {0, 3}, {0, -3},
                                    {1, 2},   {1, -2}, {2, 1},   {2, -1}, {3, 1},   {3, -1},  {4, 0}, {-1, 2},
                                    {-1, -2}, {-2, 1}, {-2, -1}, {-3, 1}, {-3, -1}, {-4, 0}};
constexpr CellOffset Directed1[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr CellOffset Directed2[] = {{1, 0}, {2, 0}, {-1, 0}, {-2, 0}, {0, 1}, {0, -1}};
constexpr CellOffset Directed3[] = {{1, 0},  {2, 0}, {3, 0},  {-1, 0}, {-2, 0},
                                    {-3, 0}, {0, 1}, {0, -1}, {1, 1},  {-1, 1}};
// Size 4 is the first 14 cells of size 5.
constexpr DirectedShape DirectedShapes[5] = {
    {Directed1, 4, 3}, {Directed2, 6, 3}, {Directed3, 10, 4}, {Directed5, 14, 4}, {Directed5, 30, 4}};

constexpr CellOffset Adjacent[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 0},  {-2, 0},
                                   {0, 2}, {0, -2}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

bool InGrid(const MapGrid& grid, i32 x, i32 y) {
    return x >= 0 && y >= 0 && static_cast<u32>(x) < grid.Width() && static_cast<u32>(y) < grid.Depth();
}

i32 HeightAt(const MapGrid& grid, i32 x, i32 y) {
    return grid.At(static_cast<u32>(x), static_cast<u32>(y)).height;
}

u32 CollectOffsets(PackedCell* out, const MapGrid& grid, PackedCell centre, const CellOffset* offsets, u32 count,
                   i32 limit, u32 direction) {
    const i32 cx = centre.SignedX(), cy = centre.SignedY();
    if (!InGrid(grid, cx, cy)) return 0;
    const i32 h = HeightAt(grid, cx, cy);
    u32 n = 0;
    for (u32 i = 0; i < count; ++i) {
        i32 dx = offsets[i].dx, dy = offsets[i].dy;
        switch (direction) {
        case 0: {
            const i32 t = dx;
            dx = dy;
            dy = t;
            break;
        }
        case 2: {
            const i32 t = dx;
            dx = -dy;
            dy = -t;
            break;
        }
        case 3:
            dx = -dx;
            dy = -dy;
            break;
        default:
            break;
        }
        const i32 x = cx + dx, y = cy + dy;
        if (!InGrid(grid, x, y)) continue;
        const i32 d = HeightAt(grid, x, y) - h;
        if (d > limit || d < -limit) continue;
        out[n++] = PackedCell{static_cast<u16>(x), static_cast<u16>(y)};
    }
    return n;
}
} // namespace

bool TestCellBit(const CellBitMap& map, PackedCell cell) {
    const i32 i = BitIndex(cell);
    return i >= 0 && ((map.bytes[i >> 3] >> (i & 7)) & 1);
}

void SetCellBit(CellBitMap& map, PackedCell cell, bool on) {
    const i32 i = BitIndex(cell);
    if (i >= 0) SetBit(map.bytes, static_cast<u32>(i), on);
}

void SetBit(u8* bytes, u32 n, bool on) {
    const u8 bit = static_cast<u8>(1u << (n & 7));
    bytes[n >> 3] = static_cast<u8>(on ? bytes[n >> 3] | bit : bytes[n >> 3] & ~bit);
}

PackedCell CellIndexToPos(u32 index) {
    return PackedCell{static_cast<u16>(index % 32), static_cast<u16>(index / 32)};
}

void ClearThinkRecord(CellBitMap& map) {
    std::memset(map.bytes, 0, sizeof map.bytes);
}

void ClearCellMap(i32 map[1024]) {
    std::memset(map, 0xFF, 1024 * sizeof(i32));
}

void SetCellByte(i8 map[1024], PackedCell cell, i8 value) {
    const i32 i = BitIndex(cell);
    if (i >= 0) map[i] = value;
}

AreaCellIterator::AreaCellIterator(PackedCell centre, i32 s, u32 w, u32 d)
    : cx(centre.SignedX()), cy(centre.SignedY()), size(s), dx(1 - s), dy(0), e(1), width(w), depth(d) {
    dy = 1 - e;
    if (!Done() && !Inside()) Next();
}

PackedCell AreaCellIterator::Cell() const {
    return PackedCell{static_cast<u16>(cx + dx), static_cast<u16>(cy + dy)};
}

bool AreaCellIterator::Inside() const {
    const PackedCell c = Cell();
    return c.x < width && c.y < depth;
}

void AreaCellIterator::Advance() {
    ++dy;
    if (dy < e) return;
    ++dx;
    e = size - (dx < 0 ? -dx : dx);
    dy = 1 - e;
}

void AreaCellIterator::Next() {
    do
        Advance();
    while (!Done() && !Inside());
}

u32 MarkAreaCells(CellBitMap& map, PackedCell centre, i32 size, u16 mapSize) {
    u32 n = 0;
    for (AreaCellIterator it(centre, size, mapSize & 0xFF, mapSize >> 8); !it.Done(); it.Next()) {
        SetCellBit(map, it.Cell(), true);
        ++n;
    }
    return n;
}

const DirectedShape* GetDirectedShape(i32 size) {
    if (size < 1 || size > 5) return nullptr;
    return &DirectedShapes[size - 1];
}

u32 CollectDirectedAreaCells(PackedCell* out, const MapGrid& grid, PackedCell centre, u32 direction, i32 size) {
    const DirectedShape* shape = GetDirectedShape(size);
    if (shape == nullptr) return 0;
    return CollectOffsets(out, grid, centre, shape->offsets, shape->count, shape->heightLimit, direction & 3);
}

u32 CollectAdjacentCells(PackedCell* out, const MapGrid& grid, PackedCell centre, i32 size) {
    if (size < 1 || size > 2) return 0;
    return CollectOffsets(out, grid, centre, Adjacent, size == 1 ? 4 : 12, 4, 1);
}

} // namespace Kivo::Application
