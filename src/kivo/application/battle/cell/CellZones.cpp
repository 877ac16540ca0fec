#include "kivo/application/battle/cell/CellZones.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/unit/UnitAbility.h"

namespace Kivo::Application {

namespace {

constexpr u16 IgnoreThreatAbility = 194;
constexpr int IgnoreThreatStatus = 38;
constexpr u32 ShapeCells = 32;

// The zone and threat levels with their trait and status adjustments: a unit under status 0
// or 2 exerts neither.
i32 ZoneLevel(const UNIT& u) {
    return GetAbility188Level(u);
}

i32 ThreatLevel(const UNIT& u) {
    return GetAbility80Level(u);
}

void SetCells(CellBitMap& map, const PackedCell* cells, u32 n) {
    for (u32 i = 0; i < n; ++i)
        SetCellBit(map, cells[i], true);
}

const UNIT* OwnerOf(const Battle& battle, const MAP_OBJECT& object) {
    return object.ownerUnit < BattleUnitCount ? &battle.units[object.ownerUnit] : nullptr;
}

bool IsTriggerObject(const MAP_OBJECT& m, u8 trigger) {
    return m.inUse != 0 && m.kind == MAP_OBJECT::KindSpecial && m.mark == trigger;
}

} // namespace

void PlaceMapObjects(MapGrid& grid, const Battle& battle, const MapObjectPlacement table[MapObjectPlacements]) {
    for (BattleGridCell& c : grid.cells) {
        c.occupant = nullptr;
        c.shown = nullptr;
    }
    for (u32 i = 0; i < MapObjectPlacements && i < MapObjectCount; ++i) {
        const MAP_OBJECT& object = battle.mapObjects[i];
        if (table[i].inUse == 0 || object.inUse == 0 || table[i].cell >= MapCellCount) continue;
        grid.cells[table[i].cell].shown = const_cast<MAP_OBJECT*>(&object);
    }
}

void MarkOutsideCells(CellBitMap& map, const Battle& battle, u16 mapSize) {
    const u32 width = mapSize & 0xFF, depth = mapSize >> 8;
    for (u32 i = 0; i < MapCellCount; ++i)
        SetBit(map.bytes, i, i % 32 >= width || i / 32 >= depth);
    for (const MAP_OBJECT& m : battle.mapObjects)
        if (m.inUse != 0 && m.cell.x < 32 && m.cell.y < 32) SetCellBit(map, m.cell, false);
}

u32 ListFreeAreaCells(const MapGrid& grid, PackedCell* out, PackedCell centre, i32 size) {
    u32 n = 0;
    for (AreaCellIterator it(centre, size, grid.Width(), grid.Depth()); !it.Done(); it.Next()) {
        const PackedCell c = it.Cell();
        if (c.x == centre.x && c.y == centre.y) continue;
        if (c.x >= MapGridSize || c.y >= MapGridSize) continue;
        if (grid.cells[CellIndex(c.x, c.y)].shown == nullptr) out[n++] = c;
    }
    return n;
}

u32 ListAreaOutlineCells(PackedCell centre, i32 size, u16 mapSize, PackedCell* out) {
    const i32 width = mapSize & 0xFF, depth = mapSize >> 8;
    u32 n = 0;
    for (AreaCellIterator it(centre, size, static_cast<u32>(width), static_cast<u32>(depth)); !it.Done(); it.Next()) {
        const PackedCell c = it.Cell();
        const i32 dx = static_cast<i16>(c.x) - static_cast<i16>(centre.x);
        const i32 dy = static_cast<i16>(c.y) - static_cast<i16>(centre.y);
        // The first and last cell of a column lie at the area's full distance.
        const bool rim = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) == size - 1;
        const bool border = c.x == 0 || c.y == 0 || c.x + 1 == width || c.y + 1 == depth;
        if (rim || border) out[n++] = c;
    }
    return n;
}

void MarkUnitZones(const MapGrid& grid, CellBitMap& map, const Battle& battle, const UNIT& unit) {
    map = CellBitMap{};
    PackedCell cells[ShapeCells];
    for (const UNIT& other : battle.units) {
        if (&other == &unit || !IsUnitActive(&other)) continue;
        SetCells(map, cells, CollectAdjacentCells(cells, grid, other.cell, ZoneLevel(other)));
    }
    for (const MAP_OBJECT& m : battle.mapObjects) {
        const UNIT* owner = OwnerOf(battle, m);
        if (!IsTriggerObject(m, 1) || owner == nullptr) continue;
        SetCells(map, cells, CollectAdjacentCells(cells, grid, m.cell, ZoneLevel(*owner)));
    }
}

void MarkThreatCells(const MapGrid& grid, CellBitMap& map, const Battle& battle, const UNIT& unit) {
    map = CellBitMap{};
    const bool ignores = GetUnitAbilityLevel(unit.param, IgnoreThreatAbility) != 0 && !IsUnitSimulated(unit);
    if (ignores || unit.HasStatus(IgnoreThreatStatus)) return;
    // Hostile, or with no relation defined between the two.
    auto threatens = [&](const UNIT& other) {
        if (!IsUnitActive(&other)) return false;
        const int relation = GetUnitRelation(other, unit);
        return relation == 1 || relation == -1;
    };
    PackedCell cells[ShapeCells];
    for (const UNIT& other : battle.units) {
        if (&other == &unit || !threatens(other)) continue;
        SetCells(map, cells, CollectDirectedAreaCells(cells, grid, other.cell, other.facing, ThreatLevel(other)));
    }
    for (const MAP_OBJECT& m : battle.mapObjects) {
        const UNIT* owner = OwnerOf(battle, m);
        if (!IsTriggerObject(m, 0) || owner == nullptr || owner == &unit || !threatens(*owner)) continue;
        SetCells(map, cells, CollectDirectedAreaCells(cells, grid, m.cell, m.facing, ThreatLevel(*owner)));
    }
}

} // namespace Kivo::Application
