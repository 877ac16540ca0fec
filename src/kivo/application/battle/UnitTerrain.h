#pragma once
// Map cell heights and terrain as units see them: the height a unit stands at, the terrain it
// reads, its movement word (movement type in the low byte, crossing kind in the high byte) and
// the wading bits of its motion flags.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

class UNIT;
class MapGrid;

// Terrain-table columns.
namespace TerrainColumn {
constexpr u32 status = 13; // the status the terrain imposes, 0 none
constexpr u32 covering = 14;
constexpr u32 sinking = 15;
} // namespace TerrainColumn
// The terrain-table row of a terrain code (row 0 past the table).
DataRow GetTerrainRow(i32 code);

// Motion-flag bits.
constexpr u8 MotionSunk = 0x2;
constexpr u8 MotionCovered = 0x4;

// Floor height of cell (x, y) of the current map, 0-31 each.
int GetMapCellHeight(int x, int y);
// The terrain code of the cell; a unit with trait 38 sees 17 everywhere unless simulated.
int GetUnitTerrainAt(const UNIT& unit, PackedCell cell);
u16 GetUnitMoveKind(const UNIT& unit);
int GetStandHeight(const UNIT& unit, PackedCell cell);
int GetStandHeightHere(const UNIT& unit);
Vec4 GetStandPosition(const UNIT& unit, PackedCell cell);
void UpdateWadingFlags(UNIT& unit);
bool IsSinkingCell(const MapGrid& grid, PackedCell cell);
// An action's value for the unit: `amount` scaled by its class and, for movement type 4, raised
// by the height between its cell and `target` when its weapon flies (movement kind 4) or it
// wears item 526. An amount with bit 7 set stands for the class's base value.
int CalcHeightScaledValue(const UNIT& unit, const MapGrid& grid, int amount, PackedCell target);
// 0: (+1, 0), 1: (0, +1), 2: (-1, 0), 3: (0, -1); negative steps as 0xFFFF.
PackedCell GetDirectionOffset(int facing);

} // namespace Kivo::Application
