// The actor commands of event scripts: facing and turns, classes and motion sets, stances, cell
// and pose queries, game values and walks of actors named by id.
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/SceneCommandRows.h"
#include "kivo/application/event/SceneCommands.h"
#include "kivo/application/event/ScriptCommand.h"
#include "kivo/application/event/ScriptInterpreter.h"
#include "kivo/application/event/ScriptMachine.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/menu/CinemaScopeWindow.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/framework/MenuInputState.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

using namespace SceneCommandRows;

// Single-actor turns wait 8 frames between their quarter steps; none while skipping.
constexpr int TurnDelay = 8;

// The work area of the waits: {i32 handle, i32 active}.
struct ActorWait {
    i32 handle;
    i32 active;
};
ActorWait& Wait(u8* work) {
    return *reinterpret_cast<ActorWait*>(work);
}

int ById(Stack& s) {
    return g_eventActorTable.HandleOf(s.PopInt());
}
template <bool Own> int Actor(ScriptThread* target, Stack& s) {
    return Own ? ScriptTargetActor(target) : ById(s);
}
int Delay(ScriptThread* caller, ScriptThread* target) {
    return Skipping(caller, target) ? 0 : TurnDelay;
}

// 47-63: facing and turns.

template <bool Own, bool Stance> void FaceCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    const i32 facing = s.PopInt();
    const int handle = Actor<Own>(target, s);
    if (Stance) g_eventActorTable.RefreshStance(handle);
    g_eventActorTable.SetFacing(handle, facing);
}

enum TurnKind { ToActor, ToCell, Around, AroundOtherWay };
template <bool Own, TurnKind K> void TurnStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    EventActorTable& t = g_eventActorTable;
    const int delay = Delay(caller, target);
    int handle = -1;
    if (K == ToActor) {
        const int other = ById(s);
        handle = Actor<Own>(target, s);
        t.TurnToActor(handle, delay, other);
    } else if (K == ToCell) {
        const i32 y = s.PopInt();
        const i32 x = s.PopInt();
        handle = Actor<Own>(target, s);
        t.TurnToCell(handle, delay, x, y);
    } else {
        handle = Actor<Own>(target, s);
        t.TurnAround(handle, delay, K == AroundOtherWay);
    }
    Wait(work) = {handle, 1};
}

bool TurnPoll(ScriptThread*, ScriptThread*, u8* work) {
    return !g_eventActorTable.IsTurnDone(Wait(work).handle);
}

enum AllKind { AllToActor, AllToCell, AllToFacing, SideToCell, EachOther };
template <AllKind K> void TurnAllStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    EventActorTable& t = g_eventActorTable;
    const bool skip = Skipping(caller, target);
    int handle = -1;
    if (K == EachOther) {
        const int b = ById(s);
        const int a = ById(s);
        const int delay = skip ? 0 : TurnDelay;
        t.TurnToActor(a, delay, b);
        t.TurnToActor(b, delay, a);
    } else {
        const i32 given = s.PopInt();
        const i32 delay = skip ? 0 : given;
        if (K == AllToActor) {
            handle = ById(s);
            t.TurnAllToActor(handle, delay);
        } else if (K == AllToFacing) {
            t.TurnAllToFacing(s.PopInt(), delay);
        } else {
            const i32 y = s.PopInt();
            const i32 x = s.PopInt();
            if (K == SideToCell)
                t.TurnSideToCell(s.PopInt(), x, y, delay);
            else
                t.TurnAllToCell(x, y, delay);
        }
    }
    Wait(work) = {handle, 1};
}

bool TurnAllPoll(ScriptThread*, ScriptThread*, u8* work) {
    return !g_eventActorTable.AreOtherTurnsDone(Wait(work).handle);
}

// 64-72: classes, motion sets and their waits.

template <bool Own> void ClassCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    const i32 cls = s.PopInt();
    g_eventActorTable.SetUnitClass(Actor<Own>(target, s), cls);
}

template <bool Own, bool Effect> void MotionSetCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 index = s.PopInt();
    const int handle = Actor<Own>(target, s);
    g_eventActorTable.SetMotionSetFromList(handle, index, Effect, Skipping(caller, target));
}

template <bool Own> void MotionWaitStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    const int handle = Actor<Own>(target, s);
    Wait(work) = {handle, Skipping(caller, target) ? 0 : 1};
}

bool MotionWaitPoll(ScriptThread*, ScriptThread*, u8* work) {
    const ActorWait& w = Wait(work);
    if (w.active == 0 || w.handle < 0) return false;
    const EventActorSlot* slot = g_eventActorTable.FindByHandle(w.handle);
    return slot != nullptr && (slot->flags & EventActorFlags::OneShot) != 0;
}

void AllMotionsWaitStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack&) {
    Wait(work) = {-1, Skipping(caller, target) ? 0 : 1};
}

bool AllMotionsWaitPoll(ScriptThread*, ScriptThread*, u8* work) {
    if (Wait(work).active == 0) return false;
    for (const EventActorSlot& slot : g_eventActorTable.slots)
        if (slot.IsActive() && (slot.flags & EventActorFlags::OneShot) != 0) return true;
    return false;
}

// 73-80: stances.

enum StanceKind { Idle, Stance, Motion0 };
template <bool Own, StanceKind K> void StanceCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    const int handle = Actor<Own>(target, s);
    if (K == Idle) g_eventActorTable.PlayIdle(handle);
    if (K == Stance) g_eventActorTable.RefreshStance(handle);
    if (K == Motion0) g_eventActorTable.PlayMotion0(handle);
}
void IdleAllCommand(ScriptThread*, ScriptThread*, u8*, Stack&) {
    g_eventActorTable.IdleAll();
}
void RefreshAllCommand(ScriptThread*, ScriptThread*, u8*, Stack&) {
    g_eventActorTable.RefreshAllStances();
}

// 81-86: cell and pose queries into script variables.

void WriteInt(ScriptThread* caller, i32 reference, i32 value) {
    if (caller == nullptr || caller->groupNumber >= ScriptGroupCount) return;
    // A reference outside the group's data spaces names no storage: nothing is written.
    if (u8* at = ScriptResolveVariableAddress(g_scriptGroups[caller->groupNumber], *caller, reference, 4)) {
        at[0] = static_cast<u8>(value);
        at[1] = static_cast<u8>(value >> 8);
        at[2] = static_cast<u8>(value >> 16);
        at[3] = static_cast<u8>(value >> 24);
    }
}

enum QueryKind { Cell, SavedCell, SavedFacing };
template <bool Own, QueryKind K> void QueryCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 yRef = K == SavedFacing ? 0 : s.PopInt();
    const i32 xRef = s.PopInt();
    const int handle = Actor<Own>(target, s);
    const EventActorSlot* slot = g_eventActorTable.FindByHandle(handle);
    i32 x = 0, y = 0;
    if (K == Cell) {
        i16 cell[2] = {};
        g_eventActorTable.GetObjectCell(handle, cell);
        x = cell[0];
        y = cell[1];
    } else if (slot != nullptr) {
        x = K == SavedFacing ? slot->savedFacing : static_cast<i8>(slot->savedX);
        y = static_cast<i8>(slot->savedY);
    }
    WriteInt(caller, xRef, x);
    if (K != SavedFacing) WriteInt(caller, yRef, y);
    if (K == Cell) nn::diag::LogVerbose(1, "event: actor %d is on (%d, %d), written to the script", handle, x, y);
}

// 87-93: game values.

void Result(ScriptThread* caller, i32 value) {
    if (caller != nullptr) ScriptSetCommandResult(*caller, value);
}
void IsUnitInArmy(ScriptThread* caller, ScriptThread*, u8*, Stack& s) {
    Result(caller, FindMember(g_army, static_cast<u16>(s.PopInt())) != nullptr ? 1 : 0);
}
void IsEventReplay(ScriptThread* caller, ScriptThread*, u8*, Stack&) {
    Result(caller, g_eventFlow.replay != 0 ? 1 : 0);
}
void TestInputStateFlag(ScriptThread* caller, ScriptThread*, u8*, Stack&) {
    const u32 bit = Kivo::Framework::g_menuInputState.inputFlags & 1u;
    nn::diag::LogVerbose(1, "event: input state flag 0 is %u", bit);
    Result(caller, static_cast<i32>(bit));
}
void GetGameVariable(ScriptThread* caller, ScriptThread*, u8*, Stack& s) {
    Result(caller, static_cast<i32>(GetVariable(GameFlagWorkStore(), static_cast<u32>(s.PopInt()))));
}
void TestScriptBit(ScriptThread* caller, ScriptThread*, u8*, Stack& s) {
    const u32 n = static_cast<u32>(s.PopInt());
    const FlagStore store = GameFlagWorkStore();
    const u32 at = TriggerBitsAt + (n >> 3);
    Result(caller, at < store.size ? (store.bytes[at] >> (n & 7)) & 1 : 0);
}
void DiscardPair(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    for (int i = 0; i < 2 && s.count > 0; ++i)
        s.Discard();
}

// 94-99: walks of actors named by id.

void WalkDelayCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 frames = s.PopInt();
    g_eventActorTable.SetWalkDelay(ById(s), Skipping(caller, target) ? 0 : frames);
}

enum WalkKind { To, ToMarked, ToNear, AlongX, AlongY };
template <WalkKind K> void WalkCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    EventActorTable& t = g_eventActorTable;
    const bool instant = Skipping(caller, target);
    const i32 speed = s.PopInt();
    if (K == AlongX || K == AlongY) {
        const i32 cells = s.PopInt();
        const int handle = ById(s);
        K == AlongX ? t.WalkAlongX(handle, cells, speed, instant) : t.WalkAlongY(handle, cells, speed, instant);
        return;
    }
    const i32 y = s.PopInt();
    const i32 x = s.PopInt();
    const int handle = ById(s);
    if (K == To) t.WalkTo(handle, x, y, speed, instant);
    if (K == ToMarked) t.WalkToMarked(handle, x, y, speed, instant);
    if (K == ToNear) t.WalkToNear(handle, x, y, speed, instant);
}

using Start = void (*)(ScriptThread*, ScriptThread*, u8*, Stack&);
using Poll = bool (*)(ScriptThread*, ScriptThread*, u8*);

// 194-211, 227, 228: battle units, scene flags, motions.

template <bool Own> void LinkValueCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    const i32 value = s.PopInt();
    const int handle = Actor<Own>(target, s);
    g_eventActorTable.QueueUnitLink(handle, handle, value, 3);
}

void LinkUnitsCommand(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const int a = ById(s);
    const int b = ById(s);
    g_eventActorTable.QueueUnitLink(a, b, 1, 1);
}

enum UnitValueKind { WaitValue, Order };
template <bool Own, UnitValueKind K> void UnitValueCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    const i32 value = s.PopInt();
    const int handle = Actor<Own>(target, s);
    if (K == WaitValue) g_eventActorTable.SetUnitWaitValue(handle, value);
    if (K == Order) g_eventActorTable.SetUnitOrder(handle, value);
}

void OpenLetterbox(ScriptThread*, ScriptThread*, u8*, Stack&) {
    if (g_cinemaScopeWindow != nullptr) return;
    g_cinemaScopeWindow = CinemaScopeWindow::Create(nullptr, nullptr);
    if (g_cinemaScopeWindow != nullptr) nn::diag::LogVerbose(1, "event: the letterbox bars show");
}

void CloseLetterbox(ScriptThread*, ScriptThread*, u8*, Stack&) {
    CloseLetterboxWindow();
}

// Bit 1 of the first pause flag byte keeps the event from being skipped.
constexpr u8 SkipLockBit = 0x02;
void EnableEventSkip(ScriptThread*, ScriptThread*, u8*, Stack&) {
    g_eventFlow.pauseFlags[0] &= static_cast<u8>(~SkipLockBit);
}
void DisableEventSkip(ScriptThread*, ScriptThread*, u8*, Stack&) {
    if (g_eventFlow.replay != 0) return;
    g_eventFlow.pauseFlags[0] |= SkipLockBit;
    EndEventSkip(true, true);
}

void AllUnitSoundsCommand(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    g_eventActorTable.SetAllUnitSoundsOn(s.PopInt() != 0);
}
template <bool Own> void UnitSoundsCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    const bool on = s.PopInt() != 0;
    g_eventActorTable.SetUnitSoundsOn(Actor<Own>(target, s), on);
}

template <bool Own> void PlayMotionCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    const i32 motion = s.PopInt();
    g_eventActorTable.PlayMotion(Actor<Own>(target, s), motion);
}

template <bool Own> void AddStatusCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    const i32 status = s.PopInt();
    g_eventActorTable.AddUnitStatus(Actor<Own>(target, s), status);
}

template <bool Own> void RefreshWeaponCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    g_eventActorTable.RefreshUnitWeapon(Actor<Own>(target, s));
}

// 212-219: weapon (kinds 0 and 1), spell (2) and item motions, finished at once while skipping.
constexpr int ItemMotion = 3;
template <bool Own, int Kind> void EquipMotionCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 item = s.PopInt();
    const int handle = Actor<Own>(target, s);
    const bool finish = Skipping(caller, target);
    if (Kind == ItemMotion)
        g_eventActorTable.PlayItemMotion(handle, item, finish);
    else
        g_eventActorTable.PlayEquipMotion(handle, item, Kind, finish);
}

// 220-223: the dead performances. The value is taken only when the stack holds exactly the
// entries the form names (two with an actor id, one without).
template <bool Own, bool Which> void DeadStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    i32 value = 0;
    int handle = -1;
    if (Own) {
        if (s.count == 1) value = s.PopInt();
        handle = ScriptTargetActor(target);
    } else {
        if (s.count == 2) value = s.PopInt();
        handle = ById(s);
    }
    g_eventActorTable.StartDeadPerform(handle, Which, Skipping(caller, target), value);
    Wait(work) = {handle, 1};
}

void StopActorUnitEffect(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    g_eventActorTable.StopUnitEffect(ById(s));
}

void SetEventObjectsParameter(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    g_eventActorTable.SetObjectParameter(static_cast<u32>(s.PopInt()));
}

// 260-263: the scene projectile, popped target first; the self forms throw from the own actor.
// The wait keeps the last state the flight answered, to say each change once.
template <bool Own, bool Stop> void ProjectileStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    const int to = ById(s);
    const int from = Own ? ScriptTargetActor(target) : ById(s);
    g_eventActorTable.StartProjectile(from, to, Stop, Skipping(caller, target));
    Wait(work) = {-1, 0};
}

bool ProjectileWait(ScriptThread* caller, ScriptThread* target, u8* work) {
    EventActorTable& t = g_eventActorTable;
    if (!Skipping(caller, target) && t.projectileShown != 0) {
        ProjectileFlight& f = t.sceneProjectile;
        const i32 state = StepProjectile(f, false);
        ActorWait& w = Wait(work);
        if (state != w.handle) {
            w.handle = state;
            nn::diag::LogVerbose(1, "event: the scene projectile is in state %d at frame %d of %d", state,
                                 f.frameCounter, f.frameBudget);
        }
        if (state != ProjectileState::Bouncing && state != ProjectileState::Finished) return true;
    }
    t.projectileShown = 0;
    return false;
}

// 258, 259, 322, 323: a battle unit's action run from the scene. The flag is taken only when the
// stack holds exactly five values; the Int forms first make the top value an int where it lies.
struct UnitActionWaitRecord {
    i32 counter;
    i32 phase;
    i32 action;
};
UnitActionWaitRecord& UnitActionRecord(u8* work) {
    return *reinterpret_cast<UnitActionWaitRecord*>(work);
}

// The action that brings the battle's units on: they join the scene as actors once it is over.
constexpr i32 BattleUnitsAction = 690;
// The frames an action's end is held before the script goes on.
constexpr i32 UnitActionEndFrames = 64;

void TopToInt(Stack& s) {
    if (s.count <= 0) return;
    ScriptValue& top = s.slots[s.count - 1];
    if (top.type != ScriptValueFloat) return;
    f32 f;
    std::memcpy(&f, &top.value, sizeof f);
    top = ScriptValue{ScriptValueInt, static_cast<u32>(static_cast<i32>(f))};
}

template <bool Keep, bool Int> void UnitActionStart(ScriptThread*, ScriptThread*, u8* work, Stack& s) {
    if (Int) TopToInt(s);
    const bool flag = s.count == 5 ? s.PopInt() != 0 : false;
    const i32 y = s.PopInt();
    const i32 x = s.PopInt();
    const i32 action = s.PopInt();
    const int handle = ById(s);
    g_eventActorTable.StartUnitAction(handle, action, x, y, Keep, flag);
    UnitActionRecord(work) = {0, 0, action};
}

bool UnitActionWait(ScriptThread*, ScriptThread*, u8* work) {
    UnitActionWaitRecord& w = UnitActionRecord(work);
    EventActorTable& t = g_eventActorTable;
    if (w.phase == 0) {
        if (t.PollUnitAction()) w.phase = 1;
        return true;
    }
    if (w.phase == 1) {
        if (w.action == BattleUnitsAction) {
            const int joined = t.RegisterBattleUnits(true, false);
            nn::diag::LogVerbose(1, "event: action %d brings %d battle units into the scene", w.action, joined);
        }
        if (Battle* battle = GetCurrentBattle(); battle != nullptr && battle->pendingEffect != 0) {
            (void)EffectGetParam(battle->pendingEffect, 1);
            battle->pendingEffect = 0;
        }
        w.counter = UnitActionEndFrames;
        w.phase = 2;
        return true;
    }
    if (w.counter <= 0) return false;
    if (g_sceneFlowBytes.fastForward != 0) {
        w.counter = 0;
        return false;
    }
    return w.counter-- > 1;
}

// 305-308: the same dead performances after the values are made ints where they lie.
template <bool Own, bool Which> void DeadStartInt(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    for (i32 i = 0; i < s.count; ++i)
        if (s.slots[i].type == ScriptValueFloat) {
            f32 f;
            std::memcpy(&f, &s.slots[i].value, sizeof f);
            s.slots[i] = ScriptValue{ScriptValueInt, static_cast<u32>(static_cast<i32>(f))};
        }
    DeadStart<Own, Which>(caller, target, work, s);
}

bool DeadPoll(ScriptThread*, ScriptThread*, u8* work) {
    const ActorWait& w = Wait(work);
    if (w.active == 0 || w.handle < 0) return false;
    const EventActorSlot* slot = g_eventActorTable.FindByHandle(w.handle);
    return slot != nullptr && (slot->flags & EventActorFlags::DeadRunning) != 0;
}

// 224-226: vanishing. The wait ends one poll after the vanish has.
struct VanishWait {
    i32 handle;
    i32 active;
    i32 counter;
    i32 phase;
};
VanishWait& Vanishing(u8* work) {
    return *reinterpret_cast<VanishWait*>(work);
}

template <bool Own, bool Hook> void VanishStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    const int handle = Actor<Own>(target, s);
    g_eventActorTable.Vanish(handle, Hook, Skipping(caller, target));
    Vanishing(work) = {handle, 1, 0, 0};
}

bool VanishPoll(ScriptThread* caller, ScriptThread* target, u8* work) {
    VanishWait& w = Vanishing(work);
    if (w.active == 0) return false;
    if (Skipping(caller, target)) w.counter = 0;
    if (w.phase == 0) {
        const EventActorSlot* slot = g_eventActorTable.FindByHandle(w.handle);
        if (slot != nullptr && (slot->flags & EventActorFlags::Vanishing) != 0) return true;
        w.phase = 1;
        w.counter = 0;
        return true;
    }
    if (w.counter <= 0) return false;
    --w.counter;
    return true;
}

const Row kBuilt[] = {
    {47, nullptr, nullptr, FaceCommand<false, true>},
    {48, nullptr, nullptr, FaceCommand<false, false>},
    {49, TurnStart<false, ToActor>, TurnPoll, nullptr},
    {50, TurnStart<false, ToCell>, TurnPoll, nullptr},
    {51, TurnStart<false, Around>, TurnPoll, nullptr},
    {52, TurnStart<false, AroundOtherWay>, TurnPoll, nullptr},
    {53, TurnAllStart<AllToActor>, TurnAllPoll, nullptr},
    {54, TurnAllStart<AllToCell>, TurnAllPoll, nullptr},
    {55, TurnAllStart<AllToFacing>, TurnAllPoll, nullptr},
    {56, TurnAllStart<SideToCell>, TurnAllPoll, nullptr},
    {57, TurnAllStart<EachOther>, TurnAllPoll, nullptr},
    {58, nullptr, nullptr, FaceCommand<true, true>},
    {59, nullptr, nullptr, FaceCommand<true, false>},
    {60, TurnStart<true, ToActor>, TurnPoll, nullptr},
    {61, TurnStart<true, ToCell>, TurnPoll, nullptr},
    {62, TurnStart<true, Around>, TurnPoll, nullptr},
    {63, TurnStart<true, AroundOtherWay>, TurnPoll, nullptr},
    {64, nullptr, nullptr, ClassCommand<false>},
    {65, nullptr, nullptr, MotionSetCommand<false, false>},
    {66, nullptr, nullptr, MotionSetCommand<false, true>},
    {67, MotionWaitStart<false>, MotionWaitPoll, nullptr},
    {68, nullptr, nullptr, ClassCommand<true>},
    {69, nullptr, nullptr, MotionSetCommand<true, false>},
    {70, nullptr, nullptr, MotionSetCommand<true, true>},
    {71, MotionWaitStart<true>, MotionWaitPoll, nullptr},
    {72, AllMotionsWaitStart, AllMotionsWaitPoll, nullptr},
    {73, nullptr, nullptr, StanceCommand<false, Idle>},
    {74, nullptr, nullptr, StanceCommand<true, Idle>},
    {75, nullptr, nullptr, IdleAllCommand},
    {76, nullptr, nullptr, StanceCommand<false, Stance>},
    {77, nullptr, nullptr, StanceCommand<true, Stance>},
    {78, nullptr, nullptr, RefreshAllCommand},
    {79, nullptr, nullptr, StanceCommand<false, Motion0>},
    {80, nullptr, nullptr, StanceCommand<true, Motion0>},
    {81, nullptr, nullptr, QueryCommand<false, Cell>},
    {82, nullptr, nullptr, QueryCommand<true, Cell>},
    {83, nullptr, nullptr, QueryCommand<false, SavedCell>},
    {84, nullptr, nullptr, QueryCommand<true, SavedCell>},
    {85, nullptr, nullptr, QueryCommand<false, SavedFacing>},
    {86, nullptr, nullptr, QueryCommand<true, SavedFacing>},
    {87, nullptr, nullptr, IsUnitInArmy},
    {88, nullptr, nullptr, IsEventReplay},
    {89, nullptr, nullptr, TestInputStateFlag},
    {90, nullptr, nullptr, GetGameVariable},
    {91, nullptr, nullptr, TestScriptBit},
    {92, nullptr, nullptr, DiscardPair},
    {93, nullptr, nullptr, DiscardPair},
    {94, nullptr, nullptr, WalkDelayCommand},
    {95, nullptr, nullptr, WalkCommand<To>},
    {96, nullptr, nullptr, WalkCommand<ToMarked>},
    {97, nullptr, nullptr, WalkCommand<ToNear>},
    {98, nullptr, nullptr, WalkCommand<AlongX>},
    {99, nullptr, nullptr, WalkCommand<AlongY>},
    {194, nullptr, nullptr, LinkValueCommand<false>},
    {195, nullptr, nullptr, LinkValueCommand<true>},
    {196, nullptr, nullptr, RefreshWeaponCommand<false>},
    {197, nullptr, nullptr, RefreshWeaponCommand<true>},
    {198, nullptr, nullptr, LinkUnitsCommand},
    {199, nullptr, nullptr, UnitValueCommand<false, WaitValue>},
    {200, nullptr, nullptr, UnitValueCommand<true, WaitValue>},
    {201, nullptr, nullptr, UnitValueCommand<false, Order>},
    {202, nullptr, nullptr, UnitValueCommand<true, Order>},
    {203, nullptr, nullptr, OpenLetterbox},
    {204, nullptr, nullptr, CloseLetterbox},
    {205, nullptr, nullptr, EnableEventSkip},
    {206, nullptr, nullptr, DisableEventSkip},
    {207, nullptr, nullptr, AllUnitSoundsCommand},
    {208, nullptr, nullptr, UnitSoundsCommand<false>},
    {209, nullptr, nullptr, UnitSoundsCommand<true>},
    {210, nullptr, nullptr, PlayMotionCommand<false>},
    {211, nullptr, nullptr, PlayMotionCommand<true>},
    {212, nullptr, nullptr, EquipMotionCommand<false, 0>},
    {213, nullptr, nullptr, EquipMotionCommand<true, 0>},
    {214, nullptr, nullptr, EquipMotionCommand<false, 1>},
    {215, nullptr, nullptr, EquipMotionCommand<true, 1>},
    {216, nullptr, nullptr, EquipMotionCommand<false, 2>},
    {217, nullptr, nullptr, EquipMotionCommand<true, 2>},
    {218, nullptr, nullptr, EquipMotionCommand<false, ItemMotion>},
    {219, nullptr, nullptr, EquipMotionCommand<true, ItemMotion>},
    {220, DeadStart<false, true>, DeadPoll, nullptr},
    {221, DeadStart<true, true>, DeadPoll, nullptr},
    {222, DeadStart<false, false>, DeadPoll, nullptr},
    {223, DeadStart<true, false>, DeadPoll, nullptr},
    {224, VanishStart<false, false>, VanishPoll, nullptr},
    {225, VanishStart<true, false>, VanishPoll, nullptr},
    {226, VanishStart<true, true>, VanishPoll, nullptr},
    {227, nullptr, nullptr, AddStatusCommand<false>},
    {228, nullptr, nullptr, AddStatusCommand<true>},
    {258, UnitActionStart<false, false>, UnitActionWait, nullptr},
    {259, UnitActionStart<true, false>, UnitActionWait, nullptr},
    {260, ProjectileStart<false, false>, ProjectileWait, nullptr},
    {261, ProjectileStart<true, false>, ProjectileWait, nullptr},
    {262, ProjectileStart<false, true>, ProjectileWait, nullptr},
    {263, ProjectileStart<true, true>, ProjectileWait, nullptr},
    {280, nullptr, nullptr, StopActorUnitEffect},
    {305, DeadStartInt<false, true>, DeadPoll, nullptr},
    {306, DeadStartInt<true, true>, DeadPoll, nullptr},
    {307, DeadStartInt<false, false>, DeadPoll, nullptr},
    {308, DeadStartInt<true, false>, DeadPoll, nullptr},
    {321, nullptr, nullptr, SetEventObjectsParameter},
    {322, UnitActionStart<false, true>, UnitActionWait, nullptr},
    {323, UnitActionStart<true, true>, UnitActionWait, nullptr},
};

} // namespace

void InstallActorCommands(ScriptCommandEntry* table, u32 count) {
    Install(table, count, kBuilt);
}

} // namespace Kivo::Application
