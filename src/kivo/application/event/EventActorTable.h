#pragma once
// The scene's actors: up to 78 map objects (event objects, event units or battle units of the
// current battle) bound to slots that scripts name by actor id. A slot keeps its kind, handle
// and id while inactive, so look-ups still find a deactivated actor.
#include "common/Types.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/event/ProjectileFlight.h"

namespace Kivo::Application {

class Battle;
class EventObject;
class EventUnit;
class MenuDynamicTexture;
class OBJECT;
class UNIT;
struct UNIT_PARAM;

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

// What an equipment motion of weapon kind 0, 1 or 2 plays, from the weapon's motion row: the
// unit's motion, and the effect animation's motion in its set.
struct EquipMotion {
    int unitMotion = 0;
    int effectMotion = 0;
    int effectSet = 0;
};
EquipMotion EquipMotionOf(const DataRow& weaponRow, int kind);

struct ActorCell {
    i16 x = 0;
    i16 y = 0;
};

// Where the slot's animation holder plays: the holder, the current frame and whether it plays.
struct ActorAnimationCursor {
    MenuDynamicTexture* holder = nullptr;
    u64 reserved = 0;
    const u8* frame = nullptr;
    i32 frameIndex = 0;
    u8 playing = 0;
    u8 looping = 1;
};

// A 12-byte row of the stage's actor placement table (stage block kind 6).
struct ActorPlacementEntry {
    i16 actorId = 0;
    i16 portrait = 0;
    i16 motionSet = 0;  // stage block kind 4; 0 none
    i16 appearance = 0; // stage block kind 5; non-zero makes the actor an event unit
    u32 packed = 0;     // colour row, cell x, cell y, facing (6 bits), variant (2 bits)

    u8 ColourRow() const { return static_cast<u8>(packed & 0xFF); }
    u8 CellX() const { return static_cast<u8>((packed >> 8) & 0xFF); }
    u8 CellY() const { return static_cast<u8>((packed >> 16) & 0xFF); }
    u8 Facing() const { return static_cast<u8>((packed >> 24) & 0x3F); }
    u8 Variant() const { return static_cast<u8>(packed >> 30); }
};
constexpr u32 ActorPlacementRowBytes = 12;

struct EventActorSlot {
    static constexpr int MaxWaypoints = 24;
    static constexpr int MaxWalkTargets = 8;
    static constexpr int MaxSkipCells = 2;

    // Owned; plays the actor's motion-set and portrait animations (area EVENT).
    MenuDynamicTexture* holder = nullptr;
    ActorAnimationCursor cursor;
    const void* effectSprite = nullptr;
    const u8* motionData = nullptr;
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
    u8 brightnessFade[4] = {};

    // Back to its first form with a new, empty animation holder.
    void Init();
    // Destroys and frees the animation holder and clears the cursor.
    void ReleaseAnimation();
    bool IsActive() const { return (flags & EventActorFlags::Active) != 0; }
    // Kinds 1 and 2 always; a battle unit unless it is down (statuses 0, 2 and 11).
    bool IsNotDown(const UNIT* unit) const;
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
    static constexpr int EventUnitCount = 16;
    static constexpr int EventObjectCount = 32;
    // Event units take entry numbers after the battle's own 30 units.
    static constexpr int FirstEventUnitEntry = 30;

    // The slots' holders are freed by Shutdown (the game's teardown), not at exit, when the
    // memory areas may be gone.
    EventActorTable() = default;
    EventActorTable(const EventActorTable&) = delete;
    EventActorTable& operator=(const EventActorTable&) = delete;

    // Every slot unbound: handle, placement, id and portrait -1, shown.
    void InitSlots();
    // Reserves the 32 palette slots of the event objects; once at program start.
    void ReservePaletteSlots();
    // With `allocate`, makes the 16 event units and 32 event objects (area STAGE) unless they
    // exist; then resets every slot and lists and binds the objects in the current battle:
    // objects take slots 0-31, units 32-47. An object the full list refuses stays unbound.
    void Setup(bool allocate);
    // Resets both arrays (destroys and frees them with `freeArrays`) and frees every slot.
    void ReleaseObjects(bool freeArrays);
    void Reset();
    // ReleaseObjects (true), the scene bytes cleared, the palette slots returned.
    void Shutdown();
    // The first inactive slot of an event unit (`unit`) or an event object; -1 when none.
    int Acquire(bool unit);
    // Spawns the actor of row `index` (clamped) of the stage's placement table; -1 without a
    // table, a row or a free slot.
    int SpawnFromPlacement(int index);
    void SpawnAllFromPlacement();
    // The handle of the actor spawned from placement row `index`; -1 for none.
    int FindPlaced(int index);
    int FindBattleUnitByEntryCode(int code);
    int FindBattleUnitByFormation(int position);
    // Adds the render positions of side 1's (or side 2's) active battle-unit actors into
    // `out`, divided by their number when there are two or more; 0 when one was found, else x.
    f32 SideCentroid(int side, Vec4* out, f32 x);
    // Every event object's parameter field.
    void SetObjectParameter(u32 n);
    // A battle-unit actor's held effect is stopped and let go.
    void StopUnitEffect(int handle);
    // The scene's one projectile from unit actor `from` to the cell of actor `to`; nothing while
    // skipping, for an unbound or inactive source, an event object as source, or an event
    // object as target. Answers whether it flies (the shown flag is then set).
    bool StartProjectile(int from, int to, bool stopAtObject, bool skip);
    // A battle action of a battle-unit actor towards cell (x, y): `keep` makes its hits sure;
    // the scene action state goes to 1 when the action starts.
    void StartUnitAction(int handle, int action, int x, int y, bool keep, bool flag);
    // True once the scene's action is over: its units idle and its jobs done (the action is
    // then ended), and the battle's own camera active again.
    bool PollUnitAction();
    // The scene projectile into draw order table 5 while it is shown and moving.
    bool QueueSceneProjectileDraw() const;
    void SetAllUnitSoundsOn(bool on);
    void SetUnitSoundsOn(int handle, bool on);
    // Shows or hides the actor: the shown flag, and a unit's hidden bit.
    void SetShown(int handle, bool shown);
    // The looks of stage block kind 5 (`appearance`): an event unit without them leaves the
    // map; an event object takes only the facing.
    void SetAppearance(int handle, int appearance, int colourRow, int variant, int facing);
    // The motion set of stage block kind 4: nothing for id 0 or a stage without it.
    void SetMotionSet(int handle, int motionSet, bool effectBit);
    // Motion set number `index` of the step's type-2 resource list; with `finish` the one-shot
    // motion ends at once.
    void SetMotionSetFromList(int handle, int index, bool effectBit, bool finish);
    // An event unit takes the class and stands; other kinds are left alone.
    void SetUnitClass(int handle, int cls);
    // The facing at once, without a stance change.
    void SetFacing(int handle, int facing);
    // Whether the actor's turn is over (an unknown or inactive actor's is).
    bool IsTurnDone(int handle) const;
    // Whether no active actor but the one holding `handle` is turning.
    bool AreOtherTurnsDone(int handle) const;
    // The object's stored cell, {0, 0} for none.
    void GetObjectCell(int handle, i16 out[2]);
    // Battle-unit operations (kind 3 only): the unit status with strength 0, a link record of
    // the flag store ({unit id a, unit id b, d, c}; nothing when all ten are used), the unit's
    // order (byte 23 := 4, u16 24 := value) and its wait value (u16 at 12).
    void AddUnitStatus(int handle, int status);
    void QueueUnitLink(int a, int b, int c, int d);
    void SetUnitOrder(int handle, int value);
    void SetUnitWaitValue(int handle, int value);
    // The weapon a battle-unit actor shows: the graphic of its first equipped weapon.
    void RefreshUnitWeapon(int handle);
    // A one-shot weapon (kind 0 or 1) or spell (kind 2) motion with its effect animation; item
    // -1 takes the unit's first usable equipment, 0 plays nothing. Not for event objects.
    void PlayEquipMotion(int handle, int item, int kind, bool finish);
    // The item-use motion, with the item's icon as its effect when `item` is above 0.
    void PlayItemMotion(int handle, int item, bool finish);
    // The dead performance of a unit actor (`which`: the second kind); `immediate` ends it at
    // once. Flag 0x100 runs until the unit is idle again.
    void StartDeadPerform(int handle, bool which, bool immediate, int value);
    // Takes the unit actor off the map: at once, or through its vanish performance (flag 0x200).
    void Vanish(int handle, bool withHook, bool immediate);
    // The leave hook of a battle unit leaving the field: its row of the event's leave table
    // (by object index) runs its flag entry and is removed. Answers the row's text row, -1
    // when the table holds none for it.
    static int RunLeaveHook(int objectIndex);
    // Motion 20 (idle) or 0 for an active unit actor; not for event objects.
    void PlayIdle(int handle);
    void PlayMotion0(int handle);
    void PlayMotion(int handle, int motion);
    // Every active actor that is not down idles.
    void IdleAll();
    void RefreshStance(int handle);
    void RefreshAllStances();
    // The status-visual refresh of an active battle-unit actor.
    void RefreshBattleUnit(int handle);
    // Fades the brightness to `target` over `frames` (0: at once); every kind.
    void FadeBrightness(int handle, u8 target, u8 frames);
    // Finishes at once what an active actor has running (an event skip).
    void FinishAll(EventActorSlot& slot);
    // The height change of cell (x, y) of the current map, clamped to 0 and the map's limit;
    // cells outside the 32 x 32 table are left alone.
    void AdjustCellHeight(int x, int y, int delta);
    // The first slot, in slot order, named `id`: a battle unit by the low 16 bits of its unit's
    // id, any other slot by its actor id (so -1 finds the first unnamed slot that is not a
    // battle unit). The active flag is not looked at. Null when none matches.
    EventActorSlot* FindById(int id);
    EventActorSlot* FindByHandle(int handle);
    // The handle of the actor named `id`; -1 when none.
    int HandleOf(int id);
    // Binds every in-use unit of `battle` listed in its object list and not yet in a slot to
    // the first slot without a handle, as an active battle-unit actor; without `keepPoses`
    // each one is entered into the deployment list too. Answers how many.
    int RegisterBattleUnits(Battle& battle, bool keepPoses = true);
    int RegisterBattleUnits(bool bind, bool keepPoses);
    void SetActorId(int handle, int id);
    void SetPortrait(int handle, int picture);
    // The portrait from the step's portrait list (resource list type 1); an index outside the
    // list, or a negative element, leaves the actor without a portrait.
    void SetPortraitFromList(int handle, int index);
    // The slot's portrait; a battle unit's is its unit picture (0x8000 + graphic id), -1 when
    // the slot has none.
    int GetPortrait(const EventActorSlot& slot) const;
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
    // The scene clear of the old map: mode 1 (clearAll) or 2 (the enemy units marked to stay
    // remain), all at once (immediate) or staged by the battle's scene clear.
    void StartSceneFade(bool clearAll, bool immediate);
    // True once the scene clear is idle again; then the pending flag is cleared.
    bool IsSceneFadeDone();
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

    EventUnit* eventUnits = nullptr;
    EventObject* eventObjects = nullptr;
    EventActorSlot slots[SlotCount];
    i16 paletteSlots[EventObjectCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    ActorPathWork path{};
    u8 placementApplied = 0;
    u8 restoreFacing = 0;
    u8 fadePending = 0;
    u8 projectileShown = 0;
    ProjectileFlight sceneProjectile;
    u8 sceneActionState = 0;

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
    void SetMotion(EventActorSlot& slot, int motion);
    void RefreshStanceOf(EventActorSlot& slot, bool force, bool keep);
    void DefaultMotion(EventActorSlot& slot);
    void FinishOneShot(EventActorSlot& slot);
    // The end of a one-shot's effect animation: the unit's effect animation record shows no
    // frame any more (nor the held item's icon over it).
    void EndEffectMotion(EventActorSlot& slot);
    void ReleasePaletteBinding(const EventActorSlot& slot);
    void StepFade(EventActorSlot& slot, u8 (&fade)[4], u16 flag, bool alpha);
    void BindFree(OBJECT& object, u8 kind, u8 objectIndex);
    bool BindLooks(EventActorSlot& slot, int kind, int id, bool finishOneShot);
};

// The 30 entries of the progress record's deployment list back to free ({255, 255}).
void ResetDeploymentList();
// Enters unit number `n` in the first free entry of the deployment list; nothing when full.
void RecordDeployment(int n, const UNIT_PARAM& param);

extern EventActorTable g_eventActorTable;

} // namespace Kivo::Application
