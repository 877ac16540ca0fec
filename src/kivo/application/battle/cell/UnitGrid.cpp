#include "kivo/application/battle/cell/UnitGrid.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitTerrain.h"

namespace Kivo::Application {

namespace {
constexpr u32 TerrainLetter = 13;
constexpr u8 LetterV = 0x56;
constexpr u32 TerrainClosed = 17;
constexpr u32 TerrainCost = 1;

bool Inside(const MapGrid& grid, PackedCell cell) {
    return (cell.x & 0x8000) == 0 && (cell.y & 0x8000) == 0 && cell.x < grid.Width() && cell.y < grid.Depth() &&
           cell.x < MapGridSize && cell.y < MapGridSize;
}

bool OnField(const UNIT& unit) {
    return unit.inUse != 0 && unit.param.withdrawn == 0;
}

template <class F> void ForEachCell(const MapGrid& grid, F&& f) {
    const u32 w = grid.Width() < MapGridSize ? grid.Width() : MapGridSize;
    const u32 d = grid.Depth() < MapGridSize ? grid.Depth() : MapGridSize;
    for (u32 y = 0; y < d; ++y)
        for (u32 x = 0; x < w; ++x)
            f(CellIndex(x, y), grid.cells[CellIndex(x, y)]);
}
} // namespace

BattleGridCell* GetGridCell(MapGrid& grid, PackedCell cell) {
    return Inside(grid, cell) ? &grid.cells[CellIndex(cell.x, cell.y)] : nullptr;
}

const BattleGridCell* GetGridCell(const MapGrid& grid, PackedCell cell) {
    return Inside(grid, cell) ? &grid.cells[CellIndex(cell.x, cell.y)] : nullptr;
}

UNIT* GetActiveUnitAtCell(const MapGrid& grid, PackedCell cell) {
    const BattleGridCell* c = GetGridCell(grid, cell);
    if (c == nullptr || c->occupant == nullptr || !c->occupant->IsUnit()) return nullptr;
    return static_cast<UNIT*>(c->occupant);
}

OBJECT* GetOccupantAtCell(const MapGrid& grid, PackedCell cell) {
    const BattleGridCell* c = GetGridCell(grid, cell);
    return c != nullptr ? c->shown : nullptr;
}

bool IsCellOccupied(const MapGrid& grid, PackedCell cell) {
    return GetOccupantAtCell(grid, cell) != nullptr;
}

bool IsCellTerrainV(const MapGrid& grid, PackedCell cell) {
    const BattleGridCell* c = GetGridCell(grid, cell);
    return c != nullptr && GetTerrainRow(c->attribute).U8(TerrainLetter) == LetterV;
}

u32 RemoveTerrainVCells(const MapGrid& grid, PackedCell* cells, u32 count) {
    u32 n = 0;
    for (u32 i = 0; i < count; ++i)
        if (!IsCellTerrainV(grid, cells[i])) cells[n++] = cells[i];
    return n;
}

i32 FindUnitCellBySlot(const MapGrid& grid, u32 slot) {
    i32 found = -1;
    ForEachCell(grid, [&](u32 i, const BattleGridCell& c) {
        if (found < 0 && c.occupant != nullptr && c.occupant->IsUnit() &&
            static_cast<const UNIT*>(c.occupant)->slot == slot)
            found = static_cast<i32>(CellIndexToPos(i).Packed());
    });
    return found;
}

void RebuildUnitGrid(MapGrid& grid, const Battle& battle) {
    grid.Rebuild(battle.objects);
}

void MarkBlockedCells(const MapGrid& grid, CellBitMap& map) {
    map = CellBitMap{};
    ForEachCell(grid, [&](u32 i, const BattleGridCell& c) {
        // Classes: 1 free, 0 a unit on the field, 3 a special map object, 2 another one.
        u32 cls = 1;
        if (c.shown == nullptr)
            cls = 1;
        else if (c.occupant != nullptr && c.occupant->IsUnit() && OnField(*static_cast<const UNIT*>(c.occupant)))
            cls = 0;
        else if (c.shown->IsMapObject())
            cls = static_cast<const MAP_OBJECT*>(c.shown)->kind == MAP_OBJECT::KindSpecial ? 3 : 2;
        if (cls != 1) SetBit(map.bytes, i, true);
    });
}

void MarkImpassableCells(const MapGrid& grid, CellBitMap& map) {
    MarkBlockedCells(grid, map);
    ForEachCell(grid, [&](u32 i, const BattleGridCell& c) {
        const DataRow row = GetTerrainRow(c.attribute);
        if (row.U8(TerrainClosed) != 0 || row.I8(TerrainCost) < 0) SetBit(map.bytes, i, true);
    });
}

void MarkObjectCells(const MapGrid& grid, CellBitMap& map) {
    map = CellBitMap{};
    ForEachCell(grid, [&](u32 i, const BattleGridCell& c) {
        if (c.shown != nullptr && !c.shown->IsUnit()) SetBit(map.bytes, i, true);
    });
}

} // namespace Kivo::Application
