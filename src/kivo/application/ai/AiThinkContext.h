#pragma once
// The computer side's think context: one record, alive for the whole run, that holds every
// intermediate result of a think on the scratch battle (battle record 1); the copy of the live
// battle into the scratch battle; and the relation rule that says who is friend and who is foe.
#include <atomic>

#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/data/ITEM_ID.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct BattleRelationRecord;

constexpr int AiSlotCount = 30;
constexpr int AiCellCount = 1024;
constexpr int AiGroupCount = 3;   // equipped items of flag A, of flag B, learned actions
constexpr int AiHorizonCount = 3; // standing, after one move, after two moves
constexpr int AiRingCount = 8;    // Manhattan distances 0-7
constexpr u8 AiNoSlot = 255;
constexpr int AiDefaultParamRow = 7;
constexpr int AiFinalStandParamRow = 98;

// The unit evaluation of one slot: what threatens it and what it threatens, by action group
// (0-2) and horizon (0 standing, 1 and 2 after one and two moves).
struct AiUnitEval {
    u16 incomingKinds[AiHorizonCount];
    u16 outgoingKinds[AiHorizonCount];
    u16 outgoingKinds2[AiHorizonCount];
    u32 threatenedBy[AiGroupCount][AiHorizonCount];
    u32 threatens[AiGroupCount][AiHorizonCount];
};
static_assert(sizeof(AiUnitEval) == 92);

// Map group * 3 + horizon; bit s of a cell: the unit in slot s can affect the cell.
struct AiThreatMaps {
    u32 maps[AiGroupCount * AiHorizonCount][AiCellCount];
};

struct AiSideTally {
    u16 sumHp;
    u16 sumMaxHp; // of tally 3: the third-side tally value
    u8 present;
    u8 marked;
    u8 lowestAiByte7; // 255 when none
    u8 forceByte;
    u8 hasAbility80;
    u8 flagB;
    u8 flagC;
    u8 flagD;
    u8 countE;
    u8 countF;
    u8 perClass[256];
    u8 perKind[10];
};
static_assert(sizeof(AiSideTally) == 280);

// The battle-objective evaluation of a think: the damage each side-1 unit can deal to the
// objective unit.
struct AiObjectiveRecord {
    u8 done;
    u8 unitSlot;
    i32 total;
    i32 maxima[AiSlotCount];
    i32 count;
};

// The candidate cells of a think.
struct AiCellList {
    PackedCell cells[AiCellCount];
    i32 count;
    u16 cellValue[AiCellCount]; // 0xFFFF: none; the movement cost of the reach that filled the list
    CellBitMap reachBits;
    CellBitMap threatBits;
    CellBitMap zoneBits;
};
static_assert(sizeof(AiCellList) == 4100 + 2048 + 384);

// Per cell eight slot masks: mask d holds the units within Manhattan distance d.
struct AiDistanceMasks {
    u32 masks[AiCellCount][AiRingCount];
};

struct AiFloatMaps {
    f32 maps[2][AiCellCount];
    i32 current; // which of the two is current
    f32 weights[2];
};
static_assert(sizeof(AiFloatMaps) == 8192 + 4 + 8);

struct AiGoalWork {
    f32 values[AiCellCount];
    CellBitMap cells;
};
static_assert(sizeof(AiGoalWork) == 4224);

// The goal maps of a think, in this order.
enum AiByteMap : int {
    AiMapAlly,
    AiMapEnemy,
    AiMapPickup,
    AiMapRevive,
    AiMapFlank,
    AiMapGoalValue,
    AiMapObjective,
    AiByteMapCount
};

// The command a think writes: the steps of a computer unit's turn (56 bytes).
struct AiCommand {
    u8 actor = 30;
    u8 target = 30;
    u8 facing = 0;
    u8 stepCount = 0;         // the end step included
    ACTION_REF steps[4] = {}; // kind 1 move, 2-5 action, 6 end
    PackedCell moveCell;
    i32 moveCost = 0; // 99: written without a look-up
    PackedCell targetCell{0xFFFF, 0xFFFF};
    u8 extra[4] = {};
    PackedCell tacticCell{0xFFFF, 0xFFFF};
};
static_assert(sizeof(AiCommand) == 56);
// Actor and target 30, every other byte 0.
void ClearUnitWork(AiCommand& command);

struct AiThinkOutput {
    AiCommand command;
    u8 aiMemory[16];
    u32 counter; // one more with every command a think writes
};

// A squad: its kind and the slot mask of its members. Kind 0 is a free entry.
struct AiSquadEntry {
    u32 kind;
    u32 members;
};
// The squads of one allegiance (1, 2 or 3); `list` holds the entries in use by priority.
struct AiSquadRecord {
    i32 side;
    AiSquadEntry entries[8];
    AiSquadEntry* list[8];
    i32 listCount;
};
static_assert(sizeof(AiSquadRecord) == 144);

struct AiThinkContext {
    AiUnitEval unitEval[AiSlotCount];
    i8 cellMaps[6][AiCellCount]; // one signed byte per cell, index y * 32 + x
    AiThreatMaps threat;
    AiSideTally sides[5];
    AiObjectiveRecord objective;
    i32 thinkMode; // 0-3
    u32 thinkRandom;
    u32 battleSignature;
    // 1 while a think is requested or running; the main thread reads the rest only after it
    // sees 0, so it is written last with release order.
    std::atomic<i32> busy;
    u8 unitSlot;
    UNIT* unit;
    const u8* paramRow; // the unit's row of the AI parameter table
    u8 params[88];      // its first 88 bytes
    // A scene's kind-3 unit link value for the thinker, taken when the think is prepared (the
    // main thread clears the record before the unit attacks); 0 for none.
    u16 linkValue;
    AiThinkOutput output;
    AiDistanceMasks distance;
    AiFloatMaps floatMaps;
    AiGoalWork goalWork;
    AiCellList candidates;
    // Per cell the move points the thinker has left on reaching it; -1 where it does not reach.
    i8 reachWork[AiCellCount];
    i8 byteMaps[AiByteMapCount][AiCellCount];
    AiSquadRecord squads[3]; // allegiance 1, 2, 3
    // The hidden-status slot mask is `g_thinkingUnitMask` (the status rules read it there).
};

extern AiThinkContext g_aiThinkContext;

// The start state: not busy, no unit, the command cleared with no target or tactic cell,
// maps, lists and tallies empty, float weights 0.2, squads set to allegiance 1-3.
void ResetAiThinkContext(AiThinkContext& context);
// The AI's global record as the program starts: the think context's start state.
void InitAiGlobalData();
// Both grids of the value map and its current index to 0.
void ClearAiValueMapCells(AiFloatMaps& map);
// The map cleared, both weights 0.2, the map cleared once more.
void ClearAiValueMap(AiFloatMaps& map);
// No candidate cells, every cell value -1 (0xFFFF), the three bit maps empty.
void ResetAiCellGrid(AiCellList& grid);

// Makes `destination` (the scratch battle) a copy of `source` (the live battle) and points its
// turn unit at its own unit in the same slot. Answers false, changing nothing, when either is
// null or they are the same record.
bool InitAiThinkContext(Battle* destination, Battle* source);

// The relation rule. 0 same side, 1 hostile, -1 undetermined. `ruleValue` holds the
// third-side tally value.
int GetSideRelation(const BattleRelationRecord& record, int sideA, int sideB, const int* ruleValue);
int GetThirdSideStance(const BattleRelationRecord& record, int side, const int* ruleValue);
// Status 5 on `a` turns friend into foe and foe into friend (not against itself).
int GetUnitRelation(const BattleRelationRecord& record, const UNIT* a, const UNIT* b, const int* ruleValue);
// The allegiance the unit fights; 0 when none.
int GetEnemySide(const BattleRelationRecord& record, const UNIT* unit, const int* ruleValue);
// The relation of two units of one battle through that battle's record and the third-side
// tally value of the context; the battle rules install it as the unit relation rule.
int GetBattleUnitRelation(const UNIT& a, const UNIT& b);

// Accessors of the think.
inline UNIT* GetAiThinkUnit() {
    return g_aiThinkContext.unit;
}
inline u8 GetAiThinkSlot() {
    return g_aiThinkContext.unitSlot;
}
inline const u8* GetAiParamRow() {
    return g_aiThinkContext.paramRow;
}
// Record 1 of the battle manager; null before the battles exist.
Battle* GetScratchBattle();
// The computer-controlled test of a unit: status 5 lasting or a non-zero AI type.
bool IsAiControlledUnit(const UNIT& unit);
// The unit's AI type: byte 0 of its AI block (0: the default parameter row).
u8 GetAiType(const UNIT& unit);

} // namespace Kivo::Application
