#pragma once
// Look-ups on the battle's unit grid: the cell of a position, the active unit and the shown
// occupant there, and the blocked-cell maps the searches and the computer side read. The grid's
// `occupant` is the active unit standing on a cell and its `shown` the unit, else the earliest
// listed map object or dropped item.
#include "common/Types.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/cell/CellBitMap.h"

namespace Kivo::Application {

class Battle;
class UNIT;

// Null outside the grid's width and depth (negative halves included).
BattleGridCell* GetGridCell(MapGrid& grid, PackedCell cell);
const BattleGridCell* GetGridCell(const MapGrid& grid, PackedCell cell);
UNIT* GetActiveUnitAtCell(const MapGrid& grid, PackedCell cell);
OBJECT* GetOccupantAtCell(const MapGrid& grid, PackedCell cell);
bool IsCellOccupied(const MapGrid& grid, PackedCell cell);
// Byte 13 of the cell's terrain row is the letter V.
bool IsCellTerrainV(const MapGrid& grid, PackedCell cell);
// Drops the cells of terrain V from the list, keeping the order; answers the new count.
u32 RemoveTerrainVCells(const MapGrid& grid, PackedCell* cells, u32 count);
// The cell of the active unit with battle slot `slot`, rows then columns; -1 when none.
i32 FindUnitCellBySlot(const MapGrid& grid, u32 slot);
// Width in the low byte, depth in the high byte.
inline u16 GetGridSize(const MapGrid& grid) {
    return grid.size;
}
// Units and occupants of every cell from the battle's object list (the earliest active unit
// wins a cell, a unit wins over other objects, the earliest object among others).
void RebuildUnitGrid(MapGrid& grid, const Battle& battle);

// Free cells clear; cells of a unit on the field and of map objects set.
void MarkBlockedCells(const MapGrid& grid, CellBitMap& map);
// The blocked cells and the cells whose terrain cannot be entered (row byte 17 set or byte 1
// negative).
void MarkImpassableCells(const MapGrid& grid, CellBitMap& map);
// Only the cells shown with an object that is not a unit.
void MarkObjectCells(const MapGrid& grid, CellBitMap& map);

} // namespace Kivo::Application
