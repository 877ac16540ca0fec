#pragma once
// The performances that change where a unit stands: a walk along a path (nine step kinds), a
// straight slide to a world position and a teleport that fades out and in at another cell.
// Each keeps its work area in the unit's performance words and ends by switching to idle.
#include <memory>

#include "common/Types.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/PERFORM.h"

namespace Ov::Collision {
class KiCollisionBody;
}

namespace Kivo::Application {

class DROP_ITEM;

struct MoveParams {
    const MoveStep* steps = nullptr; // stays in use until the move ends
    u8 count = 0;
    f32 speed = 0.0f; // world units per frame at normal speed
    u8 moveKind = 0;
    u8 moveKindHigh = 0;
};

struct LineMoveParams {
    Vec4 target;
    f32 speed = 0.0f;
};

// Step kinds of a move.
enum MoveStepKind : u8 {
    StepWalk = 0,
    StepClimb = 1,
    StepJump = 2,
    StepUp = 3,
    StepDown = 4,
    StepFly = 5,
    StepVanish = 6,
    StepGlide = 7,
    StepHop = 8,
};

struct MoveWork {
    const MoveStep* steps;
    u8 count;
    u8 index;
    u8 stepKind;
    u8 phase;
    u8 frame;
    u8 flyFrames;
    f32 flyDistance;
    f32 flown;
    i8 height;
    i8 heightDiff;
    Vec4 start;
    Vec4 target;
    Vec4 mid;
    f32 velocity;
    f32 fallSpeed;
    f32 speed;
    f32 cruiseHeight;
    f32 bob;
    u8 cellReached;
    u8 flyBlocked;
    i8 stepSound;
    u8 savedOpacity;
    u8 moveKind;
    u8 moveKindHigh;
};

struct TeleportWork {
    i16 x;
    i16 y;
    Vec4 target;
    i32 frame;
    i32 phase;
};

class PERFORM_MOVE final : public PERFORM {
public:
    PERFORM_MOVE() : PERFORM(PerformMove) {}
    void Begin(UNIT& unit, const void* params) override;
    void End(UNIT& unit) override;
    void Update(UNIT& unit) override;
};

class PERFORM_LINE_MOVE final : public PERFORM {
public:
    PERFORM_LINE_MOVE() : PERFORM(PerformLineMove) {}
    void Begin(UNIT& unit, const void* params) override;
    void Update(UNIT& unit) override;
};

// The parameter is a PackedCell.
class PERFORM_TELEPORT_MOVE final : public PERFORM {
public:
    PERFORM_TELEPORT_MOVE() : PERFORM(PerformTeleportMove) {}
    void Begin(UNIT& unit, const void* params) override;
    void Update(UNIT& unit) override;
};

struct FindParams {
    u8 mode = 0;           // 0 treasure found on the ground, 1 a drop item picked up
    u16 itemId = 0;        // mode 0
    i8 objectIndex = -1;   // mode 1: the battle's drop item
    u32* random = nullptr; // the battle random state the pick-up draws on; stays in use
};

struct FindWork {
    u8 phase;
    u8 mode;
    u16 itemId;
    i8 objectIndex;
    u32* random;
    i8 frame;
    u32 effect;
};

// The search or pick-up on the unit's cell: the search animation, then the item, card or chest.
class PERFORM_FIND final : public PERFORM {
public:
    PERFORM_FIND() : PERFORM(PerformFind) {}
    void Begin(UNIT& unit, const void* params) override;
    void Update(UNIT& unit) override;
};

// What a find hands on: the pick-up effect at a position, the item given to the unit, and the
// battle item window of a chest. They come with the effect library, the unit's item rules and
// the battle item window; each may be absent (no effect, no item, a window that is closed).
struct FindServices {
    void (*playEffect)(const Vec4& position) = nullptr;
    void (*giveItem)(UNIT& unit, u16 item, u32* random) = nullptr;
    void (*openItemWindow)(UNIT& unit, DROP_ITEM& chest) = nullptr;
    bool (*itemWindowBusy)() = nullptr;
};
void SetFindServices(const FindServices& services);
// The item a find hands to the unit, through the installed service (nothing without one).
void GiveFoundItem(UNIT& unit, u16 item, u32* random);

// Facing 0-3 from `from` toward `to`; `fallback` when they are the same cell. Ties of |dx| and
// |dy| go to the y axis.
u8 GetDirectionTo(PackedCell from, PackedCell to, u8 fallback);
// The terrain height of a map cell in world units.
f32 GetCellTerrainHeight(i32 x, i32 y);
// The first in-use drop item on `cell` gets its covered mark.
void MarkDropItemAtCell(DROP_ITEM* items, PackedCell cell);
// Hands the body to the collision system's remove operation and drops the object's reference.
void RemoveObjectCollision(std::shared_ptr<Ov::Collision::KiCollisionBody>& body);

// Set while an event script runs: moves make no footstep or end-of-move sound then. The
// event system sets it; without one it stays clear.
extern u8 g_eventScriptBusy;

// The unit's own footstep (1, 2) and end-of-move (4) sounds come from the unit sound table;
// until it is installed those requests play nothing. Request 3 is the splash, sound 2013.
using UnitStepSoundPlayer = void (*)(const UNIT& unit, int request);
void SetUnitStepSoundPlayer(UnitStepSoundPlayer player);
// Request 1 or 2 of the unit's footsteps, 3 the splash; nothing while the unit is silent.
void PlayUnitStepSound(const UNIT& unit, int request);
// The flight class of the unit (its unit row, else its class row): 5 flies with animation 8.
u8 FlightClassOf(const UNIT& unit);

// The vertical component of the camera's sprite up-axis (the flight's rise and descent scale
// by it); the battle camera installs it, 1 without one.
using CameraUpAxisQuery = f32 (*)();
void SetCameraUpAxisQuery(CameraUpAxisQuery query);

} // namespace Kivo::Application
