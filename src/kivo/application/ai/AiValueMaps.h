#pragma once
// The computer side's picture of the battlefield: value maps painted in Manhattan rings, the
// per-cell ring masks of unit positions, the threat masks of every unit's action groups, the
// threat evaluation of each unit and the route of a unit's parameter row.
#include "common/Types.h"
#include "kivo/application/ai/AiScoring.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/cell/CellBitMap.h"

namespace Kivo::Application {

class Battle;
class UNIT;

constexpr u32 AiMapCells = AiCellCount;

// WriteCell modes.
enum AiWriteMode : i32 { WriteAdd = 0, WriteAddNonZero = 1, WriteMax = 2 };

// Mode 0: add and clamp to 0..127; mode 1: the same, but a zero cell stays zero; mode 2: raise
// the cell to `value`; other modes change nothing. Cells outside the 32 x 32 square are skipped.
void WriteCell(i8* map, PackedCell cell, i32 value, i32 mode);
// The centre, then rings 1 .. size - 1 quadrant by quadrant, each within the map (width |
// depth << 8); with `falloff` the ring value moves one step toward 0 per ring.
// The 4i cells of ring i around the centre in painting order (cells may lie off the map).
u32 ListRingCells(PackedCell centre, i32 i, PackedCell* out);
void PaintRings(i8* map, PackedCell centre, i32 size, i32 value, i32 falloff, i32 mode, u16 mapSize);
// Lowest value in the high byte, highest in the low byte, over the cells inside the map.
u16 MapValueRange(const i8* map, u16 mapSize);
// The bytes of cell maps 0-5 at the cell, map k in bits 8k..8k+7.
u64 GetCellProfile(const i8 (*cellMaps)[AiMapCells], PackedCell cell);

void AddDistanceMasks(AiDistanceMasks& map, u32 slot, PackedCell cell);
void RemoveDistanceMasks(AiDistanceMasks& map, u32 slot, PackedCell cell);
// Every active unit but `exclude` (slot 30 or more: none).
void BuildDistanceMasks(AiDistanceMasks& map, const Battle& battle, u32 exclude);

// The cells a unit reaches with `movePoints`, as bits: by default the battle's move area, with
// the unit's own cell. A battle with a zone analysis installs ZonedMoveAreaReach.
using AiReachRule = void (*)(const Battle& battle, const UNIT& unit, i32 movePoints, CellBitMap& reach);
// Null restores the default.
void SetAiReachRule(AiReachRule rule);
// The move area less the cells of zones that the unit's zone does not reach.
void ZonedMoveAreaReach(const Battle& battle, const UNIT& unit, i32 movePoints, CellBitMap& reach);
void ComputeAiReach(const Battle& battle, const UNIT& unit, i32 movePoints, CellBitMap& reach);
// The reaches with the points and with twice the points.
void ComputeAiReachPair(const Battle& battle, const UNIT& unit, i32 movePoints, CellBitMap& one, CellBitMap& two);
// By default the unit's move allowance.
using AiMovePointsRule = i32 (*)(const UNIT& unit);
void SetAiMovePointsRule(AiMovePointsRule rule);
i32 GetAiMovePoints(const UNIT& unit);
// The reaches of a unit's three action groups.
void GetGroupReaches(const UNIT& unit, i32 out[3]);

// Slot bits of every active unit's groups, standing and after one and two moves.
void PaintThreatMasks(AiThreatMaps& maps, const Battle& battle);
// The threat masks of one unit; `outgoing` fills the kind words (a unit's AI byte 8 above 7).
void EvaluateUnitEntry(AiUnitEval& entry, const Battle& battle, const UNIT& unit, const AiThreatMaps& maps,
                       bool outgoing);

// Route `routeId` of the route table as values 1, 2, ... along its segments.
void PaintRoute(i8* map, i32 routeId, u16 mapSize);

// What the cell maps of one thinker are painted from.
struct AiCellMapInput {
    const Battle* battle = nullptr;
    const UNIT* unit = nullptr;
    const AiThreatMaps* threats = nullptr;
    const CellBitMap* goalCells = nullptr; // cells marked in the goal work
    i32 routeId = 0;
    i32 aiType = 0;
    i32 aiA = 0;                                    // AI byte 8 of the thinker
    i32 aiB = 0;                                    // AI byte 9 of the thinker
};
// The rise (high byte) and drop (low byte) a unit climbs with, by its movement type.
u16 GetAiHeightPair(const UNIT& unit);
// The cells a unit's weapon can strike after a move: a flood from its cell inside its move
// area over known heights (-128 unknown) within its jump limits, then every neighbour of a
// flooded cell within the weapon's height window of it.
void PaintDangerCells(CellBitMap& marked, const Battle& battle, const UNIT& unit, const i8 heights[AiMapCells]);
// Cell maps 0-5 of the thinker: goal nearness, standing among allies, flagged allies, route or
// guarded allies, danger and exposure.
void PaintCellMaps(i8 (*cellMaps)[AiMapCells], const AiCellMapInput& input);

} // namespace Kivo::Application
