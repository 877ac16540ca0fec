#pragma once
// Helpers between an evaluated action step and the live battle: the element shift an action
// sets, turning a unit toward a cell, whether a target was knocked back, the hit-point cost of
// an action's type.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct ActionEvaluation;
struct ForecastUnitStates;

// shift[element - 1] = v held to -100..100, and the partner element (1 -> 2 ... 6 -> 1, 7 <-> 8)
// takes -(v / 2); nothing for element 0 or above 8.
void SetElementShift(i8 shift[8], u32 element, i32 v);
// Faces the unit toward the cell (nothing for its own cell).
void TurnToward(UNIT& unit, PackedCell cell);
// Some result with a target and an entry has a target outcome moved by knock-back with display
// 2 or 3.
bool HasKnockedBackTarget(const ActionResult* results, u32 count);
// For kinds 3 and 4: the row's cost when it is paid in hit points; otherwise 0.
u16 GetActionTypeHpCost(const ACTION_REF& action);

// Eight masks of an evaluation: 0 the slots of the target units in use; 1-7 by the target's
// object number: knocked back, noted, negated (9), dodged (7, 8), missed (10, 11), guarded (12),
// critical with an entry.
void BuildResultMasks(const ActionEvaluation& evaluation, const Battle& battle, u32 out[8]);
// Whether the evaluation changes anything against the recorded unit states: an entry of a
// significant kind, display or entry flag, other hit or magic points, or other statuses,
// traits or percentage.
bool EvaluationDiffers(const ActionEvaluation& evaluation, const ForecastUnitStates& recorded);

} // namespace Kivo::Application
