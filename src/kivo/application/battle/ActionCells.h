#pragma once
// The cells an action reaches from its user (its range, where it may be aimed) and the cells
// it affects around the aim (its area), by the range type of the action's range word.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/data/ITEM_ID.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct CellBitMap;
class MapGrid;

constexpr u32 TargetCellCapacity = 528;

// A list of cells (the range record and the area list share the form).
struct TargetCellList {
    PackedCell cells[TargetCellCapacity];
    i32 count = 0;
    u8 shown = 0;                  // the area list: whether the HUD shows it
    PackedCell aim{0xFFFF, 0xFFFF}; // the area list: the aim it was collected around
};

struct RangeWord {
    u8 type = 0;
    u8 maxRange = 0;
    u8 minRange = 0;
};
struct HeightWindow {
    i32 height = 0;
    u8 up = 0;
    u8 down = 0;
};

// Range and area classes of range types 0-16 (none for others).
u8 GetRangeClass(u32 type);
u8 GetAreaClass(u32 type);

// Columns of offsets -(size - 1)..size - 1, each from its top, inside the map and at least
// `minDistance` from the centre; the count (at most `capacity`).
u32 CollectDiamondCells(u16 mapSize, PackedCell* out, u32 capacity, PackedCell centre, i32 size, i32 minDistance);
u32 CollectRangeCells(u16 mapSize, PackedCell* out, u32 capacity, const RangeWord& word, PackedCell from,
                      const HeightWindow& window, const MapGrid* grid);
// Fills `list` with the action's range from `from`.
void CollectActionRangeCells(TargetCellList& list, const Battle& battle, const ACTION_REF& action, PackedCell from,
                             const UNIT& user);
// The range into the list and one bit per cell into `bits`.
void ShowActionRange(TargetCellList& list, CellBitMap& bits, const Battle& battle, const ACTION_REF& action,
                     const UNIT& user);
u32 CollectAreaByClass(const Battle& battle, PackedCell* out, u32 capacity, const RangeWord& word, i32 size,
                       PackedCell userCell, const UNIT& user, PackedCell aim);
u32 CollectActionAreaCells(const Battle& battle, PackedCell* out, u32 capacity, const ACTION_REF& action,
                           PackedCell userCell, const UNIT& user, PackedCell aim);
bool IsAreaShown(const UNIT& user, const ACTION_REF& action);
// The area around the aim the target cell gives (the facing follows the aim) into the battle's
// area list, with whether it shows.
void CollectAreaForAim(Battle& battle, const ACTION_REF& action, PackedCell target, const UNIT& user, u8& facing);

} // namespace Kivo::Application
