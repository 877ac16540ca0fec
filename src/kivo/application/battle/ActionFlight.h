#pragma once
// The thrown or shot object of an action: the trajectory request built from the unit and the
// action, its set-up into a flight, and the result phase that flies it frame by frame and draws
// it.
#include "common/Types.h"
#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/event/ProjectileFlight.h"

namespace Kivo::Application {

class Battle;
class UNIT;
class OBJECT;

// The action's part of a request: the flying item's icon, the reach in cells and the speed.
struct TrajectoryActionPart {
    u16 icon[2] = {};
    u8 range = 0;
    f32 speedFactor = 1.0f;
    u16 itemId = 0;
};

namespace TrajectorySolver {
constexpr u8 Arc = 0;
constexpr u8 Straight = 1;
} // namespace TrajectorySolver

struct TrajectoryRequest {
    u32 state = 7;
    u32 timers[2] = {};
    f32 scale[2] = {1.0f, 1.0f};
    TrajectoryActionPart action;
    u8 fromCellTop = 0; // the flight starts from the top of the cell, not the shooter's height
    Battle* battle = nullptr;
    PackedCell cell;
    UNIT* unit = nullptr;
    PackedCell targetCell;
    Vec4 position; // the ground of the start cell, or the given start
    Vec4 targetPosition;
    u8 targetGiven = 0;
    u8 solver = TrajectorySolver::Arc;
    ProjectileFlight* flight = nullptr;
};

// What a flight ends on: the object hit (the shooter itself for its own cell), whether it came
// down on the ground, and where.
struct ShooterResult {
    OBJECT* hit = nullptr;
    u8 flag = 0;
    Vec4 end;
    i32 trace = TraceResult::Missed;
};

// Item actions fly their item's icon; the reach is the action's horizontal reach plus one, so
// that the target cell itself lies inside the traced range.
void FillRequestActionPart(TrajectoryActionPart& part, const UNIT& unit, const ACTION_REF& action);
void BuildEventRequest(TrajectoryRequest& request, Battle* battle, PackedCell cell, UNIT* unit, PackedCell targetCell,
                       bool fromCellTop, ProjectileFlight* record);
void FillTrajectoryRequest(ProjectileFlight* owner, TrajectoryRequest& request, Battle* battle, PackedCell cell,
                           UNIT* unit, PackedCell targetCell, const ACTION_REF& action);
// The flight from `cell` to `targetCell` into the owner's record; answers where it ends.
ShooterResult MakeTrajectory(ProjectileFlight* owner, Battle* battle, PackedCell cell, UNIT* unit,
                             PackedCell targetCell, const ACTION_REF& action);
// The unit's own throw at `target`; the result phase's state word becomes 1.
ShooterResult MakeUnitThrowTrajectory(ResultPhaseRecord& owner, Battle* battle, PackedCell cell, UNIT& unit,
                                      const ACTION_REF& action, const Vec4& target);
// Sets up the request's flight: nothing flies on the shooter's own cell; a unit on the target
// cell is aimed at its top; other solvers than the two give no flight.
ShooterResult SetupTrajectory(TrajectoryRequest& request);
// The battle's launch of a built request: the flight record starts afresh at the request's
// start, a unit standing on the target cell is aimed at its top (unless the request names a
// height), the solver traces the path, and the flight is flown once to learn its frames.
ProjectileTrace LaunchProjectile(ProjectileRequest& request, u8 solver = TrajectorySolver::Arc);

// One frame of the flight (4 once it has ended).
i32 UpdateEventActor(ProjectileFlight& motion, i32 flag);
i32 StepFlightMotion(ResultPhaseRecord& record);
// The flying object into draw order table 5 while it is visible.
bool DrawEventObject(const ProjectileFlight& object);
bool DrawFlightObject(const ResultPhaseRecord& record);

// The flight's shape from the first outcome's display: a parry rolls, a guard slides, an
// evasion skips.
i32 FlightKindForDisplay(i32 display);

} // namespace Kivo::Application
