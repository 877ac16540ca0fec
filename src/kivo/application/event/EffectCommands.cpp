// The event scripts' effect slots: effects created into one of nine slots, aimed at actors or
// cells, played, waited on and let go. A slot flagged to stay quiet while skipping ignores its
// create, play, move, parameter and stop commands during a skip.
#include "kivo/application/battle/Battle.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/SceneCommandRows.h"
#include "kivo/application/event/SceneCommands.h"
#include "nn/diag/Log.h"
#include "qs/QsEffControl.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Application {

namespace {

using namespace SceneCommandRows;

constexpr u32 EffectUpdateClass = 1;

EventEffectSlot* SlotAt(i32 slot) {
    return slot >= 0 && slot < static_cast<i32>(EventEffectSlotCount) ? &g_eventEffectSlots[slot] : nullptr;
}

// A slot the commands leave alone: outside the table, or quiet while skipping.
EventEffectSlot* ActiveSlot(i32 slot, bool skipping) {
    EventEffectSlot* s = SlotAt(slot);
    if (s != nullptr && skipping && s->locked != 0) {
        nn::diag::LogVerbose(1, "event: effect slot %d is quiet while skipping: the command does nothing", slot);
        return nullptr;
    }
    return s;
}

// The library's state of the effect: 0 none, 1 loading, 2 loaded, 3 running, 4 stopped, 5 ending.
int EffectState(u32 handle) {
    if (handle == 0) return 0;
    return QsEffHandleKind(handle) == QsEffHandleKindList ? QsEffGetListState(handle) : QsEffGetState(handle);
}

void Create(ScriptThread* caller, ScriptThread* target, i32 id, i32 variant, i32 slot) {
    EventEffectSlot* s = ActiveSlot(slot, Skipping(caller, target));
    if (s == nullptr || s->handle != 0) return;
    s->handle = EffectCreate(static_cast<u32>(id), static_cast<u32>(variant));
    nn::diag::LogVerbose(1, "event: effect %d (variant %d) created in slot %d (handle %08x)", id, variant, slot,
                         s->handle);
}

// 240-245: the effect id, or a number counted from the id base; the variant when given.
template <i32 Base, bool Variant> void CreateCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 variant = Variant ? s.PopInt() : 0;
    const i32 id = s.PopInt() + Base;
    Create(caller, target, id, variant, s.PopInt());
}

struct SlotWait {
    i32 slot;
};

template <class T> T& Work(u8* work) {
    static_assert(sizeof(T) <= 16);
    return *reinterpret_cast<T*>(work);
}

void SlotWaitStart(ScriptThread*, ScriptThread*, u8* work, Stack& s) {
    Work<SlotWait>(work).slot = s.PopInt();
}

// 246: an effect that is still loading, running, stopped or ending is not settled.
bool WaitSettledPoll(ScriptThread*, ScriptThread*, u8* work) {
    const EventEffectSlot* s = SlotAt(Work<SlotWait>(work).slot);
    const int state = s != nullptr ? EffectState(s->handle) : 0;
    return state == 1 || state == 3 || state == 4 || state == 5;
}

// 253: done once the slot is empty or its effect has finished.
bool WaitDonePoll(ScriptThread*, ScriptThread*, u8* work) {
    const i32 slot = Work<SlotWait>(work).slot;
    const EventEffectSlot* s = SlotAt(slot);
    if (s == nullptr || s->handle == 0 || IsEffectDone(s->handle)) {
        nn::diag::LogVerbose(1, "event: the effect of slot %d is done", slot);
        return false;
    }
    return true;
}

void PlayCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 slot = s.PopInt();
    EventEffectSlot* e = ActiveSlot(slot, Skipping(caller, target));
    if (e == nullptr || e->handle == 0) return;
    QsEffStartParams p;
    InitEffectStartParams(p, e->handle, EffectUpdateClass);
    const bool started = EffectStart(&p) != 0;
    nn::diag::LogVerbose(1, "event: the effect of slot %d plays%s", slot, started ? "" : " (it could not start)");
}

// 248, 249, 275, 276: from an actor to the slot's targets; Multi starts it on the whole list.
template <bool Own, bool Multi> void PlayFromCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 source = Own ? ScriptTargetActor(target) : g_eventActorTable.HandleOf(s.PopInt());
    const i32 slot = s.PopInt();
    const EventEffectSlot* e = SlotAt(slot);
    const i32 targets = e != nullptr ? e->targetCount : 0;
    PlayEventEffectOnTargets(slot, source, Skipping(caller, target), Multi);
    nn::diag::LogVerbose(1, "event: the effect of slot %d plays from actor handle %d on %d target(s)", slot, source,
                         targets);
}

void PlayAtCellCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 y = s.PopInt();
    const i32 x = s.PopInt();
    const i32 slot = s.PopInt();
    const EventEffectSlot* e = SlotAt(slot);
    if (e != nullptr && e->handle != 0)
        nn::diag::LogVerbose(1, "event: the effect of slot %d plays at cell (%d, %d)", slot, x, y);
    PlayEventEffectAt(slot, x, y, Skipping(caller, target));
}

void MoveToCellCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 y = s.PopInt();
    const i32 x = s.PopInt();
    const bool skipping = Skipping(caller, target);
    EventEffectSlot* e = ActiveSlot(s.PopInt(), skipping);
    if (e == nullptr || e->handle == 0) return;
    if (x >= 0 && y >= 0) {
        const Vec4 at = GridToWorld(static_cast<u32>(x), static_cast<u32>(y));
        EffectSetPosition(e->handle, at.x, at.y, at.z);
    }
    if (skipping) QsEffStop(e->handle);
}

void SetParameterCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 value = s.PopInt();
    const bool skipping = Skipping(caller, target);
    EventEffectSlot* e = ActiveSlot(s.PopInt(), skipping);
    if (e == nullptr || e->handle == 0) return;
    (void)EffectGetParam(e->handle, value);
    if (skipping) QsEffStop(e->handle);
}

void ReleaseCommand(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 slot = s.PopInt();
    const EventEffectSlot* e = SlotAt(slot);
    if (e != nullptr && e->handle != 0) nn::diag::LogVerbose(1, "event: the effect of slot %d is let go", slot);
    ReleaseEventEffectSlot(slot);
}

void ReleaseAllCommand(ScriptThread*, ScriptThread*, u8*, Stack&) {
    int held = 0;
    for (const EventEffectSlot& e : g_eventEffectSlots)
        held += e.handle != 0 ? 1 : 0;
    ResetEventMarkers();
    nn::diag::LogVerbose(1, "event: every effect slot is let go (%d held an effect)", held);
}

void AddTarget(i32 slot, i32 handle) {
    EventEffectSlot* e = SlotAt(slot);
    if (e == nullptr || e->targetCount >= static_cast<i32>(EventEffectTargets)) return;
    e->targets[e->targetCount++] = handle;
    nn::diag::LogVerbose(1, "event: effect slot %d aims at actor handle %d (%d target(s))", slot, handle,
                         e->targetCount);
}

void AddTargetCommand(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 handle = g_eventActorTable.HandleOf(s.PopInt());
    AddTarget(s.PopInt(), handle);
}

void AddSelfTargetCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    AddTarget(s.PopInt(), ScriptTargetActor(target));
}

void HideCommand(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const EventEffectSlot* e = SlotAt(s.PopInt());
    if (e != nullptr && e->handle != 0) QsEffSetVisible(e->handle, false);
}

// 239: the slot's suppress-on-skip flag.
void SetSkipSuppressCommand(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 flag = s.PopInt();
    const i32 slot = s.PopInt();
    EventEffectSlot* e = SlotAt(slot);
    if (e == nullptr) return;
    e->locked = flag != 0 ? 1 : 0;
    nn::diag::LogVerbose(1, "event: effect slot %d is set to %s while skipping", slot,
                         e->locked ? "stay quiet" : "play");
}

constexpr Row kEffectRows[] = {
    {239, nullptr, nullptr, SetSkipSuppressCommand},
    {240, nullptr, nullptr, CreateCommand<0, false>},
    {241, nullptr, nullptr, CreateCommand<0, true>},
    {242, nullptr, nullptr, CreateCommand<609, false>},
    {243, nullptr, nullptr, CreateCommand<609, true>},
    {244, nullptr, nullptr, CreateCommand<789, false>},
    {245, nullptr, nullptr, CreateCommand<789, true>},
    {246, SlotWaitStart, WaitSettledPoll, nullptr},
    {247, nullptr, nullptr, PlayCommand},
    {248, nullptr, nullptr, PlayFromCommand<false, false>},
    {249, nullptr, nullptr, PlayFromCommand<true, false>},
    {250, nullptr, nullptr, PlayAtCellCommand},
    {251, nullptr, nullptr, MoveToCellCommand},
    {252, nullptr, nullptr, SetParameterCommand},
    {253, SlotWaitStart, WaitDonePoll, nullptr},
    {254, nullptr, nullptr, ReleaseCommand},
    {255, nullptr, nullptr, ReleaseAllCommand},
    {256, nullptr, nullptr, AddTargetCommand},
    {257, nullptr, nullptr, HideCommand},
    {275, nullptr, nullptr, PlayFromCommand<false, true>},
    {276, nullptr, nullptr, PlayFromCommand<true, true>},
    {277, nullptr, nullptr, AddSelfTargetCommand},
};

} // namespace

void InstallEffectCommands(ScriptCommandEntry* table, u32 count) {
    Install(table, count, kEffectRows);
}

} // namespace Kivo::Application
