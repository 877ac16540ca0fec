#include "kivo/application/battle/ActionCells.h"

#include <cstdlib>

#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/battle/cell/UnitGrid.h"

namespace Kivo::Application {

namespace {

constexpr u8 RangeClasses[17] = {0, 1, 2, 3, 1, 1, 5, 4, 4, 0, 4, 0, 1, 1, 3, 2, 1};
constexpr u8 AreaClasses[17] = {0, 1, 2, 3, 3, 3, 4, 5, 6, 0, 1, 7, 1, 1, 8, 2, 1};
constexpr u8 SweepTrait = 14;
constexpr u8 WideAreaTrait = 42;

bool Inside(u16 mapSize, i32 x, i32 y) {
    return x >= 0 && y >= 0 && x < (mapSize & 0xFF) && y < (mapSize >> 8) && x < 32 && y < 32;
}

PackedCell Cell(i32 x, i32 y) {
    return PackedCell{static_cast<u16>(x), static_cast<u16>(y)};
}

struct Out {
    PackedCell* cells;
    u32 capacity;
    u32 n = 0;
    void Add(PackedCell c) {
        if (n < capacity) cells[n++] = c;
    }
};

RangeWord WordOf(const UNIT& user, const ACTION_REF& action) {
    const u32 w = GetActionReachWord(user, action);
    return RangeWord{static_cast<u8>(w), static_cast<u8>(w >> 8), static_cast<u8>(w >> 16)};
}

HeightWindow WindowOf(const UNIT& user, PackedCell from, const ACTION_REF& action) {
    const u16 v = GetVerticalReach(user, action);
    return HeightWindow{GetStandHeight(user, from), static_cast<u8>(v >> 8), static_cast<u8>(v)};
}

bool Sweeps(const UNIT& user, const ACTION_REF& action) {
    return !IsUnitSimulated(user) && HasTraitAndAllowed(user.param.traits, SweepTrait, action);
}

i32 WideBonus(const UNIT& user, const ACTION_REF& action) {
    return !IsUnitSimulated(user) && HasTraitAndAllowed(user.param.traits, WideAreaTrait, action) ? 1 : 0;
}

u32 DirectionTo(PackedCell from, PackedCell aim) {
    if (aim.SignedX() > from.SignedX()) return 0;
    if (aim.SignedX() < from.SignedX()) return 2;
    return aim.SignedY() > from.SignedY() ? 1 : 3;
}

} // namespace

u8 GetRangeClass(u32 type) {
    return type < 17 ? RangeClasses[type] : 0;
}
u8 GetAreaClass(u32 type) {
    return type < 17 ? AreaClasses[type] : 0;
}

u32 CollectDiamondCells(u16 mapSize, PackedCell* out, u32 capacity, PackedCell centre, i32 size, i32 minDistance) {
    Out o{out, capacity};
    for (i32 dx = -(size - 1); dx <= size - 1; ++dx) {
        const i32 reach = size - 1 - std::abs(dx);
        for (i32 dy = -reach; dy <= reach; ++dy) {
            if (std::abs(dx) + std::abs(dy) < minDistance) continue;
            const i32 x = centre.SignedX() + dx;
            const i32 y = centre.SignedY() + dy;
            if (Inside(mapSize, x, y)) o.Add(Cell(x, y));
        }
    }
    return o.n;
}

u32 CollectRangeCells(u16 mapSize, PackedCell* out, u32 capacity, const RangeWord& word, PackedCell from,
                      const HeightWindow& window, const MapGrid* grid) {
    Out o{out, capacity};
    switch (GetRangeClass(word.type)) {
    case 1: {
        PackedCell cells[TargetCellCapacity];
        const u32 n = CollectDiamondCells(mapSize, cells, TargetCellCapacity, from, word.maxRange, word.minRange);
        for (u32 i = 0; i < n; ++i) {
            const i32 h = GetMapCellHeight(cells[i].SignedX(), cells[i].SignedY());
            if (h < window.height - window.down || h > window.height + window.up) continue;
            if (word.type == 16 && grid != nullptr) {
                const BattleGridCell* g = GetGridCell(*grid, cells[i]);
                if (g != nullptr && g->reserved[0] != 0) continue;
            }
            o.Add(cells[i]);
        }
        break;
    }
    case 2:
        for (u32 d = 0; d < 4; ++d) {
            PackedCell cells[32];
            const LineRecord line{word.maxRange, word.minRange};
            const u32 n = ScanActionLine(mapSize, cells, line, from, window.height, d, false, grid);
            for (u32 i = 0; i < n; ++i)
                o.Add(cells[i]);
        }
        break;
    case 3:
        for (i32 y = 0; y < (mapSize >> 8) && y < 32; ++y)
            for (i32 x = 0; x < (mapSize & 0xFF) && x < 32; ++x)
                o.Add(Cell(x, y));
        break;
    case 4:
    case 5:
        o.Add(from);
        break;
    default:
        break;
    }
    return o.n;
}

void CollectActionRangeCells(TargetCellList& list, const Battle& battle, const ACTION_REF& action, PackedCell from,
                             const UNIT& user) {
    list.count = 0;
    if (action.kind == 1) {
        list.cells[0] = from;
        list.count = 1;
        return;
    }
    const RangeWord word = WordOf(user, action);
    if (word.type == 10) {
        const i32 size = GetActionRange(action, 0) + WideBonus(user, action);
        list.count =
            static_cast<i32>(CollectDiamondCells(battle.mapSize, list.cells, TargetCellCapacity, from, size, 0));
        return;
    }
    list.count = static_cast<i32>(CollectRangeCells(battle.mapSize, list.cells, TargetCellCapacity, word, from,
                                                    WindowOf(user, from, action), &battle.grid));
}

void ShowActionRange(TargetCellList& list, CellBitMap& bits, const Battle& battle, const ACTION_REF& action,
                     const UNIT& user) {
    CollectActionRangeCells(list, battle, action, user.cell, user);
    bits = CellBitMap{};
    for (i32 i = 0; i < list.count; ++i)
        SetCellBit(bits, list.cells[i], true);
}

u32 CollectAreaByClass(const Battle& battle, PackedCell* out, u32 capacity, const RangeWord& word, i32 size,
                       PackedCell userCell, const UNIT& user, PackedCell aim) {
    const u16 mapSize = battle.mapSize;
    Out o{out, capacity};
    const u32 d = DirectionTo(userCell, aim);
    switch (GetAreaClass(word.type)) {
    case 1:
        o.n = CollectDiamondCells(mapSize, out, capacity, aim, size > 1 ? size : 1, 0);
        break;
    case 2: {
        PackedCell cells[32];
        const LineRecord line{word.maxRange, word.minRange};
        const u32 n = ScanActionLine(mapSize, cells, line, userCell, GetStandHeight(user, userCell), d, word.type == 15,
                                     &battle.grid);
        for (u32 i = 0; i < n; ++i)
            o.Add(cells[i]);
        break;
    }
    case 3:
        o.Add(aim);
        break;
    case 4:
        o.Add(userCell);
        break;
    case 5: {
        static constexpr i32 Star[12][2] = {{2, 0},  {0, -2},  {-2, 0}, {0, 2},  {4, 0}, {3, -3},
                                            {0, -4}, {-3, -3}, {-4, 0}, {-3, 3}, {0, 4}, {3, 3}};
        for (const auto& s : Star) {
            const i32 x = userCell.SignedX() + s[0];
            const i32 y = userCell.SignedY() + s[1];
            if (Inside(mapSize, x, y)) o.Add(Cell(x, y));
        }
        break;
    }
    case 6:
        o.Add(userCell);
        for (const UNIT& u : battle.units)
            if (IsUnitActive(&u) && IsUnitStatus0(u)) o.Add(u.cell);
        break;
    case 7: {
        static constexpr i32 Dx[4] = {1, 0, -1, 0};
        static constexpr i32 Dy[4] = {0, 1, 0, -1};
        const u32 left = (d + 3) % 4;
        const u32 right = (d + 1) % 4;
        for (i32 j = 0; j < 32 && o.n < TargetCellCapacity; ++j) {
            const i32 sx = userCell.SignedX() + Dx[d] * j + Dx[left] * j;
            const i32 sy = userCell.SignedY() + Dy[d] * j + Dy[left] * j;
            for (i32 k = 0; k < 2 * j + 1 && o.n < TargetCellCapacity; ++k) {
                const i32 x = sx + Dx[right] * k;
                const i32 y = sy + Dy[right] * k;
                if (Inside(mapSize, x, y)) o.Add(Cell(x, y));
            }
        }
        break;
    }
    case 8:
        for (const UNIT& u : battle.units)
            if (IsUnitActive(&u) && u.param.side != user.param.side) o.Add(u.cell);
        break;
    default:
        break;
    }
    return o.n;
}

u32 CollectActionAreaCells(const Battle& battle, PackedCell* out, u32 capacity, const ACTION_REF& action,
                           PackedCell userCell, const UNIT& user, PackedCell aim) {
    if (Sweeps(user, action)) {
        static constexpr i32 Ring[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
        static constexpr u32 Starts[4] = {0, 2, 4, 6}; // toward +x, +y, -x, -y
        const u32 start = Starts[DirectionTo(userCell, aim)];
        const i32 h = GetStandHeight(user, userCell);
        Out o{out, capacity};
        for (u32 i = 0; i < 5; ++i) {
            const auto& r = Ring[(start + i) % 8];
            const i32 x = userCell.SignedX() + r[0];
            const i32 y = userCell.SignedY() + r[1];
            if (Inside(battle.mapSize, x, y) && std::abs(h - GetMapCellHeight(x, y)) <= 3) o.Add(Cell(x, y));
        }
        return o.n;
    }
    const RangeWord word = WordOf(user, action);
    const i32 size = GetActionAreaSize(action, 0) + WideBonus(user, action);
    return CollectAreaByClass(battle, out, capacity, word, size, userCell, user, word.type == 10 ? userCell : aim);
}

bool IsAreaShown(const UNIT& user, const ACTION_REF& action) {
    if (Sweeps(user, action)) return true;
    const u8 type = WordOf(user, action).type;
    const bool small = type == 1 || type == 4 || type == 5 || type == 7 || type == 12 || type == 13 || type == 16;
    return !(small && GetActionAreaSize(action, 0) + WideBonus(user, action) < 2);
}

void CollectAreaForAim(Battle& battle, const ACTION_REF& action, PackedCell target, const UNIT& user, u8& facing) {
    const PackedCell aim = AdjustAimCell(battle.mapSize, user, action, target, facing);
    TargetCellList& list = battle.areaCells;
    list.aim = aim;
    list.count = static_cast<i32>(
        CollectActionAreaCells(battle, list.cells, TargetCellCapacity, action, user.cell, user, aim));
    list.shown = IsAreaShown(user, action) ? 1 : 0;
}

} // namespace Kivo::Application
