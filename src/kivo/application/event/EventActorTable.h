#pragma once
// The scene's actors: up to 78 map objects (event objects, event units or battle units of the
// current battle) bound to slots that scripts name by actor id. A slot keeps its kind, handle
// and id while inactive, so look-ups still find a deactivated actor.
#include "common/Types.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class Battle;
class OBJECT;
class UNIT;

// The index of an actor's object in the current battle's object list; -1 none.
using EventActorHandle = i16;

enum EventActorKind : u8 {
    EventActorFree = 0,
    EventActorObject = 1,
    EventActorUnit = 2,
    EventActorBattleUnit = 3,
};

namespace EventActorFlags {
inline constexpr u16 Active = 0x1;
inline constexpr u16 AlphaFade = 0x2;
inline constexpr u16 OneShot = 0x4;
inline constexpr u16 EffectMotion = 0x8;
inline constexpr u16 Shown = 0x20;
inline constexpr u16 Turning = 0x40;
inline constexpr u16 TurnNext = 0x80;
inline constexpr u16 DeadRunning = 0x100;
inline constexpr u16 Vanishing = 0x200;
inline constexpr u16 BrightnessFade = 0x400;
inline constexpr u16 NoPortrait = 0x800;
} // namespace EventActorFlags

enum EventActorWalkState : u8 {
    WalkIdle = 0,
    WalkPathPrepared = 1,
    WalkLinePrepared = 2,
    WalkLineRunning = 3,
    WalkPathRunning = 4,
};

struct ActorCell {
    i16 x = 0;
    i16 y = 0;
};

struct EventActorSlot {
    static constexpr int MaxWaypoints = 24;
    static constexpr int MaxWalkTargets = 8;
    static constexpr int MaxSkipCells = 2;

    MoveStep waypoints[MaxWaypoints] = {};
    Vec4 targetPosition{0.0f, 0.0f, 0.0f, 1.0f};
    ActorCell walkTargets[MaxWalkTargets] = {};
    // Cells that walks along x or y leave out of their waypoints.
    ActorCell skipCells[MaxSkipCells] = {};
    f32 speed = 0.1f;
    EventActorHandle handle = -1;
    i16 placementIndex = -1;
    i16 actorId = -1;
    i16 portrait = -1;
    i16 walkDelay = 0;
    u16 flags = EventActorFlags::Shown;
    u8 kind = EventActorFree;
    u8 waypointCount = 0;
    u8 walkTargetCount = 0;
    u8 skipCellCount = 0;
    u8 objectIndex = 0;
    u8 walkState = WalkIdle;
    u8 finalFacing = 0;
    u8 turnTarget = 0;
    u8 turnDelay = 0;
    u8 savedX = 0, savedY = 0, savedFacing = 0;
    // The alpha fade: {start, target, counter, frame count}.
    u8 alphaFade[4] = {};

    void Init();
    bool IsActive() const { return (flags & EventActorFlags::Active) != 0; }
};

// The shared work area of the path search: cells are coded ((x + 16) << 6) | (y + 16), a 64 x 64
// grid around the map.
struct ActorPathWork {
    static constexpr int CodeCount = 4096;
    static constexpr int QueueSize = 3272;
    u16 visited[CodeCount];
    u16 parent[CodeCount];
    u16 queue[QueueSize];
    u16 head;
    u16 tail;
    u16 start;
    u16 goal;
    u8 column;
    u8 ignoreTerrain;
};

inline constexpr f32 ActorSpeedTable[8] = {0.1f, 0.05f, 0.05f, 0.03f, 0.2f, 0.02f, 0.01f, 0.075f};

class EventActorTable {
public:
    static constexpr int SlotCount = 78;

    // Every slot unbound: handle, placement, id and portrait -1, shown.
    void InitSlots();
    // The first slot, in slot order, named `id`: a battle unit by the low 16 bits of its unit's
    // id, any other slot by its actor id (so -1 finds the first unnamed slot that is not a
    // battle unit). The active flag is not looked at. Null when none matches.
    EventActorSlot* FindById(int id);
    EventActorSlot* FindByHandle(int handle);
    // The handle of the actor named `id`; -1 when none.
    int HandleOf(int id);
    // Binds every in-use unit of `battle` listed in its object list and not yet in a slot to
    // the first slot without a handle, as an active battle-unit actor. Answers how many.
    int RegisterBattleUnits(Battle& battle);
    void SetActorId(int handle, int id);
    void SetPortrait(int handle, int picture);
    // Clears the active flag and the id; an event object or unit leaves the map.
    void Release(int handle);
    // The active battle-unit actor of the unit whose turn it is; -1 none.
    int FindCurrentUnitActor();
    // The object the slot is bound to in the current battle; null when none.
    OBJECT* ObjectOf(const EventActorSlot& slot) const;
    UNIT* UnitOf(const EventActorSlot& slot) const;

    // Scene life: a story step's scene starts from unbound slots, binds the battle's units and
    // notes their poses.
    void BeginScene(bool keepPoses);
    void DeactivateAll(bool keepBattleUnits);
    void SaveAllPoses();
    void SettleBattleUnits();
    void UpdateAll();

    // Placing and turning.
    void PlaceAtCell(int handle, f32 x, f32 y);
    void MoveBy(int handle, f32 dx, f32 dy, f32 dz);
    void TurnTo(int handle, int facing);
    // Fades the actor's alpha to `target` over `frames` (0: at once); not for event objects.
    void FadeAlpha(int handle, u8 target, u8 frames);
    void TurnAround(int handle, int delay, bool otherWay);
    void TurnToCell(int handle, int delay, int x, int y);
    void TurnToActor(int handle, int delay, int other);
    void TurnAllToFacing(int facing, int delay);
    void TurnAllToCell(int x, int y, int delay);
    void TurnSideToCell(int sideMask, int x, int y, int delay);
    void TurnAllToActor(int handle, int delay);

    // Walks.
    void WalkTo(int handle, int x, int y, int speed, bool instant);
    void WalkToMarked(int handle, int x, int y, int speed, bool instant);
    void WalkToNear(int handle, int x, int y, int speed, bool flyAndFinish);
    void WalkAlongX(int handle, int cells, int speed, bool instant);
    void WalkAlongY(int handle, int cells, int speed, bool instant);
    void WalkAlongXMarked(int handle, int cells, int speed, bool instant);
    void WalkAlongYMarked(int handle, int cells, int speed, bool instant);
    void MoveToCellTimed(int handle, int frames, bool walkMotion, f32 x, f32 y);
    bool PollWalkCell(int handle, int x, int y, bool leaving);
    void AddMoveTarget(int handle, int x, int y);
    void AddSkipCell(int handle, int x, int y);
    void SetWalkDelay(int handle, int frames);
    bool AnyWalking() const;

    // The path search from cell (sx, sy) to (gx, gy) with the walker's terrain column; true on
    // success, the parents then lead back from the goal.
    bool SearchPath(int sx, int sy, int gx, int gy, int column, bool ignoreTerrain);
    int CellLevel(int x, int y, bool* gap) const;
    // The cell a step from (x, y) at level `level` lands on, two cells away over a gap; false
    // when the step is not passable.
    bool CanStep(int x, int y, int level, int dx, int dy, int* toX, int* toY) const;
    void AppendPath(EventActorSlot& slot) const;

    EventActorSlot slots[SlotCount];
    ActorPathWork path{};
    u8 placementApplied = 0;
    u8 restoreFacing = 0;

private:
    void StartTurn(EventActorSlot& slot, int target, int delay, bool otherWay);
    void QuarterTurn(EventActorSlot& slot);
    void TurnUpdate(EventActorSlot& slot);
    void WalkUpdate(EventActorSlot& slot);
    void PlanPath(EventActorSlot& slot, int fromX, int fromY, int toX, int toY, bool flying);
    void ClearWalk(EventActorSlot& slot);
    void StartWalk(EventActorSlot& slot, int speed);
    void FinishWalk(EventActorSlot& slot);
    void WalkToWith(int handle, int x, int y, int speed, bool instant, bool flying, bool marked, bool near);
    void WalkAlong(int handle, int cells, int speed, bool instant, bool alongY, bool marked);
    void ResyncCell(EventActorSlot& slot);
    int LastStepDirection(const EventActorSlot& slot) const;
};

extern EventActorTable g_eventActorTable;

} // namespace Kivo::Application
