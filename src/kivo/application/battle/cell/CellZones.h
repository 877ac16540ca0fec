#pragma once
// Cell maps and lists built from the battle's units and map objects: the zones units hold
// around them, the cells hostile units threaten, the cells outside the map, the map objects'
// own placement, and the free and rim cells of an area.
#include "common/Types.h"
#include "kivo/application/battle/cell/CellBitMap.h"

namespace Kivo::Application {

class Battle;
class MapGrid;
class UNIT;

// One entry of a map-object placement table: map object i stands at linear cell `cell`.
struct MapObjectPlacement {
    u8 inUse;
    u16 cell; // y * 32 + x
};
constexpr u32 MapObjectPlacements = 110;

// Clears every cell's unit and occupant, then makes each placed map object in use the occupant
// of its cell.
void PlaceMapObjects(MapGrid& grid, const Battle& battle, const MapObjectPlacement table[MapObjectPlacements]);
// The bits of the 32 x 32 square outside width by depth (`mapSize` = width | depth << 8), less
// the cells of the map objects in use.
void MarkOutsideCells(CellBitMap& map, const Battle& battle, u16 mapSize);

// The cells of the area of `size` around the centre, the centre aside, that are on the grid and
// free; answers the count (at most 2 * size * (size - 1)).
u32 ListFreeAreaCells(const MapGrid& grid, PackedCell* out, PackedCell centre, i32 size);
// The cells of the area that lie on its rim or on the border of the map, in walk order.
u32 ListAreaOutlineCells(PackedCell centre, i32 size, u16 mapSize, PackedCell* out);

// The zones other active units hold (the adjacent shape of their zone ability's level), and
// those of the trigger-1 special map objects of their owners.
void MarkUnitZones(const MapGrid& grid, CellBitMap& map, const Battle& battle, const UNIT& unit);
// The cells active hostile units threaten (the directed shape of their threat ability's level
// in their facing), and those of the trigger-0 special map objects such units own; nothing
// for a unit that ignores threats.
void MarkThreatCells(const MapGrid& grid, CellBitMap& map, const Battle& battle, const UNIT& unit);

} // namespace Kivo::Application
