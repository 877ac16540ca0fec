#pragma once
// Whether an action may be aimed at a cell or a unit: the target conditions of an action and of
// each of its effects (answering the text id that explains a refusal), the range test by range
// type, the line scan of line-shaped actions and the target cell check that combines them.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class Battle;
class OBJECT;
class UNIT;
struct ForecastUnitState;
class MapGrid;

struct ActionTargetRef {
    const UNIT* target = nullptr;
    const ForecastUnitState* state = nullptr; // null: the live unit
};

// The refusal texts.
namespace TargetText {
constexpr u32 outOfRangeEmpty = 3516;
constexpr u32 outOfRangeUnit = 3515;
constexpr u32 downed = 3596;
constexpr u32 lost = 3597;
constexpr u32 cellDowned = 3538;
constexpr u32 cellLost = 3527;
constexpr u32 cellClassBase = 3546;
} // namespace TargetText

// The kind (0-9) and kind mask of a unit; a marked unit counts as kind 6 in its mask too.
struct UnitKindRecord {
    u8 kind = 0;
    u16 kindMask = 0;
};
UnitKindRecord GetUnitKindRecord(const UNIT& unit);

// 0 when the target is acceptable under condition `type`, else the text id of the refusal.
u32 CheckActionTargetCondition(u32 type, const ActionActorRef& actor, const ActionTargetRef& target,
                               const Battle* battle);
// Whether `walker`, walking from its cell along its facing, meets `target` before any other unit.
bool IsFirstMetUnit(const Battle* battle, const UNIT& walker, const UNIT& target);

i32 ManhattanDistance(PackedCell a, PackedCell b);
// The list is a signed 32-bit count followed by packed cells.
bool ListHasCell(const u32* list, PackedCell cell);
// Inside the map and on a terrain that lines pass (terrain byte 28).
bool IsLineCell(u16 mapSize, PackedCell cell);

struct LineRecord {
    u8 length = 0; // cells 1 .. length - 1 are scanned
    u8 rise = 0;   // the first rise - 1 cells are the rising part
};
// The cells a line reaches from `start` toward `direction`, at most 31; their count.
u32 ScanActionLine(u16 mapSize, PackedCell* out, const LineRecord& line, PackedCell start, i32 startHeight,
                   u32 direction, bool stopAtObjects, const MapGrid* objects);
bool IsCellInActionRange(u16 mapSize, PackedCell target, const ACTION_REF& action, const UNIT& actor,
                         PackedCell actorCell, const MapGrid* objects, bool withMinimumOnly);
// 0 when the action may be aimed at the cell, else a text id.
u32 CheckActionTargetCell(const Battle& battle, PackedCell target, const ACTION_REF& action, bool needTarget,
                          const UNIT& actor, PackedCell actorCell);

} // namespace Kivo::Application
