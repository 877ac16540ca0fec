#include "kivo/application/battle/UnitEdges.h"

#include "kivo/application/battle/GridWalk.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/MoveZones.h"
#include "kivo/application/battle/UnitTerrain.h"

namespace Kivo::Application {

using namespace GridWalk;

namespace {
constexpr u8 FlyingKind = 4;
constexpr u8 HoppingKind = 5;
constexpr i32 Dx[4] = {1, 0, -1, 0};
constexpr i32 Dy[4] = {0, 1, 0, -1};

// A unit standing on the cell can be climbed onto; its top is the cell's height plus its own.
const OBJECT* Climbable(const BattleGridCell& cell) {
    return cell.occupant != nullptr && cell.occupant->IsUnit() != 0 ? cell.occupant : nullptr;
}

i32 TopOf(const BattleGridCell& cell) {
    const OBJECT* o = Climbable(cell);
    return o != nullptr ? cell.height + o->GetHeight() : 0;
}

bool BlocksMovement(const BattleGridCell& cell) {
    return cell.occupant != nullptr && cell.occupant->IsMapObject() != 0;
}
} // namespace

u32 ComputeUnitEdges(const UnitEdgeContext& c, PackedCell cell, u32 layer, PackedCell target) {
    if (c.grid == nullptr) return 0;
    const MapGrid& grid = *c.grid;
    const GridBounds b(grid);
    if (!b.Inside(cell.x, cell.y)) return 0;
    const u8 kind = static_cast<u8>(c.movePair & 0xFF);
    const bool own = cell == c.ownCell;
    const bool occupiedHere = TestBit(c.occupied, Index(cell.x, cell.y));
    if (kind == FlyingKind) {
        if (!own && occupiedHere) return 0;
        return ComputeSpecialKindEdges(grid, cell) >> 16;
    }
    if (layer == 0 && !own && occupiedHere) return 0;
    const BattleGridCell& here = grid.cells[Index(cell.x, cell.y)];
    const i32 h = layer == 0 ? GetCellStandHeight(here, c.movePair) : TopOf(here);
    auto within = [&](i32 v) { return h - c.down <= v && v <= h + c.up; };
    auto cost = [&](const BattleGridCell& n) { return c.costs != nullptr ? c.costs->Cost(n.attribute) : 1; };
    // A neighbour the unit may step into or over at all.
    auto usable = [&](i32 x, i32 y) {
        const u32 n = Index(x, y);
        const BattleGridCell& g = grid.cells[n];
        if (g.HasMapObject() || BlocksMovement(g)) return false;
        if (TestBit(c.occupied, n) && kind == HoppingKind &&
            !(PackedCell{static_cast<u16>(x), static_cast<u16>(y)} == target))
            return false;
        return c.candidates == nullptr || TestBit(c.candidates, n);
    };
    auto lands = [&](i32 lx, i32 ly, i32 over) {
        if (!b.Inside(lx, ly) || TestBit(c.occupied, Index(lx, ly))) return false;
        // The stand height counts a map object's top.
        const i32 d = GetCellStandHeight(grid.cells[Index(lx, ly)], c.movePair);
        return h >= over && h >= d && over >= d && over >= h - c.down;
    };
    u32 bits = 0;
    for (u32 i = 0; i < 4; ++i) {
        const i32 x = cell.x + Dx[i], y = cell.y + Dy[i];
        if (!b.Inside(x, y) || !usable(x, y)) continue;
        const BattleGridCell& n = grid.cells[Index(x, y)];
        if (cost(n) != -1 && within(GetCellStandHeight(n, c.movePair))) bits |= 1u << i;
        if (Climbable(n) != nullptr && within(TopOf(n))) bits |= 1u << (4 + i);
        const i32 lx = cell.x + 2 * Dx[i], ly = cell.y + 2 * Dy[i];
        if (cost(n) != -1 && lands(lx, ly, GetCellStandHeight(n, c.movePair))) bits |= 1u << (8 + i);
        if (Climbable(n) != nullptr && lands(lx, ly, TopOf(n))) bits |= 1u << (12 + i);
    }
    if (kind == HoppingKind) bits |= ComputeSpecialKindEdges(grid, cell);
    return bits;
}

} // namespace Kivo::Application
