#pragma once
// Which steps may leave a cell for one particular unit: walks and leaps on the ground (layer 0)
// or from the top of a unit it stands on (layer 1), climbs onto a unit, and the steps of the
// two special movement kinds over the terrain that allows them. Bits are the step kinds of
// the move searches (0-3 walks, 4-7 onto a unit, 8-11 leaps, 12-15 leaps onto a unit, 16-19
// special steps, from ComputeSpecialKindEdges).
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/cell/CellBitMap.h"

namespace Kivo::Application {

class MapGrid;
class UNIT;
struct TerrainCostTable;

struct UnitEdgeContext {
    const MapGrid* grid = nullptr;
    const CellBitMap* occupied = nullptr;   // cells another unit holds
    const CellBitMap* candidates = nullptr; // cells the unit may stand on; none: every cell
    const UNIT* unit = nullptr;
    PackedCell ownCell{};
    u8 up = 0; // height steps
    u8 down = 0;
    u16 movePair = 0;                        // low byte the movement kind (4 and 5 the special kinds)
    const TerrainCostTable* costs = nullptr; // the unit's terrain costs; none: every cell costs 1
};

// The cell's edge word for the unit standing in `layer` (0 the ground, 1 the top of the unit
// on the cell); `target` is the cell the unit is heading for.
u32 ComputeUnitEdges(const UnitEdgeContext& context, PackedCell cell, u32 layer, PackedCell target);

} // namespace Kivo::Application
