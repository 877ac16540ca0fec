#include "kivo/application/battle/UnitTerrain.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitParam.h"

namespace Kivo::Application {

namespace {

constexpr u32 TerrainTableEntry = 31;
constexpr u32 ClassCrossingKind = 79; // class row, byte
constexpr u32 ItemMovementKind = 138; // item record, byte
constexpr u8 TraitSeesPlainTerrain = 38;
constexpr int PlainTerrain = 17;

const MapGrid* GridOf(const UNIT& unit) {
    if (unit.battle != nullptr) return &unit.battle->grid;
    const Battle* b = GetCurrentBattle();
    return b ? &b->grid : nullptr;
}

bool OnGrid(i32 x, i32 y) {
    return x >= 0 && y >= 0 && x < static_cast<i32>(MapGridSize) && y < static_cast<i32>(MapGridSize);
}

int TerrainCodeAt(const UNIT& unit, PackedCell cell) {
    const MapGrid* grid = GridOf(unit);
    const i32 x = cell.SignedX();
    const i32 y = cell.SignedY();
    if (grid == nullptr || !OnGrid(x, y)) return 0;
    return grid->cells[CellIndex(static_cast<u32>(x), static_cast<u32>(y))].attribute;
}

int HeightAt(const UNIT& unit, PackedCell cell) {
    const MapGrid* grid = GridOf(unit);
    const i32 x = cell.SignedX();
    const i32 y = cell.SignedY();
    if (grid == nullptr || !OnGrid(x, y)) return 0;
    return grid->cells[CellIndex(static_cast<u32>(x), static_cast<u32>(y))].height;
}

bool EquipmentMoves(const UNIT& unit, u8 kind) {
    for (u16 id : unit.param.equipment.itemIds)
        if (id != 0 && GetItemRecord(id).U8(ItemMovementKind) == kind) return true;
    return false;
}

constexpr u32 ClassValueScale = 87; // class row, byte
constexpr u8 FlyingMoveKind = 4;
constexpr u16 HeightCharm = 526;

// The height a mover of word `move` stands at on the cell; 0 off the grid.
i64 CellMoveValue(const MapGrid& grid, PackedCell cell, u16 move) {
    const i32 x = cell.SignedX();
    const i32 y = cell.SignedY();
    if (!OnGrid(x, y)) return 0;
    return GetCellStandHeight(grid.cells[CellIndex(static_cast<u32>(x), static_cast<u32>(y))], move);
}

i32 ClampToInt(i64 v) {
    if (v < 0) return 0;
    return static_cast<i32>(v > INT32_MAX ? INT32_MAX : v);
}

} // namespace

DataRow GetTerrainRow(i32 code) {
    return g_battleDataManager.Entry(TerrainTableEntry).RowOrFirst(code);
}

int GetMapCellHeight(int x, int y) {
    const Battle* b = GetCurrentBattle();
    if (b == nullptr || !OnGrid(x, y)) return 0;
    return b->grid.cells[CellIndex(static_cast<u32>(x), static_cast<u32>(y))].height;
}

int GetUnitTerrainAt(const UNIT& unit, PackedCell cell) {
    if (!IsUnitSimulated(unit))
        for (u8 trait : unit.param.traits)
            if (trait == TraitSeesPlainTerrain) return PlainTerrain;
    return TerrainCodeAt(unit, cell);
}

u16 GetUnitMoveKind(const UNIT& unit) {
    u8 type;
    if (unit.HasStatus(18)) {
        type = 3;
    } else if (unit.HasStatus(30)) {
        type = 4;
    } else if (unit.HasStatus(31)) {
        type = 6;
    } else if (unit.HasStatus(32)) {
        type = 5;
    } else {
        type = unit.param.movementKind != 0 ? unit.param.movementKind : 1;
    }
    const u8 classKind = g_battleDataManager.classTable().RowOrFirst(unit.param.classId).U8(ClassCrossingKind);
    u8 crossing = classKind;
    if (unit.HasStatus(27) || EquipmentMoves(unit, 9)) {
        crossing = 9;
    } else if (UnitHasAbility(unit.param, 186)) {
        crossing = 8;
    } else if (UnitHasAbility(unit.param, 185)) {
        crossing = 7;
    }
    if (unit.HasStatus(29) || EquipmentMoves(unit, 10)) {
        crossing = 10;
    } else if (unit.HasStatus(28)) {
        crossing = 7;
    }
    return static_cast<u16>(type | (crossing << 8));
}

int GetStandHeight(const UNIT& unit, PackedCell cell) {
    const int h = HeightAt(unit, cell);
    const bool sinks = GetTerrainRow(TerrainCodeAt(unit, cell)).U8(TerrainColumn::sinking) != 0;
    if (unit.HasStatus(0) || unit.HasStatus(2) || unit.HasStatus(4) || unit.HasStatus(11)) return sinks ? h - 1 : h;
    const u16 move = GetUnitMoveKind(unit);
    if ((move & 0xFF) == 6) return h + 1; // hovering
    return sinks && (move >> 8) != 9 ? h - 1 : h;
}

int GetStandHeightHere(const UNIT& unit) {
    return GetStandHeight(unit, unit.cell);
}

Vec4 GetStandPosition(const UNIT& unit, PackedCell cell) {
    Vec4 p = GridToWorld(cell.x, cell.y);
    p.y = static_cast<f32>(GetStandHeight(unit, cell)) * MapHeightStep;
    return p;
}

void UpdateWadingFlags(UNIT& unit) {
    unit.motionFlags = static_cast<u8>(unit.motionFlags & ~(MotionSunk | MotionCovered));
    const u16 size = GetMapSize();
    if (unit.cell.x >= (size & 0xFF) || unit.cell.y >= (size >> 8)) return;
    // The cell the unit is passing over, not the one it stands on.
    const i32 x = static_cast<i32>(unit.world.x / g_battleMapMetrics.cellWidth);
    const i32 y = static_cast<i32>(unit.world.z / g_battleMapMetrics.cellDepth);
    const MapGrid* grid = GridOf(unit);
    if (grid == nullptr || !OnGrid(x, y)) return;
    const BattleGridCell& c = grid->cells[CellIndex(static_cast<u32>(x), static_cast<u32>(y))];
    const f32 surface = static_cast<f32>(c.height) * MapHeightStep;
    const DataRow row = GetTerrainRow(c.attribute);
    if (row.U8(TerrainColumn::covering) != 0 && surface >= unit.world.y) unit.motionFlags |= MotionCovered;
    if (row.U8(TerrainColumn::sinking) != 0 && unit.world.y < surface - 0.1f) unit.motionFlags |= MotionSunk;
}

bool IsSinkingCell(const MapGrid& grid, PackedCell cell) {
    const i32 x = cell.SignedX();
    const i32 y = cell.SignedY();
    if (!OnGrid(x, y)) return false;
    return GetTerrainRow(grid.cells[CellIndex(static_cast<u32>(x), static_cast<u32>(y))].attribute)
               .U8(TerrainColumn::sinking) != 0;
}

PackedCell GetDirectionOffset(int facing) {
    switch (facing & 3) {
    case 0:
        return PackedCell{1, 0};
    case 1:
        return PackedCell{0, 1};
    case 2:
        return PackedCell{0xFFFF, 0};
    default:
        return PackedCell{0, 0xFFFF};
    }
}

} // namespace Kivo::Application

namespace Kivo::Application {

int CalcHeightScaledValue(const UNIT& unit, const MapGrid& grid, int amount, PackedCell target) {
    const u16 move = GetUnitMoveKind(unit);
    const i64 scale = g_battleDataManager.classTable().RowOrFirst(unit.param.classId).U8(ClassValueScale);
    if ((move & 0xFF) != FlyingMoveKind) {
        if (amount & 0x80) amount = CalcUnitClassBonusValue(unit.param, true);
        return ClampToInt(static_cast<i64>(amount) * scale);
    }
    i64 d = CellMoveValue(grid, unit.cell, move) - CellMoveValue(grid, target, move);
    if (d < 0) d = -d;
    const i64 base = ClampToInt(static_cast<i64>(amount) * scale);
    i64 g = 0;
    const auto& equipped = unit.param.equipment.itemIds;
    if (GetItemRecord(equipped[0]).U8(ItemMovementKind) == FlyingMoveKind)
        g += static_cast<i64>(amount) * g_battleDataManager.Constant(198) + d * g_battleDataManager.Constant(199);
    for (u32 s = 2; s <= 5; ++s)
        if (equipped[s] == HeightCharm) {
            g += static_cast<i64>(amount) * g_battleDataManager.Constant(200) + d * g_battleDataManager.Constant(201);
            break;
        }
    return ClampToInt(base + (g + 5) / 10);
}

} // namespace Kivo::Application
