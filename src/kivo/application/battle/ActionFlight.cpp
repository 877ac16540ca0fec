#include "kivo/application/battle/ActionFlight.h"

#include "kivo/application/ai/AiScoring.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u8 FromCellTopTrait = 28;

u16 FlyingItemOf(const ACTION_REF& action) {
    if (action.kind == 2) {
        return action.parameter != 0 ? action.parameter : action.id;
    }
    if (action.kind == 5) {
        return action.id;
    }
    return 0;
}

Vec4 CellGround(const Battle* battle, PackedCell c) {
    const BattleMapMetrics& m = g_battleMapMetrics;
    Vec4 p;
    p.x = m.cellWidth * static_cast<f32>(c.SignedX()) + m.cellWidth * 0.5f;
    p.z = m.cellDepth * static_cast<f32>(c.SignedY()) + m.cellDepth * 0.5f;
    p.y = GetCellHeight(battle, c) * MapHeightStep;
    p.w = 1.0f;
    return p;
}

} // namespace

void FillRequestActionPart(TrajectoryActionPart& part, const UNIT& unit, const ACTION_REF& action) {
    part = TrajectoryActionPart{};
    part.itemId = FlyingItemOf(action);
    const u32 icon = part.itemId != 0 ? GetItemIconId(part.itemId) : GetActionRefIcon(action);
    part.icon[0] = static_cast<u16>(icon & 0xFFFF);
    part.icon[1] = static_cast<u16>(icon >> 16);
    const u32 reach = (GetActionReachWord(unit, action) >> 8) & 0xFF;
    part.range = static_cast<u8>(reach < 254 ? reach + 1 : 255);
    part.speedFactor = 1.0f;
}

void BuildEventRequest(TrajectoryRequest& request, Battle* battle, PackedCell cell, UNIT* unit, PackedCell targetCell,
                       bool fromCellTop, ProjectileFlight* record) {
    request.battle = battle;
    request.cell = cell;
    request.unit = unit;
    request.targetCell = targetCell;
    request.fromCellTop = fromCellTop ? 1 : 0;
    request.flight = record;
    request.position = CellGround(battle, cell);
}

void FillTrajectoryRequest(ProjectileFlight* owner, TrajectoryRequest& request, Battle* battle, PackedCell cell,
                           UNIT* unit, PackedCell targetCell, const ACTION_REF& action) {
    request.state = 7;
    request.timers[0] = request.timers[1] = 0;
    request.scale[0] = request.scale[1] = 1.0f;
    bool fromTop = false;
    if (unit != nullptr) {
        FillRequestActionPart(request.action, *unit, action);
        fromTop = HasTraitAndAllowed(unit->param.traits, FromCellTopTrait, action);
    }
    BuildEventRequest(request, battle, cell, unit, targetCell, fromTop, owner);
}

ShooterResult MakeTrajectory(ProjectileFlight* owner, Battle* battle, PackedCell cell, UNIT* unit,
                             PackedCell targetCell, const ACTION_REF& action) {
    TrajectoryRequest request;
    FillTrajectoryRequest(owner, request, battle, cell, unit, targetCell, action);
    return SetupTrajectory(request);
}

ShooterResult MakeUnitThrowTrajectory(ResultPhaseRecord& owner, Battle* battle, PackedCell cell, UNIT& unit,
                                      const ACTION_REF& action, const Vec4& target) {
    TrajectoryRequest request;
    FillTrajectoryRequest(&owner.flight, request, battle, unit.cell, &unit, cell, action);
    // The throw leaves the unit's hands; the held icon is no longer shown over it.
    request.position = unit.world;
    request.targetPosition = target;
    request.targetGiven = 1;
    request.solver = IsSpecialThrow(action) ? TrajectorySolver::Straight : TrajectorySolver::Arc;
    const ShooterResult r = SetupTrajectory(request);
    owner.state = 1;
    nn::diag::LogVerbose(1, "kivo: unit %u throws item %u at (%u, %u): %s flight of %d frames, trace %d", unit.slot,
                         request.action.itemId, cell.x, cell.y,
                         request.solver == TrajectorySolver::Arc ? "an arc" : "a straight", owner.flight.frameBudget,
                         r.trace);
    return r;
}

ShooterResult SetupTrajectory(TrajectoryRequest& request) {
    ShooterResult out;
    if (request.flight == nullptr) {
        return out;
    }
    ProjectileFlight& f = *request.flight;
    f = ProjectileFlight{};
    f.battle = request.battle;
    f.icon[0] = request.action.icon[0];
    f.icon[1] = request.action.icon[1];
    f.start = request.position;
    if (request.unit != nullptr) {
        f.start.y += static_cast<f32>(request.unit->GetHeight()) * MapHeightStep +
                     (request.fromCellTop != 0 ? 0.0f : MapHeightStep);
    }
    f.position = f.start;
    if (request.cell == request.targetCell) {
        // The shooter's own cell: the hit is immediate.
        out.hit = request.unit;
        out.end = f.start;
        out.trace = TraceResult::Target;
        f.target = f.start;
        f.state = ProjectileState::Finished;
        return out;
    }
    ProjectileRequest p;
    const u32 packed = request.targetCell.Packed();
    InitProjectileRequest(p, request.battle, packed, request.unit, f.start, false, request.action.icon,
                          request.action.range, request.action.speedFactor, &f);
    if (request.targetGiven != 0) {
        p.targetHeight = request.targetPosition.y;
        p.targetHeightSet = 1;
    }
    if (request.battle != nullptr) {
        const UNIT* standing = GetActiveUnitAtCell(request.battle->grid, request.targetCell);
        if (standing != nullptr) {
            // Its top as the trace measures hits on it.
            f32 top = 0.0f, step = 0.0f;
            ProjectileHeightOf(*standing, top, step);
            p.targetHeight =
                CellGround(request.battle, request.targetCell).y + top + (request.fromCellTop != 0 ? 0.0f : step);
            p.targetHeightSet = 1;
        }
    }
    if (request.solver != TrajectorySolver::Arc && request.solver != TrajectorySolver::Straight) {
        f.state = ProjectileState::Finished;
        return out;
    }
    const ProjectileTrace trace = LaunchProjectile(p, request.solver);
    out.hit = trace.hit;
    out.flag = trace.landed ? 1 : 0;
    out.end = f.target;
    out.trace = trace.result;
    return out;
}

ProjectileTrace LaunchProjectile(ProjectileRequest& request, u8 solver) {
    ProjectileTrace trace;
    if (request.flight == nullptr) {
        return trace;
    }
    ProjectileFlight& f = *request.flight;
    f = ProjectileFlight{};
    f.battle = request.battle;
    f.icon[0] = request.icon[0];
    f.icon[1] = request.icon[1];
    f.start = request.start;
    f.position = f.start;
    if (request.targetHeightSet == 0 && request.battle != nullptr) {
        const PackedCell cell{static_cast<u16>(request.targetX), static_cast<u16>(request.targetY)};
        if (const UNIT* standing = GetActiveUnitAtCell(request.battle->grid, cell)) {
            f32 top = 0.0f, step = 0.0f;
            ProjectileHeightOf(*standing, top, step);
            (void)step;
            // The top the trace measures hits against: a flat shot aimed higher passes over it.
            request.targetHeight = CellGround(request.battle, cell).y + top;
            request.targetHeightSet = 1;
        }
    }
    if (solver == TrajectorySolver::Straight) {
        SolveStraightShot(trace, request);
    } else {
        SolveArcShot(trace, request);
    }
    PrecomputeFlight(f);
    return trace;
}

i32 UpdateEventActor(ProjectileFlight& motion, i32 flag) {
    return StepProjectile(motion, flag != 0);
}

i32 StepFlightMotion(ResultPhaseRecord& record) {
    return UpdateEventActor(record.flight, 0);
}

bool DrawEventObject(const ProjectileFlight& object) {
    return QueueProjectileDraw(object);
}

bool DrawFlightObject(const ResultPhaseRecord& record) {
    if (record.state != 1) {
        return false;
    }
    return DrawEventObject(record.flight);
}

i32 FlightKindForDisplay(i32 display) {
    switch (display) {
    case 7:
        return 1;
    case 9:
        return 4;
    case 10:
        return 2;
    default:
        return 0;
    }
}

} // namespace Kivo::Application
