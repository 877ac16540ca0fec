#include "kivo/application/battle/MapRegion.h"

#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

u32 CellMask::Count() const {
    u32 n = 0;
    for (u8 b : bits)
        for (int i = 0; i < 8; ++i)
            n += (b >> i) & 1;
    return n;
}

RegionNeighbours GetRegionNeighbours(const RegionMap& map, u32 region) {
    RegionNeighbours out;
    if (!map.neighbours) return out;
    const u64 entry = 1020 + 4 * static_cast<u64>(region);
    if (entry + 4 > map.neighbourSize) return out;
    const u32 offset = loadLE16(map.neighbours + entry);
    const u32 count = loadLE16(map.neighbours + entry + 2);
    if (static_cast<u64>(offset) + count > map.neighbourSize) return out;
    out.list = map.neighbours + offset;
    out.count = count;
    return out;
}

namespace {
// The flood's ring queue of 256 one-byte entries.
struct RegionQueue {
    u8 entries[256] = {};
    u32 head = 0;
    u32 size = 0;

    void Push(u8 r) {
        if (size == 256) return; // full: the entry is dropped
        entries[(head + size) & 255] = r;
        ++size;
    }
    u8 Pop() {
        const u8 r = entries[head];
        head = (head + 1) & 255;
        --size;
        return r;
    }
};
} // namespace

RegionSet FloodRegions(const RegionMap& map, const u8* startRegions, u32 startCount) {
    RegionSet result;
    RegionQueue queue;
    for (u32 i = 0; i < startCount; ++i)
        queue.Push(startRegions[i]);
    while (queue.size != 0) {
        const u8 r = queue.Pop();
        result.Set(r);
        const RegionNeighbours n = GetRegionNeighbours(map, r);
        for (u32 i = 0; i < n.count; ++i) {
            if (!result.Test(n.list[i]) && queue.size < 256) queue.Push(n.list[i]);
        }
    }
    return result;
}

void PruneCellMask(const RegionMap& map, CellMask& mask, const PackedCell* cells, u32 cellCount) {
    if (!map.neighbours) return;
    u8 starts[256];
    u32 startCount = 0;
    RegionSet seen;
    for (u32 i = 0; i < cellCount; ++i) {
        if (cells[i].x >= MapGridSize || cells[i].y >= MapGridSize) continue;
        const u8 r = map.regions[CellIndex(cells[i].x, cells[i].y)];
        if (r == 0 || seen.Test(r)) continue;
        seen.Set(r);
        starts[startCount++] = r;
    }
    const RegionSet reached = FloodRegions(map, starts, startCount);

    RegionSet unreached;
    bool any = false;
    for (u32 r = 1; r <= map.regionCount; ++r) {
        if (!reached.Test(r)) {
            unreached.Set(r);
            any = true;
        }
    }
    if (!any) return;
    for (u32 i = 0; i < MapCellCount; ++i) {
        const u8 r = map.regions[i];
        if (r != 0 && unreached.Test(r)) mask.Clear(i);
    }
}

CellMask ReachableCells(const RegionMap& map, const CellMask& mask, PackedCell cell, u32 width, u32 height) {
    CellMask out;
    if (cell.x >= MapGridSize || cell.y >= MapGridSize) return out;
    const u8 start = map.regions[CellIndex(cell.x, cell.y)];
    if (start == 0) return out;
    const RegionSet reached = FloodRegions(map, &start, 1);
    if (width > MapGridSize) width = MapGridSize;
    if (height > MapGridSize) height = MapGridSize;
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const u32 i = CellIndex(x, y);
            if (mask.Test(i) && reached.Test(map.regions[i])) out.Set(i);
        }
    }
    return out;
}

CellMask ReachableCells(const RegionMap& map, const CellMask& mask, PackedCell cell) {
    const u16 size = GetMapSize();
    return ReachableCells(map, mask, cell, size & 0xFF, size >> 8);
}

} // namespace Kivo::Application
