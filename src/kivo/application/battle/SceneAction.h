#pragma once
// A battle action an event scene makes a unit perform. The battle runs actions only inside a
// turn's jobs, which a scene holds; the scene's action gets a lane of its own, driven once a
// frame by the event frame over the same action jobs a turn uses (the steps, their waits, the
// commit and the search for the fallen), with its result phase, targets and effects stepped as
// the battle frame steps the turn lanes'.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class Battle;
class UNIT;

// Starts action number `action` (an action row) of the unit towards `cell`; the unit performs
// it. `flag` is the step's battle flag. An action still running from the scene is ended first.
// False when the unit has no battle or its action has no steps.
bool StartUnitBattleAction(Battle& battle, u16 action, UNIT& unit, PackedCell cell, bool keep, bool flag);
// Ends the scene's action: its jobs are let go and its lane is idle again.
void EndBattleAction(Battle& battle);
// The scene action's frame; nothing when none runs.
void StepSceneBattleAction();
// True while the scene action's jobs have not finished.
bool SceneBattleActionRunning();
// The scene action's flight object, drawn with the turn lanes'.
void DrawSceneBattleActionFlight();

} // namespace Kivo::Application
