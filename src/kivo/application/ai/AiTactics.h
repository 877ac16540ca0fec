#pragma once
// Tactic abilities of a computer unit: abilities whose rows list tactic rows of four
// conditions each. After the plan of a turn is chosen, the first row that holds for some target
// cell of one of the unit's tactic abilities adds that ability to the command, before the move,
// between the move and the action, or at the end.
#include "common/Types.h"
#include "kivo/application/ai/AiPlan.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

class UNIT;
struct AiCandidate;

// One tactic row (28 bytes).
namespace TacticField {
constexpr u32 last = 0;      // non-zero: the last row of the ability's list
constexpr u32 placement = 1; // 0: tries 0 and 1 only; 1: try 2 only; other: every try
constexpr u32 category = 2;  // the category the command's action must match
constexpr u32 conditions = 4;
constexpr u32 conditionSize = 6; // type byte, a byte not read, p, q
constexpr u32 rowSize = 28;
} // namespace TacticField

constexpr u8 TacticConditionEmpty = 255;
constexpr u32 TacticRowLimit = 32;

struct AiTacticCondition {
    u8 type = TacticConditionEmpty;
    i16 p = 0;
    i16 q = 0;
};
AiTacticCondition ReadTacticCondition(const DataRow& row, u32 index);

// The actor as it would stand when it uses the tactic.
struct AiTacticState {
    PackedCell cell;
    i32 hp = 0;
    i32 mp = 0;
    const u8* traits = nullptr; // four bytes
};

// What the conditions read besides the battle: the think's random state (types 98 and 99 step
// it), the mark map (the candidate list's threat cells) and the reach workspace.
struct AiTacticInput {
    u32* random = nullptr;
    const CellBitMap* marks = nullptr;
    const i8* reachWork = nullptr; // one byte per cell, index y * 32 + x
};

// The three tries; on success the plan's tactic fields are written.
bool FindTacticForThinkResult(AiThinkResult& plan, const AiCandidate& command, UNIT& unit, const AiTacticInput& input);
// The four ability slots of one try.
bool ScanTacticAbilities(AiThinkResult& plan, const AiCandidate& command, UNIT& unit, const AiTacticInput& input,
                         i32 attempt, const AiTacticState& state);
// One tactic row over the target cells of the tactic action, in list order.
bool FindTacticTargetCell(const AiTacticInput& input, PackedCell& out, const AiCandidate& command, UNIT& unit,
                          const DataRow& row, const ACTION_REF& tacticAction, i32 attempt, const AiTacticState& state);
bool TestTacticCondition(const AiTacticInput& input, const AiTacticCondition& condition, const ACTION_REF& tacticAction,
                         const AiCandidate& command, UNIT& actor, const AiTacticState& state, PackedCell centre);

} // namespace Kivo::Application
