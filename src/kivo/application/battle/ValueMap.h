#pragma once
// Value maps of the computer side: one float per cell spread from a few source cells over the
// passable part of the map, read back as levels, bands and boundaries.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/cell/CellBitMap.h"

namespace Kivo::Application {

class Battle;

struct ValueSource {
    PackedCell cell;
    f32 value = 0.0f;
};

// Both bounds included.
struct ValueBand {
    f32 lower = 0.0f;
    f32 upper = 0.0f;
};

struct BoundaryMap {
    f32 values[1024] = {};
    CellBitMap bits;
    // Clears `out`, then marks the area of `size` around every boundary cell.
    void MarkAround(CellBitMap& out, i32 size, u16 mapSize) const;
};

// What one propagation pass does: each passable cell of the next layer moves from its value in
// the current layer toward its strongest neighbour there, weakened by e^-decay, by `rate`, as
// the computer side's influence maps spread; a source written into the next layer stays at
// least its value. Cells outside the mask are 0.
struct PropagationParams {
    f32 rate = 0.5f;
    f32 decay = 0.25f;
};

struct ValueMap {
    f32 layers[2][1024] = {};
    u32 current = 0;
    PropagationParams propagation;

    // Both layers cleared, then 30 passes, each writing the sources into the next layer and
    // spreading over the cells of `mapSize` (width | depth << 8) that `blocked` (may be null)
    // leaves out.
    void Build(u16 mapSize, const CellBitMap* blocked, const ValueSource* sources, u32 count);
    // Over the battle's map, the cells of its map objects in use left out.
    void Build(const Battle& battle, const ValueSource* sources, u32 count);
    // Into the layer that is not current; cells outside 0-31 are ignored.
    void SetNext(PackedCell cell, f32 value);
    void SetNext(i32 x, i32 y, f32 value);
    f32 Get(i32 x, i32 y) const;
    f32 GetAt(u32 index) const { return index < 1024 ? layers[current & 1][index] : 0.0f; }
    const f32* Current() const { return layers[current & 1]; }
    // Every one of the 1,024 cells whose value is at least the value at (x, y).
    void MarkAtLeast(CellBitMap& out, i32 x, i32 y) const;
    void CopyMasked(f32 out[1024], const CellBitMap& mask) const;
    // The cells inside `mapSize` where the value crosses `level`, normalised to 0..1 over the
    // map, and the bits of the cells whose normalised value lies in the band. When every result
    // is the same, every normalised value is 0.
    void BuildBoundary(BoundaryMap& out, ValueBand band, f32 level, u16 mapSize) const;

private:
    void Propagate(const CellBitMap& passable);
};

// 1 where 0.01 <= in <= 0.1, else 0.
void MarkBand01(const f32 in[1024], f32 out[1024]);
// Every cell, in index order, whose value is at least 1, as {x, y}; answers the count.
u32 CollectCellsAtLeastOne(const f32 values[1024], PackedCell out[1024]);

} // namespace Kivo::Application
