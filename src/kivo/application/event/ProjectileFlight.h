#pragma once
// A thrown or shot object's flight over the battle map: the launch solvers (a straight shot and
// an arc), the trace that walks the path cell by cell to what it hits, the per-frame step with
// its spin, landing bounce and fade, and the draw of the flying item icon.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Ov::Graphics {
class Texture;
}

namespace Kivo::Application {

class Battle;
class UNIT;

namespace ProjectileState {
constexpr i32 Flying = 0;
constexpr i32 Landing = 1; // answered on the frame just before an object is hit
constexpr i32 Bouncing = 2;
constexpr i32 BouncingAfterObject = 3;
constexpr i32 Finished = 4;
} // namespace ProjectileState

namespace ProjectileFlag {
constexpr u16 Moving = 0x40;
constexpr u16 HitObject = 0x80;
constexpr u16 FadeAtEnd = 0x400;
} // namespace ProjectileFlag

namespace ProjectileTraceFlag {
constexpr u8 OutOfRange = 1;
constexpr u8 Straight = 2;
} // namespace ProjectileTraceFlag

namespace TraceResult {
constexpr i32 Missed = 0; // out of range, off the map or fallen
constexpr i32 Target = 1;
constexpr i32 Object = 2;
constexpr i32 Blocker = 3;
constexpr i32 Ally = 4;
constexpr i32 Ground = 5;
} // namespace TraceResult

constexpr f32 ProjectileGravity = 9.80665f;
constexpr u32 ProjectileKinds = 5;

struct ProjectileFlight {
    Vec4 start;
    Vec4 position;
    Vec4 target;    // the end of the flight once traced
    Vec4 direction; // horizontal, unit length times the horizontal speed
    Vec4 previous;  // end - start of the traced path
    Vec4 drawOffset;
    Vec4 spinPivot;
    f32 verticalSpeed = 0.0f;
    f32 horizontalSpeed = 0.0f;
    f32 elapsed = 0.0f;
    f32 gravity = 0.0f;
    f32 flightTime = 0.0f;
    f32 speedFactor = 1.0f;
    i32 frameBudget = 0;
    i32 frameCounter = 0;
    f32 spinSpeed = 1.0f;
    f32 spinAngle = 0.0f;
    f32 spinOffset = 0.0f;
    f32 spinRate = 0.0f;
    i32 state = ProjectileState::Flying;
    i32 bounces = 0;
    u16 flags = 0;
    u8 traceFlags = 0;
    u8 range = 0;
    u8 alpha = 255;
    i32 kind = 0; // the shape, 0-4
    // What is drawn: the item icon pair of the action.
    u16 icon[2] = {};
    Battle* battle = nullptr;
};

struct ProjectileRequest {
    Vec4 start;
    i16 targetX = 0;
    i16 targetY = 0;
    UNIT* shooter = nullptr;
    Battle* battle = nullptr;
    ProjectileFlight* flight = nullptr;
    u8 stopAtObject = 0;
    u16 icon[2] = {};
    u8 range = 0;
    f32 speedFactor = 1.0f;
    // Set: the flight aims at this height over the target cell (a unit's top), not its ground.
    f32 targetHeight = 0.0f;
    u8 targetHeightSet = 0;
};

struct ProjectileTrace {
    i32 result = TraceResult::Missed;
    OBJECT* hit = nullptr;
    Vec4 position;
    bool landed = false;
};

// The request from the shooter at `start` to the packed target cell with the action's values.
void InitProjectileRequest(ProjectileRequest& request, Battle* battle, u32 packedTarget, UNIT* shooter,
                           const Vec4& start, bool stopAtObject, const u16 icon[2], u8 range, f32 speedFactor,
                           ProjectileFlight* flight);
// The straight shot: speed from the range, pitch toward the target, no gravity; then the trace.
i32 SolveStraightShot(ProjectileTrace& result, ProjectileRequest& request);
// The arc: the lowest angle that reaches the target, else the highest; 45 degrees without one.
i32 SolveArcShot(ProjectileTrace& result, ProjectileRequest& request);
// The effective range of an arc shot toward (dx, dz) for a range of `range` cells.
f32 ArcRange(u8 range, f32 dx, f32 dz);
// Walks the request's flight record along its path and stores where it ends.
i32 TraceProjectile(ProjectileTrace& result, ProjectileRequest& request);
// Flies a copy to learn the frame count and the final spin.
void PrecomputeFlight(ProjectileFlight& flight);
// One frame of flight; answers the state (Landing the frame before an object is hit).
i32 StepProjectile(ProjectileFlight& flight, bool quick);
// The height an object is hit at above its cell: (height, one height step).
void ProjectileHeightOf(const OBJECT& object, f32& height, f32& step);
bool IsAlly(const Battle* battle, const UNIT& a, const UNIT& b);

// A preview curve: start, direction, speed, gravity and vertical speed of a flight.
struct TrajectoryCurve {
    Vec4 start;
    Vec4 direction;
    f32 speed = 0.0f;
    f32 gravity = 0.0f;
    f32 verticalSpeed = 0.0f;
};
Vec4 SampleTrajectory(const TrajectoryCurve& curve, f32 t);
void CopyTrajectory(TrajectoryCurve& curve, const ProjectileFlight& flight);

// The texture of an item icon pair, loaded once from the layout textures (null without one).
Ov::Graphics::Texture* ProjectileIconTexture(const u16 icon[2]);

// Queues the flying object into draw order table 5 when it moves and has flight time left;
// answers whether it was queued.
bool QueueProjectileDraw(const ProjectileFlight& flight);

} // namespace Kivo::Application
